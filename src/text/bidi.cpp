/*
 * Finds the left-to-right runs in mixed UTF-8 text and wraps each one in an isolate. Decode keeps
 * each code point's byte range, so later steps classify characters but copy the original bytes.
 * IsolateLeftToRightRuns walks the characters once: text before the `copied` mark is already in
 * the output. A run is found by the class tests, trimmed at its end by DropsLast, and wrapped only
 * when it holds a letter or a separator.
 */
#include "text/bidi.h"

#include <cstdint>
#include <vector>

namespace orv {
namespace {

struct TChar {
  uint32_t cp;
  size_t begin;  // byte offset in the text
  size_t end;
};

// The code points of a UTF-8 text; a byte that starts no valid sequence stands for itself
// (as a code point above the Unicode range, so that it counts as no letter).
std::vector<TChar> Decode(std::string_view s) {
  std::vector<TChar> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    size_t extra = 0;
    uint32_t cp = b0;
    // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes, fall to the single-byte case
    // below.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1;
      cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2;
      cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3;
      cp = b0 & 0x07u;
    } else if (b0 >= 0x80) {
      out.push_back({0x110000u + b0, i, i + 1});
      ++i;
      continue;
    }
    // Every continuation byte must lie inside the text: a 3-byte lead at i needs i + 2 to be a
    // valid index.
    bool valid = i + extra < s.size();
    for (size_t k = 1; valid && k <= extra; ++k) {
      const auto b = static_cast<uint8_t>(s[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    if (!valid) {
      out.push_back({0x110000u + b0, i, i + 1});
      ++i;
      continue;
    }
    out.push_back({cp, i, i + extra + 1});
    i += extra + 1;
  }
  return out;
}

bool IsDigit(uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 0x06F0 && c <= 0x06F9) || (c >= 0x0660 && c <= 0x0669);
}

bool IsRightToLeft(uint32_t c) {
  if (IsDigit(c) || c == 0x060C) return false;  // digits; the Arabic comma is a separator
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || c == 0x200F || c == 0x061C ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool IsLeftToRight(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0x00C0 && c <= 0x02B8 && c != 0x00D7 && c != 0x00F7) ||
         (c >= 0x0370 && c <= 0x052F) || (c >= 0x1E00 && c <= 0x1FFF) || c == 0x200E;
}

bool IsLineBreak(uint32_t c) {
  return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85;
}

bool IsBlank(uint32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x200C; }

bool IsSeparator(uint32_t c) { return c == '/' || c == '\\'; }

// Opens an isolate or an embedding; its matching close.
bool IsOpener(uint32_t c) { return (c >= 0x2066 && c <= 0x2068) || (c >= 0x202A && c <= 0x202E); }
uint32_t CloserOf(uint32_t c) { return c >= 0x2066 ? 0x2069 : 0x202C; }

// Signs that belong to the run they stand right in front of.
bool IsLeadingSign(uint32_t c) {
  return c == '-' || c == '+' || c == '~' || c == '$' || c == '#' || c == '.' || c == '@' ||
         c == '_';
}

bool IsSentenceSign(uint32_t c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == 0x060C ||
         c == 0x061B;
}

uint32_t OpeningOf(uint32_t c) {
  switch (c) {
    case ')':
      return '(';
    case ']':
      return '[';
    case '}':
      return '{';
    case '>':
      return '<';
    case 0xBB:
      return 0xAB;
    default:
      return 0;
  }
}

bool IsOpeningBracket(uint32_t c) {
  return c == '(' || c == '[' || c == '{' || c == '<' || c == 0xAB;
}

// Whether the last character of chars[from, to) is left out of the run.
bool DropsLast(const std::vector<TChar>& chars, size_t from, size_t to) {
  const uint32_t c = chars[to - 1].cp;
  if (IsBlank(c) || IsSentenceSign(c) || IsOpeningBracket(c)) return true;
  auto count = [&](uint32_t x) {
    size_t n = 0;
    for (size_t k = from; k < to; ++k) n += chars[k].cp == x ? 1 : 0;
    return n;
  };
  // A closing bracket stays only when the run holds at least as many of its opening ones, so
  // "f(x)" keeps ")" and "5)" loses it. A quote stays when it pairs with an earlier one.
  if (const uint32_t open = OpeningOf(c)) return count(open) < count(c);
  if (c == '"' || c == '\'') return count(c) % 2 == 1;
  return false;
}

}  // namespace

std::string IsolateLeftToRight(std::string_view utf8) {
  if (utf8.empty()) return {};
  std::string out;
  out.reserve(utf8.size() + 6);
  out += kLeftToRightIsolate;
  out += utf8;
  out += kPopDirectionalIsolate;
  return out;
}

std::string IsolateLeftToRightRuns(std::string_view utf8) {
  const std::vector<TChar> chars = Decode(utf8);
  const size_t n = chars.size();
  std::string out;
  out.reserve(utf8.size() + 12);
  size_t copied = 0;  // characters before this one are in `out`
  size_t i = 0;
  auto copy_to = [&](size_t k) {
    if (k > copied) {
      out.append(utf8.substr(chars[copied].begin, chars[k - 1].end - chars[copied].begin));
      copied = k;
    }
  };
  while (i < n) {
    const uint32_t c = chars[i].cp;
    if (IsOpener(c)) {
      // Already laid out by whoever wrapped it: up to the matching close, as it is.
      int depth = 0;
      const uint32_t closer = CloserOf(c);
      // Every opener that shares this closer deepens the nesting, so nested ones end at the outer
      // close. Without a close, the rest of the text is skipped and copied unchanged at the end.
      for (; i < n; ++i) {
        if (chars[i].cp == c || (IsOpener(chars[i].cp) && CloserOf(chars[i].cp) == closer)) {
          ++depth;
        } else if (chars[i].cp == closer && --depth == 0) {
          ++i;
          break;
        }
      }
      continue;
    }
    // A slash starts a run only when more of a path follows it, so a lone "/" between Persian
    // words stays untouched.
    const bool starts = IsLeftToRight(c) || IsDigit(c) ||
                        (IsSeparator(c) && i + 1 < n && !IsBlank(chars[i + 1].cp) &&
                         !IsRightToLeft(chars[i + 1].cp) && !IsLineBreak(chars[i + 1].cp));
    if (!starts) {
      ++i;
      continue;
    }
    size_t from = i;
    while (from > copied && IsLeadingSign(chars[from - 1].cp)) --from;
    size_t to = i;
    // Blanks, digits and neutral signs are taken in here and trimmed later; undecodable bytes end
    // the run just as right-to-left letters do.
    while (to < n && !IsRightToLeft(chars[to].cp) && !IsLineBreak(chars[to].cp) &&
           !IsOpener(chars[to].cp) && chars[to].cp != 0x2069 && chars[to].cp != 0x202C &&
           chars[to].cp < 0x110000) {
      ++to;
    }
    const size_t scanned = to;
    while (to > i && DropsLast(chars, from, to)) --to;
    bool worth = false;
    // Example: "-5" holds no letter and stays as it is, while "./data" is wrapped together with
    // its leading dot.
    for (size_t k = from; k < to; ++k) {
      if (IsLeftToRight(chars[k].cp) || IsSeparator(chars[k].cp)) worth = true;
    }
    if (worth) {
      copy_to(from);
      out += kLeftToRightIsolate;
      out.append(utf8.substr(chars[from].begin, chars[to - 1].end - chars[from].begin));
      out += kPopDirectionalIsolate;
      copied = to;
    }
    // Scanning resumes after the whole scanned stretch, so its trimmed tail is left to copy_to as
    // plain text.
    i = scanned > i ? scanned : i + 1;
  }
  // Copies whatever follows the last wrapped run, or the whole text when no run was wrapped.
  copy_to(n);
  return out;
}

}  // namespace orv
