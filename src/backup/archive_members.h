#pragma once
// What an archive of a backup set holds, read from its central directory before anything of
// it is unpacked: every member must be a regular file with a plain name that matches the file
// group the archive holds ("*.DEF" for a DEFS archive, any plain name in PRNDEF's), and must
// declare its size, so that a set can put nothing else into a database directory and the
// room it needs is known beforehand. A restore's dry run lists the members the same way and
// reads the one it compares with the database's file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_set.h"

namespace orv::backup {

struct TArchiveMembers {
  bool ok = false;
  bool unreadable = false;    // not an archive that can be read (else: members that do not belong)
  std::string problem;        // what is wrong, for the diagnostic line
  uint64_t declared = 0;      // the members' sizes added up
  size_t members = 0;
};

// At most this many members in one archive.
constexpr size_t kMaxMembers = 100000;

// Reads the member headers of the archive at `path` (a ZIP file, never through a link) and
// checks them against `group`.
TArchiveMembers ReadArchiveMembers(const std::string& path, const TFileGroup& group);
// The same for an archive open at `fd` (a regular file; read from its start).
TArchiveMembers ReadArchiveMembers(int fd, const TFileGroup& group);

struct TArchiveMember {
  std::string name;
  uint64_t size = 0;
};

// Every member's name and declared size, in the archive's order (the archive at `path`, never
// through a link); nullopt when the archive cannot be read through, a member declares no
// size, or it holds more than `limit` members.
std::optional<std::vector<TArchiveMember>> ListArchiveMembers(const std::string& path,
                                                              size_t limit = kMaxMembers);

// The bytes of the member named `name` (exactly, or else ignoring ASCII case); nullopt when
// there is none, it cannot be read, or it is larger than `max_size`.
std::optional<std::vector<uint8_t>> ReadArchiveMember(const std::string& path,
                                                      std::string_view name, size_t max_size);

}  // namespace orv::backup
