/*
 * Gives each TFileOps operation its system behaviour by passing it straight to the platform layer.
 * SystemFileOps hands out one static instance, which the maintenance commands use when their
 * settings name no other.
 */
#include "masterfile/file_ops.h"

#include "platform/safe_dir.h"
#include "platform/termbank_files.h"

namespace orv::master {

// The database directory is shared with other accounts: its files are created afresh and
// opened without following links, never from a pipe (platform/safe_dir.h).
platform::File TFileOps::Create(const std::string& path, std::error_code& ec) {
  // New files get permission bits 0644: owner read-write, others read-only.
  return platform::CreateFileFresh(path, 0644, ec);
}

platform::File TFileOps::OpenReadWrite(const std::string& path, std::error_code& ec) {
  return platform::OpenFileReadWriteNoFollow(path, ec);
}

bool TFileOps::Write(platform::File& file, uint64_t offset, const void* data, size_t n,
                     std::error_code& ec) {
  return file.WriteAt(offset, data, n, ec);
}

bool TFileOps::Sync(platform::File& file, std::error_code& ec) { return file.Sync(ec); }

bool TFileOps::Rename(const std::string& from, const std::string& to, std::error_code& ec) {
  return platform::RenameEntry(from, to, ec);
}

bool TFileOps::Remove(const std::string& path, std::error_code& ec) {
  return platform::RemoveEntry(path, ec);
}

bool TFileOps::SyncDirectory(const std::string& dir, std::error_code& ec) {
  return platform::SyncDirectory(dir, ec);
}

bool TFileOps::WriteWhole(const std::string& path, const std::string& text, std::error_code& ec) {
  return platform::WriteFileReplacingNoFollow(path, text.data(), text.size(), ec);
}

// Any failure, including a parent directory that cannot be opened, reads as absent. A directory or
// other non-file entry of that name is absent too.
bool TFileOps::Exists(const std::string& path) {
  std::error_code ec;
  const platform::TSafeDir dir = platform::TSafeDir::Open(platform::DirName(path), ec);
  return dir.IsOpen() && dir.KindOf(platform::BaseName(path)) == platform::TEntryKind::kFile;
}

// -1 only when the file cannot be opened; whatever Size returns on its own failure is passed on
// unchanged.
long long TFileOps::FileSize(const std::string& path) {
  std::error_code ec;
  platform::File f = platform::OpenFileNoFollow(path, ec);
  if (!f.IsOpen()) return -1;
  return f.Size(ec);
}

TFileOps& SystemFileOps() {
  static TFileOps ops;
  return ops;
}

}  // namespace orv::master
