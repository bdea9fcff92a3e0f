#pragma once
// What an archive of a backup set holds, read from its central directory before anything of
// it is unpacked: every member must be a regular file with a plain name that matches the file
// group the archive holds ("*.DEF" for a DEFS archive, any plain name in PRNDEF's), and must
// declare its size, so that a set can put nothing else into a database directory and the
// room it needs is known beforehand.

#include <cstdint>
#include <string>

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

}  // namespace orv::backup
