/*
 * Checks whether text an administrator typed can be stored as given, in code page 1256 or in the
 * server text form, and also finds ill-formed UTF-8 and the line a byte offset falls on.
 * StorableProblem first asks UnstorableCharacter for a character the form has no place for, then
 * compares StoredLength with the field's room, and returns the first failure as a Persian message.
 * StoredNameProblem picks the form and the reserved byte by whether a Persian name was given.
 */
#include "text/storable.h"

#include <cstdint>

#include "text/cp1256.h"
#include "text/text_helpers.h"
#include "text/unicode_cnv.h"

namespace orv {
namespace {

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

std::optional<std::string> UnstorableCharacter(std::string_view typed, TTextForm form) {
  const std::u16string text = TUnicodeCnv::UTF8StrToUnicode(typed);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A surrogate followed by another surrogate is taken as one character, so the message quotes
    // the whole character and the loop steps over both units.
    const bool pair = IsSurrogate(c) && i + 1 < text.size() && IsSurrogate(text[i + 1]);
    const std::u16string one = text.substr(i, pair ? 2 : 1);
    // UnicodeCharToCp1256 gives '?' for a character the code page lacks, so a '?' result counts as
    // unstorable unless the typed character was '?' itself; surrogates are given '?' directly.
    const uint8_t b = IsSurrogate(c) ? '?' : UnicodeCharToCp1256(c);
    bool storable = b != '?' || c == u'?';
    // Only bytes from 80h up are tried in the server form; ASCII always passes.
    if (storable && form == TTextForm::kServer && b >= 0x80) {
      // The server's code page holds ASCII as it is, but no place for some letters of code
      // page 1256 (a multiplication sign, Latin letters with accents): they would come back
      // as blanks.
      const std::string server = EncodeServerText(true, std::string(1, static_cast<char>(b)));
      // A blank in the one-byte encoding marks a letter the server form lost.
      storable = server.find(' ') == std::string::npos;
    }
    if (!storable) return Utf16ToUtf8(one);
    if (pair) ++i;
  }
  return std::nullopt;
}

size_t StoredLength(std::string_view typed, TTextForm form) {
  // The server length is measured with visual set, the way stored Persian names are encoded.
  const std::string ansi = Utf8ToCp1256(typed);
  return form == TTextForm::kServer ? EncodeServerText(true, ansi).size() : ansi.size();
}

std::string StorableProblem(std::string_view what, std::string_view typed, TTextForm form,
                            size_t capacity, size_t reserved) {
  if (auto c = UnstorableCharacter(typed, form)) {
    return "حرف «" + *c + "» در " + std::string(what) + " قابل ذخيره نيست.";
  }
  // When reserved is capacity or more the room is 0 and any text with a stored length fails; for
  // capacity 30 and reserved 1, a 30-byte result is refused with room 29.
  const size_t room = capacity > reserved ? capacity - reserved : 0;
  const size_t length = StoredLength(typed, form);
  if (length > room) {
    return std::string(what) + " حداکثر " + std::to_string(room) +
           " حرف ميتواند داشته باشد (متن وارد شده " + std::to_string(length) + " حرف است).";
  }
  return {};
}

std::optional<size_t> InvalidUtf8At(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    uint32_t cp = 0, min = 0;
    // C0h and C1h are left out as leads because they could only start overlong two-byte forms, and
    // F5h and above could only give values past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
      n = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, cp = b & 0x07, min = 0x10000;
    } else {
      return i;
    }
    for (size_t k = 1; k <= n; ++k) {
      // A sequence cut off by the end of the text is reported at its lead byte.
      if (i + k >= text.size()) return i;
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum rejects overlong forms: E0h 80h 80h gives 0, below 800h; ED A0h 80h gives D800h,
    // a surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += n + 1;
  }
  return std::nullopt;
}

size_t LineNumberAt(std::string_view text, size_t offset) {
  size_t line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

std::string StoredNameProblem(std::string_view persian, std::string_view latin, size_t capacity,
                              std::string_view persian_what, std::string_view latin_what) {
  // A Persian name is stored in the server form with one byte kept for the "~" in front; otherwise
  // the Latin name is checked in the code page with nothing reserved.
  if (!persian.empty()) {
    return StorableProblem(persian_what, persian, TTextForm::kServer, capacity, 1);
  }
  return StorableProblem(latin_what, latin, TTextForm::kCodePage, capacity);
}

}  // namespace orv
