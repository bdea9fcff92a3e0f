/*
 * Each function walks its input once, decoding one code point at a time, checking it and appending
 * its encoding. The first bad unit ends the conversion with nullopt, so a partial result is never
 * returned.
 */
#pragma once
// Strict conversion between UTF-8 and UTF-16 (the launchers' wide characters).
// Malformed input (a stray or truncated UTF-8 sequence, an overlong form, an encoded
// surrogate, an unpaired UTF-16 surrogate) gives nullopt; nothing is replaced silently.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::launcher {

inline std::optional<std::u16string> Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  // Each input byte yields at most one UTF-16 unit (four bytes give two), so the input size is
  // enough to reserve.
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<uint8_t>(in[i]);
    uint32_t cp;
    size_t extra;
    // Lead bytes 0xC0 and 0xC1 are rejected because they could only start overlong two-byte forms,
    // and leads above 0xF4 would start values past U+10FFFF.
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
    // The lead needs `extra` continuation bytes after it; if fewer are left, the sequence is
    // truncated.
    if (in.size() - i <= extra) return std::nullopt;
    for (size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<uint8_t>(in[i + k]);
      if ((b & 0xC0u) != 0x80u) return std::nullopt;
      // Example: C3 A9 gives 0x03 from the lead, then (0x03 << 6) | 0x29 = U+00E9.
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return std::nullopt;
    }
    // Values past the BMP become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving 0xD800 +
    // 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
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

inline std::optional<std::string> Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t cp = in[i];
    // A high surrogate must be followed by a low one, and the pair rebuilds the code point: D83D
    // DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A low surrogate on its own fails.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return std::nullopt;
    }
    // Picks the shortest UTF-8 form by range: one byte below 0x80, two below 0x800, three below
    // 0x10000 and four above that.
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
  return out;
}

}  // namespace orv::launcher
