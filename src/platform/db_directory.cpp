/*
 * Wraps POSIX calls for the database's directories: a case-insensitive file lookup that falls back
 * to a directory listing, one-level mkdir and rmdir, and a file's size. Each failure is turned
 * from errno into a std::error_code.
 */
#include "platform/db_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directory.h"
#include "platform/files.h"

namespace orv::platform {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

// Only ASCII letters are folded; every other byte, including those of UTF-8 names, must match
// exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string FindInDirectory(const std::string& dir, std::string_view name) {
  const std::string exact = JoinPath(dir, name);
  struct stat st;
  // lstat is used, so an exact entry that is a link counts as found even when it points nowhere.
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  std::vector<DirEntry> entries;
  std::error_code ec;
  // If the listing fails, the function falls through to the exact path.
  if (ListDirectory(dir, entries, ec)) {
    for (const DirEntry& e : entries) {
      if (SameIgnoringCase(e.name, name)) return JoinPath(dir, e.name);
    }
  }
  return exact;
}

bool MakeDirectory(const std::string& path, std::error_code& ec) {
  // The directory gets mode 0755, narrowed by the process umask; an existing path fails with
  // EEXIST.
  if (::mkdir(path.c_str(), 0755) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

bool RemoveDirectory(const std::string& path, std::error_code& ec) {
  if (::rmdir(path.c_str()) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

std::optional<uint64_t> FileSize(const std::string& path, std::error_code& ec) {
  struct stat st;
  // stat follows links, so a link reports the size of its target.
  if (::stat(path.c_str(), &st) != 0) {
    ec = LastError();
    return std::nullopt;
  }
  ec.clear();
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace orv::platform
