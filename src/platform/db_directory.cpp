#include "platform/db_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/files.h"

namespace orv::platform {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> ListDirectory(const std::string& dir,
                                                      std::error_code& ec) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) {
    ec = LastError();
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (!e) break;
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  if (errno != 0) {
    ec = LastError();
    return std::nullopt;
  }
  ec.clear();
  return names;
}

std::string FindInDirectory(const std::string& dir, std::string_view name) {
  const std::string exact = JoinPath(dir, name);
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  std::error_code ec;
  if (auto names = ListDirectory(dir, ec)) {
    for (const std::string& n : *names) {
      if (SameIgnoringCase(n, name)) return JoinPath(dir, n);
    }
  }
  return exact;
}

bool MakeDirectory(const std::string& path, std::error_code& ec) {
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
  if (::stat(path.c_str(), &st) != 0) {
    ec = LastError();
    return std::nullopt;
  }
  ec.clear();
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace orv::platform
