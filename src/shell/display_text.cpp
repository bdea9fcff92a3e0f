#include "shell/display_text.h"

// TEMPORARY until the text module lands: pass bytes through.
namespace orv {
std::string ServerTextToDisplay(std::string_view s) { return std::string(s); }
std::string DisplayToServerText(std::string_view s) { return std::string(s); }
std::string AnsiToDisplay(std::string_view s) { return std::string(s); }
std::string DisplayToAnsi(std::string_view s) { return std::string(s); }
}  // namespace orv
