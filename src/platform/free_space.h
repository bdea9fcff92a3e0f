#pragma once
// Free space on the file system that holds a path.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace orv::platform {

// Bytes available to this user on the file system of `path`; nullopt with ec on failure.
std::optional<uint64_t> FreeSpace(const std::string& path, std::error_code& ec);

}  // namespace orv::platform
