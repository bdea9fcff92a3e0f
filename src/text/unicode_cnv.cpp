#include "text/unicode_cnv.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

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
  s.erase(std::remove_if(s.begin(), s.end(), [a, b](char c) { return c == a || c == b; }), s.end());
}

// Whether a byte continues a stretch of letters of class 0, 1 or 2: a letter of that class,
// or a plain neutral (no bracket) that may stand between two of them.
constexpr std::array<ByteTable, 3> MakeContinues() {
  std::array<ByteTable, 3> t{};
  for (int k = 0; k < 3; ++k) {
    for (int b = 0; b < 256; ++b) {
      t[k][b] = kClass[b] == k || (kClass[b] == kNeutral && kMirror[b] == b);
    }
    // A zero byte ends a stretch: the one after a string's end stops the scan. (A zero in
    // the text only ends the stretch early; its neutral run is then resolved the long way.)
    t[k][0] = 0;
  }
  return t;
}
constexpr std::array<ByteTable, 3> kContinues = MakeContinues();

// Bytes that marking the right-to-left runs only passes over, dropping a pending start:
// neither a slash, a Persian letter, a Persian digit nor a neutral.
constexpr ByteTable MakePlainForMarking() {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    t[b] = b != 0x2F && kClass[b] != kPersianLetter && !(b >= 0x80 && b <= 0x89) &&
           kClass[b] != kNeutral;
  }
  return t;
}
constexpr ByteTable kPlainForMarking = MakePlainForMarking();

// Plain neutrals: neutral bytes that are no bracket (and not the zero that ends a string).
constexpr ByteTable MakePlainNeutral() {
  ByteTable t{};
  for (int b = 1; b < 256; ++b) t[b] = kClass[b] == kNeutral && kMirror[b] == b;
  return t;
}
constexpr ByteTable kPlainNeutral = MakePlainNeutral();

// Where a run of class k (0, 1 or 2; a neutral run's result is 0 or 2) is recorded.
constexpr int kInner = 1;
constexpr int kOuter = 2;
constexpr int RecordingOf(uint8_t k, uint8_t base) {
  return k != kLeftToRight ? kOuter : base == 2 ? kInner | kOuter : 0;
}

// Where a resolved run of class k goes: [right-to-left paragraph][a number before a
// left-to-right letter][k]. Left-to-right runs (and such numbers) are reversed twice in a
// right-to-left paragraph and stay in a left-to-right one; right-to-left runs are reversed
// once; other numbers twice.
constexpr std::array<std::array<std::array<uint8_t, 9>, 2>, 2> MakeRecording() {
  std::array<std::array<std::array<uint8_t, 9>, 2>, 2> t{};
  for (int rtl = 0; rtl < 2; ++rtl) {
    for (int noted = 0; noted < 2; ++noted) {
      for (int k = 0; k < 9; ++k) {
        int where = 0;
        if (k == kPersianNumber || (k == kDigit && !noted) ||
            ((k == kLeftToRight || k == kDigit) && rtl)) {
          where = kInner | kOuter;
        } else if (k == kRightToLeftMark || k == kPersianLetter) {
          where = kOuter;
        }
        t[rtl][noted][k] = static_cast<uint8_t>(where);
      }
    }
  }
  return t;
}
constexpr auto kRecording = MakeRecording();

// What a text holds, for the short ways through a left-to-right paragraph: a direction mark
// to drop (01h, 02h), something right to left (a right-to-left mark or a Persian letter),
// a Persian digit.
constexpr uint8_t kHasMark = 1;
constexpr uint8_t kHasRightToLeft = 2;
constexpr uint8_t kHasPersianDigit = 4;
constexpr uint8_t kHasJoiner = 8;  // 03h, 06h
constexpr ByteTable MakeTextFlags(bool to_server) {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    const bool rtl = kClass[b] == kRightToLeftMark || kClass[b] == kPersianLetter;
    t[b] = static_cast<uint8_t>((rtl ? kHasRightToLeft : 0) |
                                (to_server && (b == 0x01 || b == 0x02) ? kHasMark : 0) |
                                (to_server && (b == 0x03 || b == 0x06) ? kHasJoiner : 0) |
                                (!to_server && b >= 0x80 && b <= 0x89 ? kHasPersianDigit : 0));
  }
  return t;
}
constexpr ByteTable kToServerFlags = MakeTextFlags(true);
constexpr ByteTable kFromServerFlags = MakeTextFlags(false);

// Letter forms of a shaped pair, by whether the pair joins: [joins][byte].
constexpr std::array<ByteTable, 2> kFormOfX = {kNotJoinedToPrevious, kJoinedToPrevious};
constexpr std::array<ByteTable, 2> kFormOfY = {kNotJoinedToNext, kJoinedToNext};

// A byte's two steps of shaping, first as the Y of the pair before it, then as the X of its
// own pair: [joined_before << 2 | joins << 1 | medial][byte], where medial says that the byte
// after it is a letter before a medial form.
constexpr std::array<ByteTable, 8> MakeShaped() {
  std::array<ByteTable, 8> t{};
  for (int index = 0; index < 8; ++index) {
    const int joined_before = index >> 2, joins = (index >> 1) & 1, medial = index & 1;
    for (int b = 0; b < 256; ++b) {
      uint8_t y = kFormOfY[joined_before][b];
      if (joined_before && y == 0xFB && medial) y = 0xFA;
      if (!joined_before && y == 0xFD && medial) y = 0xFC;
      t[index][b] = kFormOfX[joins][y];
    }
  }
  return t;
}
constexpr std::array<ByteTable, 8> kShaped = MakeShaped();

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

std::u16string TUnicodeCnv::WideReplaceAll(std::u16string_view text, std::u16string_view pattern,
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

// Turns logical order into visual order and back. The state lives in locals while the loop
// runs (writes through byte pointers would otherwise make the compiler reload every field)
// and is kept in the fields at the end.
void TUnicodeCnv::Reorder(int mode) {
  const uint8_t base = mode == 0 ? 0 : 2;
  uint8_t prev = base;  // PreviousClass
  uint8_t pfn = base;   // PreviousClassForNeutrals
  uint8_t last_strong = base == 2 ? kRightToLeftMark : kLeftToRight;
  InnerRuns.Clear();
  OuterRuns.Clear();

  const size_t len = Text.size();
  auto* t = reinterpret_cast<uint8_t*>(Text.data());
  // From the server form, markers may go in. Until the first one, Text is worked on in place;
  // from then on the result is written to out_ (a copy of what is done so far) while Text is
  // only read: every test looks at the current position or beyond, so none sees a marker.
  const bool may_insert = !ToServer;
  bool building = false;
  uint8_t* o = nullptr;
  size_t w = 0;
  // NextStrongClass looks ahead only from the server form in a right-to-left paragraph: the
  // class of the first strong byte after position p, or 1 when there is none. The last
  // answer is kept as (asked at, strong byte at): it holds for every p between the two, and
  // a question a little before it only needs the bytes in between looked at. The questions
  // move forward with the runs, so each byte is looked at a bounded number of times.
  const bool look_ahead = !ToServer && base == 2;
  size_t asked_at = len, strong_at = len;  // nothing known yet
  auto next_strong_class = [&](size_t p) -> uint8_t {
    if (!look_ahead) return last_strong;
    size_t j;
    if (p < asked_at && asked_at < len) {
      j = p + 1;
      while (j <= asked_at && !IsStrong(kClass[t[j]])) ++j;
      if (j > asked_at) j = strong_at;
    } else if (p >= asked_at && p < strong_at) {
      j = strong_at;
    } else {
      j = p + 1;
      while (j < len && !IsStrong(kClass[t[j]])) ++j;
    }
    asked_at = p;
    strong_at = j;
    return j < len ? kClass[t[j]] : kRightToLeftMark;
  };
  auto class_at = [&](size_t p) -> uint8_t { return p < len ? kClass[t[p]] : base; };
  const auto& recording_plain = kRecording[base == 2][0];
  const auto& recording_noted = kRecording[base == 2][1];
  auto record = [&](uint8_t k, bool number_before_ltr, int64_t start, int64_t length) {
    const int where = number_before_ltr ? recording_noted[k] : recording_plain[k];
    if (where & kInner) InnerRuns.Append(start, length);
    if (where & kOuter) OuterRuns.Append(start, length);
  };

  size_t pos = 0;
  while (pos < len) {
    uint8_t k = kClass[t[pos]];
    size_t n = 1;
    if (IsStrong(k)) {
      // The common case, letters. A stretch of letters of one class is one run: each letter
      // would be resolved, recorded and would leave the state exactly as the one before it.
      // So are the plain neutrals (no brackets) between two stretches of one class: as a
      // neutral run they would take the letters' direction and be recorded alike. Plain
      // neutrals between stretches of two classes form a neutral run that is recorded like
      // one of its sides (both are right to left, or it takes the paragraph direction, which
      // is that of one side), so they join that side's run. Nothing the next run looks at
      // depends on a neutral run between letters.
      size_t s = pos;  // start of the current run; its first letter of class k is at `first`
      size_t first = pos;
      for (;;) {
        const ByteTable& continues = kContinues[k];
        size_t e = first + 1;
        while (continues[t[e]]) ++e;               // t[len] is the string's terminating zero
        while (kClass[t[e - 1]] == kNeutral) --e;  // no neutrals at its end
        size_t g = e;
        while (kPlainNeutral[t[g]]) ++g;
        const uint8_t k2 = kClass[t[g]];  // the zero after the end is a neutral
        size_t end = e;
        const bool more = g > e && IsStrong(k2);
        if (more) {
          const uint8_t side = k == kLeftToRight ? 0 : 2;
          const uint8_t side2 = k2 == kLeftToRight ? 0 : 2;
          const uint8_t gap = side != side2 ? base : side2;
          if (RecordingOf(gap, base) == RecordingOf(k, base)) end = g;
        }
        const size_t start = building ? w : s;
        const size_t len_run = end - s;
        if (building) {
          std::memcpy(o + w, t + s, len_run);
          w += len_run;
        }
        const int recording = RecordingOf(k, base);
        const auto run_start = static_cast<int64_t>(start);
        const auto run_length = static_cast<int64_t>(len_run);
        if (recording & kInner) InnerRuns.Append(run_start, run_length);
        if (recording & kOuter) OuterRuns.Append(run_start, run_length);
        last_strong = prev = pfn = k;
        s = end;
        if (!more) break;
        k = k2;
        first = g;
      }
      pos = s;
      continue;
    }
    switch (k) {
      case kDigit:
        if (next_strong_class(pos) == kPersianLetter) k = kPersianNumber;
        break;
      case kSlash:
        k = (prev == kDigit && class_at(pos + 1) == kDigit) ? kDigit : kNeutral;
        break;
      case kSeparator: {
        uint8_t a = class_at(pos + 1);
        if (a == kDigit && next_strong_class(pos) == kPersianLetter) a = kPersianNumber;
        if (prev == kDigit && a == kDigit) {
          k = kDigit;
        } else if (prev == kPersianNumber && a == kPersianNumber) {
          k = kPersianNumber;
        } else {
          k = kNeutral;
        }
        break;
      }
      case kTerminator:
        while (class_at(pos + n) == kTerminator) ++n;
        if (prev == kDigit) {
          k = kDigit;
        } else if (class_at(pos + n) == kDigit &&
                   next_strong_class(pos + n - 1) != kPersianLetter) {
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
    if (may_insert && (k == kDigit || k == kPersianNumber) &&
        (last_strong == kRightToLeftMark || last_strong == kPersianLetter)) {
      marker = true;
      n = 1;
      k = kLeftToRight;
      if (!building) {
        out_.resize(2 * len);
        o = reinterpret_cast<uint8_t*>(out_.data());
        std::memcpy(o, t, pos);
        w = pos;
        building = true;
      }
    }
    const bool number_before_ltr = k == kDigit && next_strong_class(pos) == kLeftToRight;
    // A stretch of digits is one run too: no strong byte stands between them, so each one
    // would see the same next strong class, and no marker goes in once the first is taken.
    if (!marker && (k == kDigit || k == kPersianNumber) && kClass[t[pos]] == kDigit) {
      while (kClass[t[pos + n]] == kDigit) ++n;  // t[len] is zero, a neutral
    }

    // A neutral run takes the direction of its sides when they agree, else the paragraph's.
    const bool neutral = k == kNeutral;
    if (neutral) {
      uint8_t r;
      for (;;) {
        r = class_at(pos + n);
        if (r == kTerminator) {
          size_t g = 1;
          while (class_at(pos + n + g) == kTerminator) ++g;
          if (class_at(pos + n + g) == kDigit &&
              next_strong_class(pos + n + g - 1) != kPersianLetter) {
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
      if (r == kDigit && (next_strong_class(pos + n - 1) == kLeftToRight || base == 0)) {
        r = kLeftToRight;
      }
      r = SideOf(r);
      k = SideOf(pfn) != r ? base : r;
    }

    const size_t start = building ? w : pos;
    if (marker) {
      o[w++] = 0x01;
    } else if (neutral && k == kPersianLetter) {
      uint8_t* dst = building ? o + w : t + pos;
      for (size_t i = 0; i < n; ++i) dst[i] = kMirror[t[pos + i]];
      if (building) w += n;
    } else if (building) {
      std::memcpy(o + w, t + pos, n);
      w += n;
    }
    record(k, number_before_ltr, static_cast<int64_t>(start), static_cast<int64_t>(n));

    if (!neutral) {
      const bool right_to_left = k == kRightToLeftMark || k == kPersianLetter;
      const bool left_to_right = k == kLeftToRight || number_before_ltr;
      last_strong = right_to_left ? k : left_to_right ? kLeftToRight : last_strong;
    }
    prev = k;
    pfn = number_before_ltr ? kLeftToRight : k;
    if (!marker) pos += n;
  }

  if (building) {
    out_.resize(w);
    Text.swap(out_);
  }
  char* text = Text.data();
  for (const auto& r : InnerRuns) std::reverse(text + r.Start, text + r.Start + r.Length);
  for (const auto& r : OuterRuns) std::reverse(text + r.Start, text + r.Start + r.Length);

  BaseLevel = base;
  Position = pos;
  PreviousClass = prev;
  PreviousClassForNeutrals = pfn;
  LastStrong = last_strong;
}

// ---- to the server form ----

namespace {

constexpr bool CanJoinPrevious(uint8_t b) { return kSets[b] & kCanJoinPrevious; }

// Whether no letter-form map, nor the medial fixes, moves a byte in or out of the set "can
// join to the previous letter". ShapeLetters relies on it.
constexpr bool FormsKeepJoiningToPrevious() {
  for (const ByteTable* map :
       {&kJoinedToPrevious, &kNotJoinedToPrevious, &kJoinedToNext, &kNotJoinedToNext}) {
    for (int b = 0; b < 256; ++b) {
      if (CanJoinPrevious((*map)[b]) != CanJoinPrevious(static_cast<uint8_t>(b))) return false;
    }
  }
  return CanJoinPrevious(0xFA) == CanJoinPrevious(0xFB) &&
         CanJoinPrevious(0xFC) == CanJoinPrevious(0xFD);
}
static_assert(FormsKeepJoiningToPrevious());
// A joiner keeps its value as the Y of a joined pair.
static_assert(kJoinedToNext[0x06] == 0x06);
// Only bytes that have a not-joined form are moved by the map to it.
constexpr bool NotJoinedToNextOnlyMovesFormedBytes() {
  for (int b = 0; b < 256; ++b) {
    if (kNotJoinedToNext[b] != b && !(kSets[b] & kHasNotJoinedForm)) return false;
  }
  return true;
}
static_assert(NotJoinedToNextOnlyMovesFormedBytes());

}  // namespace

// Text is in visual order: the byte on the right of a letter is the letter before it in
// reading order. Pairs (X, Y, Z) = (byte i, byte i+1, byte i+2) are shaped from the left, Z
// being a space past the end; every byte but the first is the Y of one pair and then the X of
// the next, and the last byte is also the X of a pair whose Y is a space.
//
// A pair joins when X can join to the previous letter and Y joins to the next one. Then X
// takes its form joined to the previous letter and Y its form joined to the next (a joiner
// stays itself), and FBh before a letter that makes it medial becomes FAh. Otherwise X takes
// its form not joined to the previous letter and Y its form not joined to the next (the map
// moves only bytes that have one), and FDh before such a letter becomes FCh.
//
// Since no form moves a byte in or out of "can join to the previous letter", whether a pair
// joins can be read from the bytes as they were, so each byte's two steps (as a Y, then as an
// X) are done in one go, without waiting for its neighbour's result.
//
// The shaped bytes go to `out`, byte for byte (no byte waits for the one written before it).
// Each byte's result comes from one table, kShaped, indexed by whether the pair before it
// joins, whether its own pair joins, and whether the byte after it makes a letter medial.
// Returns whether the result holds lam-alef as two bytes (91h F3h).
bool TUnicodeCnv::ShapeLetters(uint8_t* out) {
  const size_t len = Text.size();
  const auto* t = reinterpret_cast<const uint8_t*>(Text.data());
  if (len < 2) {  // a single byte is not shaped
    if (len == 1) out[0] = t[0];
    return false;
  }
  // The first byte is only an X. Past the end stands the string's terminating zero, which,
  // like the space there, neither joins nor makes a letter medial.
  int joins = static_cast<int>((kSets[t[0]] & kCanJoinPrevious) != 0) &
              static_cast<int>((kSets[t[1]] & kJoinsNext) != 0);
  uint8_t previous = out[0] = kFormOfX[joins][t[0]];
  bool lam_alef = false;
  for (size_t i = 1; i < len; ++i) {
    const uint8_t b = t[i];
    const uint8_t next = t[i + 1];
    const int joined_before = joins;
    joins = static_cast<int>((kSets[b] & kCanJoinPrevious) != 0) &
            static_cast<int>((kSets[next] & kJoinsNext) != 0);
    const int medial = (kSets[next] & kBeforeMedial) != 0;
    const uint8_t v = kShaped[(joined_before << 2) | (joins << 1) | medial][b];
    out[i] = v;
    lam_alef |= (v == 0xF3) & (previous == 0x91);
    previous = v;
  }
  return lam_alef;
}

namespace {

// Drops the joiners (03h, 06h) and forms lam-alef (91h F3h becomes F2h) from position
// `from` on, in place; returns the new length. The bytes between two of those that matter
// move as blocks.
constexpr ByteTable MakeCompactionStops() {
  ByteTable t{};
  t[0x03] = t[0x06] = t[0xF3] = 1;
  return t;
}
constexpr ByteTable kCompactionStops = MakeCompactionStops();

size_t DropJoinersAndJoinLamAlef(uint8_t* s, size_t len, size_t from) {
  size_t w = from;
  size_t i = from;
  while (i < len) {
    size_t j = i;
    while (j < len && !kCompactionStops[s[j]]) ++j;
    std::memmove(s + w, s + i, j - i);
    w += j - i;
    if (j == len) break;
    if (s[j] == 0xF3) {
      if (w > 0 && s[w - 1] == 0x91) {
        s[w - 1] = 0xF2;
      } else {
        s[w++] = 0xF3;
      }
    }
    i = j + 1;
  }
  return w;
}

}  // namespace

namespace {
// UnicodeCharToServer for every UTF-16 unit, built once.
const uint8_t* UnicodeToServerTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(0x10000);
    for (uint32_t c = 0; c < 0x10000; ++c) {
      t[c] = TUnicodeCnv::UnicodeCharToServer(static_cast<char16_t>(c));
    }
    return t;
  }();
  return table.data();
}
}  // namespace

std::string TUnicodeCnv::UnicodeToServer(int mode, std::u16string_view text) {
  ToServer = true;
  const size_t n = text.size();
  Text.resize(n);
  auto* t = reinterpret_cast<uint8_t*>(Text.data());
  const uint8_t* map = UnicodeToServerTable();
  uint8_t seen = 0;  // kHasMark, kHasRightToLeft
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = map[text[i]];
    seen |= kToServerFlags[b];
    t[i] = b;
  }
  // A left-to-right paragraph with nothing right to left in it, and no direction mark to
  // drop, is its own visual order and has no letter to shape.
  if (mode == 0 && (seen & (kHasMark | kHasRightToLeft)) == 0) return Text;
  const bool marks = seen & kHasMark;
  Reorder(mode);
  if (marks) Remove2(Text, '\x01', '\x02');
  const size_t len = Text.size();
  std::string result(len, '\0');
  auto* r = reinterpret_cast<uint8_t*>(result.data());
  const bool lam_alef = ShapeLetters(r);
  if (seen & kHasJoiner) {
    result.resize(DropJoinersAndJoinLamAlef(r, len, 0));
  } else if (lam_alef) {
    // Without joiners every pair 91h F3h stands as it is (two pairs never share a byte), so
    // only the bytes between pairs move.
    size_t w = 0, i = 0;
    for (size_t j = 1; j < len; ++j) {
      if (r[j] != 0xF3 || r[j - 1] != 0x91) continue;
      std::memmove(r + w, r + i, j - 1 - i);
      w += j - 1 - i;
      r[w++] = 0xF2;
      i = j + 1;
    }
    std::memmove(r + w, r + i, len - i);
    result.resize(w + len - i);
  }
  return result;
}

// ---- from the server form ----

// Puts 01h in front of each run of Persian letters or Persian digits, ahead of the neutral
// bytes that lead into it.
void TUnicodeCnv::MarkRightToLeftRuns() {
  const size_t len = Text.size();
  const auto* t = reinterpret_cast<const uint8_t*>(Text.data());
  // Only Persian letters (03h, 06h, 8Bh and above) and digits (80h to 89h) are marked.
  bool any = false;
  for (size_t i = 0; i < len; ++i) any |= (t[i] >= 0x80) | (t[i] == 0x03) | (t[i] == 0x06);
  if (!any) return;
  out_.resize(2 * len);
  auto* o = reinterpret_cast<uint8_t*>(out_.data());
  size_t w = 0;
  bool pending = false;  // a start is pending: o[s]
  size_t s = 0;
  bool in_digits = false, in_letters = false;
  auto mark = [&]() {
    if (!pending) s = w;
    if (s > 0 && o[s - 1] != 0x01) {
      std::memmove(o + s + 1, o + s, w - s);  // only the pending neutral bytes move
      o[s] = 0x01;
      ++w;
    }
    pending = false;
  };
  for (size_t i = 0; i < len; ++i) {
    const uint8_t b = t[i];
    const uint8_t k = kClass[b];
    if (b == 0x2F) {
      const bool digit_follows = i + 1 < len && kClass[t[i + 1]] == kDigit;
      if ((!in_digits || !digit_follows) && !pending) {
        pending = true;
        s = w;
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
        s = w;
      }
    } else {
      // Left-to-right letters, ASCII digits and the rest: copied as a stretch.
      pending = false;
      in_digits = in_letters = false;
      o[w++] = b;
      while (i + 1 < len && kPlainForMarking[t[i + 1]]) o[w++] = t[++i];
      continue;
    }
    o[w++] = b;
  }
  out_.resize(w);
  Text.swap(out_);
}

std::u16string TUnicodeCnv::ServerToUnicode(int mode, std::string_view bytes) {
  if (mode == 0) {
    // A left-to-right paragraph with nothing right to left in it and no Persian digit is
    // its own logical order, with no run to mark, no join break and no ligature.
    uint8_t seen = 0;
    for (char c : bytes) seen |= kFromServerFlags[static_cast<uint8_t>(c)];
    if (seen == 0) {
      std::u16string out(bytes.size(), u'\0');
      for (size_t i = 0; i < bytes.size(); ++i) {
        out[i] = kServerToUnicode[static_cast<uint8_t>(bytes[i])];
      }
      return out;
    }
  }
  ToServer = false;
  Text.assign(bytes);
  Reorder(mode);
  if (mode == 0) MarkRightToLeftRuns();
  // Mark the join breaks (a non-joiner between a form that does not join the next letter and
  // a letter), split the ligatures (F2h into F3h 91h, B7h into 90h F3h) and map, in one pass.
  const size_t len = Text.size();
  const auto* t = reinterpret_cast<const uint8_t*>(Text.data());
  wide_.resize(3 * len);  // each byte gives at most three characters
  char16_t* o = wide_.data();
  for (size_t i = 0; i < len; ++i) {
    const uint8_t b = t[i];
    if (b == 0xF2) {
      *o++ = kServerToUnicode[0xF3];
      *o++ = kServerToUnicode[0x91];
    } else if (b == 0xB7) {
      *o++ = kServerToUnicode[0x90];
      *o++ = kServerToUnicode[0xF3];
    } else {
      *o++ = kServerToUnicode[b];
    }
    // t[len] is the string's terminating zero, which is no letter.
    *o = 0x200C;
    o += static_cast<int>((kSets[b] & kBreaksJoin) != 0) &
         static_cast<int>((kSets[t[i + 1]] & kLetter) != 0);
  }
  return std::u16string(wide_.data(), static_cast<size_t>(o - wide_.data()));
}

}  // namespace orv
