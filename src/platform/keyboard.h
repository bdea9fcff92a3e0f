#pragma once
// Keyboard layouts. A text field asks for the layout its text is typed in when it receives
// the focus: US English for left-to-right fields, Persian for right-to-left ones.
//
// Under X11 the request switches the keyboard's XKB group to the group that holds the
// layout, among the groups the user has configured (the layouts themselves are never added
// or changed). Where that cannot be done (a Wayland session, whose compositor owns the
// layout; a keyboard with a single layout, or without the one asked for) the request
// changes nothing, and a diagnostic says so once. Every request is also recorded, so a test
// (or a diagnostic) can read back which layout a field asked for.
// Thread safety: call from the user-interface thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

// Layout identifiers as the program names them.
constexpr uint32_t kLayoutUSEnglish = 0x04090409;
constexpr uint32_t kLayoutPersian = 0x04290429;

// Tells the keyboard code which window system the program's windows live on, by the name
// the toolkit gives it: "xcb" (X11, the DISPLAY of the environment), "wayland", "offscreen",
// ... Until it is told, or on any other name than "xcb", requests are only recorded (and
// under "wayland" the diagnostic says why).
void SetWindowSystem(std::string_view name);

// Asks for `layout` to become the active keyboard layout.
void ActivateKeyboardLayout(uint32_t layout);

// The layout most recently asked for (0 before any request), and how many requests were made.
uint32_t LastKeyboardLayoutRequest();
int KeyboardLayoutRequestCount();
void ResetKeyboardLayoutRequests();

// The layout the keyboard has now under X11 (kLayoutUSEnglish, kLayoutPersian), 0 when it
// is another one or cannot be read.
uint32_t ActiveKeyboardLayout();

// The XKB groups of a keyboard, in group order, as the layout names of the X server's rules
// ("us,ir" and the variants ",pes_keypad"); each entry is the program's layout identifier
// of that group, or 0 for a layout it does not switch to.
std::vector<uint32_t> LayoutsOfXkbGroups(std::string_view layouts, std::string_view variants);
// The same read from the symbols name of a keymap ("pc+us+ir:2+inet(evdev)"), for servers
// that do not publish their rules.
std::vector<uint32_t> LayoutsOfXkbSymbols(std::string_view symbols);

}  // namespace orv::platform
