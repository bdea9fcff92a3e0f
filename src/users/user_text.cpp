/*
 * Trims blanks, counts and cuts UTF-8 window texts by code point, and converts user names between
 * the bytes the server stores and the UTF-8 shown in windows, passing through code page 1256 and
 * the server text codec with its first argument false.
 */
#include "users/user_text.h"

#include "text/cp1256.h"
#include "text/text_helpers.h"

namespace orv {

std::string TrimText(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::string CutText(std::string_view text, size_t count) {
  // One code point is one character of the code page ("?" for one it lacks).
  size_t at = 0;
  // Each step passes one lead byte and then its continuation bytes (10xxxxxx), so a two-byte
  // letter counts once; a count of 0 gives "".
  for (size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

size_t TextLength(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string UserNameToDisplay(std::string_view stored) {
  return Cp1256ToUtf8(DecodeServerTextExact(false, stored));
}

std::string DisplayToUserName(std::string_view shown) {
  return EncodeServerText(false, Utf8ToCp1256(shown));
}

TKeptText KeptUserName(std::string_view stored) {
  return {std::string(stored), UserNameToDisplay(stored)};
}

}  // namespace orv
