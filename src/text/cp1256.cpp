/*
 * Converts between code-page-1256 bytes and Unicode. Going forward is a lookup in kUpper for bytes
 * from 80h up. Going back uses three 256-entry tables built at compile time from that same array,
 * one for each of three Unicode ranges, with a switch for the few characters outside them. UTF-8
 * is reached by way of UTF-16 in both directions.
 */
#include "text/cp1256.h"

#include <array>

#include "text/unicode_cnv.h"
#include "text/utf.h"

namespace orv {
namespace {

// clang-format off
// Bytes 80h to FFh; the lower half is ASCII.
constexpr char16_t kUpper[128] = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,  // 88
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,  // 98
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,  // B8
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,  // C0
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,  // C8
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,  // D0
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,  // D8
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,  // E8
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,  // F0
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,  // F8
};

// clang-format on
struct Reverse {
  // Characters U+0000 to U+00FF, and U+0600 to U+06FF, and U+2000 to U+20FF (with U+2122,
  // U+0152, U+0153, U+0192, U+02C6 handled apart); 0 where the code page has no byte.
  std::array<uint8_t, 256> latin{};
  std::array<uint8_t, 256> arabic{};
  std::array<uint8_t, 256> punctuation{};
};

// Every ASCII byte maps to itself. Each upper byte is filed under its character's range, and a
// character in no range is left to the switch in UnicodeCharToCp1256.
constexpr Reverse MakeReverse() {
  Reverse r;
  for (int b = 0; b < 0x80; ++b) r.latin[b] = static_cast<uint8_t>(b);
  for (int i = 0; i < 128; ++i) {
    const char16_t c = kUpper[i];
    const auto b = static_cast<uint8_t>(0x80 + i);
    if (c < 0x100)
      r.latin[c] = b;
    else if (c >= 0x600 && c < 0x700)
      r.arabic[c - 0x600] = b;
    else if (c >= 0x2000 && c < 0x2100)
      r.punctuation[c - 0x2000] = b;
  }
  // What the Persian keyboard types beyond the code page.
  r.arabic[0xCC] = 0xED;  // Persian yeh as Arabic yeh
  // Index F0h + i stands for U+06F0 + i and index 60h + i for U+0660 + i; both give the ASCII
  // digit i.
  for (int i = 0; i < 10; ++i) {
    r.arabic[0xF0 + i] = static_cast<uint8_t>('0' + i);  // Persian digits
    r.arabic[0x60 + i] = static_cast<uint8_t>('0' + i);  // Arabic-Indic digits
  }
  return r;
}
constexpr Reverse kReverse = MakeReverse();

}  // namespace

char16_t Cp1256CharToUnicode(uint8_t b) { return b < 0x80 ? b : kUpper[b - 0x80]; }

uint8_t UnicodeCharToCp1256(char16_t c) {
  // U+0000 is handled first because its table entry, 0, is also the tables' mark for no byte and
  // would otherwise turn into "?".
  if (c == 0) return 0;
  uint8_t b = 0;
  if (c < 0x100) {
    b = kReverse.latin[c];
  } else if (c >= 0x600 && c < 0x700) {
    b = kReverse.arabic[c - 0x600];
  } else if (c >= 0x2000 && c < 0x2100) {
    b = kReverse.punctuation[c - 0x2000];
  } else {
    switch (c) {
      case 0x0152:
        b = 0x8C;
        break;
      case 0x0153:
        b = 0x9C;
        break;
      case 0x0192:
        b = 0x83;
        break;
      case 0x02C6:
        b = 0x88;
        break;
      case 0x2122:
        b = 0x99;
        break;
      default:
        break;
    }
  }
  // A zero from any table or from the switch means the code page has no byte for c.
  return b ? b : '?';
}

std::u16string Cp1256ToUtf16(std::string_view bytes) {
  // Each byte yields exactly one UTF-16 unit, so the result has the input's length.
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[i] = Cp1256CharToUnicode(static_cast<uint8_t>(bytes[i]));
  }
  return out;
}

std::string Utf16ToCp1256(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // An unpaired surrogate is not caught here; it falls into no table and becomes "?" through
    // UnicodeCharToCp1256.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;  // one character, one "?"
      out.push_back('?');
      continue;
    }
    out.push_back(static_cast<char>(UnicodeCharToCp1256(c)));
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  // The loop has no step of its own; i moves forward only through NextCodePoint.
  for (size_t i = 0; i < text.size();) AppendUtf8(out, *NextCodePoint(text, i, false));
  return out;
}

std::string Cp1256ToUtf8(std::string_view bytes) { return Utf16ToUtf8(Cp1256ToUtf16(bytes)); }

std::string Utf8ToCp1256(std::string_view text) {
  return Utf16ToCp1256(TUnicodeCnv::UTF8StrToUnicode(text));
}

}  // namespace orv
