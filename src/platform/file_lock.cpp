/*
 * Takes non-blocking exclusive flock locks, and checks whether an open descriptor still matches
 * the file its path names by device and inode.
 */
#include "platform/file_lock.h"

#include <errno.h>
#include <sys/file.h>
#include <sys/stat.h>


namespace orv::platform {

bool TryLockFile(const File& file, std::error_code& ec) {
  ec.clear();
  if (flock(file.Fd(), LOCK_EX | LOCK_NB) == 0) return true;
  // Contention (EWOULDBLOCK) returns false with ec cleared; any other errno is reported.
  if (errno != EWOULDBLOCK) ec.assign(errno, std::generic_category());
  return false;
}

bool StillNamedBy(const File& file, const std::string& path) {
  struct stat by_fd {}, by_name {};
  if (fstat(file.Fd(), &by_fd) != 0 || stat(path.c_str(), &by_name) != 0) return false;
  return by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

}  // namespace orv::platform
