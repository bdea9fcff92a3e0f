#pragma once
// The launchers' string table: message templates by resource number.

#include <optional>
#include <string_view>

namespace orv::launcher {

// A setup fault: formatted with the launcher's path, the location and the missing item.
inline constexpr unsigned kMsgMissing = 60000;
// No archiver registered: formatted with the launcher's path and the location.
inline constexpr unsigned kMsgNotInstalled = 60010;

// The template of a string resource, or nullopt when the table has no such number.
std::optional<std::string_view> LoadStringResource(unsigned id);

}  // namespace orv::launcher
