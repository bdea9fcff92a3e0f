#pragma once
// Small text helpers of the users and settings windows. Texts are UTF-8 as the windows hold
// them; a "character" is one character of code page 1256, the form the server keeps.

#include <string>
#include <string_view>

namespace orv {

// Leading and trailing blanks and control characters removed.
std::string TrimText(std::string_view text);
// The first `count` characters of a window text.
std::string CutText(std::string_view text, size_t count);
// The number of characters of a window text.
size_t TextLength(std::string_view text);

// A text the server keeps, as a window shows it, remembered with its stored bytes, so that
// a text the administrator did not change goes back byte for byte (a conversion and its
// inverse do not always give back the same bytes).
struct TKeptText {
  std::string stored;  // as the server keeps it
  std::string shown;   // UTF-8, as the window shows it

  // The stored form of `shown_now`: the stored bytes when it is what was shown, else
  // `encode` of it.
  template <typename Encode>
  std::string StoreBack(std::string_view shown_now, Encode encode) const {
    if (shown_now == shown) return stored;
    return encode(shown_now);
  }
};

// A user name: the server text form without the right-to-left reordering. A name is shown
// as the text that is stored as it again, so that what the list shows finds its user.
std::string UserNameToDisplay(std::string_view stored);
std::string DisplayToUserName(std::string_view shown);
TKeptText KeptUserName(std::string_view stored);

}  // namespace orv
