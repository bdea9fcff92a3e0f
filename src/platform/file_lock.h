#pragma once
// Advisory locks on files, held by an open descriptor for as long as it stays open. A lock
// dies with its process, so a file whose lock is free was left by a run that ended.

#include <string>
#include <system_error>

#include "platform/files.h"

namespace orv::platform {

// Takes an exclusive lock on an open file without waiting; false when another holds it.
bool TryLockFile(const File& file, std::error_code& ec);

// True when `file` is still the file that `path` names (it was not removed or replaced
// since it was opened).
bool StillNamedBy(const File& file, const std::string& path);

}  // namespace orv::platform
