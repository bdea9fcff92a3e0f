#include "platform/append_log.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace orv::platform {

namespace {

std::error_code Errno(int e = errno) { return {e, std::generic_category()}; }

std::string Z(std::string_view s) { return std::string(s); }

// Opens (or makes, 0600) the log for appending; only a regular file of this user is taken.
File OpenForAppend(const TSafeDir& dir, std::string_view name, std::error_code& ec) {
  File f = dir.OpenAppend(name, 0600, ec);
  if (!f.IsOpen()) return File();
  const int fd = f.Fd();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = Errno();
    return File();
  }
  if (st.st_uid != ::geteuid()) {
    ec = MakeSafetyError(TUnsafe::kForeignOwner);
    return File();
  }
  // A log that others may read is narrowed to its owner.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0) {
    ec = Errno();
    return File();
  }
  ec.clear();
  return f;
}

// Whether `f` is still the file that `name` names (another process may have rotated it).
bool StillNamed(const TSafeDir& dir, const std::string& name, const File& f) {
  struct stat named {}, open {};
  if (::fstatat(dir.Fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (::fstat(f.Fd(), &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool Lock(const File& f, std::error_code& ec) {
  while (::flock(f.Fd(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      ec = Errno();
      return false;
    }
  }
  return true;
}

// Shifts name.(keep-1) .. name.1 up by one and renames name to name.1. Only regular files
// take part: a link or anything else in a rotated file's place stops the rotation.
bool Rotate(const TSafeDir& dir, const std::string& name, int keep, std::error_code& ec) {
  for (int i = keep; i >= 1; --i) {
    const std::string to = name + "." + std::to_string(i);
    const std::string from = i == 1 ? name : name + "." + std::to_string(i - 1);
    const TEntryKind from_kind = dir.KindOf(from);
    if (from_kind == TEntryKind::kMissing) continue;
    if (from_kind != TEntryKind::kFile) {
      ec = from_kind == TEntryKind::kLink ? MakeSafetyError(TUnsafe::kLink)
                                          : MakeSafetyError(TUnsafe::kNotRegular);
      return false;
    }
    const TEntryKind to_kind = dir.KindOf(to);
    if (to_kind != TEntryKind::kMissing && to_kind != TEntryKind::kFile) {
      ec = to_kind == TEntryKind::kLink ? MakeSafetyError(TUnsafe::kLink)
                                        : MakeSafetyError(TUnsafe::kNotRegular);
      return false;
    }
    if (!dir.Rename(from, dir, to, ec)) return false;
  }
  ec.clear();
  return true;
}

}  // namespace

bool AppendToLog(const TSafeDir& dir, std::string_view name, std::string_view record,
                 const TLogRotation& rotation, std::error_code& ec) {
  const std::string n = Z(name);
  // Two rounds at most: the file this process opened may be rotated away while it waits for
  // the lock; then the new one is opened once more. A third change in between is given up.
  for (int round = 0; round < 3; ++round) {
    File f = OpenForAppend(dir, name, ec);
    if (!f.IsOpen()) return false;
    if (!Lock(f, ec)) return false;
    if (!StillNamed(dir, n, f)) continue;
    const long long size = f.Size(ec);
    if (size < 0) return false;
    if (rotation.keep > 0 && size > 0 && static_cast<uint64_t>(size) >= rotation.max_bytes) {
      if (!Rotate(dir, n, rotation.keep, ec)) return false;
      continue;  // the lock goes with the rotated file; the new one is opened and locked
    }
    // A record cut short earlier (a full disk, a crash in the middle of a write) is ended
    // first, so that it does not swallow this one.
    std::string line;
    std::string_view out = record;
    if (size > 0 && !record.empty() && record.back() == '\n') {
      char last = '\n';
      if (f.ReadAt(static_cast<uint64_t>(size) - 1, &last, 1, ec) == 1 && last != '\n') {
        line.reserve(record.size() + 1);
        line += '\n';
        line += record;
        out = line;
      }
    }
    // One write() for the whole record: O_APPEND places it after every other process's.
    ssize_t written;
    do {
      written = ::write(f.Fd(), out.data(), out.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
      ec = Errno();
      return false;
    }
    if (static_cast<size_t>(written) != out.size()) {
      // A short write (a full disk): the partial line is left to the reader, which skips it.
      ec = Errno(ENOSPC);
      return false;
    }
    if (::fdatasync(f.Fd()) != 0) {
      ec = Errno();
      return false;
    }
    ec.clear();
    return true;
  }
  ec = Errno(EAGAIN);
  return false;
}

std::string HostName() {
  std::array<char, 256> buf{};
  if (::gethostname(buf.data(), buf.size() - 1) != 0) return {};
  return std::string(buf.data());
}

}  // namespace orv::platform
