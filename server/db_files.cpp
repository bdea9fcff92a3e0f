/*
 * Reads and writes the fixed-layout little-endian files kept in a database directory and its
 * DBLUSER directory: the probe, SERVER.INF, the parent table and the term bank index and text
 * files. Whole-file reads go through ReadWholeFileNoFollow with a size limit, and writes go
 * through WriteFileReplacingNoFollow. Fields are placed at fixed offsets with PutU16/PutU32 and
 * short strings made of a length byte and text. TParentTable keeps the file's raw bytes, so Read,
 * then Entry or SetConnection, then Write changes only the connection fields. Bank creation and
 * deletion both clear files that an interrupted change left beside a bank.
 */
#include "db_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/files.h"
#include "platform/safe_dir.h"

namespace orv::srv {
namespace {

// Each signature is stored without its terminating NUL and followed by kEof, which is why every
// use measures it with sizeof minus 1.
constexpr char kServerInfSignature[] = "TIMU Server Inf File";
constexpr char kParentSignature[] = "TIMU Parnet Definition File";
constexpr char kBankDirSignature[] = "TIMU Term Bank Directory File";
constexpr char kBankTextSignature[] = "TIMU Term Bank Text File";
constexpr uint8_t kEof = 0x1A;

// Larger files than these are not what they claim to be.
constexpr size_t kMaxServerInf = 64 * 1024;
// 251 records of 69 bytes, four times over: 69276 bytes.
constexpr size_t kMaxParentTable = (kMaxParentEntries + 1) * kParentRecordSize * 4;
// 4 MiB, which is 4194304 bytes.
constexpr size_t kMaxBankIndex = 4u << 20;

// Writes a length byte and then the text, cut to the smaller of capacity and 255. Bytes past the
// text are left alone, so callers pass a buffer that is already filled. A 70-character name with
// capacity 60 stores the length byte 60 and 60 bytes. The caller must provide capacity + 1 bytes.
void PutShortStr(uint8_t* p, std::string_view s, size_t capacity) {
  size_t n = std::min({s.size(), capacity, size_t{255}});
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, s.data(), n);
}

std::string GetShortStr(const uint8_t* p, size_t capacity) {
  // A damaged length byte cannot read past the field: 200 with capacity 60 yields 60 bytes.
  size_t n = std::min<size_t>(p[0], capacity);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

std::string Path(const std::string& dir, const char* name) {
  return platform::JoinPath(dir, name);
}

}  // namespace

bool ProbeMatches(const std::string& dir, uint16_t number) {
  std::error_code ec;
  // The 16-byte limit is enough because only a two-byte file can match. Any read error gives
  // false.
  auto bytes = platform::ReadWholeFileNoFollow(Path(dir, kProbeFileName), ec, 16);
  return bytes && bytes->size() == 2 && GetU16(bytes->data()) == number;
}

std::optional<TServerInf> ReadServerInf(const std::string& dir) {
  std::error_code ec;
  auto bytes = platform::ReadWholeFileNoFollow(Path(dir, kServerInfName), ec, kMaxServerInf);
  if (!bytes) return std::nullopt;
  const std::vector<uint8_t>& b = *bytes;
  TServerInf inf;
  // Each field is taken only when the file reaches past it. An 84-byte file yields the name and
  // the parent word, and special and id stay 0. The name occupies offsets 21 to 81, one length
  // byte plus 60.
  if (b.size() >= 82) inf.server_name = GetShortStr(b.data() + 21, 60);
  if (b.size() >= 84) inf.parent_word = GetU16(b.data() + 82);
  if (b.size() >= 88) inf.special = GetU32(b.data() + 84);
  if (b.size() >= 90) inf.id = GetU16(b.data() + 88);
  return inf;
}

bool WriteServerInf(const std::string& dir, const TServerInf& inf, std::error_code& ec) {
  // Zero-filled, so the padding after the name and offsets 90 to 127 stay zero.
  uint8_t b[kServerInfSize] = {};
  std::memcpy(b, kServerInfSignature, sizeof kServerInfSignature - 1);
  b[sizeof kServerInfSignature - 1] = kEof;
  PutShortStr(b + 21, inf.server_name, 60);
  PutU16(b + 82, inf.parent_word);
  PutU32(b + 84, inf.special);
  PutU16(b + 88, inf.id);
  return platform::WriteFileReplacingNoFollow(Path(dir, kServerInfName), b, sizeof b, ec);
}

std::vector<uint8_t> TParentTable::Header() {
  // One 69-byte record filled with spaces, with the 27-character signature and kEof at the front.
  std::vector<uint8_t> h(kParentRecordSize, ' ');
  std::memcpy(h.data(), kParentSignature, sizeof kParentSignature - 1);
  h[sizeof kParentSignature - 1] = kEof;
  return h;
}

TParentTable TParentTable::Read(const std::string& dir) {
  TParentTable t;
  std::error_code ec;
  auto bytes = platform::ReadWholeFileNoFollow(Path(dir, kParentTableName), ec, kMaxParentTable);
  if (!bytes) {
    // Only a missing file is reported as missing. Any other failure, including a file over
    // kMaxParentTable, counts as damaged.
    t.status_ = ec == std::errc::no_such_file_or_directory ? TStatus::kMissing
                                                           : TStatus::kDamaged;
    return t;
  }
  // An empty file counts as one holding only its header.
  if (bytes->empty()) {
    t.status_ = TStatus::kOk;
    t.bytes_ = Header();
    return t;
  }
  std::vector<uint8_t> header = Header();
  // Only the signature and kEof are compared, through Header's length, which also covers the
  // spaces after them.
  if (bytes->size() < kParentRecordSize ||
      !std::equal(header.begin(), header.end(), bytes->begin())) {
    t.status_ = TStatus::kDamaged;
    return t;
  }
  t.status_ = TStatus::kOk;
  // Record 0 is the header. A 286-byte file gives 286 / 69 = 4 records, so 3 entries, and the 10
  // trailing bytes are dropped from the count.
  t.count_ = std::min(bytes->size() / kParentRecordSize - 1, kMaxParentEntries);
  // All bytes are kept, so Write puts back entries beyond the 250th and a partial last record
  // unchanged.
  t.bytes_ = std::move(*bytes);
  return t;
}

TParentEntry TParentTable::Entry(size_t i) const {
  TParentEntry e;
  // An out-of-range index returns a default entry with number, connection and server id 0 and an
  // empty name.
  if (i < 1 || i > count_) return e;
  // Because record 0 is the header, entry i starts at byte i * 69.
  const uint8_t* p = bytes_.data() + i * kParentRecordSize;
  e.number = GetU16(p);
  e.name = GetShortStr(p + 2, 60);
  e.connection = GetU32(p + 63);
  e.server_id = GetU16(p + 67);
  return e;
}

void TParentTable::SetConnection(size_t i, uint32_t connection, uint16_t server_id) {
  // An out-of-range index is ignored. The change exists only in memory until Write is called.
  if (i < 1 || i > count_) return;
  uint8_t* p = bytes_.data() + i * kParentRecordSize;
  PutU32(p + 63, connection);
  PutU16(p + 67, server_id);
}

bool TParentTable::Write(const std::string& dir, std::error_code& ec) const {
  return platform::WriteFileReplacingNoFollow(Path(dir, kParentTableName), bytes_.data(),
                                       bytes_.size(), ec);
}

TParentTable TParentTable::FromEntries(const std::vector<TParentEntry>& entries) {
  TParentTable t;
  t.status_ = TStatus::kOk;
  t.bytes_ = Header();
  for (const TParentEntry& e : entries) {
    // Entries beyond the 250th are dropped.
    if (t.count_ == kMaxParentEntries) break;
    // Zeroed, so the unused name bytes of each record are 0.
    uint8_t r[kParentRecordSize] = {};
    PutU16(r, e.number);
    PutShortStr(r + 2, e.name, 60);
    PutU32(r + 63, e.connection);
    PutU16(r + 67, e.server_id);
    t.bytes_.insert(t.bytes_.end(), r, r + kParentRecordSize);
    ++t.count_;
  }
  return t;
}

std::string BankBaseName(uint16_t id) {
  char buf[16];
  // Pads to four digits. An id above 9999 gives five digits, such as BANK12345, which still fits
  // the buffer.
  std::snprintf(buf, sizeof buf, "BANK%04u", static_cast<unsigned>(id));
  return buf;
}

std::vector<uint8_t> EncodeBankHeader(const TBankHeader& h) {
  // The unused name bytes and the header after offset 78 stay zero.
  std::vector<uint8_t> b(kBankHeaderSize, 0);
  std::memcpy(b.data(), kBankDirSignature, sizeof kBankDirSignature - 1);
  b[sizeof kBankDirSignature - 1] = kEof;
  PutU16(b.data() + 30, h.id);
  b[32] = h.direction;
  PutShortStr(b.data() + 33, h.name, 40);
  b[74] = h.method;
  b[75] = h.separator;
  b[76] = h.unique;
  b[77] = h.sorted;
  b[78] = h.precision;
  return b;
}

std::optional<TBankHeader> ReadBankHeader(const std::string& dbluser, uint16_t id,
                                          uint32_t* term_count) {
  std::error_code ec;
  platform::File f =
      platform::OpenFileNoFollow(platform::JoinPath(dbluser, BankBaseName(id) + ".DIR"), ec);
  if (!f.IsOpen()) return std::nullopt;
  uint8_t b[kBankHeaderSize];
  long long size = f.Size(ec);
  // The file must hold a whole header with the signature and kEof.
  if (size < static_cast<long long>(kBankHeaderSize) ||
      f.ReadAt(0, b, sizeof b, ec) != static_cast<long long>(sizeof b) ||
      std::memcmp(b, kBankDirSignature, sizeof kBankDirSignature - 1) != 0 ||
      b[sizeof kBankDirSignature - 1] != kEof) {
    return std::nullopt;
  }
  TBankHeader h;
  h.id = GetU16(b + 30);
  h.direction = b[32];
  h.name = GetShortStr(b + 33, 40);
  h.method = b[74];
  h.separator = b[75];
  h.unique = b[76];
  h.sorted = b[77];
  h.precision = b[78];
  if (term_count) {
    *term_count = static_cast<uint32_t>(
        std::min<long long>((size - static_cast<long long>(kBankHeaderSize)) / kBankEntrySize,
                            0xFFFFFFFF));
  }
  return h;
}

namespace {

// What an interrupted change of a client may leave beside a bank's files: a new text, a new
// index waiting for its rename, a new index of an index-only change. None of them belongs
// to a bank made or deleted later.
void RemoveBankLeftovers(const std::string& base) {
  std::error_code ec;
  // Removal errors are ignored, and a leftover that cannot be removed stays.
  for (const char* ext : {".NEW", ".NDX", ".DTM"}) {
    if (platform::FileExists(base + ext)) platform::RemoveFile(base + ext, ec);
  }
}

}  // namespace

bool CreateBankFiles(const std::string& dbluser, const TBankHeader& h, std::error_code& ec) {
  RemoveBankLeftovers(platform::JoinPath(dbluser, BankBaseName(h.id)));
  std::vector<uint8_t> dir = EncodeBankHeader(h);
  uint8_t text[kBankTextSignatureSize] = {};
  std::memcpy(text, kBankTextSignature, sizeof kBankTextSignature - 1);
  text[sizeof kBankTextSignature - 1] = kEof;
  std::string base = platform::JoinPath(dbluser, BankBaseName(h.id));
  // The text file is written first, and the index is removed with it below if its own write fails.
  if (!platform::WriteFileReplacingNoFollow(base + ".TXT", text, sizeof text, ec)) return false;
  if (!platform::WriteFileReplacingNoFollow(base + ".DIR", dir.data(), dir.size(), ec)) {
    std::error_code ignored;
    // Uses its own error code so that ec keeps the error from the index write.
    platform::RemoveFile(base + ".TXT", ignored);
    return false;
  }
  return true;
}

bool RenameBankFile(const std::string& dbluser, uint16_t id, const std::string& name,
                    std::error_code& ec) {
  std::string path = platform::JoinPath(dbluser, BankBaseName(id) + ".DIR");
  // The whole index is read so that it can be written back with its terms unchanged.
  auto bytes = platform::ReadWholeFileNoFollow(path, ec, kMaxBankIndex);
  if (!bytes) return false;
  // Only the signature text is checked here, not the kEof byte after it. A file that fails is
  // reported as illegal_byte_sequence.
  if (bytes->size() < kBankHeaderSize ||
      std::memcmp(bytes->data(), kBankDirSignature, sizeof kBankDirSignature - 1) != 0) {
    ec = std::make_error_code(std::errc::illegal_byte_sequence);
    return false;
  }
  // Clears all 41 name bytes first, so a longer old name leaves no tail behind the new one.
  std::memset(bytes->data() + 33, 0, 41);
  PutShortStr(bytes->data() + 33, name, 40);
  return platform::WriteFileReplacingNoFollow(path, bytes->data(), bytes->size(), ec);
}

void DeleteBankFiles(const std::string& dbluser, uint16_t id) {
  std::string base = platform::JoinPath(dbluser, BankBaseName(id));
  std::error_code ec;
  // Each removal ignores its error, so a missing file does not stop the rest.
  platform::RemoveFile(base + ".DIR", ec);
  platform::RemoveFile(base + ".TXT", ec);
  RemoveBankLeftovers(base);
}

}  // namespace orv::srv
