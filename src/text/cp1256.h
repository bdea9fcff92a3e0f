#pragma once
// The Windows Arabic code page (1256) at the boundary with the windows.
//
// Texts of the program that stand for what a window shows are code-page-1256 byte strings;
// the windows themselves hold Unicode. These functions are the real code page, as the
// operating system mapped such a string when it showed it, and back. (The program's own
// maps in text/unicode_cnv.h differ on purpose and are not for this boundary.)
//
// Every byte has a character. Going back, a character the code page lacks becomes "?",
// except a few that the Persian keyboard types and that have an obvious counterpart: the
// Persian yeh (U+06CC) becomes the Arabic yeh (EDh), and Persian and Arabic-Indic digits
// become ASCII digits. A surrogate pair gives one "?".

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

char16_t Cp1256CharToUnicode(uint8_t b);
// The byte of c, or "?" when the code page has none.
uint8_t UnicodeCharToCp1256(char16_t c);

std::u16string Cp1256ToUtf16(std::string_view bytes);
std::string Utf16ToCp1256(std::u16string_view text);
std::string Cp1256ToUtf8(std::string_view bytes);
// Ill-formed UTF-8 is read as U+FFFD, which becomes "?".
std::string Utf8ToCp1256(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace orv
