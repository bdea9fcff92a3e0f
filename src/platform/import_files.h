#pragma once
// Replaced files for the import definitions and the exchange files.
// Paths are UTF-8 byte strings joined with '/'. Nothing here throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace orv::platform {

// Whether two paths name one file (the same device and inode, through any link); false when
// either cannot be reached.
bool SameFile(const std::string& a, const std::string& b);

// A new empty file beside `path` with a name of its own (".NAME.XXXXXX"), for a result that
// is renamed over `path` once complete. Its name, or "" with `ec` set.
std::string CreateTempBeside(const std::string& path, std::error_code& ec);

}  // namespace orv::platform
