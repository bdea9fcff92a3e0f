/*
 * Produces the 24-file set of a new database, and reads facts back from an existing database
 * directory. One table, Defs(), drives both InitialFiles (names and sizes) and InitialFileBytes
 * (contents) by position. CreateInitialFiles writes the entries in that order and reports every
 * file it created. CTRLD.DAT records are built separately from SFIELDS.DEF entries, while the
 * readers find names ignoring case and report missing or short files through their return values.
 */
#include "databases/database_files.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/db_directory.h"
#include "platform/files.h"
#include "platform/safe_dir.h"

namespace orv {
namespace {

// Written right after each signature, so a signature of n bytes occupies bytes 0 to n.
constexpr uint8_t kEndOfText = 0x1A;

// How each initial file is made: a signature (or none) at its start, then `pad` up to
// `pad_end` (0: no padding), then zeros to its size.
struct TInitialFileDef {
  TInitialFile file;
  std::string_view signature;
  uint8_t pad = 0;
  // Padding runs from just past the terminator up to, but not including, pad_end. FDT.DEF's
  // 26-byte signature ends with 1Ah at 26, spaces fill 27 to 30, and 31 stays zero for the field
  // count.
  size_t pad_end = 0;
};

const std::vector<TInitialFileDef>& Defs() {
  // Position matters: kMasterIndex and kXrefIndex name entries 0 and 1. Each signature plus its
  // terminator must fit in the size; CnvDir.Def's 47-byte signature and 1Ah fill its 48 bytes
  // exactly.
  static const std::vector<TInitialFileDef> defs = {
      {{"MASTER.DAT", 512}, {}},
      {{"XREF.DAT", 512}, {}},
      {{"CTRLD.DAT", 61}, "TIMU Dictionary Control File"},
      {{"NODE.DAT", 36}, "TIMU Dictionary Node File"},
      {{"LEAF.DAT", 36}, "TIMU Dictionary Leaf File"},
      {{"POSTING.DAT", 40}, "TIMU Dictionary Posting File"},
      {{"SFIELDS.DEF", 41}, "TIMU Search Field Definition", ' ', 41},
      {{"FDT.DEF", 35}, "TIMU Field Definition File", ' ', 31},
      {{"SRCHDLG.DEF", 5268}, "TIMU Search Dialog Definition File"},
      {{"SORT.DEF", 255}, "TIMU Sort Definition File"},
      {{"CnvDir.Def", 48}, "TIMU Semantic Convert Definition Directory File"},
      {{"CnvHlw.Def", 45}, "TIMU Semantic Convert Definition Hollow File"},
      {{"CnvFld.Def", 43}, "TIMU Semantic Convert Definition Text File"},
      {{"MDSEARCH.DEF", 99}, "TIMU Multi Database Search Definition"},
      {{"BRFSCR.DEF", 2527}, "TIMU Brief Screen Definition File"},
      {{"SCRVIS.DEF", 1032}, {}},
      {{"CARD.DEF", 2720}, {}},
      {{"WSDIR.DEF", 41}, "TIMU WorkSheet Definition Directory File"},
      {{"WSHLW.DEF", 38}, "TIMU WorkSheet Definition Hollow File"},
      {{"WSFLD.DEF", 36}, "TIMU WorkSheet Definition Text File"},
      {{"IDXSCR.DEF", 864}, "TIMU Set Index Screen Definition File"},
      {{"APPDIR.EDT", 27}, "TIMU Append Directory File"},
      {{"EDTDIR.EDT", 25}, "TIMU Edit Directory File"},
      {{"SETDIR.DAT", 29}, "TIMU SetFiles Directory File"},
  };
  return defs;
}

constexpr size_t kMasterIndex = 0;
constexpr size_t kXrefIndex = 1;

// Writes the whole file and flushes it; `created` is set once the file exists.
TCreateFilesResult WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes,
                                bool& created, std::error_code& ec) {
  // Cleared first, so a failure before the file exists reports nothing for the caller to take
  // back.
  created = false;
  // Made afresh: a link of that name is removed, never written through.
  platform::File file = platform::CreateEntryAfresh(path, 0644, ec);
  if (!file.IsOpen()) return TCreateFilesResult::kCannotCreate;
  created = true;
  // A failed write or sync leaves created true, so the partly written file is still listed for
  // removal.
  if (!file.Write(bytes.data(), bytes.size(), ec) || !file.Sync(ec)) {
    return TCreateFilesResult::kWriteError;
  }
  return TCreateFilesResult::kDone;
}

constexpr size_t kFdtHeaderSize = 35;
constexpr size_t kFdtFieldCountAt = 31;
constexpr size_t kFdtFieldSize = 45;
constexpr size_t kFdtSubFieldCountAt = 44;
constexpr size_t kFdtSubFieldSize = 37;
constexpr size_t kFdtParentAt = 33;
constexpr size_t kFst0RecordSize = 34;
constexpr size_t kFst0ParentAt = 33;
// Definition files larger than this are not what they claim to be.
constexpr size_t kMostDefinitionBytes = 64u << 20;

TFileFacts ReadDefinitionFile(const std::string& dir, std::string_view name,
                              std::vector<uint8_t>& bytes) {
  const std::string path = platform::FindInDirectory(dir, name);
  if (!platform::FileExists(path)) return TFileFacts::kMissing;
  std::error_code ec;
  // Any failed read, of whatever cause, becomes kUnreadable, kept distinct from a file that is not
  // there.
  auto read = platform::ReadWholeEntry(path, ec, kMostDefinitionBytes);
  if (!read) return TFileFacts::kUnreadable;
  bytes = std::move(*read);
  return TFileFacts::kRead;
}

std::optional<uint64_t> SizeUnderDataEntry(const std::string& dir, std::string_view name) {
  // DATENT is itself found ignoring case, then the name inside it; nullopt when the size cannot be
  // taken.
  const std::string datent = platform::FindInDirectory(dir, "DATENT");
  std::error_code ec;
  return platform::FileSize(platform::FindInDirectory(datent, name), ec);
}

}  // namespace

const std::vector<TInitialFile>& InitialFiles() {
  static const std::vector<TInitialFile> files = [] {
    std::vector<TInitialFile> v;
    for (const TInitialFileDef& d : Defs()) v.push_back(d.file);
    return v;
  }();
  return files;
}

std::vector<uint8_t> InitialFileBytes(size_t index) {
  // at() throws std::out_of_range for an index of 24 or more instead of reading past the table.
  const TInitialFileDef& d = Defs().at(index);
  std::vector<uint8_t> b(d.file.size, 0);
  // MASTER.DAT and XREF.DAT have no signature, so these words are not overwritten below.
  if (index == kMasterIndex) {
    PutU32(b.data() + 0, 0);
    PutU32(b.data() + 4, 1);
    PutU32(b.data() + 8, 1);
    PutU16(b.data() + 12, 16);
    PutU16(b.data() + 14, 0);
  } else if (index == kXrefIndex) {
    PutU32(b.data(), 0xFFFFFFFFu);
  }
  if (!d.signature.empty()) {
    std::memcpy(b.data(), d.signature.data(), d.signature.size());
    b[d.signature.size()] = kEndOfText;
    // When pad_end is 0, the loop's start already exceeds it and nothing is padded.
    for (size_t i = d.signature.size() + 1; i < d.pad_end; ++i) b[i] = d.pad;
  }
  return b;
}

TCreateFilesResult CreateInitialFiles(const std::string& dir, std::vector<std::string>& written,
                                      std::error_code& error) {
  // Stops at the first failure: later files are not attempted, and earlier ones stay on disk,
  // listed in written.
  for (size_t i = 0; i < Defs().size(); ++i) {
    const std::string path = platform::JoinPath(dir, Defs()[i].file.name);
    bool created = false;
    TCreateFilesResult r = WriteNewFile(path, InitialFileBytes(i), created, error);
    if (created) written.push_back(path);
    if (r != TCreateFilesResult::kDone) return r;
  }
  error.clear();
  return TCreateFilesResult::kDone;
}

TControlRecord ControlFileHeader() {
  // Value-initialised, so every byte past the signature and terminator is zero, including the
  // validity and the three file lengths.
  TControlRecord r{};
  constexpr std::string_view kSignature = "TIMU Dictionary Control File";
  std::memcpy(r.data(), kSignature.data(), kSignature.size());
  r[kSignature.size()] = kEndOfText;
  return r;
}

TControlRecord SearchFieldControlRecord(const uint8_t* sfields_entry) {
  TControlRecord r{};
  // Reads bytes 31 to 34 of the entry, so the entry must hold at least 35 bytes.
  const uint8_t k = sfields_entry[32];
  r[0] = sfields_entry[31];
  r[14] = k;
  r[15] = sfields_entry[33];
  r[16] = sfields_entry[34];
  // With k = 20, node entries are 31 bytes and leaf entries 43. The node offsets 1, 32, …, 280 go
  // at bytes 17 to 36 and the leaf offsets 9, 52, …, 396 at 39 to 58. The ends, 311 and 439, go at
  // 37 and 59.
  const uint16_t node_entry = static_cast<uint16_t>(k + 11);
  const uint16_t leaf_entry = static_cast<uint16_t>(k + 23);
  for (int i = 0; i < 10; ++i) {
    PutU16(r.data() + 17 + 2 * i, static_cast<uint16_t>(1 + i * node_entry));
    PutU16(r.data() + 39 + 2 * i, static_cast<uint16_t>(9 + i * leaf_entry));
  }
  PutU16(r.data() + 37, static_cast<uint16_t>(10 * node_entry + 1));
  PutU16(r.data() + 59, static_cast<uint16_t>(10 * leaf_entry + 9));
  return r;
}

const std::vector<std::string_view>& RequiredDatabaseFiles() {
  // FirstMissingDatabaseFile checks in this order, so MASTER.DAT is the one named when several are
  // gone.
  static const std::vector<std::string_view> names = {"MASTER.DAT",  "XREF.DAT", "CTRLD.DAT",
                                                      "SFIELDS.DEF", "FDT.DEF",  "SRCHDLG.DEF"};
  return names;
}

std::optional<std::string_view> FirstMissingDatabaseFile(const std::string& dir) {
  for (std::string_view name : RequiredDatabaseFiles()) {
    if (!platform::FileExists(platform::FindInDirectory(dir, name))) return name;
  }
  return std::nullopt;
}

TServerInfFacts ReadServerInfFacts(const std::string& dir) {
  constexpr size_t kNameAt = 21;
  constexpr size_t kNameCapacity = 60;
  constexpr size_t kParentAt = 82;
  TServerInfFacts facts;
  std::error_code ec;
  auto bytes = platform::ReadWholeEntry(platform::FindInDirectory(dir, "SERVER.INF"), ec, 64 * 1024);
  // A failed read, or fewer than 84 bytes, leaves the facts empty and zero.
  if (!bytes || bytes->size() < kParentAt + 2) return facts;
  const uint8_t* b = bytes->data();
  const size_t length = b[kNameAt];
  // A length byte of 75 marks the file damaged and copies only 60 bytes, which end at offset 81,
  // just before the parent word.
  facts.damaged = length > kNameCapacity;
  facts.server_name.assign(reinterpret_cast<const char*>(b + kNameAt + 1),
                           std::min(length, kNameCapacity));
  facts.parent_word = GetU16(b + kParentAt);
  return facts;
}

TFileFacts ReadFieldParentLinks(const std::string& dir, std::set<uint16_t>& parents) {
  parents.clear();
  std::vector<uint8_t> b;
  TFileFacts read = ReadDefinitionFile(dir, "FDT.DEF", b);
  if (read != TFileFacts::kRead) return read;
  if (b.size() < kFdtHeaderSize) return TFileFacts::kDamaged;
  const size_t fields = GetU16(b.data() + kFdtFieldCountAt);
  size_t at = kFdtHeaderSize;
  for (size_t f = 0; f < fields; ++f) {
    // The remaining bytes are checked before each entry, and at never passes b.size(). One field
    // with two sub-fields needs 35 + 45 + 2 × 37 = 154 bytes.
    if (b.size() - at < kFdtFieldSize) return TFileFacts::kDamaged;
    const size_t sub_fields = b[at + kFdtSubFieldCountAt];
    at += kFdtFieldSize;
    for (size_t s = 0; s < sub_fields; ++s) {
      if (b.size() - at < kFdtSubFieldSize) return TFileFacts::kDamaged;
      const uint16_t parent = GetU16(b.data() + at + kFdtParentAt);
      // A parent linked from several sub-fields appears once in the set. On kDamaged, the links
      // found before the shortfall stay in parents.
      if (parent != 0) parents.insert(parent);
      at += kFdtSubFieldSize;
    }
  }
  return TFileFacts::kRead;
}

TFileFacts DictionaryTableUsesParent(const std::string& dir, uint16_t number, bool& used) {
  used = false;
  std::vector<uint8_t> b;
  TFileFacts read = ReadDefinitionFile(dir, "FST0.DEF", b);
  if (read != TFileFacts::kRead) return read;
  const uint8_t low = static_cast<uint8_t>(number);
  // Starts at 34 to skip the header record; a trailing partial record is ignored.
  for (size_t at = kFst0RecordSize; at + kFst0RecordSize <= b.size(); at += kFst0RecordSize) {
    if (b[at + kFst0ParentAt] == low) {
      used = true;
      break;
    }
  }
  return TFileFacts::kRead;
}

std::optional<bool> MasterFileHasRecords(const std::string& dir) {
  std::error_code ec;
  platform::File file = platform::OpenEntryRead(platform::FindInDirectory(dir, "MASTER.DAT"), ec);
  if (!file.IsOpen()) return std::nullopt;
  uint8_t b[4];
  // A short read gives nullopt; a fresh MASTER.DAT holds 1 here, so it counts as having no
  // records.
  if (file.ReadAt(4, b, sizeof b, ec) != static_cast<long long>(sizeof b)) return std::nullopt;
  return GetU32(b) > 1;
}

std::optional<uint64_t> PendingAppendSize(const std::string& dir) {
  return SizeUnderDataEntry(dir, "APPDIR.EDT");
}

std::optional<uint64_t> PendingEditSize(const std::string& dir) {
  return SizeUnderDataEntry(dir, "EDTDIR.EDT");
}

}  // namespace orv
