#pragma once
// Keyboard layouts. A text field asks for the layout its text is typed in when it receives
// the focus: US English for left-to-right fields, Persian for right-to-left ones.
//
// On Linux the desktop session owns the keyboard layout and offers no way for one program
// to switch it, so a request is only recorded; a test (or a diagnostic) can read back which
// layout a field asked for. Thread safety: call from the user-interface thread.

#include <cstdint>

namespace orv::platform {

// Layout identifiers as the program names them.
constexpr uint32_t kLayoutUSEnglish = 0x04090409;
constexpr uint32_t kLayoutPersian = 0x04290429;

// Asks for `layout` to become the active keyboard layout.
void ActivateKeyboardLayout(uint32_t layout);

// The layout most recently asked for (0 before any request), and how many requests were made.
uint32_t LastKeyboardLayoutRequest();
int KeyboardLayoutRequestCount();
void ResetKeyboardLayoutRequests();

}  // namespace orv::platform
