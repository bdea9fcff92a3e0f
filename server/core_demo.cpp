// Demo content for a new root: centre names, a parent database and a child connected to
// it, both with the whole file set of a new database and a few records; a few users with
// rights, two access schemes, two term banks with terms, an articles list, two label
// layouts, and an import method for books with a sample ISO 2709 file it converts
// (samples/BOOKS.ISO in the root).
#include "core.h"
#include "demo_content.h"
#include "platform/files.h"
#include "requests/request_rec.h"
#include "text_util.h"

namespace orv::srv {
namespace {

// Persian texts in the server text form (letter forms chosen, as the server stores them).
// "کتابخانه مرکزي"
const std::string kCentreNameF = "\xEE\x97\x91\x93\xA1\x91\xF7\xF9\x20\xF5\xA4\xEE\xA5\xFD";
// "پايگاه مادر"
const std::string kParentNameF = "\x95\x91\xFE\xF0\x91\xF9\x20\xF5\x91\xA2\xA4";
// "پايگاه فرزند"
const std::string kChildNameF = "\x95\x91\xFE\xF0\x91\xF9\x20\xEA\xA4\xA5\xF7\xA2";

std::string Rights(std::initializer_list<std::pair<uint16_t, uint16_t>> entries) {
  TPayloadWriter w;
  for (auto [db, scheme] : entries) w.Word(db).Word(scheme).Byte(0);
  std::vector<uint8_t> b = w.Take();
  return std::string(b.begin(), b.end());
}

std::string Options(std::initializer_list<int> bits) {
  std::string o(kSchemeOptionsSize, '\0');
  for (int bit : bits) o[static_cast<size_t>(bit / 8)] |= static_cast<char>(1 << (bit % 8));
  return o;
}

}  // namespace

bool TServerCore::CreateDemo(std::string& why) {
  TSettings& s = data_.settings;
  s.name_e = "Tavisk Demo Centre";
  s.name_f = kCentreNameF;
  s.center_kind = 4;

  TDatabase parent;
  parent.id = 1;
  parent.name_e = "PARENT DEMO";
  parent.name_f = kParentNameF;
  parent.is_parent = true;
  parent.special = NewSpecialNumber();
  TDatabase child;
  child.id = 2;
  child.name_e = "CHILD DEMO";
  child.name_f = kChildNameF;
  child.special = NewSpecialNumber();
  parent.children.push_back(child.id);
  std::error_code ec;
  const std::pair<TDatabase*, const char*> dirs[] = {{&parent, "parent"}, {&child, "child"}};
  for (auto [db, dir] : dirs) {
    db->server_path = databases_dir_ + dir + "/";
    db->def_path = PathToWire(db->server_path);  // as a client would have sent it
    if (!platform::EnsureDirectory(db->server_path, ec)) {
      why = db->server_path + ": " + ec.message();
      return false;
    }
    const auto& records = db == &parent ? demo::ParentRecords() : demo::ChildRecords();
    if (!demo::WriteDatabaseFiles(db->server_path, records, why) || !WriteServerInfFor(*db)) {
      if (why.empty()) why = db->server_path + "SERVER.INF cannot be written";
      return false;
    }
  }
  TParentEntry link;
  link.number = 1;
  link.name = "~" + kParentNameF;
  link.connection = parent.special;
  link.server_id = parent.id;
  TParentTable::FromEntries({link}).Write(child.server_path, ec);
  data_.databases = {parent, child};

  // Scheme names as the client stores them: the whole name in the server text form, in
  // right-to-left visual order, which reverses a Latin name ("SEARCH", "FULL ACCESS").
  data_.schemes = {
      {1, "HCRAES", Options({0, 1})},
      {2, "SSECCA LLUF", Options({0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                  13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24})},
  };
  TUser librarian;
  librarian.name = "LIBRARIAN";
  librarian.password = HashPassword("librarian");
  librarian.flags = 1;
  librarian.level = 192;
  librarian.rights = Rights({{1, 2}, {2, 2}});
  TUser reader;
  reader.name = "READER";
  reader.password = HashPassword("reader");
  reader.level = 0;
  reader.rights = Rights({{1, 1}, {2, 1}});
  data_.users = {librarian, reader};

  // Two term banks with terms: Latin subject headings, and Persian ones compared word by word.
  TBankHeader bank;
  bank.id = 1;
  bank.name = "SUBJECT HEADINGS";
  bank.precision = 30;
  TBankHeader persian_bank;
  persian_bank.id = 2;
  persian_bank.direction = 1;
  persian_bank.name = demo::StoredName("سرعنوانهاي موضوعي");
  persian_bank.method = 2;
  persian_bank.precision = 40;
  const std::pair<const TBankHeader*, std::vector<std::string>> banks[] = {
      {&bank,
       {"Computer programming", "English fiction", "Persian poetry", "Libraries",
        "Cataloging", "Courtship -- Fiction"}},
      {&persian_bank,
       {"شعر فارسي", "نثر فارسي", "ادبيات فارسي -- تاريخ و نقد", "کتابداري", "فهرستنويسي",
        "کتابخانههاي عمومي"}},
  };
  for (const auto& [header, terms] : banks) {
    if (!CreateBankFiles(dbluser_dir_, *header, ec)) {
      why = dbluser_dir_ + BankBaseName(header->id) + ": " + ec.message();
      return false;
    }
    if (!demo::AddBankTerms(install_dir_, header->id, terms, header->direction == 1, why)) {
      return false;
    }
    data_.banks[header->id] = *header;
  }

  // The articles list: "A", "AN", "THE".
  TWordList& articles = data_.word_lists[0];
  for (const char* word : {"A", "AN", "THE"}) {
    uint16_t off = static_cast<uint16_t>(articles.text.size());
    articles.offsets.push_back(static_cast<char>(off & 0xFF));
    articles.offsets.push_back(static_cast<char>(off >> 8));
    articles.text.push_back(static_cast<char>(std::char_traits<char>::length(word)));
    articles.text += word;
    ++articles.count;
  }

  // Label layouts, and an import method with a file to convert.
  if (!demo::WriteLabelLayouts(dbluser_dir_, why) ||
      !demo::WriteImportDefinitions(impfdt_dir_, why)) {
    return false;
  }
  const std::string samples = platform::JoinPath(config_.root, "samples") + "/";
  const std::string sample = demo::SampleIsoFile();
  if (!platform::EnsureDirectory(samples, ec) ||
      !platform::WriteFileAtomically(samples + demo::kSampleIsoName, sample.data(), sample.size(),
                                     ec)) {
    why = samples + demo::kSampleIsoName + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace orv::srv
