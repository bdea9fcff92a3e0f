/*
 * Wraps POSIX rename, syncfs, stat and utimensat so that errno becomes a std::error_code.
 * CopyFileRange copies in the kernel with copy_file_range first, and falls back to buffered
 * ReadAt/WriteAt when the kernel refuses the pair of files.
 */
#include "platform/file_moves.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace orv::platform {

bool MoveFile(const std::string& from, const std::string& to, std::error_code& ec) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  ec.clear();
  return true;
}

bool SyncFileSystem(const std::string& path, std::error_code& ec) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  // syncfs flushes the whole file system holding the open descriptor, not only this file.
  const bool ok = ::syncfs(fd) == 0;
  if (!ok) ec.assign(errno, std::generic_category());
  ::close(fd);
  // On failure ec already holds the syncfs errno, taken before close could change it.
  if (ok) ec.clear();
  return ok;
}

std::optional<int64_t> ModificationTime(const std::string& path, std::error_code& ec) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    ec.assign(errno, std::generic_category());
    return std::nullopt;
  }
  ec.clear();
  return static_cast<int64_t>(st.st_mtime);
}

bool SetModificationTime(const std::string& path, int64_t seconds, std::error_code& ec) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time as it is; only the modification time is set, in whole
  // seconds.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  ec.clear();
  return true;
}

bool CopyFileRange(const File& in, uint64_t in_offset, File& out, uint64_t out_offset,
                   uint64_t size, std::error_code& ec) {
  ec.clear();
  auto in_pos = static_cast<loff_t>(in_offset);
  auto out_pos = static_cast<loff_t>(out_offset);
  uint64_t left = size;
  bool kernel = true;
  while (left > 0 && kernel) {
    // Each kernel call asks for at most 1 GiB (1u << 30), and the kernel itself advances in_pos
    // and out_pos by what it copied.
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, 1u << 30));
    const ssize_t n = ::copy_file_range(in.Fd(), &in_pos, out.Fd(), &out_pos, piece, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // These errors mean the kernel cannot copy between these two files, as across file systems;
      // bytes already copied have been taken off left, and the loop below resumes at in_pos and
      // out_pos.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        kernel = false;  // copy through a buffer below
        break;
      }
      ec.assign(errno, std::generic_category());
      return false;
    }
    // Zero bytes copied before size is reached means the source ended early, reported as EIO.
    if (n == 0) {
      ec.assign(EIO, std::generic_category());
      return false;
    }
    left -= static_cast<uint64_t>(n);
  }
  // Buffered fallback, 1 MiB at a time; the loop does not run when the kernel copied everything.
  std::vector<char> buffer(1u << 20);
  while (left > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    const long long n = in.ReadAt(static_cast<uint64_t>(in_pos), buffer.data(), piece, ec);
    if (n < 0) return false;
    if (n == 0) {
      ec.assign(EIO, std::generic_category());
      return false;
    }
    if (!out.WriteAt(static_cast<uint64_t>(out_pos), buffer.data(), static_cast<size_t>(n), ec)) {
      return false;
    }
    in_pos += n;
    out_pos += n;
    left -= static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace orv::platform
