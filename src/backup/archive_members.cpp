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

}  // namespace

TArchiveMembers ReadArchiveMembers(const std::string& path, const TFileGroup& group) {
  std::error_code ec;
  platform::File file = platform::OpenFileNoFollow(path, ec);
  if (!file.IsOpen()) {
    TArchiveMembers out;
    out.unreadable = true;
    out.problem = "cannot open the archive: " + ec.message();
    return out;
  }
  return ReadArchiveMembers(file.Fd(), group);
}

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
  if (::lseek(fd, 0, SEEK_SET) != 0 || archive_read_open_fd(a.get(), fd, 64 * 1024) != ARCHIVE_OK) {
    out.unreadable = true;
    out.problem = std::string("not a readable archive: ") +
                  (archive_error_string(a.get()) ? archive_error_string(a.get()) : "");
    return out;
  }
  for (;;) {
    archive_entry* e = nullptr;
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
    if (!archive_entry_size_is_set(e) || size < 0 ||
        static_cast<uint64_t>(size) > std::numeric_limits<uint64_t>::max() / 2 - out.declared) {
      out.problem = "member " + name + " declares no usable size";
      return out;
    }
    out.declared += static_cast<uint64_t>(size);
    if (++out.members > kMaxMembers) {
      out.problem = "more than " + std::to_string(kMaxMembers) + " members";
      return out;
    }
  }
  if (out.members == 0) {
    out.unreadable = true;
    out.problem = "no members";
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace orv::backup
