#pragma once
// UTF-8 and UTF-16 (whole Unicode, with surrogate pairs). Header-only, so that the small
// deliverables (the launchers and the archiver's libraries) can use it without linking.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Appends the UTF-8 form of the code point cp (at most U+10FFFF).
inline void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The code point at text[i] (a surrogate pair counts as one; i moves past it), or
// U+FFFD for an unpaired surrogate when `strict` is false; nullopt for one when strict.
inline std::optional<uint32_t> NextCodePoint(std::u16string_view text, size_t& i, bool strict) {
  uint32_t cp = text[i++];
  if (cp >= 0xD800 && cp <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    return 0x10000 + ((cp - 0xD800) << 10) + (text[i++] - 0xDC00u);
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) {
    if (strict) return std::nullopt;
    return 0xFFFD;
  }
  return cp;
}

// Malformed input (an unpaired surrogate) gives nullopt: nothing is replaced silently.
inline std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    std::optional<uint32_t> cp = NextCodePoint(in, i, true);
    if (!cp) return std::nullopt;
    AppendUtf8(out, *cp);
  }
  return out;
}

// Malformed input (a stray or truncated sequence, an overlong form, an encoded surrogate, a
// value beyond U+10FFFF) gives nullopt.
inline std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<uint8_t>(in[i]);
    uint32_t cp;
    size_t extra;
    if (b0 < 0x80) {
      cp = b0;
      extra = 0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      cp = b0 & 0x1Fu;
      extra = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      cp = b0 & 0x0Fu;
      extra = 2;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      cp = b0 & 0x07u;
      extra = 3;
    } else {
      return std::nullopt;
    }
    if (in.size() - i <= extra) return std::nullopt;
    for (size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<uint8_t>(in[i + k]);
      if ((b & 0xC0u) != 0x80u) return std::nullopt;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return std::nullopt;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FFu)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

}  // namespace orv
