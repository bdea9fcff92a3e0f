#include "platform/file_lock.h"

#include <errno.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/free_space.h"

namespace orv::platform {

bool TryLockFile(const File& file, std::error_code& ec) {
  ec.clear();
  if (flock(file.Fd(), LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) ec.assign(errno, std::generic_category());
  return false;
}

bool StillNamedBy(const File& file, const std::string& path) {
  struct stat by_fd {}, by_name {};
  if (fstat(file.Fd(), &by_fd) != 0 || stat(path.c_str(), &by_name) != 0) return false;
  return by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

std::optional<uint64_t> FreeSpace(const std::string& path, std::error_code& ec) {
  struct statvfs s {};
  if (statvfs(path.c_str(), &s) != 0) {
    ec.assign(errno, std::generic_category());
    return std::nullopt;
  }
  ec.clear();
  return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

bool SameFileSystem(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev;
}

}  // namespace orv::platform
