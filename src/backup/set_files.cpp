/*
 * Reads a backup set's files back, opening each without following links. It covers the signature
 * bytes, BACK.DIR's entries checked against the signature and BACK.DAT's size, and single archives
 * copied from BACK.DAT into new files. The entries ReadDirectoryFile returns from ParseDirectory
 * carry the positions and sizes CopyArchiveOut uses.
 */
#include "backup/set_files.h"

#include <algorithm>

#include <errno.h>

#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/safe_dir.h"

namespace orv::backup {

TSetPaths SetPathsIn(const std::string& dir) {
  return {dir + std::string(kSignatureFile), dir + std::string(kDirectoryFile),
          dir + std::string(kDataFile)};
}

TSignatureRead ReadSignatureFile(const std::string& path) {
  TSignatureRead r;
  std::error_code ec;
  platform::File f = platform::OpenFileNoFollow(path, ec);
  if (!f.IsOpen()) {
    r.error = ec.value();
    r.ec = ec;
    // A missing file is kNotFound when its folder exists and kPathNotFound when the folder is
    // missing too; other open errors stay kOtherError.
    if (ec == std::errc::no_such_file_or_directory) {
      r.open = platform::DirectoryExists(platform::DirName(path)) ? TOpenResult::kNotFound
                                                                  : TOpenResult::kPathNotFound;
    } else if (ec == std::errc::not_a_directory) {
      r.open = TOpenResult::kPathNotFound;
    }
    return r;
  }
  r.bytes.resize(kMaxSignatureSize);
  // Reads at most kMaxSignatureSize bytes; a shorter file keeps only what was read, and judging
  // the size is left to the caller.
  const long long n = f.ReadAt(0, r.bytes.data(), r.bytes.size(), ec);
  if (n < 0) {
    r.error = ec.value();
    r.bytes.clear();
    return r;
  }
  r.bytes.resize(static_cast<size_t>(n));
  r.open = TOpenResult::kOk;
  return r;
}

std::vector<TArchiveEntry> ParseDirectory(std::span<const uint8_t> dir_bytes, const TSignature& s,
                                          uint64_t data_size, std::string& problem) {
  std::vector<TArchiveEntry> entries;
  const size_t available = dir_bytes.size() / kEntrySize;
  // Decodes no more than the signature's count, the whole entries present and kMaxEntries.
  // Example: a count of 10 with bytes for 7 decodes 7, and CheckDirectory then judges the
  // mismatch.
  const size_t n = std::min({size_t{s.entry_count}, available, kMaxEntries});
  entries.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    entries.push_back(DecodeEntry(dir_bytes.subspan(i * kEntrySize).first<kEntrySize>()));
  }
  problem = CheckDirectory(s, dir_bytes.size(), data_size, entries);
  return entries;
}

std::optional<std::vector<TArchiveEntry>> ReadDirectoryFile(const TSetPaths& paths,
                                                            const TSignature& s,
                                                            std::string& problem) {
  std::error_code ec;
  platform::File dat = platform::OpenFileNoFollow(paths.data, ec);
  // BACK.DAT's size is needed for CheckDirectory; a file that cannot be opened gives -1 and fails
  // the read.
  const long long data_size = dat.IsOpen() ? dat.Size(ec) : -1;
  if (data_size < 0) {
    problem = "BACK.DAT cannot be read";
    return std::nullopt;
  }
  // BACK.DIR is read only as far as 1000 entries go.
  platform::File dir = platform::OpenFileNoFollow(paths.directory, ec);
  const long long dir_size = dir.IsOpen() ? dir.Size(ec) : -1;
  if (dir_size < 0) {
    problem = "BACK.DIR cannot be read";
    return std::nullopt;
  }
  // The read is capped at kEntrySize times kMaxEntries, so a huge BACK.DIR costs no more memory
  // than the most entries ever decoded.
  std::vector<uint8_t> bytes(std::min<uint64_t>(static_cast<uint64_t>(dir_size),
                                                kEntrySize * kMaxEntries));
  if (!bytes.empty() &&
      dir.ReadAt(0, bytes.data(), bytes.size(), ec) != static_cast<long long>(bytes.size())) {
    problem = "BACK.DIR cannot be read";
    return std::nullopt;
  }
  std::vector<TArchiveEntry> entries = ParseDirectory(bytes, s, static_cast<uint64_t>(data_size), problem);
  // The count is also checked against the whole file's size, not only what was read.
  if (problem.empty() && s.entry_count > static_cast<uint64_t>(dir_size) / kEntrySize) {
    problem = "BACK.DIR holds fewer entries";
  }
  if (!problem.empty()) return std::nullopt;
  return entries;
}

bool CopyArchiveOut(const std::string& data_path, const TArchiveEntry& e,
                    const std::string& archive_path, std::error_code& ec) {
  platform::File in = platform::OpenFileNoFollow(data_path, ec);
  if (!in.IsOpen()) return false;
  // A work file: made afresh, never written through a link, for this user only.
  platform::File out = platform::CreateFileFresh(archive_path, 0600, ec);
  if (!out.IsOpen()) return false;
  if (!platform::CopyFileRange(in, e.position, out, 0, e.size, ec)) return false;
  out.Close();
  // The date is best effort: clearing ec keeps a failed timestamp from turning a good copy into a
  // failure.
  platform::SetModificationTime(archive_path, FromDosDateTime(e.date_time), ec);
  ec.clear();
  return true;
}

}  // namespace orv::backup
