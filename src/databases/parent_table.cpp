/*
 * Reads and writes DBLIST.PAR as fixed 69-byte records; EncodeParentRecord and DecodeParentRecord
 * put each field at its offset. The file also creates and removes the FST files that belong to a
 * parent number. ReadParentTable sorts what it finds into a TParentTableState and keeps whatever
 * entries it could decode. WriteParentTable always rebuilds the header plus all entries and passes
 * the bytes to an atomic file write.
 */
#include "databases/parent_table.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/db_directory.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "text/text_helpers.h"

namespace orv {
namespace {

constexpr std::string_view kParentSignature = "TIMU Parnet Definition File";
constexpr std::string_view kSubFieldSelectSignature = "TIMU Sub Field Select Table";
constexpr uint8_t kEndOfText = 0x1A;
// A file larger than this holds far more than 250 entries: only its start is read.
constexpr size_t kMostBytesRead = 64 * 1024;

// The name field covers bytes 2..62, a length byte at 2 followed by 60 bytes from 3, so the
// connection value starts at 63.
constexpr size_t kNumberAt = 0;
constexpr size_t kNameAt = 2;
constexpr size_t kConnectionAt = 63;
constexpr size_t kServerIdAt = 67;

}  // namespace

// Bytes after the signature and 1Ah stay spaces. ReadParentTable compares all 69 bytes, so a
// header with other padding counts as a bad header.
TParentRecordBytes ParentTableHeader() {
  TParentRecordBytes h;
  h.fill(' ');
  std::memcpy(h.data(), kParentSignature.data(), kParentSignature.size());
  h[kParentSignature.size()] = kEndOfText;
  return h;
}

// b{} zero-fills the record, so unused name bytes are zero. The length byte records the kept
// count, at most 60.
TParentRecordBytes EncodeParentRecord(const TParentRecord& record) {
  TParentRecordBytes b{};
  PutU16(b.data() + kNumberAt, record.number);
  const size_t n = std::min(record.name.size(), kParentNameCapacity);
  b[kNameAt] = static_cast<uint8_t>(n);
  std::memcpy(b.data() + kNameAt + 1, record.name.data(), n);
  PutU32(b.data() + kConnectionAt, record.connection);
  PutU16(b.data() + kServerIdAt, record.server_id);
  return b;
}

// A length byte above 60 gives false, but the record is still filled with the first 60 name bytes,
// so a damaged entry can still be read.
bool DecodeParentRecord(const uint8_t* bytes, TParentRecord& record) {
  record.number = GetU16(bytes + kNumberAt);
  const size_t length = bytes[kNameAt];
  const size_t n = std::min(length, kParentNameCapacity);
  record.name.assign(reinterpret_cast<const char*>(bytes + kNameAt + 1), n);
  record.connection = GetU32(bytes + kConnectionAt);
  record.server_id = GetU16(bytes + kServerIdAt);
  return length <= kParentNameCapacity;
}

TParentTable ReadParentTable(const std::string& dir) {
  TParentTable table;
  table.path = platform::FindInDirectory(dir, kParentTableFileName);
  if (!platform::FileExists(table.path)) {
    table.state = TParentTableState::kMissing;
    return table;
  }
  platform::File file = platform::OpenEntryRead(table.path, table.error);
  long long size = file.IsOpen() ? file.Size(table.error) : -1;
  if (size < 0) {
    table.state = TParentTableState::kUnreadable;
    return table;
  }
  if (size == 0) {
    table.state = TParentTableState::kEmptyFile;
    return table;
  }
  std::vector<uint8_t> bytes(std::min(static_cast<size_t>(size), kMostBytesRead));
  long long got = file.ReadAt(0, bytes.data(), bytes.size(), table.error);
  if (got < 0) {
    table.state = TParentTableState::kUnreadable;
    return table;
  }
  bytes.resize(static_cast<size_t>(got));
  const TParentRecordBytes header = ParentTableHeader();
  if (bytes.size() < kParentRecordSize ||
      !std::equal(header.begin(), header.end(), bytes.begin())) {
    table.state = TParentTableState::kBadHeader;
    return table;
  }
  // The file's real size, not the bytes read, decides soundness. For example, 217 bytes (3 × 69 +
  // 10) gives two entries and kDamaged. The earlier header check ensures the size is at least 69,
  // so the subtraction below cannot wrap.
  bool sound = static_cast<uint64_t>(size) % kParentRecordSize == 0;
  const size_t records = static_cast<size_t>(size) / kParentRecordSize - 1;
  if (records > kMaxParentEntries) sound = false;
  // readable is also limited by the bytes actually read, so a short read or the 64 KiB cap never
  // indexes past the buffer.
  const size_t readable =
      std::min({records, kMaxParentEntries, bytes.size() / kParentRecordSize - 1});
  table.entries.reserve(readable);
  for (size_t i = 1; i <= readable; ++i) {
    TParentRecord r;
    if (!DecodeParentRecord(bytes.data() + i * kParentRecordSize, r)) sound = false;
    table.entries.push_back(std::move(r));
  }
  table.state = sound ? TParentTableState::kOk : TParentTableState::kDamaged;
  return table;
}

// Uses only the size, without checking the header or soundness. A file shorter than 69 bytes
// counts as 0 entries.
std::optional<size_t> CountParentEntries(const std::string& dir) {
  std::error_code ec;
  auto size = platform::FileSize(platform::FindInDirectory(dir, kParentTableFileName), ec);
  if (!size) return std::nullopt;
  const uint64_t records = *size / kParentRecordSize;
  return static_cast<size_t>(records == 0 ? 0 : records - 1);
}

bool WriteParentTable(const std::string& dir, const std::vector<TParentRecord>& entries,
                      std::error_code& ec) {
  // More than 250 entries is refused before anything is written and reported as file_too_large.
  if (entries.size() > kMaxParentEntries) {
    ec = std::make_error_code(std::errc::file_too_large);
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve((entries.size() + 1) * kParentRecordSize);
  const TParentRecordBytes header = ParentTableHeader();
  bytes.insert(bytes.end(), header.begin(), header.end());
  for (const TParentRecord& r : entries) {
    const TParentRecordBytes b = EncodeParentRecord(r);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return platform::WriteFileAtomically(platform::FindInDirectory(dir, kParentTableFileName),
                                       bytes.data(), bytes.size(), ec);
}

std::string SubFieldSelectTableName(uint16_t number) { return GetFSTFileName(number); }

bool CreateSubFieldSelectTable(const std::string& dir, uint16_t number, std::error_code& ec) {
  std::array<uint8_t, kSubFieldSelectTableSize> b;
  b.fill(' ');
  std::memcpy(b.data(), kSubFieldSelectSignature.data(), kSubFieldSelectSignature.size());
  b[kSubFieldSelectSignature.size()] = kEndOfText;
  return platform::WriteFileAtomically(
      platform::FindInDirectory(dir, SubFieldSelectTableName(number)), b.data(), b.size(), ec);
}

// Each name is matched in dir through FindInDirectory, and only files that exist are removed. The
// error from a failed removal is discarded.
void DeleteParentFiles(const std::string& dir, uint16_t number) {
  for (const std::string& name :
       {GetFSTFileName(number), GetFSTFSFileName(number), GetFSTFCFileName(number)}) {
    const std::string path = platform::FindInDirectory(dir, name);
    std::error_code ec;
    if (platform::FileExists(path)) platform::RemoveFile(path, ec);
  }
}

}  // namespace orv
