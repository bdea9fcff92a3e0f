// The compressor and decompressor programs that backup and restore start: standard ZIP
// archives (deflate) written and read with libarchive. One program serves every name it is
// installed under; the options choose the work:
//
//   -a ARCHIVE DIR/MASK    create ARCHIVE from the regular files of DIR whose names match
//                          MASK ("*.DEF", "*.*"), ignoring case; names are stored relative
//                          to DIR. DIR itself is not reached through a final link; entries
//                          that match but are not regular files (links, pipes, devices) are
//                          passed over and named on standard error. The archive is written
//                          under ARCHIVE + ".part", made afresh (never through a link,
//                          mode 0600), and renamed once complete.
//   -t ARCHIVE             read every member back and check it (its data no longer than
//                          the size it declares)
//   -o -d ARCHIVE DIR      unpack ARCHIVE into DIR, replacing files of the same names (the
//                          caller flushes them to disk: a restore does it once for all).
//                          The sizes the members declare must fit into the free space of
//                          DIR's file system (with a margin); a member whose data grows
//                          beyond its declared size stops the unpacking and is removed.
//
// Exit status: 0 done; 1 bad command line; 2 a file could not be read or created; 3 the
// archive is damaged (also a member longer than it declares); 4 the archive holds a member
// that is not a plain relative file name (a directory part, absolute, "..", a backslash, a
// link, a directory or a device); 5 nothing matched MASK; 6 not enough free space for what
// the archive declares.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kDone = 0, kUsage = 1, kFileError = 2, kDamaged = 3, kUnsafe = 4, kNothing = 5,
              kNoRoom = 6;
constexpr size_t kBufferSize = 1u << 20;

int Fail(int code, const std::string& what) {
  std::fprintf(stderr, "compressor: %s\n", what.c_str());
  return code;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// DOS-style masks: "*.*" and "*" match every name; "*.EXT" the names ending in ".EXT";
// anything else the one name. Case is ignored.
bool Matches(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  if (mask.size() >= 2 && mask[0] == '*') {
    const std::string_view tail = mask.substr(1);
    if (name.size() <= tail.size()) return false;
    name = name.substr(name.size() - tail.size());
    mask = tail;
  }
  if (name.size() != mask.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (Upper(name[i]) != Upper(mask[i])) return false;
  }
  return true;
}

// Opens the directory of a pattern without following its final component when that is a
// link.
int OpenPatternDirectory(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The archive's temporary file, made afresh: what a crashed run left under its name (a file
// or a link, which is removed, not followed) gives way once.
int CreateTemporary(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || unlink(path.c_str()) != 0) break;
  }
  return -1;
}

int Create(const std::string& archive_path, const std::string& pattern) {
  const size_t slash = pattern.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (mask.empty()) return Fail(kUsage, "no file mask in " + pattern);

  const int dir_fd = OpenPatternDirectory(dir);
  if (dir_fd < 0) {
    return Fail(kFileError, "cannot read the directory " + dir + ": " +
                                (errno == ELOOP ? "a link, not followed" : std::strerror(errno)));
  }
  DIR* d = fdopendir(dir_fd);
  if (!d) {
    close(dir_fd);
    return Fail(kFileError, "cannot read the directory " + dir + ": " + std::strerror(errno));
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !Matches(name, mask)) continue;
    struct stat st {};
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
      continue;  // directories never match
    }
    if (S_ISREG(st.st_mode)) {
      names.push_back(name);
    } else {
      std::fprintf(stderr, "compressor: %s%s passed over: not a regular file\n", dir.c_str(),
                   name.c_str());
    }
  }
  if (names.empty()) {
    closedir(d);
    return Fail(kNothing, "no file matches " + pattern);
  }
  std::sort(names.begin(), names.end());

  // The archive is written under a temporary name and renamed once it is complete.
  const std::string temporary = archive_path + ".part";
  const int out_fd = CreateTemporary(temporary);
  if (out_fd < 0) {
    const std::string why = std::strerror(errno);
    closedir(d);
    return Fail(kFileError, "cannot create " + temporary + ": " + why);
  }
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_zip_set_compression_deflate(a);
  archive_write_set_options(a, "zip:compression-level=4");
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open_fd(a, out_fd) != ARCHIVE_OK) {
    std::string why = archive_error_string(a) ? archive_error_string(a) : "";
    archive_write_free(a);
    close(out_fd);
    closedir(d);
    unlink(temporary.c_str());
    return Fail(kFileError, "cannot create " + archive_path + ": " + why);
  }
  std::vector<char> buffer(kBufferSize);
  int result = kDone;
  std::string problem;
  for (const std::string& name : names) {
    const std::string path = dir + name;
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) close(fd);
      result = kFileError;
      problem = "cannot read " + path + " (a regular file no longer)";
      break;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, name.c_str());
    archive_entry_set_size(entry, st.st_size);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, st.st_mode & 0666);
    archive_entry_set_mtime(entry, st.st_mtime, 0);
    bool ok = archive_write_header(a, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    off_t written = 0;
    while (ok) {
      const ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      if (archive_write_data(a, buffer.data(), static_cast<size_t>(n)) != n) ok = false;
      written += n;
    }
    close(fd);
    if (!ok || written != st.st_size) {
      result = kFileError;
      problem = "cannot pack " + path + (archive_error_string(a) ? std::string(": ") +
                                                                      archive_error_string(a)
                                                                : std::string());
      break;
    }
  }
  closedir(d);
  if (archive_write_close(a) != ARCHIVE_OK && result == kDone) {
    result = kFileError;
    problem = std::string("cannot finish ") + archive_path + ": " +
              (archive_error_string(a) ? archive_error_string(a) : "");
  }
  archive_write_free(a);
  if (result == kDone && fsync(out_fd) != 0) {
    result = kFileError;
    problem = "cannot flush " + archive_path;
  }
  if (close(out_fd) != 0 && result == kDone) {
    result = kFileError;
    problem = "cannot write " + archive_path;
  }
  if (result == kDone && rename(temporary.c_str(), archive_path.c_str()) != 0) {
    result = kFileError;
    problem = "cannot create " + archive_path + ": " + std::strerror(errno);
  }
  if (result != kDone) {
    unlink(temporary.c_str());
    return Fail(result, problem);
  }
  return kDone;
}

// A member name that unpacks inside the target directory: one plain name, as the compressor
// writes them (no directory part, no backslash, not "." or "..").
bool PlainName(const char* name) {
  if (!name || !*name) return false;
  const std::string_view n(name);
  return n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\\') == std::string_view::npos;
}

bool UnsafeMember(archive_entry* entry, const char* name) {
  return !PlainName(name) || archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
         archive_entry_filetype(entry) != AE_IFREG;
}

archive* OpenArchive(const std::string& archive_path, std::string& why) {
  archive* a = archive_read_new();
  // The archives are files: their central directory is read, so every member's declared
  // size is known before its data.
  archive_read_support_format_zip_seekable(a);
  if (archive_read_open_filename(a, archive_path.c_str(), kBufferSize) != ARCHIVE_OK) {
    why = archive_error_string(a) ? archive_error_string(a) : "";
    archive_read_free(a);
    return nullptr;
  }
  return a;
}

// The sizes the members declare, added up: nullopt (with the exit status in `result`) when a
// member is unsafe, declares no size, or the archive cannot be read.
std::optional<uint64_t> DeclaredSize(const std::string& archive_path, int& result,
                                     std::string& problem) {
  std::string why;
  archive* a = OpenArchive(archive_path, why);
  if (!a) {
    result = kFileError;
    problem = "cannot open " + archive_path + ": " + why;
    return std::nullopt;
  }
  uint64_t total = 0;
  std::optional<uint64_t> out;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) {
      out = total;
      break;
    }
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      result = kDamaged;
      problem = archive_error_string(a) ? archive_error_string(a) : "unreadable header";
      break;
    }
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    if (UnsafeMember(entry, name)) {
      result = kUnsafe;
      problem = std::string("refused member ") + (name ? name : "(no name)");
      break;
    }
    const la_int64_t size = archive_entry_size(entry);
    if (!archive_entry_size_is_set(entry) || size < 0 ||
        static_cast<uint64_t>(size) > UINT64_MAX / 2 - total) {
      result = kDamaged;
      problem = std::string(name) + ": no size declared";
      break;
    }
    total += static_cast<uint64_t>(size);
  }
  archive_read_free(a);
  return out;
}

// Reads (and with `target_dir` unpacks) every member. The data is read in either case, so
// that the checksums are checked; no member may give more data than it declares.
int ReadArchive(const std::string& archive_path, const std::string* target_dir) {
  int result = kDone;
  std::string problem;
  const std::optional<uint64_t> declared = DeclaredSize(archive_path, result, problem);
  if (!declared) return Fail(result, archive_path + ": " + problem);
  std::string why;
  archive* a = OpenArchive(archive_path, why);
  if (!a) return Fail(kFileError, "cannot open " + archive_path + ": " + why);
  int root_fd = -1;
  if (target_dir) {
    root_fd = open(target_dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) {
      archive_read_free(a);
      return Fail(kFileError, "cannot open the directory " + *target_dir);
    }
    // What the members declare must fit, with room to spare.
    struct statvfs fs {};
    if (fstatvfs(root_fd, &fs) == 0) {
      const uint64_t free_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
      const uint64_t needed = *declared + *declared / 16 + (1u << 20);
      if (needed > free_bytes) {
        close(root_fd);
        archive_read_free(a);
        return Fail(kNoRoom, archive_path + ": the members declare " + std::to_string(*declared) +
                                 " bytes; " + *target_dir + " has " + std::to_string(free_bytes) +
                                 " bytes free");
      }
    }
  }
  int members = 0;
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      result = kDamaged;
      problem = archive_error_string(a) ? archive_error_string(a) : "unreadable header";
      break;
    }
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    if (UnsafeMember(entry, name)) {
      result = kUnsafe;
      problem = std::string("refused member ") + (name ? name : "(no name)");
      break;
    }
    ++members;
    std::string rel(name);
    const uint64_t limit = static_cast<uint64_t>(archive_entry_size(entry));
    int out = -1;
    if (target_dir) {
      const mode_t perm = archive_entry_perm(entry) & 0666;
      out = openat(root_fd, rel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                   perm ? perm : 0644);
      if (out < 0) {
        result = kFileError;
        problem = "cannot create " + rel + ": " + std::strerror(errno);
        break;
      }
    }
    bool ok = true;
    uint64_t got = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        result = kDamaged;
        problem = rel + ": " + (archive_error_string(a) ? archive_error_string(a) : "damaged");
        ok = false;
        break;
      }
      got += static_cast<uint64_t>(n);
      if (got > limit) {
        result = kDamaged;
        problem = rel + ": more data than the " + std::to_string(limit) + " bytes it declares";
        ok = false;
        break;
      }
      if (out >= 0) {
        const char* p = buffer.data();
        la_ssize_t left = n;
        while (left > 0) {
          const ssize_t w = write(out, p, static_cast<size_t>(left));
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) {
            result = kFileError;
            problem = "cannot write " + rel + ": " + std::strerror(errno);
            ok = false;
            break;
          }
          p += w;
          left -= w;
        }
        if (!ok) break;
      }
    }
    if (ok && got != limit) {
      result = kDamaged;
      problem = rel + ": " + std::to_string(got) + " bytes where it declares " + std::to_string(limit);
      ok = false;
    }
    if (out >= 0) {
      if (ok) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = archive_entry_mtime(entry);
        times[1].tv_nsec = 0;
        futimens(out, times);
      }
      if (close(out) != 0 && ok) {
        result = kFileError;
        problem = "cannot write " + rel;
        ok = false;
      }
      if (!ok) unlinkat(root_fd, rel.c_str(), 0);  // no file cut short is left behind
    }
    if (!ok) break;
  }
  if (root_fd >= 0) close(root_fd);
  archive_read_free(a);
  if (result == kDone && members == 0) {
    result = kDamaged;
    problem = "no members";
  }
  if (result != kDone) return Fail(result, archive_path + ": " + problem);
  return kDone;
}

void UseUtf8Names() {
  std::setlocale(LC_ALL, "");
  if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
  UseUtf8Names();
  // A file-size limit reached is a write error to report, not a signal to die of.
  signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "-a") return Create(args[1], args[2]);
  if (args.size() == 2 && args[0] == "-t") return ReadArchive(args[1], nullptr);
  if (args.size() == 4 && args[0] == "-o" && args[1] == "-d") return ReadArchive(args[2], &args[3]);
  return Fail(kUsage, "usage: -a ARCHIVE DIR/MASK | -t ARCHIVE | -o -d ARCHIVE DIR");
}
