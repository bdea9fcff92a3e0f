#include "masterfile/file_ops.h"

#include "platform/termbank_files.h"

namespace orv::master {

platform::File TFileOps::Create(const std::string& path, std::error_code& ec) {
  return platform::File::Create(path, ec);
}

platform::File TFileOps::OpenReadWrite(const std::string& path, std::error_code& ec) {
  return platform::File::OpenReadWrite(path, ec);
}

bool TFileOps::Write(platform::File& file, uint64_t offset, const void* data, size_t n,
                     std::error_code& ec) {
  return file.WriteAt(offset, data, n, ec);
}

bool TFileOps::Sync(platform::File& file, std::error_code& ec) { return file.Sync(ec); }

bool TFileOps::Rename(const std::string& from, const std::string& to, std::error_code& ec) {
  return platform::RenameReplacing(from, to, ec);
}

bool TFileOps::Remove(const std::string& path, std::error_code& ec) {
  if (!platform::FileExists(path)) {
    ec.clear();
    return true;
  }
  return platform::RemoveFile(path, ec);
}

bool TFileOps::SyncDirectory(const std::string& dir, std::error_code& ec) {
  return platform::SyncDirectory(dir, ec);
}

bool TFileOps::WriteWhole(const std::string& path, const std::string& text, std::error_code& ec) {
  return platform::WriteFileAtomically(path, text.data(), text.size(), ec);
}

bool TFileOps::Exists(const std::string& path) { return platform::FileExists(path); }

long long TFileOps::FileSize(const std::string& path) {
  std::error_code ec;
  platform::File f = platform::File::OpenRead(path, ec);
  if (!f.IsOpen()) return -1;
  return f.Size(ec);
}

TFileOps& SystemFileOps() {
  static TFileOps ops;
  return ops;
}

}  // namespace orv::master
