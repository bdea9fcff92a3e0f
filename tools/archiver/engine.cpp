// The archiver engine: creates, tests and extracts zip archives through libarchive.
#include "engine.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Size of the copy buffer in AddTree and the read block handed to libarchive in OpenZip.
constexpr size_t kCopyBlock = 64 * 1024;

// Deleters for the unique_ptr types below, so every early return frees the libarchive handle or
// entry.
struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using ReadArchive = std::unique_ptr<archive, ReadFree>;
using WriteArchive = std::unique_ptr<archive, WriteFree>;
using Entry = std::unique_ptr<archive_entry, EntryFree>;

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  // Takes ownership of `fd`; a negative value owns nothing.
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor back to the caller, who must close it, and leaves -1 so the destructor
  // does not.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Each error goes to stderr as one line, "name: text".
class Tool {
 public:
  explicit Tool(const char* name) : name_(name) {}

  void Error(const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", name_, text.c_str());
  }

  const char* name() const { return name_; }

 private:
  const char* name_;
};

std::string ArchiveError(archive* a) {
  const char* text = archive_error_string(a);
  // libarchive may have no message to give; a fixed text stands in so every error line has one.
  return text ? text : "unknown error";
}

std::string SystemError(int err) { return std::strerror(err); }

// An entry name as it is safe to print: control characters become '?'.
std::string Shown(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Bytes below 0x20 and DEL are replaced; bytes from 0x80 up are kept, so UTF-8 names print as
    // they are. "a\nb" prints as "a?b".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Names on disk are UTF-8 here; under a locale of another code set libarchive would
// fail to convert the UTF-8 names that zip archives carry.
void UseUtf8Names() {
  // Takes the locale from the environment; when its code set is not UTF-8, only LC_CTYPE is
  // switched, so the other categories stay as the user set them.
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Empty parts and "." are dropped while ".." is kept for the callers to judge: "./a//b/" with "/"
// gives {"a", "b"}.
std::vector<std::string_view> SplitPath(std::string_view name, std::string_view separators) {
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    size_t end = name.find_first_of(separators);
    std::string_view part = name.substr(0, end);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  return parts;
}

// Whether an entry name stays below the directory it is extracted into. Backslashes count
// as separators too: archives made elsewhere use them.
bool StaysInside(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  for (std::string_view part : SplitPath(name, "/\\")) {
    // Any ".." is refused, even "a/../b", which would stay inside.
    if (part == "..") return false;
  }
  return true;
}

// Splits on "/" only, like PassesThroughLink, so the names recorded as links and the prefixes
// looked up in them are built the same way: "./a//b/" becomes "a/b".
std::string Normalized(std::string_view name) {
  std::string out;
  for (std::string_view part : SplitPath(name, "/")) {
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  return out;
}

// Whether a directory above the entry is a link stored earlier in the same archive.
bool PassesThroughLink(std::string_view name, const std::set<std::string>& links) {
  std::vector<std::string_view> parts = SplitPath(name, "/");
  std::string prefix;
  // The entry's own last part is not tested, only the directories above it: for "l/x/f" the
  // prefixes "l" and "l/x" are looked up.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!prefix.empty()) prefix.push_back('/');
    prefix.append(parts[i]);
    if (links.count(prefix)) return true;
  }
  return false;
}

// The components of a link's target, resolved lexically from the link's own directory:
// nullopt when it is absolute, climbs above the directory the archive is extracted into, or
// passes through a link on its way (one that `is_link` knows of: a link may lead anywhere,
// so what lies beyond it cannot be judged by its name).
std::optional<std::vector<std::string>> ResolvedLinkTarget(
    std::string_view link_name, std::string_view target,
    const std::function<bool(const std::string&)>& is_link) {
  // An empty target counts as leading nowhere and is refused like an absolute one.
  if (target.empty() || target.front() == '/' || target.front() == '\\') return std::nullopt;
  std::vector<std::string> parts;
  std::vector<std::string_view> own = SplitPath(link_name, "/");
  // Resolution starts from the link's directory: for "a/b/l" that is {"a", "b"}, so target "../c"
  // becomes {"a", "c"}.
  for (size_t i = 0; i + 1 < own.size(); ++i) parts.emplace_back(own[i]);
  for (std::string_view part : SplitPath(target, "/\\")) {
    if (part == "..") {
      // A ".." with nothing left to remove climbs above the target directory: from "a/l",
      // "../../x" pops "a" and then fails.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
    std::string prefix;
    for (const std::string& p : parts) prefix += (prefix.empty() ? "" : "/") + p;
    // Each prefix is tested as it grows, the final one included, so a target that is itself a
    // stored link is refused.
    if (is_link(prefix)) return std::nullopt;
  }
  return parts;
}

const char* EntryName(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  // Falls back to the UTF-8 form when the name cannot be given in the locale's code set; both may
  // be null, which callers check.
  return name ? name : archive_entry_pathname_utf8(entry);
}

// ---- qlzip -----------------------------------------------------------------------------

// "./a//b/" gives "a/b" and "." stays "."; nullopt for an absolute name or one that
// steps above the current directory.
std::optional<std::string> RelativeInputName(const std::string& given) {
  if (given.empty() || given.front() == '/') return std::nullopt;
  fs::path normal = fs::path(given).lexically_normal();
  // A ".." still present after normalising means the name climbs out, as in "../x" or "a/../../x".
  for (const fs::path& part : normal) {
    if (part == "..") return std::nullopt;
  }
  std::string name = normal.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name.empty() ? std::string(".") : name;
}

using FileId = std::pair<dev_t, ino_t>;

// The new archive, written beside its final name and moved there only once complete.
class PendingArchive {
 public:
  // Keeps a reference to `tool`, which must outlive this object.
  PendingArchive(const Tool& tool, std::string final_path)
      : tool_(tool), final_path_(std::move(final_path)) {}
  PendingArchive(const PendingArchive&) = delete;
  PendingArchive& operator=(const PendingArchive&) = delete;
  // Until Commit succeeds the temporary file is removed here; after it `temp_path_` is empty and
  // the finished archive stays.
  ~PendingArchive() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  }

  bool Create() {
    fs::path target(final_path_);
    std::string dir = target.parent_path().string();
    std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") {
      tool_.Error(final_path_ + ": not a file name for the archive");
      return false;
    }
    // The temporary file lies in the archive's own directory so rename can move it: "out/x.zip"
    // gives "out/.x.zip.XXXXXX", and mkostemp writes the chosen name back into `pattern`.
    std::string pattern = (dir.empty() ? std::string(".") : dir) + "/." + name + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
      tool_.Error("cannot create " + final_path_ + ": " + SystemError(errno));
      return false;
    }
    temp_path_ = pattern;
    return true;
  }

  int fd() const { return fd_; }

  // Makes the archive complete on disk and gives it its final name.
  bool Commit() {
    // umask can only be read by setting it, so it is set and put straight back; with umask 022 the
    // archive gets 0644 instead of the temporary file's 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // Data is flushed before the name appears; the descriptor is taken out before close, so the
    // destructor never closes it a second time, even when close fails.
    if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0 ||
        ::close(std::exchange(fd_, -1)) != 0) {
      tool_.Error("cannot write " + final_path_ + ": " + SystemError(errno));
      return false;
    }
    // An archive already at `final_path_` is replaced in one step.
    if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
      tool_.Error("cannot create " + final_path_ + ": " + SystemError(errno));
      return false;
    }
    temp_path_.clear();
    return true;
  }

 private:
  const Tool& tool_;
  std::string final_path_;
  std::string temp_path_;
  int fd_ = -1;
};

// Adds a file or a directory with everything below it.
bool AddTree(const Tool& tool, archive* out, const std::string& root,
             const std::set<FileId>& leave_out, size_t& count) {
  // Walks `root` on disk; links are stored as links rather than followed, and extended attributes,
  // ACLs and file flags are not read.
  ReadArchive disk(archive_read_disk_new());
  Entry entry(archive_entry_new());
  if (!disk || !entry) {
    tool.Error("out of memory");
    return false;
  }
  archive_read_disk_set_symlink_physical(disk.get());
  archive_read_disk_set_behavior(
      disk.get(), ARCHIVE_READDISK_NO_XATTR | ARCHIVE_READDISK_NO_ACL | ARCHIVE_READDISK_NO_FFLAGS);
  archive_read_disk_set_standard_lookup(disk.get());
  if (archive_read_disk_open(disk.get(), root.c_str()) != ARCHIVE_OK) {
    tool.Error(Shown(root) + ": " + ArchiveError(disk.get()));
    return false;
  }
  std::vector<char> buffer(kCopyBlock);
  for (;;) {
    // One entry object serves the whole walk, so it is cleared before each header.
    archive_entry_clear(entry.get());
    int r = archive_read_next_header2(disk.get(), entry.get());
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      // A warning here means part of the tree could not be read: the archive would
      // silently miss it.
      tool.Error(Shown(root) + ": " + ArchiveError(disk.get()));
      return false;
    }
    // Called for every entry so the walk goes on into directories.
    archive_read_disk_descend(disk.get());
    const struct stat* st = archive_entry_stat(entry.get());
    // The archive being written, and the one it replaces, are skipped by device and inode, which
    // matters when "." is zipped and contains them.
    if (st && leave_out.count({st->st_dev, st->st_ino})) continue;

    std::string_view path = archive_entry_pathname(entry.get());
    while (path.size() >= 2 && path.substr(0, 2) == "./") path.remove_prefix(2);
    std::string name(path);
    if (name.empty() || name == ".") continue;
    const auto type = archive_entry_filetype(entry.get());
    // Devices, pipes and sockets are reported and skipped without failing the run.
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
      tool.Error(Shown(name) + ": not a file, directory or link; left out");
      continue;
    }
    archive_entry_set_pathname(entry.get(), name.c_str());
    if (archive_write_header(out, entry.get()) != ARCHIVE_OK) {
      tool.Error(Shown(name) + ": " + ArchiveError(out));
      return false;
    }
    if (type == AE_IFREG) {
      for (;;) {
        la_ssize_t n = archive_read_data(disk.get(), buffer.data(), buffer.size());
        if (n < 0) {
          tool.Error(Shown(name) + ": " + ArchiveError(disk.get()));
          return false;
        }
        if (n == 0) break;
        // A short write counts as a failure like an error.
        if (archive_write_data(out, buffer.data(), static_cast<size_t>(n)) != n) {
          tool.Error(Shown(name) + ": " + ArchiveError(out));
          return false;
        }
      }
    }
    if (archive_write_finish_entry(out) != ARCHIVE_OK) {
      tool.Error(Shown(name) + ": " + ArchiveError(out));
      return false;
    }
    std::printf("added %s\n", Shown(name).c_str());
    ++count;
  }
  return true;
}

// Every path is checked before anything is created, so a bad argument leaves no file behind. Any
// failure after Create returns early, and the PendingArchive destructor removes the partial file.
int Zip(const Tool& tool, const std::vector<std::string>& args) {
  if (args.size() < 2) {
    tool.Error("usage: qlzip ARCHIVE PATH...");
    return kQlUsage;
  }
  const std::string& archive_path = args[0];
  std::vector<std::string> roots;
  for (size_t i = 1; i < args.size(); ++i) {
    std::optional<std::string> name = RelativeInputName(args[i]);
    if (!name) {
      tool.Error(Shown(args[i]) +
                 ": names are kept relative: give a path below the current directory");
      return kQlUsage;
    }
    roots.push_back(*name);
  }

  PendingArchive pending(tool, archive_path);
  if (!pending.Create()) return kQlFailed;
  // Neither the archive being written nor the one it replaces goes into the archive.
  std::set<FileId> leave_out;
  struct stat st;
  // The temporary file is added by its descriptor and an existing archive by its name, if there is
  // one.
  if (::fstat(pending.fd(), &st) == 0) leave_out.insert({st.st_dev, st.st_ino});
  if (::stat(archive_path.c_str(), &st) == 0) leave_out.insert({st.st_dev, st.st_ino});

  WriteArchive out(archive_write_new());
  if (!out || archive_write_set_format_zip(out.get()) != ARCHIVE_OK ||
      archive_write_zip_set_compression_deflate(out.get()) != ARCHIVE_OK ||
      archive_write_open_fd(out.get(), pending.fd()) != ARCHIVE_OK) {
    tool.Error(archive_path + ": " + (out ? ArchiveError(out.get()) : "out of memory"));
    return kQlFailed;
  }
  size_t count = 0;
  for (const std::string& root : roots) {
    if (!AddTree(tool, out.get(), root, leave_out, count)) return kQlFailed;
  }
  // Finishes the zip (its central directory included); this must come before Commit, or an
  // incomplete file would get the final name.
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    tool.Error(archive_path + ": " + ArchiveError(out.get()));
    return kQlFailed;
  }
  if (!pending.Commit()) return kQlFailed;
  std::printf("%s: %zu entries\n", Shown(archive_path).c_str(), count);
  return kQlOk;
}

// ---- qlunzip ---------------------------------------------------------------------------

struct UnzipOptions {
  bool test = false;
  bool overwrite = false;
  std::string archive;
  // Without -d the archive is extracted into the current directory.
  std::string target = ".";
};

// Options may come before or after the archive, up to "--"; after it every argument is a name. A
// lone "-" is a name, not an option. "-o a.zip -d out" gives overwrite, archive "a.zip", target
// "out".
std::optional<UnzipOptions> ParseUnzip(const Tool& tool, const std::vector<std::string>& args) {
  UnzipOptions options;
  bool have_archive = false;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a == "-t") {
      options.test = true;
    } else if (!options_done && a == "-o") {
      options.overwrite = true;
    } else if (!options_done && a == "-d") {
      // A missing or empty directory after -d is refused instead of being read as the current
      // directory.
      if (i + 1 == args.size() || args[i + 1].empty()) {
        tool.Error("-d needs a directory");
        return std::nullopt;
      }
      options.target = args[++i];
    } else if (!options_done && a.size() > 1 && a.front() == '-') {
      tool.Error("unknown option " + Shown(a));
      return std::nullopt;
    } else if (have_archive) {
      tool.Error("one archive at a time");
      return std::nullopt;
    } else {
      options.archive = a;
      have_archive = true;
    }
  }
  if (!have_archive || options.archive.empty()) {
    tool.Error("usage: qlunzip [-t] [-o] ARCHIVE [-d DIR]");
    return std::nullopt;
  }
  return options;
}

ReadArchive OpenZip(const Tool& tool, int fd, const std::string& archive_path) {
  // Rewinds first, since Scan and Extract read the same descriptor one after the other.
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    tool.Error(archive_path + ": " + SystemError(errno));
    return nullptr;
  }
  ReadArchive in(archive_read_new());
  if (!in || archive_read_support_format_zip(in.get()) != ARCHIVE_OK ||
      archive_read_open_fd(in.get(), fd, kCopyBlock) != ARCHIVE_OK) {
    tool.Error(Shown(archive_path) + ": " + (in ? ArchiveError(in.get()) : "out of memory"));
    return nullptr;
  }
  return in;
}

// Reads the archive through: every name is checked, and with read_data every entry's
// data too (its checksum is verified at its end).
int Scan(const Tool& tool, int fd, const std::string& archive_path, bool read_data, size_t& count,
         uint64_t& declared) {
  // A refused entry gives kQlRefused and a damaged archive kQlFailed; a fatal read error stops at
  // once, and refusal still wins over failure.
  ReadArchive in = OpenZip(tool, fd, archive_path);
  if (!in) return kQlFailed;
  const std::string shown_archive = Shown(archive_path);
  std::set<std::string> links;
  std::vector<std::pair<std::string, std::string>> link_targets;  // name, target
  // Tells ResolvedLinkTarget which names are links stored so far.
  auto stored = [&](const std::string& path) { return links.count(path) != 0; };
  bool damaged = false;
  bool unsafe = false;
  declared = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r == ARCHIVE_WARN) {
      tool.Error(shown_archive + ": " + ArchiveError(in.get()));
      damaged = true;
    } else if (r != ARCHIVE_OK) {
      tool.Error(shown_archive + ": " + ArchiveError(in.get()));
      return unsafe ? kQlRefused : kQlFailed;
    }
    const char* raw_name = EntryName(entry);
    if (!raw_name) {
      tool.Error(shown_archive + ": an entry's name cannot be read");
      damaged = true;
      continue;
    }
    const std::string name = raw_name;
    const char* hardlink = archive_entry_hardlink(entry);
    const auto type = archive_entry_filetype(entry);
    const char* why = nullptr;
    // Only the first reason that applies is reported for an entry.
    if (!StaysInside(name)) {
      why = "its name leads outside the target directory";
    } else if (hardlink && !StaysInside(hardlink)) {
      why = "it links to a file outside the target directory";
    } else if (PassesThroughLink(name, links)) {
      why = "its path leads through a link stored in the archive";
    } else if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
      why = "it is a device, a pipe or a socket, which are never made";
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      link_targets.emplace_back(name, target ? target : "");
      if (!ResolvedLinkTarget(name, link_targets.back().second, stored)) {
        why = "it is a link that leads outside the target directory";
      }
    }
    // Hard links share another entry's data and add nothing. The sum is capped at UINT64_MAX / 2,
    // so Extract's `declared + declared / 16 + 1 MiB` cannot overflow.
    if (type == AE_IFREG && !hardlink) {
      const la_int64_t size = archive_entry_size(entry);
      if (!archive_entry_size_is_set(entry) || size < 0) {
        tool.Error(shown_archive + ": " + Shown(name) + ": no size declared");
        damaged = true;
      } else if (static_cast<uint64_t>(size) > UINT64_MAX / 2 - declared) {
        tool.Error(shown_archive + ": the declared sizes add up beyond any disk");
        damaged = true;
      } else {
        declared += static_cast<uint64_t>(size);
      }
    }
    if (why) {
      tool.Error(shown_archive + ": entry \"" + Shown(name) + "\" refused: " + why);
      unsafe = true;
    }
    // Recorded after the entry is judged, so during this pass only links stored earlier count;
    // that is why link targets are judged again after the loop.
    if (archive_entry_filetype(entry) == AE_IFLNK) links.insert(Normalized(name));
    // Counts refused and damaged entries too; Unzip prints this total in test mode.
    ++count;
    if (!read_data) continue;

    bool entry_ok = true;
    // An entry without a declared size gets a limit of 0, so any data it carries fails the check
    // below.
    const uint64_t limit = archive_entry_size_is_set(entry)
                               ? static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0))
                               : 0;
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      r = archive_read_data_block(in.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK) {
        // A checksum mismatch comes back as a warning.
        tool.Error(shown_archive + ": " + Shown(name) + ": " + ArchiveError(in.get()));
        entry_ok = false;
        if (r == ARCHIVE_FATAL) return unsafe ? kQlRefused : kQlFailed;
        break;
      }
      // With a declared size of 100, blocks of 64 bytes at 0 and at 64 give 128 > 100 and stop.
      if (offset < 0 || static_cast<uint64_t>(offset) + size > limit) {
        tool.Error(shown_archive + ": " + Shown(name) + ": more data than the size it declares");
        entry_ok = false;
        break;
      }
    }
    if (entry_ok) {
      std::printf("ok %s\n", Shown(name).c_str());
    } else {
      damaged = true;
    }
  }
  // A link may lead through a link stored after it: judged again with every link known.
  for (const auto& [link, target] : link_targets) {
    if (!ResolvedLinkTarget(link, target, stored)) {
      tool.Error(shown_archive + ": entry \"" + Shown(link) +
                 "\" refused: it is a link that leads through another link stored in the archive");
      unsafe = true;
    }
  }
  if (unsafe) return kQlRefused;
  return damaged ? kQlFailed : kQlOk;
}

// Changes into a directory and back again when it goes out of scope.
class WorkingDirectory {
 public:
  // The current directory is opened before anything changes; if that fails, Enter refuses, so
  // there is always a way back.
  WorkingDirectory() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory() {
    // Returns only when Enter succeeded; an fchdir failure is ignored, as a destructor cannot
    // report it.
    if (entered_ && previous_.get() >= 0) (void)::fchdir(previous_.get());
  }
  bool Enter(const std::string& dir) {
    if (previous_.get() < 0 || ::chdir(dir.c_str()) != 0) return false;
    entered_ = true;
    return true;
  }

 private:
  Fd previous_;
  bool entered_ = false;
};

// Whether a path in the target directory (the current directory while extracting) is a
// link on disk.
bool LinkOnDisk(const std::string& path) {
  struct stat st;
  // lstat does not follow the last component, so a link to a directory counts as a link.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Runs only after Scan found nothing wrong. Entries are written relative to the target, which
// becomes the current directory; links are judged again against what is already on disk there.
int Extract(const Tool& tool, int fd, const UnzipOptions& options, uint64_t declared,
            size_t& count) {
  ReadArchive in = OpenZip(tool, fd, options.archive);
  if (!in) return kQlFailed;
  const std::string shown_target = Shown(options.target);
  std::error_code ec;
  fs::create_directories(options.target, ec);
  WorkingDirectory cwd;
  if (ec || !cwd.Enter(options.target)) {
    tool.Error("cannot use " + shown_target +
               " as the target directory: " + (ec ? ec.message() : SystemError(errno)));
    return kQlFailed;
  }
  // What the entries declare must fit, with room to spare, before anything is written.
  struct statvfs fsinfo {};
  // When statvfs fails the space check is skipped and extraction goes on.
  if (::statvfs(".", &fsinfo) == 0) {
    // Blocks free to unprivileged users, times the fragment size.
    const uint64_t free_bytes = static_cast<uint64_t>(fsinfo.f_bavail) * fsinfo.f_frsize;
    // 160 MiB declared needs 160 + 10 + 1 = 171 MiB free: a sixteenth more, plus 1 MiB.
    const uint64_t needed = declared + declared / 16 + (1u << 20);
    if (needed > free_bytes) {
      tool.Error(Shown(options.archive) + ": the entries declare " + std::to_string(declared) +
                 " bytes; " + shown_target + " has " + std::to_string(free_bytes) +
                 " bytes free; nothing extracted");
      return kQlFailed;
    }
  }

  WriteArchive disk(archive_write_disk_new());
  if (!disk) {
    tool.Error("out of memory");
    return kQlFailed;
  }
  // Without ARCHIVE_EXTRACT_PERM the stored modes apply under the umask, never with
  // set-user-id, set-group-id or sticky bits.
  archive_write_disk_set_options(
      disk.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                      ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
  // Owners are looked up by the user and group names stored in the entries.
  archive_write_disk_set_standard_lookup(disk.get());

  bool failed = false;
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      tool.Error(Shown(options.archive) + ": " + ArchiveError(in.get()));
      return kQlFailed;
    }
    const char* raw_name = EntryName(entry);
    // A warning with a readable name still extracts the entry, but the run ends as failed.
    if (r == ARCHIVE_WARN || !raw_name) {
      tool.Error(Shown(options.archive) + ": " + ArchiveError(in.get()));
      failed = true;
      if (!raw_name) continue;
    }
    const std::string name = raw_name;
    const std::string shown = Shown(name);
    if (archive_entry_filetype(entry) == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      // LinkOnDisk takes relative paths, which resolve inside the target because it is now the
      // current directory.
      if (!ResolvedLinkTarget(name, target ? target : "", LinkOnDisk)) {
        tool.Error(shown + ": a link that would lead outside " + shown_target + "; not made");
        failed = true;
        continue;
      }
    }
    struct stat st;
    // An existing name is kept unless -o is given; an existing directory meeting a directory entry
    // is merged into instead.
    if (!options.overwrite && ::lstat(name.c_str(), &st) == 0 &&
        !(S_ISDIR(st.st_mode) && archive_entry_filetype(entry) == AE_IFDIR)) {
      tool.Error(shown + ": already exists; kept (-o replaces it)");
      failed = true;
      continue;
    }
    r = archive_write_header(disk.get(), entry);
    if (r != ARCHIVE_OK) {
      tool.Error(shown + ": " + ArchiveError(disk.get()));
      failed = true;
      // A warning still wrote the header, so its data is copied, but the entry counts as failed.
      if (r != ARCHIVE_WARN) continue;
    }
    bool entry_ok = r == ARCHIVE_OK;
    bool too_long = false;
    const uint64_t limit = archive_entry_size_is_set(entry)
                               ? static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0))
                               : 0;
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      r = archive_read_data_block(in.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK) {
        tool.Error(shown + ": " + ArchiveError(in.get()));
        entry_ok = false;
        if (r == ARCHIVE_FATAL) return kQlFailed;
        break;
      }
      // The data stops at the size the entry declares; more is an error.
      if (offset < 0 || static_cast<uint64_t>(offset) + size > limit) {
        tool.Error(shown + ": more data than the size it declares");
        entry_ok = false;
        too_long = true;
        break;
      }
      if (archive_write_data_block(disk.get(), block, size, offset) != ARCHIVE_OK) {
        tool.Error(shown + ": " + ArchiveError(disk.get()));
        entry_ok = false;
        break;
      }
    }
    // Called after every data loop, a broken one included, so the writer finishes each entry
    // before the next header.
    if (archive_write_finish_entry(disk.get()) != ARCHIVE_OK) {
      tool.Error(shown + ": " + ArchiveError(disk.get()));
      entry_ok = false;
    }
    // A regular file cut off for too much data is removed instead of being left short.
    if (too_long && archive_entry_filetype(entry) == AE_IFREG) ::unlink(name.c_str());
    if (entry_ok) {
      std::printf("extracted %s\n", shown.c_str());
      // Only entries written without error are counted.
      ++count;
    } else {
      failed = true;
    }
  }
  // A failure in closing the disk writer also makes the run failed.
  if (archive_write_close(disk.get()) != ARCHIVE_OK) {
    tool.Error(shown_target + ": " + ArchiveError(disk.get()));
    failed = true;
  }
  return failed ? kQlFailed : kQlOk;
}

// Scan checks only names and sizes before extracting; with -t it also reads every entry's data and
// checksums, and extraction is skipped.
int Unzip(const Tool& tool, const std::vector<std::string>& args) {
  std::optional<UnzipOptions> options = ParseUnzip(tool, args);
  if (!options) return kQlUsage;
  // One descriptor for both passes: the archive checked is the archive extracted.
  Fd fd(::open(options->archive.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    tool.Error("cannot open " + Shown(options->archive) + ": " + SystemError(errno));
    return kQlFailed;
  }
  size_t count = 0;
  uint64_t declared = 0;
  int result = Scan(tool, fd.get(), options->archive, options->test, count, declared);
  // The note is added only when extracting was asked for; with -t the refusal messages stand
  // alone.
  if (result == kQlRefused && !options->test) {
    tool.Error(Shown(options->archive) + ": nothing extracted");
  }
  if (result != kQlOk) return result;
  if (options->test) {
    std::printf("%s: %zu entries, no errors\n", Shown(options->archive).c_str(), count);
    return kQlOk;
  }
  // Scan counted every entry; the final report counts only those extracted.
  count = 0;
  result = Extract(tool, fd.get(), *options, declared, count);
  std::printf("%s: %zu entries extracted\n", Shown(options->archive).c_str(), count);
  return result;
}

}  // namespace

// Exceptions are turned into messages and kQlFailed, so none crosses this C entry point. A null
// tool name stands as "qlcl32" in messages and matches no tool. Null argv entries are skipped.
extern "C" int qlcl_run(const char* tool_name, int argc, const char* const* argv) {
  const Tool tool(tool_name ? tool_name : "qlcl32");
  try {
    UseUtf8Names();
    std::vector<std::string> args;
    for (int i = 0; argv && i < argc; ++i) {
      if (argv[i]) args.emplace_back(argv[i]);
    }
    if (tool_name && std::strcmp(tool_name, "qlzip") == 0) return Zip(tool, args);
    if (tool_name && std::strcmp(tool_name, "qlunzip") == 0) return Unzip(tool, args);
    tool.Error("unknown tool");
    return kQlUsage;
  } catch (const std::exception& e) {
    tool.Error(e.what());
  } catch (...) {
    tool.Error("internal error");
  }
  return kQlFailed;
}
