#pragma once
// Texts between the server and the windows. The server keeps Persian names in its own text
// form, right-to-left visual order; Latin names and machine names are code-page-1256 bytes.
// The windows and the message interface speak UTF-8. These four are the only crossings the
// shell and the server list need.

#include <string>
#include <string_view>

namespace orv {

// A Persian name in the server text form (visual order) as a window shows it.
std::string ServerTextToDisplay(std::string_view server_text);
// What a window holds, back into the server text form (visual order).
std::string DisplayToServerText(std::string_view display);

// A code-page-1256 text (a Latin or machine name) as a window shows it, and back.
std::string AnsiToDisplay(std::string_view ansi);
std::string DisplayToAnsi(std::string_view display);

}  // namespace orv
