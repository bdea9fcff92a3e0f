#pragma once
// Replaced files for the import definitions and the exchange files.
// Paths are UTF-8 byte strings joined with '/'. Nothing here throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace orv::platform {

// A file that replaces `path` only once it is complete: written as a temporary file beside
// it, flushed and renamed over it by Commit. Destroyed without Commit, the temporary file is
// removed and `path` stays as it was.
class TReplacingFile {
 public:
  TReplacingFile() = default;
  ~TReplacingFile() { Abandon(); }
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  bool Begin(const std::string& path, std::error_code& ec);
  bool Write(const void* data, size_t n, std::error_code& ec) { return file_.Write(data, n, ec); }
  bool WriteAt(uint64_t offset, const void* data, size_t n, std::error_code& ec) {
    return file_.WriteAt(offset, data, n, ec);
  }
  File& file() { return file_; }
  // Flushes, keeps the permissions of the file replaced and renames over it.
  bool Commit(std::error_code& ec);
  void Abandon();

 private:
  File file_;
  std::string path_;
  std::string tmp_;
};

// Whether two paths name one file (the same device and inode, through any link); false when
// either cannot be reached.
bool SameFile(const std::string& a, const std::string& b);

// A new empty file beside `path` with a name of its own (".NAME.XXXXXX"), for a result that
// is renamed over `path` once complete. Its name, or "" with `ec` set.
std::string CreateTempBeside(const std::string& path, std::error_code& ec);

}  // namespace orv::platform
