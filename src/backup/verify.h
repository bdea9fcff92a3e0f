#pragma once
// Testing a set's archives: each copied out of BACK.DAT into the work directory and read
// back through the decompressor's test mode (several at once).

#include <optional>
#include <string>
#include <vector>

#include "backup/backup_set.h"
#include "backup/set_files.h"
#include "platform/process.h"

namespace orv {
class TProgress;
}

namespace orv::backup {

// The work directory ("Temp/" in the program directory), with a trailing "/".
std::string WorkDirPath();
// The same, made ready for a run (this user's own, mode 0700); nullopt when it may not be
// used, after a message naming the directory refused.
std::optional<std::string> PrepareWorkDir();

struct TVerifyOutcome {
  bool ok = false;
  bool cancelled = false;  // the administrator stopped the test
  std::string detail;      // what failed, for the message
};

// Reads the set's signature and directory, checks them, copies every archive out (named
// "V" + its name with `suffix`) and tests it; the copies are deleted afterwards. With a
// `progress`, the tests can be cancelled from it.
TVerifyOutcome VerifySetFiles(const TSetPaths& paths, const std::string& work_dir,
                              const std::string& suffix, TProgress* progress = nullptr);

enum class TTestResult { kPassed, kFailed, kCancelled };

// Tests archives already in the work directory; on failure `failed` is the index of the
// first that failed and `detail` its detail line.
TTestResult TestArchives(const std::vector<std::string>& archives, size_t& failed,
                         std::string& detail, const platform::BatchWatch& watch = {});

}  // namespace orv::backup
