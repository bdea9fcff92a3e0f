#pragma once
// The few file operations the term bank files need beyond files.h: cutting a file, the permission bits and the modification time of a file.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace orv::platform {

// Cuts (or extends) an open file to `size` bytes.
bool TruncateFile(File& file, uint64_t size, std::error_code& ec);
// Gives `file` the permission bits of the file at `like`; nothing when that is missing.
void CopyPermissions(File& file, const std::string& like);
// Nanoseconds since the epoch of the file's last change of contents; nullopt when missing.
std::optional<int64_t> ModifiedTime(const std::string& path);

}  // namespace orv::platform
