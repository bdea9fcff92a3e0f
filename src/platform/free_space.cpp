/*
 * Reports the bytes available to an unprivileged user on the file system holding path: f_bavail
 * free blocks times the fragment size f_frsize.
 */
#include "platform/free_space.h"

#include <errno.h>
#include <sys/statvfs.h>

namespace orv::platform {

std::optional<uint64_t> FreeSpace(const std::string& path, std::error_code& ec) {
  struct statvfs s {};
  if (statvfs(path.c_str(), &s) != 0) {
    ec.assign(errno, std::generic_category());
    return std::nullopt;
  }
  ec.clear();
  return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

}  // namespace orv::platform
