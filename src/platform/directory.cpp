/*
 * Lists directories with each entry's kind taken from fstatat on the open directory, forms lexical
 * absolute paths, and draws unbiased random numbers from getrandom.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace orv::platform {

bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries, std::error_code& ec) {
  entries.clear();
  // An empty path lists the current directory.
  DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
  if (!dir) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  const int fd = ::dirfd(dir);
  for (;;) {
    // readdir returns null both at the end and on error, so errno is cleared first to tell them
    // apart.
    errno = 0;
    dirent* d = ::readdir(dir);
    if (!d) {
      if (errno != 0) {
        ec.assign(errno, std::generic_category());
        ::closedir(dir);
        return false;
      }
      break;
    }
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    DirEntry e;
    e.name = name;
    e.hidden = name[0] == '.';
    struct stat st {};
    if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      e.is_link = S_ISLNK(st.st_mode);
      // A link is classified by its target, and a dangling one gets mode 0, so it is neither a
      // directory nor a regular file. If the first fstatat fails, all the flags stay false.
      if (e.is_link && ::fstatat(fd, d->d_name, &st, 0) != 0) st.st_mode = 0;
      e.is_directory = S_ISDIR(st.st_mode);
      e.is_regular = S_ISREG(st.st_mode);
    }
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  ec.clear();
  return true;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  // When absolute fails, the path is kept as given and is still normalized.
  if (ec) p = path;
  std::string out = p.lexically_normal().string();
  return out;
}

uint32_t RandomBelow(uint32_t bound) {
  if (bound <= 1) return 0;
  uint32_t value = 0;
  // The kernel's source; a generator seeded from it in the rare case it cannot answer.
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    // The fallback generator is seeded once, on first use.
    static std::mt19937 fallback{std::random_device{}()};
    value = static_cast<uint32_t>(fallback());
  }
  // Rejection keeps every outcome equally likely.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  while (value >= limit) {
    if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) break;
  }
  return value % bound;
}

}  // namespace orv::platform
