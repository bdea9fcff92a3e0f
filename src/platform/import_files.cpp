/*
 * Compares paths by device and inode, and creates an empty, uniquely named hidden file next to a
 * target path.
 */
#include "platform/import_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orv::platform {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // Follows links, since stat is used rather than lstat.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string CreateTempBeside(const std::string& path, std::error_code& ec) {
  std::string dir = DirName(path);
  std::string tmp = JoinPath(dir.empty() ? "." : dir, "." + BaseName(path) + ".XXXXXX");
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    ec = LastError();
    return {};
  }
  // The umask can only be read by setting it, so it is put straight back; mkostemp makes the file
  // 0600, and fchmod widens that by the mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);  // as a file made by open() would be
  ::close(fd);
  return name.data();
}

}  // namespace orv::platform
