#pragma once
// A log that several processes append to at once, in a directory of this user's own: each
// record goes out in one write() on a descriptor opened with O_APPEND, so records of two
// processes never interleave, and is flushed (fdatasync) before the call returns, so a record
// that was acknowledged survives a crash. When the file has grown to `max_bytes` it is
// rotated first: name.(keep-1) becomes name.keep (the oldest is dropped), ..., name becomes
// name.1, and a new name is begun. Rotation and appending hold an exclusive lock on the file,
// and a process that waited on the lock of a file that was rotated meanwhile opens the new one.
// A last record left without its line end (a write cut short by a full disk or a crash) is
// ended before the next one, which therefore always stands on a line of its own.
//
// The log and its rotated files are made private (0600). A link, a pipe or anything but a
// regular file in the log's place is refused, never followed or waited on.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/safe_dir.h"

namespace orv::platform {

struct TLogRotation {
  uint64_t max_bytes = 1u << 20;  // rotated when an append would start at or beyond this size
  int keep = 3;                   // rotated files kept: name.1 (newest) to name.keep
};

// Appends `record` (one whole record, its own line end included) to `name` in `dir`.
bool AppendToLog(const TSafeDir& dir, std::string_view name, std::string_view record,
                 const TLogRotation& rotation, std::error_code& ec);

// The name of this computer ("" when it has none).
std::string HostName();

}  // namespace orv::platform
