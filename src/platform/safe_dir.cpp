/*
 * Implements the directory-relative file operations declared in safe_dir.h. A TSafeDir owns one
 * open directory descriptor, and each member reaches its entries with the *at system calls on that
 * descriptor, never following a link where a file or directory is expected. The path-taking free
 * functions split the path with SplitAndOpen, open the parent as TSafeDir::Open does and call the
 * matching member; the Entry functions pass the whole path to OpenRegularAt with AT_FDCWD, so only
 * the last component is checked. Refusals are TUnsafe codes in the "safety" category, other
 * failures are errno values in the system category.
 */
#include "platform/safe_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/directory.h"

namespace orv::platform {
namespace {

class TSafetyCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "safety"; }
  std::string message(int code) const override {
    switch (static_cast<TUnsafe>(code)) {
      case TUnsafe::kLink:
        return "a symbolic link, which is not followed here";
      case TUnsafe::kNotRegular:
        return "not a regular file (a pipe, a device or a socket), which is not opened here";
      case TUnsafe::kNotDirectory:
        return "not a directory";
      case TUnsafe::kForeignOwner:
        return "owned by another user account";
      case TUnsafe::kWritableByOthers:
        return "writable by other user accounts";
      case TUnsafe::kOpenToOthers:
        return "readable or writable by other user accounts (allow its owner only: chmod 600)";
      case TUnsafe::kUnsafeName:
        return "not a plain file name";
    }
    // The enumerators run from 1 to 7, so an int outside that range, such as 0 or 8, falls through
    // the switch to this text.
    return "refused";
  }
};

// This reads errno when it is called, so it must come before any further system call that could
// overwrite errno; the overload wraps a saved or chosen value instead.
std::error_code Errno() { return {errno, std::system_category()}; }
std::error_code Errno(int e) { return {e, std::system_category()}; }

// The system calls need a NUL-terminated string, and a string_view need not end in one, so the
// name is copied first.
std::string Z(std::string_view name) { return std::string(name); }

// Only 'A'-'Z' are folded; bytes of UTF-8 sequences are left as they are, so names that differ
// only in non-ASCII case stay different.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// For example "Data.TXT" and "data.txt" match; names of different lengths are rejected before any
// byte is compared.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The mode is meant to come from an lstat-style call that does not follow links, so a link is
// reported as kLink; pipes, sockets and devices all become kOther.
TEntryKind KindFromMode(mode_t mode) {
  if (S_ISREG(mode)) return TEntryKind::kFile;
  if (S_ISDIR(mode)) return TEntryKind::kDirectory;
  if (S_ISLNK(mode)) return TEntryKind::kLink;
  return TEntryKind::kOther;
}

// Opens a regular file relative to `dirfd`: the entry is looked at first (so that a device
// is never opened), opened without following a link and without waiting on a pipe, and
// looked at again through the descriptor.
File OpenRegularAt(int dirfd, std::string_view name, int flags, std::error_code& ec) {
  // With AT_FDCWD the name is a whole path (absolute or relative to the working directory), so the
  // plain-name check applies only to directory-relative calls.
  if (dirfd != AT_FDCWD && !IsPlainName(name)) {
    ec = MakeSafetyError(TUnsafe::kUnsafeName);
    return File();
  }
  const std::string n = Z(name);
  struct stat st {};
  // The entry is looked at before opening because opening a device can have side effects and
  // opening a pipe can block.
  if (::fstatat(dirfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ec = Errno();
    return File();
  }
  if (S_ISLNK(st.st_mode)) {
    ec = MakeSafetyError(TUnsafe::kLink);
    return File();
  }
  if (!S_ISREG(st.st_mode)) {
    // A directory gets EISDIR, the code open itself would give; every other non-regular kind is
    // reported as kNotRegular.
    ec = S_ISDIR(st.st_mode) ? Errno(EISDIR) : MakeSafetyError(TUnsafe::kNotRegular);
    return File();
  }
  int fd;
  do {
    // If the entry was replaced by a link after the fstatat, O_NOFOLLOW makes openat fail with
    // ELOOP; O_NONBLOCK keeps a pipe swapped in meanwhile from blocking. The call is repeated when
    // a signal interrupts it.
    fd = ::openat(dirfd, n.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec = errno == ELOOP ? MakeSafetyError(TUnsafe::kLink) : Errno();
    return File();
  }
  // From here the File owns the descriptor, so each early return below closes it.
  File f(fd);
  if (::fstat(fd, &st) != 0) {
    ec = Errno();
    return File();
  }
  // This second look, through the descriptor itself, catches a regular file that was swapped for
  // something else between the fstatat and the openat.
  if (!S_ISREG(st.st_mode)) {
    ec = MakeSafetyError(TUnsafe::kNotRegular);
    return File();
  }
  const int fl = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK was needed only for the open; it is cleared so later reads and writes behave
  // normally. If F_GETFL fails, the flags are left as they are.
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  ec.clear();
  return f;
}

// Depth-first removal. `dev` is the device of the directory RemoveTree started from, and `depth`
// counts the levels below it.
bool RemoveTreeAt(int dirfd, const std::string& name, dev_t dev, int depth, std::error_code& ec) {
  struct stat st {};
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // An entry that is already gone counts as removed, so a concurrent removal does not fail the
    // tree.
    if (errno == ENOENT) {
      ec.clear();
      return true;
    }
    ec = Errno();
    return false;
  }
  // Anything that is not a directory, a link included, is unlinked as itself, so a link to a
  // directory is removed and never entered.
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT) {
      ec = Errno();
      return false;
    }
    ec.clear();
    return true;
  }
  // A directory on another device, such as a mount point, is not entered; the whole removal stops
  // with EXDEV.
  if (st.st_dev != dev) {
    ec = Errno(EXDEV);
    return false;
  }
  // The entry given to RemoveTree has depth 0, so directories at depths 0 to 64 are entered and
  // one at depth 65 stops the removal with ELOOP.
  if (depth > 64) {
    ec = Errno(ELOOP);
    return false;
  }
  // O_NOFOLLOW and O_DIRECTORY make this fail if the directory was replaced by a link or a file
  // after the fstatat.
  const int sub = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) {
    ec = Errno();
    return false;
  }
  // On success fdopendir takes over `sub` and closedir closes it later; on failure `sub` must be
  // closed here.
  DIR* d = ::fdopendir(sub);
  if (!d) {
    ec = Errno();
    ::close(sub);
    return false;
  }
  // The names are collected before anything is removed, so the directory is not changed while
  // readdir walks it.
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  bool ok = true;
  for (const std::string& n : names) {
    // Children are addressed relative to the subdirectory's own descriptor. The loop stops at the
    // first failure, and ec keeps that child's error.
    if (!RemoveTreeAt(::dirfd(d), n, dev, depth + 1, ec)) {
      ok = false;
      break;
    }
  }
  ::closedir(d);
  if (!ok) return false;
  // By now the directory is empty, so AT_REMOVEDIR can remove it; ENOENT is again accepted.
  if (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    ec = Errno();
    return false;
  }
  ec.clear();
  return true;
}

// Splits a path into its directory (opened as TSafeDir::Open does) and its last component.
bool SplitAndOpen(const std::string& path, TSafeDir& dir, std::string& name, std::error_code& ec) {
  // Trailing slashes are dropped but a lone "/" is kept; for example "/a/b//" becomes "/a/b",
  // giving the name "b" and the directory "/a".
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  name = BaseName(p);
  std::string d = DirName(p);
  if (d.empty()) d = ".";
  // A last component that is not a plain name is refused before any directory is opened.
  if (!IsPlainName(name)) {
    ec = MakeSafetyError(TUnsafe::kUnsafeName);
    return false;
  }
  dir = TSafeDir::Open(d, ec);
  return dir.IsOpen();
}

// A whole file of at most max_bytes (EFBIG beyond).
std::optional<std::vector<uint8_t>> ReadAllOf(File& f, size_t max_bytes, std::error_code& ec) {
  // A negative size means File::Size failed and has already set ec.
  const long long size = f.Size(ec);
  if (size < 0) return std::nullopt;
  if (static_cast<unsigned long long>(size) > max_bytes) {
    ec = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  // The buffer is sized from the size at the check; if the file shrank meanwhile, it is trimmed to
  // the count ReadAt reports.
  std::vector<uint8_t> data(static_cast<size_t>(size));
  const long long got = f.ReadAt(0, data.data(), data.size(), ec);
  if (got < 0) return std::nullopt;
  data.resize(static_cast<size_t>(got));
  return data;
}

}  // namespace

// A function-local static is built once, on the first call. Returning the same object each time
// matters, because error codes compare their categories by identity.
const std::error_category& SafetyCategory() {
  static const TSafetyCategory category;
  return category;
}

std::error_code MakeSafetyError(TUnsafe why) {
  return {static_cast<int>(why), SafetyCategory()};
}

// A NUL inside the view would cut the name short once it is passed on as a C string.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The source's descriptor is set to -1 so that its destructor does not close the descriptor now
// owned here.
TSafeDir::TSafeDir(TSafeDir&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

TSafeDir& TSafeDir::operator=(TSafeDir&& other) noexcept {
  if (this != &other) {
    // The current descriptor is closed first so it is not leaked; the self-assignment guard keeps
    // Close from closing the descriptor being moved.
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

TSafeDir::~TSafeDir() { Close(); }

void TSafeDir::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

TSafeDir TSafeDir::Open(const std::string& path_in, std::error_code& ec) {
  // An empty path means the current directory.
  std::string path = path_in.empty() ? "." : path_in;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int e = errno;
    struct stat st {};
    // ELOOP or ENOTDIR can mean either refusal, so the path is looked at to choose kLink or
    // kNotDirectory; if that lstat fails, the open's own errno is reported.
    if ((e == ELOOP || e == ENOTDIR) && ::lstat(path.c_str(), &st) == 0) {
      ec = MakeSafetyError(S_ISLNK(st.st_mode) ? TUnsafe::kLink : TUnsafe::kNotDirectory);
    } else {
      ec = Errno(e);
    }
    return TSafeDir();
  }
  ec.clear();
  return TSafeDir(fd, path);
}

std::string TSafeDir::PathOf(std::string_view name) const { return JoinPath(path_, name); }

TEntryKind TSafeDir::KindOf(std::string_view name) const {
  if (!IsPlainName(name)) return TEntryKind::kMissing;
  struct stat st {};
  if (::fstatat(fd_, Z(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return TEntryKind::kMissing;
  return KindFromMode(st.st_mode);
}

// An exact name is found with one fstatat. Otherwise the whole directory is listed and the first
// case-insensitive match in readdir order is returned, so asking for "Data" finds "data". A
// listing error gives nullopt.
std::optional<std::string> TSafeDir::FindName(std::string_view name) const {
  if (KindOf(name) != TEntryKind::kMissing) return Z(name);
  std::vector<TSafeEntry> entries;
  std::error_code ec;
  if (!List(entries, ec)) return std::nullopt;
  for (const TSafeEntry& e : entries) {
    if (SameIgnoringCase(e.name, name)) return e.name;
  }
  return std::nullopt;
}

bool TSafeDir::List(std::vector<TSafeEntry>& out, std::error_code& ec) const {
  out.clear();
  // closedir closes its descriptor, so fdopendir is given a duplicate and fd_ stays open. The
  // duplicate shares fd_'s read position, which is why rewinddir follows, so that a second List
  // starts from the first entry.
  const int dup = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) {
    ec = Errno();
    return false;
  }
  DIR* d = ::fdopendir(dup);
  if (!d) {
    ec = Errno();
    ::close(dup);
    return false;
  }
  ::rewinddir(d);
  for (;;) {
    // errno is cleared before each readdir so that a null result can be told apart: the end of the
    // directory (errno 0) or a failure.
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) {
        ec = Errno();
        ::closedir(d);
        return false;
      }
      break;
    }
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    TSafeEntry entry;
    entry.name = std::move(n);
    struct stat st {};
    if (::fstatat(fd_, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.kind = KindFromMode(st.st_mode);
      entry.size = static_cast<uint64_t>(st.st_size);
      // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
      entry.mode = st.st_mode & 07777;
    } else {
      entry.kind = TEntryKind::kMissing;  // gone meanwhile
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  ec.clear();
  return true;
}

TSafeDir TSafeDir::OpenDir(std::string_view name, std::error_code& ec) const {
  if (!IsPlainName(name)) {
    ec = MakeSafetyError(TUnsafe::kUnsafeName);
    return TSafeDir();
  }
  const std::string n = Z(name);
  int fd;
  do {
    fd = ::openat(fd_, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int e = errno;
    struct stat st {};
    // As in Open, the entry is looked at to tell a link from a non-directory.
    if ((e == ELOOP || e == ENOTDIR) && ::fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      ec = MakeSafetyError(S_ISLNK(st.st_mode) ? TUnsafe::kLink : TUnsafe::kNotDirectory);
    } else {
      ec = Errno(e);
    }
    return TSafeDir();
  }
  ec.clear();
  return TSafeDir(fd, PathOf(name));
}

TSafeDir TSafeDir::MakeDir(std::string_view name, mode_t mode, std::error_code& ec) const {
  if (!IsPlainName(name)) {
    ec = MakeSafetyError(TUnsafe::kUnsafeName);
    return TSafeDir();
  }
  // mkdirat fails with EEXIST for any existing entry, a dangling link included; the new directory
  // is then opened through OpenDir, which refuses it if it was replaced meanwhile.
  if (::mkdirat(fd_, Z(name).c_str(), mode) != 0) {
    ec = Errno();
    return TSafeDir();
  }
  return OpenDir(name, ec);
}

File TSafeDir::OpenRead(std::string_view name, std::error_code& ec) const {
  return OpenRegularAt(fd_, name, O_RDONLY, ec);
}

File TSafeDir::OpenReadWrite(std::string_view name, std::error_code& ec) const {
  return OpenRegularAt(fd_, name, O_RDWR, ec);
}

File TSafeDir::CreateNew(std::string_view name, mode_t mode, std::error_code& ec) const {
  if (!IsPlainName(name)) {
    ec = MakeSafetyError(TUnsafe::kUnsafeName);
    return File();
  }
  int fd;
  do {
    // O_CREAT|O_EXCL with O_NOFOLLOW fails for any existing entry, links included, so nothing is
    // ever written through a link.
    fd = ::openat(fd_, Z(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec = Errno();
    return File();
  }
  ec.clear();
  return File(fd);
}

File TSafeDir::OpenAppend(std::string_view name, mode_t mode, std::error_code& ec) const {
  // Creating first lets a new file get `mode`; only when the name is taken is the existing entry
  // opened, through OpenRegularAt's checks, with O_APPEND.
  File f = CreateNew(name, mode, ec);
  if (!f.IsOpen()) {
    if (ec != std::errc::file_exists) return File();
    return OpenRegularAt(fd_, name, O_RDWR | O_APPEND, ec);
  }
  // CreateNew opens without O_APPEND, so the flag is added to the new descriptor here.
  const int fl = ::fcntl(f.Fd(), F_GETFL);
  if (fl < 0 || ::fcntl(f.Fd(), F_SETFL, fl | O_APPEND) != 0) {
    ec = Errno();
    return File();
  }
  return f;
}

File TSafeDir::CreateFresh(std::string_view name, mode_t mode, std::error_code& ec) const {
  const TEntryKind kind = KindOf(name);
  if (kind == TEntryKind::kDirectory) {
    ec = Errno(EISDIR);
    return File();
  }
  if (kind == TEntryKind::kOther) {
    ec = MakeSafetyError(TUnsafe::kNotRegular);
    return File();
  }
  // Files and links are removed before CreateNew; if something takes the name meanwhile, CreateNew
  // fails with EEXIST rather than reusing it.
  if (kind != TEntryKind::kMissing && !Remove(name, ec)) return File();
  return CreateNew(name, mode, ec);
}

std::optional<std::vector<uint8_t>> TSafeDir::ReadWhole(std::string_view name, size_t max_bytes,
                                                        std::error_code& ec) const {
  File f = OpenRead(name, ec);
  if (!f.IsOpen()) return std::nullopt;
  return ReadAllOf(f, max_bytes, ec);
}

bool TSafeDir::WriteReplacing(std::string_view name, const void* data, size_t size, mode_t mode,
                              std::error_code& ec) const {
  if (!IsPlainName(name)) {
    ec = MakeSafetyError(TUnsafe::kUnsafeName);
    return false;
  }
  struct stat old {};
  if (::fstatat(fd_, Z(name).c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(old.st_mode)) {
      ec = Errno(EISDIR);
      return false;
    }
    // Only an existing regular file passes on its permission bits; a link or a missing entry
    // leaves `mode` as given.
    if (S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
  }
  // A name of its own beside the file: "." + name + "." + random digits, made exclusively.
  std::string tmp;
  File f;
  for (int attempt = 0; attempt < 100 && !f.IsOpen(); ++attempt) {
    // For example "db.conf" gives ".db.conf.123456789". Up to 100 names are tried while they
    // collide (EEXIST); any other error stops at once.
    tmp = "." + Z(name) + "." + std::to_string(RandomBelow(1000000000));
    // The temporary file is made 0600, so its partial contents are not open to others; its final
    // mode is set by fchmod before the rename.
    f = CreateNew(tmp, 0600, ec);
    if (!f.IsOpen() && ec != std::errc::file_exists) return false;
  }
  if (!f.IsOpen()) return false;
  // The steps are write, set mode, fsync, rename, each only after the one before succeeded, so the
  // name never refers to incomplete data.
  bool ok = f.Write(data, size, ec) && ::fchmod(f.Fd(), mode) == 0 && f.Sync(ec);
  if (ok && ::renameat(fd_, tmp.c_str(), fd_, Z(name).c_str()) != 0) {
    ec = Errno();
    ok = false;
  }
  f.Close();
  if (!ok) {
    // fchmod reports only through errno, so ec falls back to errno when no step set it.
    if (!ec) ec = Errno();
    ::unlinkat(fd_, tmp.c_str(), 0);
    return false;
  }
  std::error_code ignored;
  // Syncing the directory makes the rename durable; its failure is not reported, because the new
  // contents are already in place.
  Sync(ignored);
  ec.clear();
  return true;
}

bool TSafeDir::Rename(std::string_view from, const TSafeDir& to_dir, std::string_view to,
                      std::error_code& ec) const {
  if (!IsPlainName(from) || !IsPlainName(to)) {
    ec = MakeSafetyError(TUnsafe::kUnsafeName);
    return false;
  }
  // renameat works across the two directory descriptors; under rename semantics it fails with
  // EXDEV when they are on different file systems.
  if (::renameat(fd_, Z(from).c_str(), to_dir.fd_, Z(to).c_str()) != 0) {
    ec = Errno();
    return false;
  }
  ec.clear();
  return true;
}

bool TSafeDir::Remove(std::string_view name, std::error_code& ec) const {
  if (!IsPlainName(name)) {
    ec = MakeSafetyError(TUnsafe::kUnsafeName);
    return false;
  }
  if (::unlinkat(fd_, Z(name).c_str(), 0) != 0 && errno != ENOENT) {
    // unlinkat on a directory gives EPERM on some systems and EISDIR on others; EPERM for a
    // directory becomes EISDIR, so callers see one code.
    ec = errno == EPERM && KindOf(name) == TEntryKind::kDirectory ? Errno(EISDIR) : Errno();
    return false;
  }
  ec.clear();
  return true;
}

bool TSafeDir::RemoveTree(std::string_view name, std::error_code& ec) const {
  if (!IsPlainName(name)) {
    ec = MakeSafetyError(TUnsafe::kUnsafeName);
    return false;
  }
  struct stat self {};
  // The directory's own device is passed down, so RemoveTreeAt does not enter another file system.
  if (::fstat(fd_, &self) != 0) {
    ec = Errno();
    return false;
  }
  return RemoveTreeAt(fd_, Z(name), self.st_dev, 0, ec);
}

bool TSafeDir::Sync(std::error_code& ec) const {
  if (::fsync(fd_) != 0) {
    ec = Errno();
    return false;
  }
  ec.clear();
  return true;
}

bool TSafeDir::Stat(struct stat& st, std::error_code& ec) const {
  if (::fstat(fd_, &st) != 0) {
    ec = Errno();
    return false;
  }
  ec.clear();
  return true;
}

File OpenFileNoFollow(const std::string& path, std::error_code& ec) {
  TSafeDir dir;
  std::string name;
  if (!SplitAndOpen(path, dir, name, ec)) return File();
  // The TSafeDir closes when this returns; the returned File holds its own descriptor.
  return dir.OpenRead(name, ec);
}

File OpenFileReadWriteNoFollow(const std::string& path, std::error_code& ec) {
  TSafeDir dir;
  std::string name;
  if (!SplitAndOpen(path, dir, name, ec)) return File();
  return dir.OpenReadWrite(name, ec);
}

File CreateFileFresh(const std::string& path, mode_t mode, std::error_code& ec) {
  TSafeDir dir;
  std::string name;
  if (!SplitAndOpen(path, dir, name, ec)) return File();
  return dir.CreateFresh(name, mode, ec);
}

bool RemoveEntry(const std::string& path, std::error_code& ec) {
  TSafeDir dir;
  std::string name;
  if (!SplitAndOpen(path, dir, name, ec)) return false;
  return dir.Remove(name, ec);
}

bool RenameEntry(const std::string& from, const std::string& to, std::error_code& ec) {
  TSafeDir from_dir, to_dir;
  std::string from_name, to_name;
  // Both parent directories must open before the rename; ec holds the error of whichever failed.
  if (!SplitAndOpen(from, from_dir, from_name, ec) || !SplitAndOpen(to, to_dir, to_name, ec)) {
    return false;
  }
  return from_dir.Rename(from_name, to_dir, to_name, ec);
}

std::optional<std::vector<uint8_t>> ReadWholeFileNoFollow(const std::string& path,
                                                          std::error_code& ec, size_t max_bytes) {
  TSafeDir dir;
  std::string name;
  if (!SplitAndOpen(path, dir, name, ec)) return std::nullopt;
  return dir.ReadWhole(name, max_bytes, ec);
}

bool WriteFileReplacingNoFollow(const std::string& path, const void* data, size_t size,
                                std::error_code& ec, mode_t mode) {
  TSafeDir dir;
  std::string name;
  if (!SplitAndOpen(path, dir, name, ec)) return false;
  return dir.WriteReplacing(name, data, size, mode, ec);
}

File OpenEntryRead(const std::string& path, std::error_code& ec) {
  // With AT_FDCWD the directories in the path are reached as written, links included; only the
  // last component gets OpenRegularAt's checks.
  return OpenRegularAt(AT_FDCWD, path, O_RDONLY, ec);
}

File OpenEntryReadWrite(const std::string& path, std::error_code& ec) {
  return OpenRegularAt(AT_FDCWD, path, O_RDWR, ec);
}

File CreateEntryAfresh(const std::string& path, mode_t mode, std::error_code& ec) {
  struct stat st {};
  // A directory is refused; any other entry (file, link, pipe) is unlinked as itself. A missing
  // entry goes straight to the exclusive create.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ec = Errno(EISDIR);
      return File();
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      ec = Errno();
      return File();
    }
  }
  return File::CreateExclusive(path, ec, mode);
}

std::optional<std::vector<uint8_t>> ReadWholeEntry(const std::string& path, std::error_code& ec,
                                                   size_t max_bytes) {
  File f = OpenEntryRead(path, ec);
  if (!f.IsOpen()) return std::nullopt;
  return ReadAllOf(f, max_bytes, ec);
}

bool EnsurePrivateDirectory(const std::string& path, mode_t mode, std::error_code& ec,
                            bool narrow) {
  // An empty path is reported as ENOENT instead of being treated as the current directory.
  if (path.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  struct stat st {};
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (::lstat(p.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      ec = Errno();
      return false;
    }
    const std::string parent = DirName(p);
    // Only a missing parent is made; the ownership and permission checks below apply only to the
    // last directory.
    if (!parent.empty() && !DirectoryExists(parent) && !EnsureDirectory(parent, ec)) return false;
    // EEXIST is accepted because the directory may have been made meanwhile; the lstat that
    // follows checks whatever is there now.
    if (::mkdir(p.c_str(), mode) != 0 && errno != EEXIST) {
      ec = Errno();
      return false;
    }
    if (::lstat(p.c_str(), &st) != 0) {
      ec = Errno();
      return false;
    }
  }
  if (S_ISLNK(st.st_mode)) {
    ec = MakeSafetyError(TUnsafe::kLink);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    ec = MakeSafetyError(TUnsafe::kNotDirectory);
    return false;
  }
  // The directory must belong to the effective user ID; root-owned directories are refused too,
  // unless the process runs as root.
  if (st.st_uid != ::geteuid()) {
    ec = MakeSafetyError(TUnsafe::kForeignOwner);
    return false;
  }
  // A directory that others could write into may already hold their files: it is refused
  // even when it is ours, until its owner has looked at it.
  if ((st.st_mode & 022) != 0) {
    ec = MakeSafetyError(TUnsafe::kWritableByOthers);
    return false;
  }
  // Only with `narrow`: for mode 0700 and a directory at 0750, 0750 & ~0700 is 0050, so chmod sets
  // it to 0700. Without `narrow`, wider bits that give others no write access are accepted.
  if (narrow && (st.st_mode & 07777 & ~mode) != 0 && ::chmod(p.c_str(), mode) != 0) {
    ec = Errno();
    return false;
  }
  ec.clear();
  return true;
}

std::optional<std::string> ReadPrivateFile(const std::string& path, size_t max_bytes,
                                           std::error_code& ec) {
  int fd;
  do {
    // Here a link is followed; O_NONBLOCK keeps a pipe from blocking before its type is checked
    // through the descriptor.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec = Errno();
    return std::nullopt;
  }
  File f(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = Errno();
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    ec = MakeSafetyError(TUnsafe::kNotRegular);
    return std::nullopt;
  }
  // A file owned by root is accepted as well as one owned by this user.
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    ec = MakeSafetyError(TUnsafe::kForeignOwner);
    return std::nullopt;
  }
  // Any group or other bit refuses the file: 0640 leaves 0040 and is refused, while 0600 and 0400
  // pass.
  if ((st.st_mode & 077) != 0) {
    ec = MakeSafetyError(TUnsafe::kOpenToOthers);
    return std::nullopt;
  }
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    ec = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  // The buffer is sized from fstat and trimmed to the count ReadAt reports.
  std::string text(static_cast<size_t>(st.st_size), '\0');
  const long long got = f.ReadAt(0, text.data(), text.size(), ec);
  if (got < 0) return std::nullopt;
  text.resize(static_cast<size_t>(got));
  ec.clear();
  return text;
}

}  // namespace orv::platform
