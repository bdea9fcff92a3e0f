/*
 * Chains the server text codec with the code-page-1256 and UTF-8 conversions.
 */
#include "text/display_text.h"

#include "text/cp1256.h"
#include "text/text_helpers.h"

namespace orv {

std::string ServerTextToDisplay(std::string_view server_text) {
  return Cp1256ToUtf8(DecodeServerText(true, server_text));
}

std::string DisplayToServerText(std::string_view display) {
  // The reverse order: UTF-8 becomes code page 1256 first, then the server form.
  return EncodeServerText(true, Utf8ToCp1256(display));
}

std::string AnsiToDisplay(std::string_view ansi) { return Cp1256ToUtf8(ansi); }

std::string DisplayToAnsi(std::string_view display) { return Utf8ToCp1256(display); }

}  // namespace orv
