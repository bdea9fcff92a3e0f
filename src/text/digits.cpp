/*
 * Rewrites Persian and Arabic-Indic digits and the Arabic decimal separator in UTF-8 text as ASCII
 * by matching their two-byte encodings, copying every other byte unchanged.
 */
#include "text/digits.h"

namespace orv {

std::string AsciiDigits(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    // A D9 or DB lead byte is checked only when a second byte follows; a trailing one is copied as
    // is.
    if ((b0 == 0xD9 || b0 == 0xDB) && i + 1 < utf8.size()) {
      const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
      // U+0660..U+0669 are D9 A0..D9 A9, U+066B is D9 AB, U+06F0..U+06F9 are DB B0..DB B9.
      if (b0 == 0xD9 && b1 >= 0xA0 && b1 <= 0xA9) {
        // D9 A3 gives '0' + 3, that is '3'.
        out.push_back(static_cast<char>('0' + (b1 - 0xA0)));
        ++i;
        continue;
      }
      if (b0 == 0xD9 && b1 == 0xAB) {
        out.push_back('.');
        ++i;
        continue;
      }
      if (b0 == 0xDB && b1 >= 0xB0 && b1 <= 0xB9) {
        out.push_back(static_cast<char>('0' + (b1 - 0xB0)));
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<char>(b0));
  }
  return out;
}

}  // namespace orv
