#pragma once
// The few file operations the term bank files need beyond files.h: replacing a file by
// renaming another over it, cutting a file, flushing a directory's entries, the permission
// bits and the modification time of a file.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace orv::platform {

// Renames `from` to `to`, replacing `to` in one step when it exists.
bool RenameReplacing(const std::string& from, const std::string& to, std::error_code& ec);
// Cuts (or extends) an open file to `size` bytes.
bool TruncateFile(File& file, uint64_t size, std::error_code& ec);
// Flushes the directory's entries (the renames made in it) to disk.
bool SyncDirectory(const std::string& dir, std::error_code& ec);
// Gives `file` the permission bits of the file at `like`; nothing when that is missing.
void CopyPermissions(File& file, const std::string& like);
// Nanoseconds since the epoch of the file's last change of contents; nullopt when missing.
std::optional<int64_t> ModifiedTime(const std::string& path);

}  // namespace orv::platform
