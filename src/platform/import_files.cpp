#include "platform/import_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orv::platform {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

}  // namespace

bool ListFolder(const std::string& path, std::vector<TFolderEntry>& entries,
                std::error_code& ec) {
  entries.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    ec = LastError();
    return false;
  }
  errno = 0;
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    TFolderEntry e;
    e.name = name;
    e.hidden = name[0] == '.';
    struct stat st;
    if (::stat(JoinPath(path, name).c_str(), &st) == 0) {
      e.is_file = S_ISREG(st.st_mode);
      e.is_folder = S_ISDIR(st.st_mode);
    }
    entries.push_back(std::move(e));
    errno = 0;
  }
  bool ok = errno == 0;
  if (!ok) ec = LastError();
  ::closedir(dir);
  if (ok) ec.clear();
  return ok;
}

std::string AbsolutePath(std::string_view path) {
  std::string full;
  if (path.empty() || path[0] != '/') {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size())) full = cwd.data();
    full += '/';
  }
  full.append(path);
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

bool RenameFile(const std::string& from, const std::string& to, std::error_code& ec) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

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

}  // namespace orv::platform
