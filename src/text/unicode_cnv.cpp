#include "text/unicode_cnv.h"

#include <algorithm>
#include <cstddef>

#include "text/server_tables.h"

namespace orv {

using namespace server_text;

namespace {

TUnicodeCnv* g_installed = nullptr;

inline bool IsStrong(uint8_t k) { return k <= kPersianLetter; }

// Classes 1, 2, 3 and 6 count as right to left when a neutral run compares its sides.
inline uint8_t SideOf(uint8_t k) {
  return (k == 1 || k == 2 || k == 3 || k == 6) ? kPersianLetter : k;
}

// Drops every byte `a` and `b` from s.
void Remove2(std::string& s, char a, char b) {
  s.erase(std::remove_if(s.begin(), s.end(), [a, b](char c) { return c == a || c == b; }),
          s.end());
}

void AppendUtf16(std::u16string& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

TUnicodeCnv& TUnicodeCnv::Shared() {
  if (g_installed) return *g_installed;
  thread_local TUnicodeCnv own;
  return own;
}

TUnicodeCnv* TUnicodeCnv::SetShared(TUnicodeCnv* cnv) {
  TUnicodeCnv* previous = g_installed;
  g_installed = cnv;
  return previous;
}

// ---- single characters ----

uint8_t TUnicodeCnv::UnicodeCharToServer(char16_t c) {
  if (c < 0x100) return static_cast<uint8_t>(c);
  if (c >= 0x600 && c < 0x700) return kArabicToServer[c - 0x600];
  switch (c) {
    case 0x200C:
      return 0x03;
    case 0x200D:
      return 0x06;
    case 0x200E:
      return 0x01;
    case 0x200F:
      return 0x02;
    default:
      return 0x20;
  }
}

char16_t TUnicodeCnv::ServerCharToUnicode(uint8_t b) { return kServerToUnicode[b]; }

char16_t TUnicodeCnv::AnsiCharToUnicode(uint8_t b) { return kAnsiToUnicode[b]; }

uint8_t TUnicodeCnv::UnicodeCharToAnsi(char16_t c) {
  if (c < 0x100) return static_cast<uint8_t>(c);
  if (c >= 0x600 && c < 0x700) return kArabicToAnsi[c - 0x600];
  switch (c) {
    case 0x200C:
      return 0x9D;
    case 0x200D:
      return 0x9E;
    case 0x200E:
      return 0xFD;
    case 0x200F:
      return 0xFE;
    default:
      return 0x20;
  }
}

std::string TUnicodeCnv::UnicodeToAnsi(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(UnicodeCharToAnsi(text[i]));
  return out;
}

std::u16string TUnicodeCnv::AnsiToUnicode(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[i] = kAnsiToUnicode[static_cast<uint8_t>(bytes[i])];
  }
  return out;
}

// ---- UTF-8 ----

std::u16string TUnicodeCnv::UTF8StrToUnicode(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // Lead byte: how many continuation bytes follow and the bounds of the first of them
    // (the bounds exclude overlong forms, surrogates and values above U+10FFFF).
    int need;
    uint8_t lo = 0x80, hi = 0xBF;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n || s[j] < lo || s[j] > hi) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (s[j] & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    if (complete) {
      AppendUtf16(out, cp);
    } else {
      out.push_back(0xFFFD);  // one replacement for the maximal part read so far
    }
    i = j;
  }
  return out;
}

std::string TUnicodeCnv::UTF8ToServer(int mode, std::string_view utf8) {
  return UnicodeToServer(mode, UTF8StrToUnicode(utf8));
}

// ---- wide-string helpers ----

std::u16string TUnicodeCnv::WideCopy(std::u16string_view text, int start, int count) {
  if (count <= 0) return {};
  size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
  if (from >= text.size()) return {};
  return std::u16string(text.substr(from, static_cast<size_t>(count)));
}

int TUnicodeCnv::WidePos(std::u16string_view pattern, std::u16string_view text, int from) {
  if (pattern.empty()) return 0;
  size_t start = from < 1 ? 0 : static_cast<size_t>(from) - 1;
  if (start > text.size()) return 0;
  size_t at = text.find(pattern, start);
  return at == std::u16string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::u16string TUnicodeCnv::WideReplaceAll(std::u16string_view text,
                                           std::u16string_view pattern,
                                           std::u16string_view replacement) {
  if (pattern.empty()) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  size_t from = 0;
  for (;;) {
    size_t at = text.find(pattern, from);
    if (at == std::u16string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + pattern.size();
  }
  out.append(text.substr(from));
  return out;
}

// ---- reordering ----

uint8_t TUnicodeCnv::ClassAt(size_t p) const {
  return p < Text.size() ? kClass[static_cast<uint8_t>(Text[p])] : BaseLevel;
}

uint8_t TUnicodeCnv::NextStrongClass(size_t p) const {
  if (BaseLevel != 2 || ToServer) return LastStrong;
  return next_strong_[p];
}

void TUnicodeCnv::RecordRun(uint8_t k, bool number_before_ltr, int32_t start, int32_t length) {
  const bool inner_and_outer =
      k == kPersianNumber || (k == kDigit && !number_before_ltr) ||
      ((k == kLeftToRight || k == kDigit) && BaseLevel == 2);
  if (inner_and_outer) {
    InnerRuns.Append(start, length);
    OuterRuns.Append(start, length);
  } else if (k == kRightToLeftMark || k == kPersianLetter) {
    OuterRuns.Append(start, length);
  }
}

// Extends the neutral run at Position (n bytes so far) and returns its direction, 0 or 2.
uint8_t TUnicodeCnv::ResolveNeutralRun(size_t& n) {
  uint8_t r;
  for (;;) {
    r = ClassAt(Position + n);
    if (r == kTerminator) {
      size_t g = 1;
      while (ClassAt(Position + n + g) == kTerminator) ++g;
      if (ClassAt(Position + n + g) == kDigit &&
          NextStrongClass(Position + n + g - 1) != kPersianLetter) {
        break;
      }
      n += g;
    } else if (r == kSlash || r == kSeparator || r == kNeutral) {
      ++n;
    } else {
      break;
    }
  }
  if (r == kTerminator) r = kDigit;
  if (r == kDigit && (NextStrongClass(Position + n - 1) == kLeftToRight || BaseLevel == 0)) {
    r = kLeftToRight;
  }
  r = SideOf(r);
  return SideOf(PreviousClassForNeutrals) != r ? BaseLevel : r;
}

void TUnicodeCnv::Reorder(int mode) {
  BaseLevel = mode == 0 ? 0 : 2;
  Position = 0;
  PreviousClass = PreviousClassForNeutrals = BaseLevel;
  LastStrong = BaseLevel == 2 ? 1 : BaseLevel;
  OuterRuns.Clear();
  InnerRuns.Clear();

  const size_t len = Text.size();
  // From the server form, markers go in: the result is built in out_, while Text is only
  // read (every test looks at Position or beyond, so it never sees an inserted marker).
  const bool inserts = !ToServer;
  if (inserts) {
    out_.clear();
    out_.reserve(len + len / 4 + 8);
  }
  if (!ToServer && BaseLevel == 2) {
    next_strong_.resize(len);
    uint8_t next = kRightToLeftMark;  // none after the last byte
    for (size_t i = len; i-- > 0;) {
      next_strong_[i] = next;
      const uint8_t k = kClass[static_cast<uint8_t>(Text[i])];
      if (IsStrong(k)) next = k;
    }
  }

  while (Position < len) {
    uint8_t k = kClass[static_cast<uint8_t>(Text[Position])];
    size_t n = 1;
    switch (k) {
      case kDigit:
        if (NextStrongClass(Position) == kPersianLetter) k = kPersianNumber;
        break;
      case kSlash:
        k = (PreviousClass == kDigit && ClassAt(Position + 1) == kDigit) ? kDigit : kNeutral;
        break;
      case kSeparator: {
        uint8_t a = ClassAt(Position + 1);
        if (a == kDigit && NextStrongClass(Position) == kPersianLetter) a = kPersianNumber;
        if (PreviousClass == kDigit && a == kDigit) {
          k = kDigit;
        } else if (PreviousClass == kPersianNumber && a == kPersianNumber) {
          k = kPersianNumber;
        } else {
          k = kNeutral;
        }
        break;
      }
      case kTerminator:
        while (ClassAt(Position + n) == kTerminator) ++n;
        if (PreviousClass == kDigit) {
          k = kDigit;
        } else if (ClassAt(Position + n) == kDigit &&
                   NextStrongClass(Position + n - 1) != kPersianLetter) {
          k = kDigit;
        } else {
          k = kNeutral;
        }
        break;
      default:
        break;
    }

    // A number after right-to-left text gets a left-to-right mark in front; the mark is this
    // turn's run and the number is taken up again in the next turn.
    bool marker = false;
    if (inserts && (k == kDigit || k == kPersianNumber) &&
        (LastStrong == kRightToLeftMark || LastStrong == kPersianLetter)) {
      marker = true;
      n = 1;
      k = kLeftToRight;
    }
    const bool number_before_ltr = k == kDigit && NextStrongClass(Position) == kLeftToRight;
    const bool neutral = k == kNeutral;
    if (neutral) k = ResolveNeutralRun(n);

    const size_t start = inserts ? out_.size() : Position;
    if (marker) {
      out_.push_back('\x01');
    } else if (inserts) {
      if (neutral && k == kPersianLetter) {
        for (size_t i = 0; i < n; ++i) {
          out_.push_back(static_cast<char>(kMirror[static_cast<uint8_t>(Text[Position + i])]));
        }
      } else {
        out_.append(Text, Position, n);
      }
    } else if (neutral && k == kPersianLetter) {
      for (size_t i = 0; i < n; ++i) {
        Text[Position + i] =
            static_cast<char>(kMirror[static_cast<uint8_t>(Text[Position + i])]);
      }
    }
    RecordRun(k, number_before_ltr, static_cast<int32_t>(start), static_cast<int32_t>(n));

    if (!neutral) {
      if (k == kRightToLeftMark || k == kPersianLetter) {
        LastStrong = k;
      } else if (k == kLeftToRight || number_before_ltr) {
        LastStrong = kLeftToRight;
      }
    }
    PreviousClass = k;
    PreviousClassForNeutrals = number_before_ltr ? kLeftToRight : k;
    if (!marker) Position += n;
  }

  if (inserts) Text.swap(out_);
  for (const auto& r : InnerRuns) {
    std::reverse(Text.begin() + r.Start, Text.begin() + r.Start + r.Length);
  }
  for (const auto& r : OuterRuns) {
    std::reverse(Text.begin() + r.Start, Text.begin() + r.Start + r.Length);
  }
}

// ---- shaping (to the server form) ----

void TUnicodeCnv::ShapeLetters() {
  const size_t len = Text.size();
  if (len < 2) return;
  auto* t = reinterpret_cast<uint8_t*>(Text.data());
  auto shape = [](uint8_t& x, uint8_t& y, uint8_t z) {
    if ((kSets[x] & kCanJoinPrevious) && (kSets[y] & kJoinsNext)) {
      x = kJoinedToPrevious[x];
      if (y != 0x06) y = kJoinedToNext[y];
      if (y == 0xFB && (kSets[z] & kBeforeMedial)) y = 0xFA;
    } else {
      x = kNotJoinedToPrevious[x];
      if (kSets[y] & kHasNotJoinedForm) y = kNotJoinedToNext[y];
      if (y == 0xFD && (kSets[z] & kBeforeMedial)) y = 0xFC;
    }
  };
  for (size_t i = 0; i + 2 < len; ++i) shape(t[i], t[i + 1], t[i + 2]);
  shape(t[len - 2], t[len - 1], 0x20);
  uint8_t outside = 0x20;
  shape(t[len - 1], outside, 0x20);
}

std::string TUnicodeCnv::UnicodeToServer(int mode, std::u16string_view text) {
  ToServer = true;
  Text.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    Text[i] = static_cast<char>(c < 0x80 ? static_cast<uint8_t>(c) : UnicodeCharToServer(c));
  }
  Reorder(mode);
  Remove2(Text, '\x01', '\x02');
  ShapeLetters();
  // Drop the joiners and form lam-alef: 91h F3h becomes F2h.
  std::string result;
  result.reserve(Text.size());
  for (char c : Text) {
    if (c == '\x03' || c == '\x06') continue;
    if (c == '\xF3' && !result.empty() && result.back() == '\x91') {
      result.back() = '\xF2';
    } else {
      result.push_back(c);
    }
  }
  return result;
}

// ---- from the server form ----

// Puts 01h in front of each run of Persian letters or Persian digits, ahead of the neutral
// bytes that lead into it.
void TUnicodeCnv::MarkRightToLeftRuns() {
  const size_t len = Text.size();
  out_.clear();
  out_.reserve(len + len / 4 + 8);
  bool pending = false;  // a start s is pending; it is out_[s]
  size_t s = 0;
  bool in_digits = false, in_letters = false;
  auto mark = [&]() {
    if (!pending) s = out_.size();
    if (s > 0 && out_[s - 1] != '\x01') out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(s), '\x01');
    pending = false;
  };
  for (size_t i = 0; i < len; ++i) {
    const auto b = static_cast<uint8_t>(Text[i]);
    const uint8_t k = kClass[b];
    if (b == 0x2F) {
      const bool digit_follows = i + 1 < len && kClass[static_cast<uint8_t>(Text[i + 1])] == kDigit;
      if ((!in_digits || !digit_follows) && !pending) {
        pending = true;
        s = out_.size();
      }
    } else if (k == kPersianLetter) {
      if (!in_letters) {
        mark();
        in_letters = true;
        in_digits = false;
      }
    } else if (b >= 0x80 && b <= 0x89) {
      if (!in_digits) {
        mark();
        in_digits = true;
        in_letters = false;
      }
    } else if (k == kNeutral) {
      if (!pending) {
        pending = true;
        s = out_.size();
      }
    } else {
      pending = false;
      in_digits = in_letters = false;
    }
    out_.push_back(static_cast<char>(b));
  }
  Text.swap(out_);
}

std::u16string TUnicodeCnv::ServerToUnicode(int mode, std::string_view bytes) {
  ToServer = false;
  Text.assign(bytes);
  Reorder(mode);
  if (mode == 0) MarkRightToLeftRuns();
  // Mark the join breaks, split the ligatures and map, in one pass.
  const size_t len = Text.size();
  const auto* t = reinterpret_cast<const uint8_t*>(Text.data());
  std::u16string out;
  out.reserve(len + len / 8 + 4);
  for (size_t i = 0; i < len; ++i) {
    const uint8_t b = t[i];
    if (b == 0xF2) {  // F3h 91h
      out.push_back(kServerToUnicode[0xF3]);
      out.push_back(kServerToUnicode[0x91]);
    } else if (b == 0xB7) {  // 90h F3h
      out.push_back(kServerToUnicode[0x90]);
      out.push_back(kServerToUnicode[0xF3]);
    } else {
      out.push_back(kServerToUnicode[b]);
    }
    if (i + 1 < len && (kSets[b] & kBreaksJoin) && (kSets[t[i + 1]] & kLetter)) {
      out.push_back(0x200C);
    }
  }
  return out;
}

}  // namespace orv
