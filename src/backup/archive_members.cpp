/*
 * Inspects zip archives of a backup through libarchive, working from the central directory.
 * ReadArchiveMembers checks that every member has a plain file name, is a regular file, matches
 * the group's mask and declares a size; it also counts the members and adds up their declared
 * sizes. ListArchiveMembers returns the names and sizes, up to a limit. ReadArchiveMember extracts
 * one member's bytes, looking for the exact name first and then for a match that ignores ASCII
 * case. Each function holds a TUtf8Names while it reads, so member names come out as UTF-8.
 */
#include "backup/archive_members.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <memory>

#include "platform/safe_dir.h"

namespace orv::backup {
namespace {

// Member names are UTF-8 in the archives; libarchive converts them through the thread's
// locale, which is made a UTF-8 one while the archive is read.
class TUtf8Names {
 public:
  // When the C.UTF-8 locale cannot be created, the thread's locale is left unchanged and the
  // destructor does nothing.
  TUtf8Names() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (utf8_) previous_ = ::uselocale(utf8_);
  }
  ~TUtf8Names() {
    if (!utf8_) return;
    ::uselocale(previous_);
    ::freelocale(utf8_);
  }
  TUtf8Names(const TUtf8Names&) = delete;
  TUtf8Names& operator=(const TUtf8Names&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = LC_GLOBAL_LOCALE;
};

struct TReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using TArchive = std::unique_ptr<archive, TReadFree>;

// The archive at `path`, opened without following a link and read from its central
// directory; `file` keeps the descriptor open while the archive is read.
TArchive OpenArchive(const std::string& path, platform::File& file) {
  std::error_code ec;
  file = platform::OpenFileNoFollow(path, ec);
  if (!file.IsOpen()) return nullptr;
  TArchive a(archive_read_new());
  if (!a) return nullptr;
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_fd(a.get(), file.Fd(), 64 * 1024) != ARCHIVE_OK) return nullptr;
  return a;
}

// A member's name as UTF-8; empty when the archive does not say.
std::string NameOf(archive_entry* e) {
  const char* utf8 = archive_entry_pathname_utf8(e);
  return utf8 ? std::string(utf8) : std::string();
}

// Folds ASCII letters only; every other byte, including those of multibyte UTF-8, must match
// exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The next header; a warning (a name the locale cannot show) is not the end: the loop goes
// on, and a real failure ends it.
int NextHeader(archive* a, archive_entry** e) {
  const int r = archive_read_next_header(a, e);
  return r == ARCHIVE_WARN ? ARCHIVE_OK : r;
}

}  // namespace

TArchiveMembers ReadArchiveMembers(const std::string& path, const TFileGroup& group) {
  std::error_code ec;
  platform::File file = platform::OpenFileNoFollow(path, ec);
  // A file that cannot be opened is reported as unreadable, with the system's message. Otherwise
  // the descriptor is checked by the overload below and closed once it returns.
  if (!file.IsOpen()) {
    TArchiveMembers out;
    out.unreadable = true;
    out.problem = "cannot open the archive: " + ec.message();
    return out;
  }
  return ReadArchiveMembers(file.Fd(), group);
}

// problem set while unreadable stays false means the archive could be read but its contents are
// refused; ok is set only after every member has passed.
TArchiveMembers ReadArchiveMembers(int fd, const TFileGroup& group) {
  TArchiveMembers out;
  TUtf8Names names;
  std::unique_ptr<archive, TReadFree> a(archive_read_new());
  if (!a) {
    out.unreadable = true;
    out.problem = "out of memory";
    return out;
  }
  // The central directory gives every member's name, kind and size without its data.
  archive_read_support_format_zip_seekable(a.get());
  // The descriptor is rewound in case it was read before, and a failed seek is reported as
  // unreadable.
  if (::lseek(fd, 0, SEEK_SET) != 0 || archive_read_open_fd(a.get(), fd, 64 * 1024) != ARCHIVE_OK) {
    out.unreadable = true;
    out.problem = std::string("not a readable archive: ") +
                  (archive_error_string(a.get()) ? archive_error_string(a.get()) : "");
    return out;
  }
  for (;;) {
    archive_entry* e = nullptr;
    // This calls archive_read_next_header directly, so unlike NextHeader a warning ends the check
    // as an error.
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      out.unreadable = true;
      out.problem = std::string("a member cannot be read: ") +
                    (archive_error_string(a.get()) ? archive_error_string(a.get()) : "");
      return out;
    }
    const char* raw = archive_entry_pathname_utf8(e);
    const std::string name = raw ? raw : "";
    if (!IsMemberName(name)) {
      out.problem = "a member whose name is not a plain file name";
      return out;
    }
    if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) ||
        archive_entry_symlink(e)) {
      out.problem = "member " + name + " is not a regular file";
      return out;
    }
    if (!MatchesMask(name, group.mask)) {
      out.problem = "member " + name + " does not belong to the group " + std::string(group.pattern);
      return out;
    }
    const la_int64_t size = archive_entry_size(e);
    // declared never goes above UINT64_MAX / 2, so the subtraction cannot underflow and the sum
    // cannot wrap.
    if (!archive_entry_size_is_set(e) || size < 0 ||
        static_cast<uint64_t>(size) > std::numeric_limits<uint64_t>::max() / 2 - out.declared) {
      out.problem = "member " + name + " declares no usable size";
      return out;
    }
    out.declared += static_cast<uint64_t>(size);
    // The count is raised before it is compared, so member number kMaxMembers + 1 is the one
    // refused.
    if (++out.members > kMaxMembers) {
      out.problem = "more than " + std::to_string(kMaxMembers) + " members";
      return out;
    }
  }
  // An archive with no members is reported as unreadable.
  if (out.members == 0) {
    out.unreadable = true;
    out.problem = "no members";
    return out;
  }
  out.ok = true;
  return out;
}

std::optional<std::vector<TArchiveMember>> ListArchiveMembers(const std::string& path,
                                                              size_t limit) {
  TUtf8Names names;
  platform::File file;
  TArchive a = OpenArchive(path, file);
  if (!a) return std::nullopt;
  std::vector<TArchiveMember> members;
  archive_entry* e = nullptr;
  int r;
  while ((r = NextHeader(a.get(), &e)) == ARCHIVE_OK) {
    // An archive with more members than limit, or a member without a size, yields nullopt rather
    // than a partial list.
    if (members.size() >= limit) return std::nullopt;
    if (!archive_entry_size_is_set(e) || archive_entry_size(e) < 0) return std::nullopt;
    members.push_back({NameOf(e), static_cast<uint64_t>(archive_entry_size(e))});
  }
  if (r != ARCHIVE_EOF) return std::nullopt;
  return members;
}

std::optional<std::vector<uint8_t>> ReadArchiveMember(const std::string& path,
                                                      std::string_view name, size_t max_size) {
  TUtf8Names names;
  // The archive is reopened for each pass because headers are read forward only. The exact pass
  // comes first, so an exact name wins over one that differs only in case.
  for (bool exact : {true, false}) {
    platform::File file;
    TArchive a = OpenArchive(path, file);
    if (!a) return std::nullopt;
    archive_entry* e = nullptr;
    size_t seen = 0;
    // No more than kMaxMembers headers are looked at in one pass.
    while (NextHeader(a.get(), &e) == ARCHIVE_OK && ++seen <= kMaxMembers) {
      const std::string member = NameOf(e);
      if (exact ? member != name : !SameIgnoringCase(member, name)) continue;
      std::vector<uint8_t> bytes;
      char buffer[64 * 1024];
      la_ssize_t n;
      while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) {
        // Reading stops with nullopt once the member would pass max_size, and a read error (n < 0)
        // also gives nullopt; an empty member gives an empty vector.
        if (bytes.size() + static_cast<size_t>(n) > max_size) return std::nullopt;
        bytes.insert(bytes.end(), buffer, buffer + n);
      }
      if (n < 0) return std::nullopt;
      return bytes;
    }
  }
  // No member matched in either pass.
  return std::nullopt;
}

}  // namespace orv::backup
