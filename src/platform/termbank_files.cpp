/*
 * POSIX helpers for term bank files: resize an open File, copy permission bits from another path,
 * and read a path's modification time in nanoseconds.
 */
#include "platform/termbank_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orv::platform {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

}  // namespace


bool TruncateFile(File& file, uint64_t size, std::error_code& ec) {
  int r;
  do {
    // Retried while interrupted by a signal.
    r = ::ftruncate(file.Fd(), static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}


void CopyPermissions(File& file, const std::string& like) {
  struct stat st;
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  if (::stat(like.c_str(), &st) == 0) ::fchmod(file.Fd(), st.st_mode & 07777);
}

std::optional<int64_t> ModifiedTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // For example, 2 s plus 5 ns gives 2000000005.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace orv::platform
