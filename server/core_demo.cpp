// Demo content for a new root: centre names, a parent database and a child connected to
// it, a few users with rights, two access schemes, a term bank and an articles list.
#include "core.h"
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

void TServerCore::CreateDemo() {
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
  for (auto [db, dir] : {std::pair{&parent, "parent"}, std::pair{&child, "child"}}) {
    db->server_path = databases_dir_ + dir + "/";
    db->def_path = PathToWire(db->server_path);  // as a client would have sent it
    platform::EnsureDirectory(db->server_path, ec);
    WriteServerInfFor(*db);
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

  TBankHeader bank;
  bank.id = 1;
  bank.name = "SUBJECT HEADINGS";
  bank.precision = 30;
  if (CreateBankFiles(dbluser_dir_, bank, ec)) data_.banks[bank.id] = bank;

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
}

}  // namespace orv::srv
