/*
 * Reads the counts that a backup signature and a restore's comparison take from a database
 * directory, each from a file's size or from a few bytes at its head. ReadHead is the one way in
 * to the files: it opens the directory and then the file through TSafeDir, opens the name that
 * FindName returns, and tells a missing file apart from one that cannot be read.
 * ReadSummaryForBackup stops at the first of its four required files that fails and names that
 * file in `problem`. ReadCurrentSummary reads the same values but leaves each one it cannot read
 * at its default. Both take the optional counts and the parent records the same way.
 */
#include "backup/db_summary.h"

#include <algorithm>
#include <limits>

#include "backup/backup_texts.h"
#include "platform/db_directory.h"
#include "platform/files.h"
#include "platform/safe_dir.h"

namespace orv::backup {
namespace {

// The outcome of ReadHead: kMissing when the directory or the file does not exist or the name is
// not found; kUnreadable for every other failure, including a negative size or a short read.
enum class TRead { kOk, kMissing, kUnreadable };

// The first `n` bytes of a file (fewer when it is shorter) and its size.
// The files are opened in the directory without following links and never from a pipe:
// a link or a pipe of that name counts as a file that cannot be read.
TRead ReadHead(const std::string& dir_path, std::string_view name, size_t n,
               std::vector<uint8_t>& head, uint64_t& size) {
  std::error_code ec;
  const platform::TSafeDir dir = platform::TSafeDir::Open(dir_path, ec);
  if (!dir.IsOpen()) {
    // A directory that does not exist makes each file in it missing; any other failure to open the
    // directory counts as unreadable.
    return ec == std::errc::no_such_file_or_directory ? TRead::kMissing : TRead::kUnreadable;
  }
  // The name FindName returns, which may be spelled differently from `name`, is the one opened; no
  // match counts as missing.
  const std::optional<std::string> found = dir.FindName(name);
  if (!found) return TRead::kMissing;
  platform::File f = dir.OpenRead(*found, ec);
  if (!f.IsOpen()) return ec == std::errc::no_such_file_or_directory ? TRead::kMissing : TRead::kUnreadable;
  const long long s = f.Size(ec);
  if (s < 0) return TRead::kUnreadable;
  size = static_cast<uint64_t>(s);
  // With n = 0 the head stays empty and only the size is taken. Otherwise the head is cut to the
  // file's size, so a 5-byte file asked for 8 bytes gives 5 bytes and still kOk, and each caller
  // checks head.size() itself.
  head.assign(std::min<uint64_t>(n, size), 0);
  // A read that returns fewer bytes than asked counts as unreadable; it does not give a shorter
  // head.
  if (!head.empty() && f.ReadAt(0, head.data(), head.size(), ec) != static_cast<long long>(head.size())) {
    return TRead::kUnreadable;
  }
  return TRead::kOk;
}

// Computes (size - header) / record in signed arithmetic, so a file shorter than `header` gives a
// count truncated toward zero, then clamps the result into int16_t. Example: size 276, header 27,
// record 83 gives 249 / 83 = 3; size 10 gives -17 / 83 = 0; a very large file gives 32767.
int16_t Count16(uint64_t size, uint64_t header, uint64_t record) {
  const long long n = (static_cast<long long>(size) - static_cast<long long>(header)) /
                      static_cast<long long>(record);
  return static_cast<int16_t>(std::clamp<long long>(n, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

// The optional counts: 0 when the file cannot be read.
void ReadOptionalCounts(const std::string& dir, TDatabaseSummary& s) {
  // ReadHead is called with n = 0 here, so only each file's size is used.
  std::vector<uint8_t> head;
  uint64_t size = 0;
  // The data-entry and edit files are taken from the DATENT subdirectory, found through
  // FindInDirectory. A failed read leaves the field unchanged.
  if (ReadHead(platform::FindInDirectory(dir, "DATENT") + "/",
               "APPDIR.EDT", 0, head, size) == TRead::kOk) {
    s.entry_files = Count16(size, 27, 83);
  }
  size = 0;
  if (ReadHead(platform::FindInDirectory(dir, "DATENT") + "/",
               "EDTDIR.EDT", 0, head, size) == TRead::kOk) {
    s.edit_files = Count16(size, 25, 83);
  }
  size = 0;
  // Unlike the two files above, SETDIR.DAT is looked up in the database directory itself.
  if (ReadHead(dir, "SETDIR.DAT", 0, head, size) == TRead::kOk) s.record_sets = Count16(size, 29, 88);
}

// The message for a required file: the not-found wording for kMissing and the cannot-read wording
// for any other result. The callers shown pass it only results other than kOk.
std::string Named(std::string_view name, TRead r) {
  if (r == TRead::kMissing) {
    return std::string(texts::kFilePrefix) + std::string(name) + std::string(texts::kNotFoundSuffix);
  }
  return std::string(texts::kCannotReadPrefix) + std::string(name) +
         std::string(texts::kCannotReadSuffix);
}

}  // namespace

// Fails when MASTER.DAT cannot be read or holds fewer than 8 bytes, so the 32-bit value at offset
// 4 is always read whole.
std::optional<uint32_t> ReadNextMfn(const std::string& db_dir) {
  std::vector<uint8_t> head;
  uint64_t size = 0;
  if (ReadHead(db_dir, "MASTER.DAT", 8, head, size) != TRead::kOk || head.size() < 8) {
    return std::nullopt;
  }
  return Get32(head, 4);
}

// Reads DBLIST.PAR whole, up to kParentRecordSize * 65536 bytes, and returns the records after the
// first one, dropping a partial record at the end. Example: with 69-byte records, a 210-byte file
// holds 3 whole records; bytes 69 to 206 are returned and the last 3 bytes are dropped.
std::optional<std::vector<uint8_t>> ReadParentRecords(const std::string& db_dir) {
  std::error_code ec;
  const platform::TSafeDir dir = platform::TSafeDir::Open(db_dir, ec);
  // A directory that does not open is treated like a missing file.
  const std::optional<std::string> name = dir.IsOpen() ? dir.FindName("DBLIST.PAR") : std::nullopt;
  if (!name) return std::nullopt;
  // DBLIST.PAR is small; a file beyond what 65535 records take is not one.
  auto bytes = dir.ReadWhole(*name, kParentRecordSize * 65536, ec);
  if (!bytes) return std::nullopt;
  const size_t records = bytes->size() / kParentRecordSize;
  // A file that holds only its first record (or less) gives an empty list, not nullopt: the file
  // exists but names no parent.
  if (records <= 1) return std::vector<uint8_t>();
  return std::vector<uint8_t>(bytes->begin() + kParentRecordSize,
                              bytes->begin() + static_cast<std::ptrdiff_t>(records * kParentRecordSize));
}

std::optional<TDatabaseSummary> ReadSummaryForBackup(const std::string& dir, std::string& problem) {
  TDatabaseSummary s;
  std::vector<uint8_t> head;
  uint64_t size = 0;
  TRead r = ReadHead(dir, "MASTER.DAT", 8, head, size);
  if (r == TRead::kOk && head.size() < 8) r = TRead::kUnreadable;
  if (r != TRead::kOk) {
    problem = Named("MASTER.DAT", r);
    return std::nullopt;
  }
  // The record count is the next master file number less one. Example: a next number of 101 gives
  // 100 records.
  s.records = static_cast<int32_t>(Get32(head, 4) - 1);
  // CTRLD.DAT is read for 61 bytes, but only 37 are required: enough for the 32-bit values at
  // offsets 29 and 33.
  r = ReadHead(dir, "CTRLD.DAT", 61, head, size);
  if (r == TRead::kOk && head.size() < 37) r = TRead::kUnreadable;
  if (r != TRead::kOk) {
    problem = Named("CTRLD.DAT", r);
    return std::nullopt;
  }
  // last_searchable is the value at offset 29, or -1 when the value at offset 33 is zero.
  // BuildIdentification shows a negative value as its stale-dictionary text.
  s.last_searchable = Get32(head, 33) != 0 ? static_cast<int32_t>(Get32(head, 29)) : -1;
  r = ReadHead(dir, "FDT.DEF", 35, head, size);
  if (r == TRead::kOk && head.size() < 33) r = TRead::kUnreadable;
  if (r != TRead::kOk) {
    problem = Named("FDT.DEF", r);
    return std::nullopt;
  }
  // The field count is the 16-bit value at offset 31, so FDT.DEF must hold at least 33 bytes.
  s.fields = static_cast<int16_t>(Get16(head, 31));
  r = ReadHead(dir, "SFIELDS.DEF", 0, head, size);
  if (r != TRead::kOk) {
    problem = Named("SFIELDS.DEF", r);
    return std::nullopt;
  }
  // The search entries are the whole 41-byte records of SFIELDS.DEF less one. Example: 410 bytes
  // gives 9, and an empty file gives -1.
  s.search_entries = static_cast<int16_t>(static_cast<long long>(size / 41) - 1);
  // A failure among the optional counts never stops the backup.
  ReadOptionalCounts(dir, s);

  std::error_code ec;
  const platform::TSafeDir d = platform::TSafeDir::Open(dir, ec);
  // DBLIST.PAR is optional: a missing file leaves the parent list empty. A file that exists but
  // cannot be read, or that names more than kMaxParents parents, ends the summary with a problem.
  if (d.IsOpen() && d.FindName("DBLIST.PAR")) {
    auto parents = ReadParentRecords(dir);
    if (!parents) {
      problem = Named("DBLIST.PAR", TRead::kUnreadable);
      return std::nullopt;
    }
    if (parents->size() / kParentRecordSize > kMaxParents) {
      problem = std::string(texts::kTooManyParents);
      return std::nullopt;
    }
    s.parents = std::move(*parents);
  }
  return s;
}

// Reads the same values as ReadSummaryForBackup, but skips each file that fails. A parent list
// longer than kMaxParents records is cut to its first kMaxParents records and is not refused.
TDatabaseSummary ReadCurrentSummary(const std::string& dir) {
  TDatabaseSummary s;
  std::vector<uint8_t> head;
  uint64_t size = 0;
  if (ReadHead(dir, "MASTER.DAT", 8, head, size) == TRead::kOk && head.size() >= 8) {
    s.records = static_cast<int32_t>(Get32(head, 4) - 1);
  }
  if (ReadHead(dir, "CTRLD.DAT", 61, head, size) == TRead::kOk && head.size() >= 37) {
    s.last_searchable = Get32(head, 33) != 0 ? static_cast<int32_t>(Get32(head, 29)) : -1;
  }
  if (ReadHead(dir, "FDT.DEF", 35, head, size) == TRead::kOk && head.size() >= 33) {
    s.fields = static_cast<int16_t>(Get16(head, 31));
  }
  if (ReadHead(dir, "SFIELDS.DEF", 0, head, size) == TRead::kOk) {
    s.search_entries = static_cast<int16_t>(static_cast<long long>(size / 41) - 1);
  }
  ReadOptionalCounts(dir, s);
  if (auto parents = ReadParentRecords(dir)) {
    parents->resize(std::min(parents->size(), kMaxParents * kParentRecordSize));
    s.parents = std::move(*parents);
  }
  return s;
}

}  // namespace orv::backup
