// The compressor and decompressor programs that backup and restore start: standard ZIP
// archives (deflate) written and read with libarchive. One program serves every name it is
// installed under; the options choose the work:
//
//   -a ARCHIVE DIR/MASK    create ARCHIVE from the regular files of DIR whose names match
//                          MASK ("*.DEF", "*.*"), ignoring case; names are stored relative
//                          to DIR
//   -t ARCHIVE             read every member back and check it
//   -o -d ARCHIVE DIR      unpack ARCHIVE into DIR, replacing files of the same names (the
//                          caller flushes them to disk: a restore does it once for all)
//
// Exit status: 0 done; 1 bad command line; 2 a file could not be read or created; 3 the
// archive is damaged; 4 the archive holds a member that is not a plain relative file name
// (a directory part, absolute, "..", a backslash, a link, a directory or a device); 5 nothing
// matched MASK.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kDone = 0, kUsage = 1, kFileError = 2, kDamaged = 3, kUnsafe = 4, kNothing = 5;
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

int Create(const std::string& archive_path, const std::string& pattern) {
  const size_t slash = pattern.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (mask.empty()) return Fail(kUsage, "no file mask in " + pattern);

  DIR* d = opendir(dir.c_str());
  if (!d) return Fail(kFileError, "cannot read the directory " + dir + ": " + std::strerror(errno));
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !Matches(name, mask)) continue;
    struct stat st {};
    if (lstat((dir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  if (names.empty()) return Fail(kNothing, "no file matches " + pattern);
  std::sort(names.begin(), names.end());

  // The archive is written under a temporary name and renamed once it is complete.
  const std::string temporary = archive_path + ".part";
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_zip_set_compression_deflate(a);
  archive_write_set_options(a, "zip:compression-level=4");
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open_filename(a, temporary.c_str()) != ARCHIVE_OK) {
    std::string why = archive_error_string(a) ? archive_error_string(a) : "";
    archive_write_free(a);
    unlink(temporary.c_str());
    return Fail(kFileError, "cannot create " + archive_path + ": " + why);
  }
  std::vector<char> buffer(kBufferSize);
  int result = kDone;
  std::string problem;
  for (const std::string& name : names) {
    const std::string path = dir + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) close(fd);
      result = kFileError;
      problem = "cannot read " + path;
      break;
    }
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, name.c_str());
    archive_entry_set_size(entry, st.st_size);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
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
  if (archive_write_close(a) != ARCHIVE_OK && result == kDone) {
    result = kFileError;
    problem = std::string("cannot finish ") + archive_path + ": " +
              (archive_error_string(a) ? archive_error_string(a) : "");
  }
  archive_write_free(a);
  if (result == kDone) {
    const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
      result = kFileError;
      problem = "cannot flush " + archive_path;
    }
    if (fd >= 0) close(fd);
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

// Reads (and with `target_dir` unpacks) every member. The data is read in either case, so
// that the checksums are checked.
int ReadArchive(const std::string& archive_path, const std::string* target_dir) {
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, archive_path.c_str(), kBufferSize) != ARCHIVE_OK) {
    std::string why = archive_error_string(a) ? archive_error_string(a) : "";
    archive_read_free(a);
    return Fail(kFileError, "cannot open " + archive_path + ": " + why);
  }
  int root_fd = -1;
  if (target_dir) {
    root_fd = open(target_dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) {
      archive_read_free(a);
      return Fail(kFileError, "cannot open the directory " + *target_dir);
    }
  }
  int result = kDone;
  std::string problem;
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
    const mode_t type = archive_entry_filetype(entry);
    if (!PlainName(name) || archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
        type != AE_IFREG) {
      result = kUnsafe;
      problem = std::string("refused member ") + (name ? name : "(no name)");
      break;
    }
    ++members;
    std::string rel(name);
    int out = -1;
    if (target_dir) {
      out = openat(root_fd, rel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (out < 0) {
        result = kFileError;
        problem = "cannot create " + rel + ": " + std::strerror(errno);
        break;
      }
    }
    bool ok = true;
    for (;;) {
      const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        result = kDamaged;
        problem = rel + ": " + (archive_error_string(a) ? archive_error_string(a) : "damaged");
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
