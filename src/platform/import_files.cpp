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

bool TReplacingFile::Begin(const std::string& path, std::error_code& ec) {
  Abandon();
  std::string dir = DirName(path);
  std::string tmp = JoinPath(dir.empty() ? "." : dir, "." + BaseName(path) + ".XXXXXX");
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    ec = LastError();
    return false;
  }
  file_ = File(fd);
  path_ = path;
  tmp_ = name.data();
  ec.clear();
  return true;
}

bool TReplacingFile::Commit(std::error_code& ec) {
  if (!file_.IsOpen()) {
    ec = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  bool ok = file_.Sync(ec);
  struct stat st;
  ::fchmod(file_.Fd(), ::stat(path_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  file_.Close();
  if (ok && ::rename(tmp_.c_str(), path_.c_str()) != 0) {
    ec = LastError();
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp_.c_str());
  } else {
    ec.clear();
  }
  tmp_.clear();
  return ok;
}

void TReplacingFile::Abandon() {
  if (file_.IsOpen()) file_.Close();
  if (!tmp_.empty()) {
    ::unlink(tmp_.c_str());
    tmp_.clear();
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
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
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);  // as a file made by open() would be
  ::close(fd);
  return name.data();
}

}  // namespace orv::platform
