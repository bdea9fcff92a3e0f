#include "backup/archive_members.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace orv::backup {
namespace {

struct TArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using TArchive = std::unique_ptr<archive, TArchiveCloser>;

TArchive OpenArchive(const std::string& path) {
  TArchive a(archive_read_new());
  if (!a) return nullptr;
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) return nullptr;
  return a;
}

// A member's name as UTF-8; empty when the archive does not say.
std::string NameOf(archive_entry* e) {
  const char* utf8 = archive_entry_pathname_utf8(e);
  if (!utf8) utf8 = archive_entry_pathname(e);
  return utf8 ? std::string(utf8) : std::string();
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The next header; false at the end. A warning (a name the locale cannot show) is not the
// end: the loop goes on, and a real failure ends it.
int NextHeader(archive* a, archive_entry** e) {
  const int r = archive_read_next_header(a, e);
  return r == ARCHIVE_WARN ? ARCHIVE_OK : r;
}

}  // namespace

std::optional<std::vector<TArchiveMember>> ListArchiveMembers(const std::string& path,
                                                              size_t limit) {
  TArchive a = OpenArchive(path);
  if (!a) return std::nullopt;
  std::vector<TArchiveMember> members;
  archive_entry* e = nullptr;
  int r;
  while ((r = NextHeader(a.get(), &e)) == ARCHIVE_OK) {
    if (members.size() >= limit) return std::nullopt;
    TArchiveMember m{NameOf(e), 0};
    if (archive_entry_size_is_set(e) && archive_entry_size(e) >= 0) {
      m.size = static_cast<uint64_t>(archive_entry_size(e));
    } else {
      // A member stored without its size in the header: counted by reading it through.
      char buffer[64 * 1024];
      la_ssize_t n;
      while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) {
        m.size += static_cast<uint64_t>(n);
      }
      if (n < 0) return std::nullopt;
    }
    members.push_back(std::move(m));
  }
  if (r != ARCHIVE_EOF) return std::nullopt;
  return members;
}

std::optional<std::vector<uint8_t>> ReadArchiveMember(const std::string& path,
                                                      std::string_view name, size_t max_size) {
  for (bool exact : {true, false}) {
    TArchive a = OpenArchive(path);
    if (!a) return std::nullopt;
    archive_entry* e = nullptr;
    while (NextHeader(a.get(), &e) == ARCHIVE_OK) {
      const std::string member = NameOf(e);
      if (exact ? member != name : !SameIgnoringCase(member, name)) continue;
      std::vector<uint8_t> bytes;
      char buffer[64 * 1024];
      la_ssize_t n;
      while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) {
        if (bytes.size() + static_cast<size_t>(n) > max_size) return std::nullopt;
        bytes.insert(bytes.end(), buffer, buffer + n);
      }
      if (n < 0) return std::nullopt;
      return bytes;
    }
  }
  return std::nullopt;
}

}  // namespace orv::backup
