#pragma once
// Testing a set's archives: each copied out of BACK.DAT into the work directory and read
// back through the decompressor's test mode (several at once).

#include <string>
#include <vector>

#include "backup/backup_set.h"
#include "backup/set_files.h"

namespace orv::backup {

// The work directory ("Temp/" in the program directory), with a trailing "/".
std::string WorkDirPath();

struct TVerifyOutcome {
  bool ok = false;
  std::string detail;  // what failed, for the message
};

// Reads the set's signature and directory, checks them, copies every archive out (named
// "V" + its name with `suffix`) and tests it; the copies are deleted afterwards.
TVerifyOutcome VerifySetFiles(const TSetPaths& paths, const std::string& work_dir,
                              const std::string& suffix);

// Tests archives already in the work directory; on failure `failed` is the index of the
// first that failed and `detail` its detail line.
bool TestArchives(const std::vector<std::string>& archives, size_t& failed, std::string& detail);

}  // namespace orv::backup
