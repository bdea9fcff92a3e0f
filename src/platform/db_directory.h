#pragma once
// Directory work of the database subsystem: finding a file whatever the case of its name
// (directories made on other systems spell names in any case), making or removing one
// directory level, a file's size. Listings are in platform/directory.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orv::platform {

// The path of the entry of `dir` named `name`: the exact name when it exists, else the first
// entry whose name equals it ignoring ASCII case, else dir + "/" + name (which may not
// exist).
std::string FindInDirectory(const std::string& dir, std::string_view name);

// Creates one directory level (the parent must exist).
bool MakeDirectory(const std::string& path, std::error_code& ec);
// Removes an empty directory.
bool RemoveDirectory(const std::string& path, std::error_code& ec);

// The size of a file in bytes; nullopt with `ec` set when it cannot be looked at.
std::optional<uint64_t> FileSize(const std::string& path, std::error_code& ec);

}  // namespace orv::platform
