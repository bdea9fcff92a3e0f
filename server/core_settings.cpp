// Server-wide settings, term banks, word lists, import and label definitions.
#include <algorithm>

#include "core.h"
#include "errors.h"
#include "import_files.h"
#include "payload_reader.h"
#include "requests/request_rec.h"
#include "text_util.h"

namespace orv::srv {
namespace {

// Capacities passed to the payload reader and writer for short strings. They bound each field to
// the sizes the client uses for centre names, web texts, circulation server entries and bank
// names.
constexpr size_t kCentreNameCapacity = 80;
constexpr size_t kTextCapacity = 255;
constexpr size_t kCircCapacity = 100;
constexpr size_t kBankNameCapacity = 40;
// Word list offsets are 16-bit words, so a text block larger than this could not be fully
// addressed.
constexpr uint16_t kMaxWordListText = 0xFFFF;

}  // namespace

// Settings ---------------------------------------------------------------------------------

TReply TServerCore::SetCenterNames(TCall& c) {
  // The Persian name comes first and the English second. Both are read before anything changes, so
  // a malformed payload leaves the settings as they were.
  TPayloadReader in(c.payload);
  std::string name_f = in.ShortStr(kCentreNameCapacity);
  std::string name_e = in.ShortStr(kCentreNameCapacity);
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  // The old settings are kept so that, if saving fails, memory is restored to match what is on
  // disk.
  TSettings before = data_.settings;
  data_.settings.name_f = name_f;
  data_.settings.name_e = name_e;
  if (!SaveSettings()) {
    data_.settings = std::move(before);
    return TReply::Error(err::kFileCreate);
  }
  return {};
}

TReply TServerCore::SetCenterKind(TCall& c) {
  // The kind is stored in one byte, so larger values are refused rather than cut. For example, 300
  // would otherwise become 44.
  if (c.h.Param > 0xFF) return TReply::Error(err::kUnknownRequest);
  uint8_t before = data_.settings.center_kind;
  data_.settings.center_kind = static_cast<uint8_t>(c.h.Param);
  if (!SaveSettings()) {
    data_.settings.center_kind = before;
    return TReply::Error(err::kFileCreate);
  }
  return {};
}

// The three texts go in the order Persian, second language, English. The password flag travels in
// Param, not in the payload.
TReply TServerCore::GetWebAccess(TCall&) {
  const TSettings& s = data_.settings;
  TPayloadWriter w;
  w.ShortStr(s.web_text_f).ShortStr(s.web_text_a).ShortStr(s.web_text_e);
  TReply r;
  r.Param = s.web_needs_password ? 1 : 0;
  r.data = w.Take();
  return r;
}

TReply TServerCore::SetWebAccess(TCall& c) {
  TPayloadReader in(c.payload);
  std::string f = in.ShortStr(kTextCapacity);
  std::string a = in.ShortStr(kTextCapacity);
  std::string e = in.ShortStr(kTextCapacity);
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  TSettings before = data_.settings;
  // Any nonzero Param means web access needs a password.
  data_.settings.web_needs_password = c.h.Param != 0;
  data_.settings.web_text_f = f;
  data_.settings.web_text_a = a;
  data_.settings.web_text_e = e;
  if (!SaveSettings()) {
    data_.settings = std::move(before);
    return TReply::Error(err::kFileCreate);
  }
  return {};
}

TReply TServerCore::GetDigitalResourcesInf(TCall&) {
  const TDigitalResources& d = data_.settings.digital;
  TPayloadWriter w;
  // The fields are an active byte, two URLs of up to 128 characters, a broker user and password of
  // up to 30 each, 4 search flag bytes and 7 display flag bytes. SetDigitalResourcesInf reads them
  // back in the same order.
  w.Byte(d.active).ShortStr(d.guest_url, 128).ShortStr(d.member_url, 128);
  w.ShortStr(d.broker_user, 30).ShortStr(d.broker_password, 30);
  w.Bytes(d.search_flags.data(), 4).Bytes(d.display_flags.data(), 7);
  TReply r;
  r.data = w.Take();
  return r;
}

TReply TServerCore::SetDigitalResourcesInf(TCall& c) {
  TPayloadReader in(c.payload);
  TDigitalResources d;
  d.active = in.Byte();
  d.guest_url = in.ShortStr(128);
  d.member_url = in.ShortStr(128);
  d.broker_user = in.ShortStr(30);
  d.broker_password = in.ShortStr(30);
  d.search_flags = in.Bytes(4);
  d.display_flags = in.Bytes(7);
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  // This copy lets a failed save put the previous digital settings back.
  TDigitalResources before = data_.settings.digital;
  data_.settings.digital = std::move(d);
  if (!SaveSettings()) {
    data_.settings.digital = std::move(before);
    return TReply::Error(err::kFileCreate);
  }
  return {};
}

TReply TServerCore::GetCircServerList(TCall&) {
  TPayloadWriter w;
  for (const TCircServer& s : data_.circ_servers) {
    w.ShortStr(s.name, kCircCapacity).ShortStr(s.path, kCircCapacity);
  }
  TReply r;
  // The number of entries goes in Param. Each entry in the payload is a name followed by a path.
  r.Param = static_cast<uint16_t>(data_.circ_servers.size());
  r.data = w.Take();
  return r;
}

TReply TServerCore::SaveCircServerList(TCall& c) {
  // Param is the entry count. It is capped before any reading, so a large count cannot make the
  // loop read on.
  size_t n = c.h.Param;
  if (n > kMaxCircServers) return TReply::Error(err::kUnknownRequest);
  TPayloadReader in(c.payload);
  std::vector<TCircServer> list;
  for (size_t i = 0; i < n; ++i) {
    TCircServer s;
    s.name = in.ShortStr(kCircCapacity);
    s.path = in.ShortStr(kCircCapacity);
    list.push_back(std::move(s));
  }
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  // The store is written before memory is replaced, so a failed save leaves both holding the old
  // list.
  if (!store_->SaveCircServers(list)) return TReply::Error(err::kFileCreate);
  data_.circ_servers = std::move(list);
  return {};
}

TReply TServerCore::GetServerPath(TCall&) {
  TPayloadWriter w;
  // A path that does not fit its field is not sent cut: the client then asks for it.
  const std::string wire = PathToWire(install_dir_);
  w.ShortStr(wire.size() <= kTextCapacity ? wire : std::string());
  TReply r;
  r.data = w.Take();
  return r;
}

TReply TServerCore::CheckServerPath(TCall& c) {
  TPayloadReader in(c.payload);
  // The path the client sends is only checked for being well formed, and is otherwise ignored.
  in.ShortStr();
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  // Whatever the client calls the installation directory, the probe it wrote there must
  // be the one this server finds in its own.
  if (!ProbeMatches(dbluser_dir_, c.h.Param)) return TReply::Error(err::kProbeMismatch);
  return {};
}

// Word lists -------------------------------------------------------------------------------

TReply TServerCore::GetWordList(TCall& c) {
  // Only lists 0 and 1 exist; the demo uses list 0 for articles. The reply carries the count in
  // Param, then the offset block, then the text block.
  if (c.h.Param > 1) return TReply::Error(err::kUnknownRequest);
  const TWordList& list = data_.word_lists[c.h.Param];
  TReply r;
  r.Param = list.count;
  r.data.assign(list.offsets.begin(), list.offsets.end());
  r.data.insert(r.data.end(), list.text.begin(), list.text.end());
  return r;
}

TReply TServerCore::SaveWordList(TCall& c) {
  // Param is the word count, Lo the text block length and Hi the list kind. For A, AN, THE the
  // offsets are 0, 2 and 5, the text is 9 bytes (a length byte before each word), and the payload
  // must be 3*2+9 = 15 bytes.
  const uint16_t n = c.h.Param;
  const uint16_t text_length = c.Lo();
  const uint16_t kind = c.Hi();
  if (kind > 1) return TReply::Error(err::kUnknownRequest);
  TWordList list;
  // A count of zero stores an empty list of that kind whatever the payload holds.
  if (n > 0) {
    if (c.payload.size() != size_t{n} * 2 + text_length) {
      return TReply::Error(err::kUnknownRequest);
    }
    TPayloadReader in(c.payload);
    list.count = n;
    list.offsets = in.Bytes(size_t{n} * 2);
    list.text = in.Bytes(text_length);
    // Every offset must name a whole word (a length byte and its characters) in the block.
    for (uint16_t i = 0; i < n; ++i) {
      // Each offset is two bytes, low byte first.
      size_t off = static_cast<uint8_t>(list.offsets[2 * i]) |
                   (size_t{static_cast<uint8_t>(list.offsets[2 * i + 1])} << 8);
      // The length byte and the word after it must lie inside the text. In the example, THE at
      // offset 5 with length 3 ends at 9, which equals the size, so it passes.
      if (off >= list.text.size() ||
          off + 1 + static_cast<uint8_t>(list.text[off]) > list.text.size()) {
        return TReply::Error(err::kUnknownRequest);
      }
    }
  }
  if (list.text.size() > kMaxWordListText) return TReply::Error(err::kUnknownRequest);
  // Saving comes first, so the in-memory list changes only once the store has the new one.
  if (!store_->SaveWordList(kind, list)) return TReply::Error(err::kFileCreate);
  data_.word_lists[kind] = std::move(list);
  return {};
}

// Term banks -------------------------------------------------------------------------------

bool TServerCore::BankClaimedByOther(uint16_t id, uint32_t conn) const {
  // Returns false when the bank is unclaimed or claimed by the asking connection, so a connection
  // never blocks itself.
  auto it = bank_claims_.find(id);
  return it != bank_claims_.end() && it->second != conn;
}

TReply TServerCore::GetTextBankList(TCall&) {
  TPayloadWriter w;
  uint16_t n = 0;
  for (const auto& [id, stored] : data_.banks) {
    // The files are the truth about a bank's definition and its terms: clients change
    // them directly.
    uint32_t count = 0;
    // The count comes from the bank file. If the header cannot be read, the stored header is sent
    // with a count of 0.
    std::optional<TBankHeader> h = ReadBankHeader(dbluser_dir_, id, &count);
    const TBankHeader& b = h ? *h : stored;
    w.Word(id).Byte(b.direction).ShortStr(b.name);
    w.Byte(b.method).Byte(b.separator).Byte(b.unique).Byte(b.sorted).Byte(b.precision);
    // Term counts above 65535 are clamped to fit the 16-bit field.
    w.Word(static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF)));
    ++n;
  }
  TReply r;
  r.Param = n;
  // Clients send this version back with add, delete, rename and edit requests. A stale version is
  // refused with kBankListVersion.
  r.LongParam = data_.settings.bank_list_version;
  r.data = w.Take();
  return r;
}

TReply TServerCore::AddTextBank(TCall& c) {
  TPayloadReader in(c.payload);
  TBankHeader b;
  b.id = in.Word();
  b.direction = in.Byte();
  b.name = in.ShortStr(kBankNameCapacity);
  b.method = in.Byte();
  b.separator = in.Byte();
  // Any nonzero unique flag is stored as 1, and the sorted flag below copies it.
  b.unique = in.Byte() ? 1 : 0;
  b.precision = in.Byte();
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  // Unlike the other bank requests, adding carries the list version in Param, because Lo is not
  // used here.
  if (c.h.Param != data_.settings.bank_list_version) return TReply::Error(err::kBankListVersion);
  if (data_.banks.count(b.id)) return TReply::Error(err::kDuplicateBank);
  if (b.id == 0 || b.id > kMaxBankId) return TReply::Error(err::kBankFiles);
  if (data_.banks.size() >= kMaxBankId) return TReply::Error(err::kTooManyBanks);
  // A bank that must not repeat a term is kept sorted from the start.
  b.sorted = b.unique;
  std::error_code ec;
  // The files are created before the list is committed, and are deleted again if the commit fails.
  if (!CreateBankFiles(dbluser_dir_, b, ec)) return TReply::Error(err::kBankFiles);
  // Work on a copy: CommitBanks replaces data_.banks only when everything has been saved.
  std::map<uint16_t, TBankHeader> banks = data_.banks;
  banks[b.id] = b;
  if (!CommitBanks(banks)) {
    DeleteBankFiles(dbluser_dir_, b.id);
    return TReply::Error(err::kFileCreate);
  }
  TReply r;
  r.Param = b.id;
  return r;
}

// The version is raised first so that SaveSettings writes the new value inside the same store
// transaction as the banks. On any failure the transaction is rolled back and the old version
// restored. At 65535 the next version wraps to 0. On success the caller's map is moved from.
bool TServerCore::CommitBanks(std::map<uint16_t, TBankHeader>& banks) {
  const uint16_t before = data_.settings.bank_list_version;
  data_.settings.bank_list_version = static_cast<uint16_t>(before + 1);
  if (!(store_->Begin() && store_->SaveBanks(banks) && SaveSettings() && store_->Commit())) {
    store_->Rollback();
    data_.settings.bank_list_version = before;
    return false;
  }
  data_.banks = std::move(banks);
  return true;
}

TReply TServerCore::DeleteTextBank(TCall& c) {
  // Param is the bank id and Lo the list version.
  const uint16_t id = c.h.Param;
  if (c.Lo() != data_.settings.bank_list_version) return TReply::Error(err::kBankListVersion);
  if (!data_.banks.count(id)) return TReply::Error(err::kBankDeleted);
  if (BankClaimedByOther(id, c.conn)) return TReply::Error(err::kBankClaimed);
  std::map<uint16_t, TBankHeader> banks = data_.banks;
  banks.erase(id);
  if (!CommitBanks(banks)) {
    return TReply::Error(err::kFileCreate);
  }
  // The claim and the files are removed only after the list without the bank has been committed.
  bank_claims_.erase(id);
  DeleteBankFiles(dbluser_dir_, id);
  return {};
}

TReply TServerCore::RenameTextBank(TCall& c) {
  const uint16_t id = c.h.Param;
  TPayloadReader in(c.payload);
  std::string name = in.ShortStr(kBankNameCapacity);
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  if (c.Lo() != data_.settings.bank_list_version) return TReply::Error(err::kBankListVersion);
  if (!data_.banks.count(id)) return TReply::Error(err::kBankDeleted);
  if (BankClaimedByOther(id, c.conn)) return TReply::Error(err::kBankClaimed);
  std::error_code ec;
  if (!RenameBankFile(dbluser_dir_, id, name, ec)) return TReply::Error(err::kBankFiles);
  std::map<uint16_t, TBankHeader> banks = data_.banks;
  banks[id].name = name;
  // A client that renamed a bank counts the list version up by one itself.
  if (!CommitBanks(banks)) {
    return TReply::Error(err::kFileCreate);
  }
  return {};
}

// A claim belongs to a connection. Claiming again from the same connection succeeds, while any
// other connection gets kBankClaimed until it is ended.
TReply TServerCore::BeginTextBankEdit(TCall& c) {
  const uint16_t id = c.h.Param;
  if (c.Lo() != data_.settings.bank_list_version) return TReply::Error(err::kBankListVersion);
  if (!data_.banks.count(id)) return TReply::Error(err::kBankDeleted);
  if (BankClaimedByOther(id, c.conn)) return TReply::Error(err::kBankClaimed);
  bank_claims_[id] = c.conn;
  return {};
}

TReply TServerCore::EndTextBankEdit(TCall& c) {
  // Only the owner's claim is removed. An unknown bank or another connection's claim is left as it
  // is, and the reply is success either way.
  if (auto it = bank_claims_.find(c.h.Param); it != bank_claims_.end() && it->second == c.conn) {
    bank_claims_.erase(it);
  }
  return {};
}

// Import and label definitions -------------------------------------------------------------

uint16_t TServerCore::CurrentImportVersion() {
  // The version changes only when the definition files' fingerprint differs from the one last
  // recorded. It is recomputed on each list, method and field table request.
  uint64_t fp = ImportFingerprint(impfdt_dir_);
  TSettings& s = data_.settings;
  if (fp != s.import_fingerprint) {
    s.import_fingerprint = fp;
    s.import_version = NextVersion(s.import_version);
    SaveSettings();
  }
  return s.import_version;
}

TReply TServerCore::GetImportDefLists(TCall&) {
  uint16_t version = CurrentImportVersion();
  // Index 0, 1 and 2 follow TImportKind and match the kinds GetIsoImportDef, GetTextImportDef and
  // GetDBFImportDef pass.
  std::vector<TMethodEntry> lists[3];
  for (int k = 0; k < 3; ++k) {
    if (!ReadMethods(impfdt_dir_, static_cast<TImportKind>(k), lists[k])) {
      return TReply::Error(err::kImportRead);
    }
    // Each list is cut to 65535 entries so its count fits a 16-bit field.
    if (lists[k].size() > 0xFFFF) lists[k].resize(0xFFFF);
  }
  TPayloadWriter w;
  w.Word(version);
  for (const auto& list : lists) {
    for (const TMethodEntry& m : list) w.ShortStr(m.name, 60).Word(m.number);
  }
  TReply r;
  // With 2 ISO, 1 text and 3 DBF methods, Param is 2 and LongParam is 0x00030001. The payload is
  // the version, then all entries of the three lists back to back.
  r.Param = static_cast<uint16_t>(lists[0].size());
  r.LongParam = static_cast<uint32_t>(lists[1].size()) | (static_cast<uint32_t>(lists[2].size()) << 16);
  r.data = w.Take();
  return r;
}

TReply TServerCore::GetMethod(TCall& c, int kind) {
  // The client must hold the current version from GetImportDefLists. Lo names the method number,
  // and the first entry with that number is sent.
  if (c.h.Param != CurrentImportVersion()) return TReply::Error(err::kImportListVersion);
  std::vector<TMethodEntry> methods;
  if (!ReadMethods(impfdt_dir_, static_cast<TImportKind>(kind), methods)) {
    return TReply::Error(err::kImportRead);
  }
  for (const TMethodEntry& m : methods) {
    if (m.number == c.Lo()) {
      TReply r;
      r.data = EncodeMethod(static_cast<TImportKind>(kind), m);
      return r;
    }
  }
  return TReply::Error(err::kImportRead);
}

TReply TServerCore::GetIsoImportDef(TCall& c) { return GetMethod(c, 0); }
TReply TServerCore::GetTextImportDef(TCall& c) { return GetMethod(c, 1); }
TReply TServerCore::GetDBFImportDef(TCall& c) { return GetMethod(c, 2); }

TReply TServerCore::GetImportFieldTable(TCall& c) {
  if (c.h.Param != CurrentImportVersion()) return TReply::Error(err::kImportListVersion);
  TReply r;
  uint16_t n = 0;
  // Lo names the field table. A damaged table falls out of the switch and is reported as
  // kImportRead.
  switch (ReadFieldTable(impfdt_dir_, c.Lo(), r.data, n)) {
    case TTableRead::kOk:
      r.Param = n;
      return r;
    case TTableRead::kMissing:
      return TReply::Error(err::kFileNotFound);
    case TTableRead::kDamaged:
      break;
  }
  return TReply::Error(err::kImportRead);
}

TReply TServerCore::BeginImportDefEdit(TCall& c) {
  // A value of 0 means no connection holds the import definitions. The holder may claim them
  // again.
  if (import_claim_ != 0 && import_claim_ != c.conn) return TReply::Error(err::kImportClaimed);
  import_claim_ = c.conn;
  return {};
}

TReply TServerCore::EndImportDefEdit(TCall& c) {
  // The claim is released only by its holder, but the version is rechecked whoever ends the edit.
  if (import_claim_ == c.conn) import_claim_ = 0;
  // What the editor changed is a new version from now on.
  CurrentImportVersion();
  return {};
}

TReply TServerCore::BeginLabelEdit(TCall& c) {
  // Label layouts use the same single-holder claim as import definitions, without a version.
  if (label_claim_ != 0 && label_claim_ != c.conn) return TReply::Error(err::kLabelsClaimed);
  label_claim_ = c.conn;
  return {};
}

TReply TServerCore::EndLabelEdit(TCall& c) {
  if (label_claim_ == c.conn) label_claim_ = 0;
  return {};
}

}  // namespace orv::srv
