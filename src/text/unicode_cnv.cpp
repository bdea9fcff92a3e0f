#include "text/unicode_cnv.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/server_tables.h"

namespace orv {

using namespace server_text;

namespace {

TUnicodeCnv* g_installed = nullptr;

// Makes room for at least n elements; a buffer kept between conversions only grows, so that
// a shorter text costs nothing.
template <typename T>
void GrowTo(std::vector<T>& v, size_t n) {
  if (v.size() < n) v.resize(n);
}

// Drops every byte `a` and `b` from s.
void Remove2(TWorkBytes& s, uint8_t a, uint8_t b) {
  uint8_t* end =
      std::remove_if(s.data(), s.data() + s.size(), [a, b](uint8_t c) { return c == a || c == b; });
  s.resize(static_cast<size_t>(end - s.data()));
}

// How many times a resolved run of class k is reversed, its direction level:
// [right-to-left paragraph][a number before a left-to-right letter][k]. A right-to-left run
// (1 or 2) is reversed once. Left-to-right runs (0), and numbers before a left-to-right
// letter, are reversed twice in a right-to-left paragraph and stay in a left-to-right one;
// other numbers (3, 6) are reversed twice. A neutral run's result is 0 or 2.
constexpr std::array<std::array<std::array<uint8_t, 9>, 2>, 2> MakeLevels() {
  std::array<std::array<std::array<uint8_t, 9>, 2>, 2> t{};
  for (int rtl = 0; rtl < 2; ++rtl) {
    for (int noted = 0; noted < 2; ++noted) {
      for (int k = 0; k < 9; ++k) {
        uint8_t level = 0;
        if (k == kPersianNumber || (k == kDigit && !noted) ||
            ((k == kLeftToRight || k == kDigit) && rtl)) {
          level = 2;
        } else if (k == kRightToLeftMark || k == kPersianLetter) {
          level = 1;
        }
        t[rtl][noted][k] = level;
      }
    }
  }
  return t;
}
constexpr auto kLevels = MakeLevels();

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

// The same, indexed by what the neighbours tell: [previous can join to the previous letter << 2
// | next joins to the next letter << 1 | next is a letter before a medial form][byte]; whether
// the pair before the byte joins and whether its own pair joins also depend on the byte itself,
// which the table knows.
constexpr uint8_t kContextOfPrevious = 4;  // the previous byte can join to the previous letter
constexpr uint8_t kContextJoinsNext = 2;   // the next byte joins to the next letter
constexpr uint8_t kContextMedial = 1;      // the next byte is a letter before a medial form
constexpr uint8_t kContextOfNext = kContextJoinsNext | kContextMedial;
constexpr std::array<ByteTable, 8> MakeShapedInContext() {
  std::array<ByteTable, 8> t{};
  for (int context = 0; context < 8; ++context) {
    const int previous_can_join = context >> 2, next_joins = (context >> 1) & 1;
    const int medial = context & 1;
    for (int b = 0; b < 256; ++b) {
      const int joined_before = previous_can_join & ((kSets[b] & kJoinsNext) != 0);
      const int joins = ((kSets[b] & kCanJoinPrevious) != 0) & next_joins;
      t[context][b] = kShaped[(joined_before << 2) | (joins << 1) | medial][b];
    }
  }
  return t;
}
constexpr std::array<ByteTable, 8> kShapedInContext = MakeShapedInContext();
// What a byte tells its neighbours while shaping: kContextOfPrevious for the byte after it,
// kContextOfNext for the byte before it.
constexpr ByteTable MakeShapingContexts() {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    t[b] = static_cast<uint8_t>(((kSets[b] & kCanJoinPrevious) ? kContextOfPrevious : 0) |
                                ((kSets[b] & kJoinsNext) ? kContextJoinsNext : 0) |
                                ((kSets[b] & kBeforeMedial) ? kContextMedial : 0));
  }
  return t;
}
constexpr ByteTable kShapingContexts = MakeShapingContexts();
// The same as offsets into kShapedFlat, kShapedInContext laid out row after row.
constexpr std::array<uint8_t, 8 * 256> MakeShapedFlat() {
  std::array<uint8_t, 8 * 256> t{};
  for (int context = 0; context < 8; ++context) {
    for (int b = 0; b < 256; ++b) t[context * 256 + b] = kShapedInContext[context][b];
  }
  return t;
}
constexpr std::array<uint8_t, 8 * 256> kShapedFlat = MakeShapedFlat();
constexpr std::array<uint16_t, 256> MakeContextOffsets(uint8_t part) {
  std::array<uint16_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint16_t>((kShapingContexts[b] & part) * 256);
  return t;
}
constexpr std::array<uint16_t, 256> kContextAsPrevious = MakeContextOffsets(kContextOfPrevious);
constexpr std::array<uint16_t, 256> kContextAsNext = MakeContextOffsets(kContextOfNext);
// What a byte becomes from the server form, in one word: its character, or its two for a
// ligature (bits 0-31), whether it is a ligature (bit 32), a form that does not join the next
// letter (bit 33) and a letter (bit 34).
constexpr std::array<uint64_t, 256> MakeFinishWords() {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    uint64_t w = kServerToUnicode[b];
    if (b == 0xF2) w = kServerToUnicode[0xF3] | uint64_t{kServerToUnicode[0x91]} << 16 | uint64_t{1} << 32;
    if (b == 0xB7) w = kServerToUnicode[0x90] | uint64_t{kServerToUnicode[0xF3]} << 16 | uint64_t{1} << 32;
    if (kSets[b] & kBreaksJoin) w |= uint64_t{1} << 33;
    if (kSets[b] & kLetter) w |= uint64_t{1} << 34;
    t[b] = w;
  }
  return t;
}
constexpr std::array<uint64_t, 256> kFinishWords = MakeFinishWords();
// The same as written out, by whether the byte after it is a letter: [letter after << 8 | byte],
// its characters (bits 0-47: one, the two of a ligature, or one and the non-joiner of a join
// break), and how many they are (from bit 48). A ligature never breaks a join.
constexpr std::array<uint64_t, 512> MakeWrittenWords() {
  std::array<uint64_t, 512> t{};
  for (int letter_after = 0; letter_after < 2; ++letter_after) {
    for (int b = 0; b < 256; ++b) {
      const uint64_t w = kFinishWords[b];
      uint64_t chars = w & 0xFFFFFFFF;
      uint64_t count = 1 + ((w >> 32) & 1);
      if (letter_after && ((w >> 33) & 1)) {
        chars |= uint64_t{0x200C} << (16 * count);
        ++count;
      }
      t[letter_after << 8 | b] = chars | count << 48;
    }
  }
  return t;
}
constexpr std::array<uint64_t, 512> kWrittenWords = MakeWrittenWords();
static_assert([] {
  for (int b = 0; b < 256; ++b) {
    if (((kFinishWords[b] >> 32) & 1) && ((kFinishWords[b] >> 33) & 1)) return false;
  }
  return true;
}());
// 256 for a letter, for kWrittenWords' index.
constexpr std::array<uint16_t, 256> MakeLetterOffsets() {
  std::array<uint16_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = ((kFinishWords[b] >> 34) & 1) ? 256 : 0;
  return t;
}
constexpr std::array<uint16_t, 256> kLetterOffsets = MakeLetterOffsets();

// 0 for the joiners, which go after shaping, 1 for every other byte.
constexpr ByteTable MakeKeptAfterShaping() {
  ByteTable t = Fill(1);
  t[0x03] = t[0x06] = 0;
  return t;
}
constexpr ByteTable kKeptAfterShaping = MakeKeptAfterShaping();

// What a text holds, for the short ways through a left-to-right paragraph: a direction mark
// to drop (01h, 02h), something right to left (a right-to-left mark or a Persian letter),
// a Persian digit; and for the steps after shaping: a joiner to drop, and bytes that shaping
// may turn into the two halves of lam-alef (91h, F3h).
constexpr uint8_t kHasMark = 1;
constexpr uint8_t kHasRightToLeft = 2;
constexpr uint8_t kHasPersianDigit = 4;
constexpr uint8_t kHasJoiner = 8;  // 03h, 06h
constexpr uint8_t kHasAlefForm = 16;
constexpr uint8_t kHasLamForm = 32;
// Whether shaping may turn byte b into `form`.
constexpr bool MayBecome(uint8_t b, uint8_t form) {
  for (const ByteTable& shaped : kShaped) {
    if (shaped[b] == form) return true;
  }
  for (const ByteTable& first : kFormOfX) {  // the first byte is only an X
    if (first[b] == form) return true;
  }
  return false;
}
constexpr ByteTable MakeTextFlags(bool to_server) {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    const bool rtl = kClass[b] == kRightToLeftMark || kClass[b] == kPersianLetter;
    const auto byte = static_cast<uint8_t>(b);
    t[b] = static_cast<uint8_t>((rtl ? kHasRightToLeft : 0) |
                                (to_server && (b == 0x01 || b == 0x02) ? kHasMark : 0) |
                                (to_server && (b == 0x03 || b == 0x06) ? kHasJoiner : 0) |
                                (to_server && MayBecome(byte, 0x91) ? kHasAlefForm : 0) |
                                (to_server && MayBecome(byte, 0xF3) ? kHasLamForm : 0) |
                                (!to_server && b >= 0x80 && b <= 0x89 ? kHasPersianDigit : 0));
  }
  return t;
}
constexpr ByteTable kToServerFlags = MakeTextFlags(true);
constexpr ByteTable kFromServerFlags = MakeTextFlags(false);
// The flags to the server form with one more, for the paragraph direction of a text by its
// content: a left-to-right letter or mark.
constexpr uint8_t kHasLeftToRight = 64;
constexpr ByteTable MakeContentFlags() {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    t[b] = static_cast<uint8_t>(kToServerFlags[b] | (kClass[b] == kLeftToRight ? kHasLeftToRight : 0));
  }
  return t;
}
constexpr ByteTable kContentFlags = MakeContentFlags();
static_assert((kHasLeftToRight & (kHasMark | kHasRightToLeft | kHasPersianDigit | kHasJoiner |
                                  kHasAlefForm | kHasLamForm)) == 0);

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

namespace {

constexpr uint32_t kIllFormed = 0xFFFFFFFF;

// The sequence of UTF-8 that begins with the byte s[i] (80h or above): its code point, or
// kIllFormed for an ill-formed part (a byte that begins nothing, or the maximal part read of
// a sequence that is not whole); i moves past what was read.
inline uint32_t DecodeSequence(const uint8_t* s, size_t n, size_t& i) {
  const uint8_t b = s[i];
  // How many continuation bytes follow and the bounds of the first of them (the bounds
  // exclude overlong forms, surrogates and values above U+10FFFF).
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
    ++i;
    return kIllFormed;
  }
  size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= n || s[j] < lo || s[j] > hi) {
      i = j;
      return kIllFormed;
    }
    cp = (cp << 6) | (s[j] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  i = j;
  return cp;
}

}  // namespace

std::u16string TUnicodeCnv::UTF8StrToUnicode(std::string_view utf8) {
  std::u16string out;
  UTF8StrToUnicode(utf8, out);
  return out;
}

void TUnicodeCnv::UTF8StrToUnicode(std::string_view utf8, std::u16string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  out.resize(n);  // never more units than bytes
  char16_t* o = out.data();
  size_t i = 0;
  while (i < n) {
    // ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t eight;
      std::memcpy(&eight, s + i, 8);
      if (eight & 0x8080808080808080) break;
      for (int k = 0; k < 8; ++k) o[k] = s[i + k];
      o += 8;
      i += 8;
    }
    if (i >= n) break;
    const uint8_t b = s[i];
    if (b < 0x80) {
      *o++ = b;
      ++i;
      continue;
    }
    const uint32_t cp = DecodeSequence(s, n, i);
    if (cp == kIllFormed) {
      *o++ = 0xFFFD;  // one replacement for the maximal part read so far
    } else if (cp < 0x10000) {
      *o++ = static_cast<char16_t>(cp);
    } else {  // four bytes give two units
      const uint32_t v = cp - 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (v >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

std::string TUnicodeCnv::UTF8ToServer(int mode, std::string_view utf8) {
  std::string out;
  UTF8ToServer(mode, utf8, out);
  return out;
}

void TUnicodeCnv::UTF8ToServer(int mode, std::string_view utf8, std::string& out) {
  UTF8ToServerAt<false>(mode, utf8, out, 0);
}

void TUnicodeCnv::AppendUTF8ToServerByContent(int otherwise, std::string_view utf8,
                                              std::string& out) {
  UTF8ToServerAt<true>(otherwise, utf8, out, out.size());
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

namespace {

// Resolving the runs is a walk over stretches of bytes of one kind, each taking the state of
// the walk (the class of the run before, that class as the neutral runs see it, the class of
// the last strong run, and whether a neutral run is waiting for its end) to the next state.
// Every rule of the resolution is written out once, in Resolve below, and the outcome of each
// kind of stretch in each state is looked up in a table built from it at compile time: the
// walk takes no turn by kind of byte. Both ways use it; from the server form the markers go in
// through the same table, and a right-to-left paragraph's stretches also carry the class of
// the first strong byte ahead of them.
//
// The kinds of stretch. A byte's own kind comes from kRunKinds; slashes, separators and
// terminators followed by a digit (the byte after a slash or a separator, the byte after a
// group of terminators) are told apart from the others during the walk, by adding one to
// their kind. Slashes and separators make stretches of one byte each.
constexpr uint8_t kKindLtr = 0;         // class 0
constexpr uint8_t kKindRlm = 1;         // class 1
constexpr uint8_t kKindLetter = 2;      // class 2
constexpr uint8_t kKindDigit = 3;       // class 3
constexpr uint8_t kKindSlash = 4;       // class 4, not before a digit
constexpr uint8_t kKindSeparator = 6;   // class 7, not before a digit
constexpr uint8_t kKindTerminator = 8;  // class 5, a group not before a digit
constexpr uint8_t kKindNeutral = 10;    // class 8
constexpr uint8_t kKindBracket = 11;    // class 8, a bracket (turns round in a right-to-left run)
constexpr uint8_t kKindEnd = 12;        // the end of the text
constexpr uint8_t kKinds = 13;
constexpr uint8_t kBeforeDigit = 1;  // added to a slash, a separator or a terminator group

constexpr ByteTable MakeRunKinds() {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    switch (kClass[b]) {
      case kLeftToRight:
        t[b] = kKindLtr;
        break;
      case kRightToLeftMark:
        t[b] = kKindRlm;
        break;
      case kPersianLetter:
        t[b] = kKindLetter;
        break;
      case kDigit:
        t[b] = kKindDigit;
        break;
      case kSlash:
        t[b] = kKindSlash;
        break;
      case kSeparator:
        t[b] = kKindSeparator;
        break;
      case kTerminator:
        t[b] = kKindTerminator;
        break;
      default:
        t[b] = kMirror[b] != b ? kKindBracket : kKindNeutral;
        break;
    }
  }
  return t;
}
constexpr ByteTable kRunKinds = MakeRunKinds();

// The state of the walk between two stretches, in seven bits: a neutral run is waiting (1),
// the class of the run before is a digit's 3 or 6 (2 bits: 1 for 3, 2 for 6, else 0), the
// class before as neutral runs see it is right to left (1: classes 1, 2, 3 and 6 count as 2),
// the class of the last strong run (2 bits), and the waiting neutral run holds a bracket (1).
struct TWalkState {
  bool waiting = false;
  uint8_t number = 0;  // 0, 3 or 6
  uint8_t side = 0;    // 0 or 2
  uint8_t last_strong = 0;
  bool brackets = false;
};
constexpr int kWalkStates = 128;
constexpr uint8_t Encode(TWalkState s) {
  return static_cast<uint8_t>((s.waiting ? 1 : 0) | (s.number == 3 ? 2 : s.number == 6 ? 4 : 0) |
                              (s.side == 2 ? 8 : 0) | (s.last_strong << 4) |
                              (s.brackets ? 64 : 0));
}
constexpr TWalkState Decode(uint8_t code) {
  TWalkState s;
  s.waiting = code & 1;
  s.number = (code & 2) ? 3 : (code & 4) ? 6 : 0;
  s.side = (code & 8) ? 2 : 0;
  s.last_strong = static_cast<uint8_t>((code >> 4) & 3);
  s.brackets = code & 64;
  return s;
}

// What a stretch does. The entries it adds to the level list: the waiting neutral run's
// (resolved by this stretch) and its own (unless it is neutral).
constexpr uint8_t kOwnEntry = 1;        // the stretch has its own level
constexpr uint8_t kEndsWaiting = 4;     // it ends the waiting neutral run
constexpr uint8_t kWaitingTurns = 8;    // ... which is right to left and holds brackets
constexpr uint8_t kStartsWaiting = 16;  // it begins a neutral run
constexpr uint8_t kMarkerEntry = 32;    // a marker goes in front of it, an entry of its own
struct TWalkStep {
  uint16_t next = 0;          // the state after the stretch (in a table: its row)
  uint8_t level = 0;          // its own level (kOwnEntry)
  uint8_t flags = 0;
  uint8_t waiting_level = 0;  // the level of the waiting neutral run (kEndsWaiting)
  uint8_t marker_level = 0;   // the level of the marker's entry (kMarkerEntry)
};

// One stretch of `kind` in `state`: the rules of the resolution. The next strong class is the
// last strong class, except from the server form in a right-to-left paragraph, where it is the
// class of the first strong byte at or after the stretch's start (`ahead`, 1 when there is
// none): the stretches that ask for it (numbers, the neutral runs and terminator groups before
// them) hold no strong byte, so that byte is the first after any byte of theirs. From the
// server form a number after right-to-left text gets a marker in front (see kMarkerEntry).
constexpr TWalkStep Resolve(bool rtl, bool from_server, uint8_t code, uint8_t kind,
                            uint8_t ahead) {
  TWalkState s = Decode(code);
  const uint8_t base = rtl ? 2 : 0;
  const bool looks_ahead = from_server && rtl;
  auto side = [](uint8_t k) -> uint8_t {
    return (k == 1 || k == 2 || k == 3 || k == 6) ? kPersianLetter : k;
  };
  TWalkStep step;
  if (s.waiting) {
    // A neutral run is waiting: the stretch either joins it or ends it.
    uint8_t r = 0;
    bool ends = true;
    if (kind <= kKindLetter) {
      r = kind;
    } else if (kind == kKindDigit) {
      r = kDigit;
    } else if (kind == kKindTerminator + kBeforeDigit) {
      ends = (looks_ahead ? ahead : s.last_strong) != kPersianLetter;  // a group before a number ends it
      r = kDigit;
    } else if (kind == kKindEnd) {
      r = base;
    } else {
      ends = false;  // neutrals, brackets, slashes, separators, other terminators
    }
    if (!ends) {
      s.brackets = s.brackets || kind == kKindBracket;
      step.next = Encode(s);
      return step;
    }
    if (r == kDigit && ((looks_ahead ? ahead : s.last_strong) == kLeftToRight || base == 0)) {
      r = kLeftToRight;
    }
    r = side(r);
    const uint8_t k = s.side != r ? base : r;
    step.flags = static_cast<uint8_t>(
        kEndsWaiting | (k == kPersianLetter && s.brackets ? kWaitingTurns : 0));
    step.waiting_level = kLevels[rtl][0][k];
    s.waiting = false;
    s.brackets = false;
    s.number = 0;
    s.side = side(k);
    if (kind == kKindEnd) {
      step.next = Encode(s);
      return step;
    }
  }
  if (kind == kKindEnd) {
    step.next = code;
    return step;
  }
  auto resolve = [&]() -> uint8_t {
    const uint8_t ns = looks_ahead ? ahead : s.last_strong;  // the next strong class
    switch (kind) {
      case kKindLtr:
      case kKindRlm:
      case kKindLetter:
        return kind;
      case kKindDigit:
        return ns == kPersianLetter ? kPersianNumber : kDigit;
      case kKindSlash + kBeforeDigit:
        return s.number == 3 ? kDigit : kNeutral;
      case kKindSeparator + kBeforeDigit: {
        const uint8_t a = ns == kPersianLetter ? kPersianNumber : kDigit;
        return s.number == 3 && a == kDigit           ? kDigit
               : s.number == 6 && a == kPersianNumber ? kPersianNumber
                                                      : kNeutral;
      }
      case kKindTerminator:
        return s.number == 3 ? kDigit : kNeutral;
      case kKindTerminator + kBeforeDigit:
        return s.number == 3 || ns != kPersianLetter ? kDigit : kNeutral;
      default:  // neutrals, brackets, slashes and separators not before a digit
        return kNeutral;
    }
  };
  uint8_t k = resolve();
  if (from_server && (k == kDigit || k == kPersianNumber) &&
      (s.last_strong == kRightToLeftMark || s.last_strong == kPersianLetter)) {
    // A number after right-to-left text: a left-to-right mark goes in front of it, as a run
    // of class 0 of its own, and the number is resolved again after it.
    step.flags |= kMarkerEntry;
    step.marker_level = kLevels[rtl][0][kLeftToRight];
    s.last_strong = kLeftToRight;
    s.number = 0;
    s.side = 0;
    k = resolve();
  }
  if (k == kNeutral) {
    step.flags |= kStartsWaiting;
    s.waiting = true;
    s.brackets = kind == kKindBracket;
    s.number = 0;
    step.next = Encode(s);
    return step;
  }
  // A number before a left-to-right letter counts as one (class 0) for the levels, the last
  // strong class and the neutral runs after it.
  const uint8_t ns = looks_ahead ? ahead : s.last_strong;  // the next strong class
  const bool noted = k == kDigit && ns == kLeftToRight;
  step.flags |= kOwnEntry;
  step.level = kLevels[rtl][noted ? 1 : 0][k];
  if (k == kRightToLeftMark || k == kPersianLetter) {
    s.last_strong = k;
  } else if (k == kLeftToRight || noted) {
    s.last_strong = kLeftToRight;
  }
  s.number = (k == kDigit || k == kPersianNumber) ? k : 0;
  s.side = noted ? 0 : side(k);
  step.next = Encode(s);
  return step;
}

// The steps of one kind of walk, as the walk takes them. A state of the walk is the state of
// the resolution and the level of the last entry of the level list (3 before the first), and
// only the states the walk can reach from its first one are kept, numbered in the order they
// are found. A step tells which entries to add (the waiting run's, the marker's, the stretch's
// own) and with which levels; its `next` is the first entry of the next state's row.
constexpr uint8_t kAddWaiting = 1;  // add the waiting neutral run's entry
constexpr uint8_t kAddOwn = 2;      // add the stretch's own entry
constexpr uint8_t kTurn = 4;        // turn the waiting run's brackets round
constexpr uint8_t kWait = 8;        // the stretch begins a waiting neutral run
constexpr uint8_t kAddMarker = 16;  // add the marker's entry (from the server form)
struct TStep {
  uint16_t next = 0;
  uint8_t waiting_level = 0;  // the level of the waiting run's entry
  uint8_t own_level = 0;      // the level of the stretch's entry
  uint8_t marker_level = 0;   // the level of the marker's entry
  uint8_t flags = 0;
};
// A step packed in one word, read with one load: the flags in bits 0-7 and the three entries'
// levels in bits 8-15 (the waiting run's), 16-23 (the stretch's) and 24-31 (the marker's). The
// next state's row is in a table of its own (kNextRows), so that the walk from one stretch to
// the next waits on one load alone, with nothing to take apart.
constexpr uint64_t Pack(const TStep& s) {
  return uint64_t{s.flags} | uint64_t{s.waiting_level} << 8 | uint64_t{s.own_level} << 16 |
         uint64_t{s.marker_level} << 24;
}

// The walk to the server form (kFromServer false) or from it. From the server form in a
// right-to-left paragraph a row holds each kind three times, once for each class of the first
// strong byte ahead (0, 1, 2: kind + kKinds * class).
template <bool kRightToLeft, bool kFromServer = false>
struct TWalk {
  static constexpr size_t kAheads = kFromServer && kRightToLeft ? 3 : 1;
  static constexpr size_t kRow = kKinds * kAheads;
  static constexpr int kMaxStates = kWalkStates * 4;

  struct TBuilt {
    std::array<TStep, kMaxStates * kRow> steps{};
    std::array<uint8_t, kMaxStates> code_of{};  // the resolution's state of each walk state
    size_t count = 0;
    bool marker_alone = true;  // no stretch after a marker adds an entry of its own
  };
  static constexpr TBuilt Build() {
    TBuilt b;
    std::array<int, kMaxStates> number{};  // (code << 2 | level) -> walk state + 1
    std::array<int, kMaxStates> found{};
    const uint8_t first_code =
        Encode({false, 0, kRightToLeft ? uint8_t{2} : uint8_t{0},
                kRightToLeft ? kRightToLeftMark : kLeftToRight, false});
    found[0] = first_code << 2 | 3;
    number[found[0]] = 1;
    size_t n = 1;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t code = static_cast<uint8_t>(found[i] >> 2);
      const uint8_t level = static_cast<uint8_t>(found[i] & 3);
      b.code_of[i] = code;
      for (size_t column = 0; column < kRow; ++column) {
        const auto kind = static_cast<uint8_t>(column % kKinds);
        const auto ahead = static_cast<uint8_t>(column / kKinds);
        const TWalkStep r = Resolve(kRightToLeft, kFromServer, code, kind, ahead);
        TStep s;
        uint8_t current = level;
        if (r.flags & kEndsWaiting) {
          if (r.waiting_level != current) s.flags |= kAddWaiting;
          s.waiting_level = r.waiting_level;
          current = r.waiting_level;
        }
        if (r.flags & kWaitingTurns) s.flags |= kTurn;
        if (r.flags & kMarkerEntry) {
          s.flags |= kAddMarker;  // a marker always starts an entry
          s.marker_level = r.marker_level;
          current = r.marker_level;
        }
        if (r.flags & kOwnEntry) {
          if (r.level != current) {
            s.flags |= kAddOwn;
            if (r.flags & kMarkerEntry) b.marker_alone = false;
          }
          s.own_level = r.level;
          current = r.level;
        }
        if (r.flags & kStartsWaiting) s.flags |= kWait;
        const int full = r.next << 2 | current;
        if (number[full] == 0) {
          found[n] = full;
          number[full] = static_cast<int>(++n);
        }
        s.next = static_cast<uint16_t>((number[full] - 1) * kRow);
        b.steps[i * kRow + column] = s;
      }
    }
    b.count = n;
    return b;
  }
  static constexpr TBuilt kBuilt = Build();
  // The marker's entry and the number's after it are one stretch: the marker goes in front of
  // the number's bytes.
  static_assert(kBuilt.marker_alone);
  static constexpr size_t kStates = kBuilt.count;
  static constexpr std::array<uint64_t, kStates * kRow> MakeSteps() {
    std::array<uint64_t, kStates * kRow> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = Pack(kBuilt.steps[i]);
    return t;
  }
  static constexpr std::array<uint64_t, kStates * kRow> kSteps = MakeSteps();
  static constexpr std::array<uint32_t, kStates * kRow> MakeNextRows() {
    std::array<uint32_t, kStates * kRow> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = kBuilt.steps[i].next;
    return t;
  }
  static constexpr std::array<uint32_t, kStates * kRow> kNextRows = MakeNextRows();
  static constexpr std::array<uint8_t, kStates> MakeCodes() {
    std::array<uint8_t, kStates> t{};
    for (size_t i = 0; i < kStates; ++i) t[i] = kBuilt.code_of[i];
    return t;
  }
  static constexpr std::array<uint8_t, kStates> kCodeOf = MakeCodes();
};

// The first column of a row of the walk from the server form in a right-to-left paragraph for
// each class of the strong byte ahead (by its kind: 0, 1 or 2).
constexpr std::array<uint8_t, 3> kAheadColumns = {0, kKinds, 2 * kKinds};

// Brackets turn round in a right-to-left neutral run: seldom, and kept out of the walk.
__attribute__((noinline, cold)) void TurnBrackets(uint8_t* t, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) t[i] = kMirror[t[i]];
}

// The short copies of WriteVisualOrder: 16 bytes at a time, with no turn taken by length.
// Both may write up to 15 bytes beyond dst + n; CopyForward may read as far beyond src + n,
// CopyReversed as far before src.
inline void CopyForward(uint8_t* dst, const uint8_t* src, size_t n) {
  for (;;) {
    std::memcpy(dst, src, 16);
    if (n <= 16) return;
    dst += 16;
    src += 16;
    n -= 16;
  }
}
inline void CopyReversed(uint8_t* dst, const uint8_t* src, size_t n) {
  const uint8_t* end = src + n;
  for (;;) {
    uint64_t low, high;
    std::memcpy(&low, end - 16, 8);
    std::memcpy(&high, end - 8, 8);
    high = __builtin_bswap64(high);
    low = __builtin_bswap64(low);
    std::memcpy(dst, &high, 8);
    std::memcpy(dst + 8, &low, 8);
    if (n <= 16) return;
    dst += 16;
    end -= 16;
    n -= 16;
  }
}

}  // namespace

// Turns logical order into visual order and back: finds the runs and their levels, then
// writes Text in visual order.
void TUnicodeCnv::Reorder(int mode) {
  if (ToServer) {
    mode == 0 ? FindRuns<false, false>() : FindRuns<true, false>();
  } else {
    mode == 0 ? FindRuns<false, true>() : FindRuns<true, true>();
  }
  const size_t len = Text.size() + Markers;
  out_.resize(len);
  WriteVisualOrder(out_.data());
  out_.resize(len);  // the zero after the end again
  Text.swap(out_);
}

// Text becomes `bytes`, and the kinds of its bytes go into kinds_. The kinds are found eight
// at a time, the last eight reaching into the spare room after the text and after the kinds
// (FindStretches sets the kinds there).
void TUnicodeCnv::TakeText(std::string_view bytes) {
  const size_t len = bytes.size();
  Text.resize(len);
  if (len > 0) std::memcpy(Text.data(), bytes.data(), len);
  ComputeKinds();
}

// The kinds of the bytes of Text into kinds_, eight at a time (Text has room beyond its end).
void TUnicodeCnv::ComputeKinds() {
  const size_t len = Text.size();
  const uint8_t* t = Text.data();
  GrowTo(kinds_, len + 16 + 48);
  uint8_t* k = kinds_.data() + 16;
  static_assert(TWorkBytes::kSpare >= 8);
  for (size_t i = 0; i < len; i += 8) {
    for (size_t j = 0; j < 8; ++j) k[i + j] = kRunKinds[t[i + j]];
  }
}

// With the kinds of the bytes of Text in kinds_ (TakeText, or whoever wrote Text), finds where
// each stretch of one kind begins, into starts_ (one bit a byte; a slash and a separator are a
// stretch each, and the end of the text begins one), and with kStrongBits which bytes are
// strong (classes 0, 1 and 2), into strongs_. A single neutral byte between two strong bytes of
// one class belongs to their stretch: it would take their direction and leave the state as
// they do. Then a slash, a separator or a terminator right before a digit has one added to its
// kind; the walk reads a stretch's kind from its last byte, so a group of terminators is told
// by the byte after it.
template <bool kStrongBits>
void TUnicodeCnv::FindStretches() {
  const size_t len = Text.size();
  uint8_t* k = kinds_.data() + 16;  // 16 bytes stand before the text, 48 after it
  std::memset(k - 16, 0x7F, 16);
  std::memset(k + len, kKindEnd, 48);
  const size_t words = len / 64 + 1;
  GrowTo(starts_, words);
  uint64_t* starts = starts_.data();
  uint64_t* strong_bits = nullptr;
  if constexpr (kStrongBits) {
    GrowTo(strongs_, words);
    strong_bits = strongs_.data();
  }
#if defined(__SSE2__)
  const __m128i slash = _mm_set1_epi8(static_cast<char>(kKindSlash));
  const __m128i separator = _mm_set1_epi8(static_cast<char>(kKindSeparator));
  const __m128i terminator = _mm_set1_epi8(static_cast<char>(kKindTerminator));
  const __m128i neutral = _mm_set1_epi8(static_cast<char>(kKindNeutral));
  const __m128i digit = _mm_set1_epi8(static_cast<char>(kKindDigit));
  const __m128i strong = _mm_set1_epi8(static_cast<char>(kKindLetter + 1));
  const __m128i one = _mm_set1_epi8(kBeforeDigit);
  // The kinds are read once, 16 at a time; the bytes before and after each one are shifted
  // in from the blocks beside it (the kinds as they were, before any one was added), and the
  // stretch kind of the byte before each one from the stretch kinds of the block before.
  __m128i before_block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k - 16));
  __m128i before_kinds = before_block;  // no gap before the text
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k));
  for (size_t p = 0; p <= len; p += 16) {
    const __m128i after_block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + p + 16));
    const __m128i b = _mm_or_si128(_mm_slli_si128(a, 1), _mm_srli_si128(before_block, 15));
    const __m128i c = _mm_or_si128(_mm_srli_si128(a, 1), _mm_slli_si128(after_block, 15));
    // A neutral byte between two strong bytes of one kind takes their kind.
    const __m128i gap = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(a, neutral), _mm_cmpeq_epi8(b, c)), _mm_cmplt_epi8(b, strong));
    const __m128i kind = _mm_or_si128(_mm_and_si128(gap, b), _mm_andnot_si128(gap, a));
    const __m128i before =
        _mm_or_si128(_mm_slli_si128(kind, 1), _mm_srli_si128(before_kinds, 15));
    before_kinds = kind;
    const __m128i single = _mm_or_si128(_mm_cmpeq_epi8(a, slash), _mm_cmpeq_epi8(a, separator));
    const __m128i same = _mm_andnot_si128(single, _mm_cmpeq_epi8(kind, before));
    const auto mask = static_cast<uint64_t>(~_mm_movemask_epi8(same) & 0xFFFF);
    // The first block of a word sets it, the others add to it: no word is cleared first.
    const uint64_t kept = p % 64 ? ~uint64_t{0} : 0;
    starts[p / 64] = (starts[p / 64] & kept) | mask << (p % 64);
    if constexpr (kStrongBits) {
      const auto strong_mask = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmplt_epi8(a, strong)));
      strong_bits[p / 64] = (strong_bits[p / 64] & kept) | strong_mask << (p % 64);
    }
    // Before a digit.
    const __m128i takes = _mm_or_si128(single, _mm_cmpeq_epi8(a, terminator));
    const __m128i add = _mm_and_si128(_mm_and_si128(takes, _mm_cmpeq_epi8(c, digit)), one);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(k + p), _mm_add_epi8(a, add));
    before_block = a;
    a = after_block;
  }
#else
  std::memset(starts, 0, words * sizeof(uint64_t));
  if constexpr (kStrongBits) std::memset(strong_bits, 0, words * sizeof(uint64_t));
  auto kind_at = [&](size_t j) {  // j counted from k - 1
    const uint8_t* q = k + j - 1;
    const bool gap = q[0] == kKindNeutral && q[-1] == q[1] && q[-1] <= kKindLetter;
    return gap ? q[-1] : q[0];
  };
  for (size_t j = 0; j <= len; ++j) {
    const bool single = k[j] == kKindSlash || k[j] == kKindSeparator;
    starts[j / 64] |= static_cast<uint64_t>(single || kind_at(j + 1) != kind_at(j)) << (j % 64);
  }
  if constexpr (kStrongBits) {
    for (size_t j = 0; j < len; ++j) {
      strong_bits[j / 64] |= static_cast<uint64_t>(k[j] <= kKindLetter) << (j % 64);
    }
  }
  for (size_t j = 0; j < len; ++j) {
    const bool takes = k[j] == kKindSlash || k[j] == kKindSeparator || k[j] == kKindTerminator;
    k[j] = static_cast<uint8_t>(k[j] + (takes && k[j + 1] == kKindDigit ? kBeforeDigit : 0));
  }
#endif
  // Bytes beyond the end begin nothing: the walk stops at the end. The end itself counts as a
  // strong byte, so that every look for one finds one.
  starts[words - 1] &= (uint64_t{2} << (len % 64)) - 1;
  if constexpr (kStrongBits) {
    strong_bits[words - 1] &= (uint64_t{1} << (len % 64)) - 1;
    strong_bits[words - 1] |= uint64_t{1} << (len % 64);
  }
}

// The runs of Text, resolved stretch by stretch, and their levels, into LevelRuns; from the
// server form (kFromServer) with the markers. The kinds of its bytes are in kinds_.
template <bool kRightToLeft, bool kFromServer>
void TUnicodeCnv::FindRuns() {
  using TTable = TWalk<kRightToLeft, kFromServer>;
  constexpr bool kLooksAhead = TTable::kAheads > 1;
  FindStretches<kLooksAhead>();
  const uint64_t* steps = TTable::kSteps.data();
  const uint32_t* next_rows = TTable::kNextRows.data();
  const size_t len = Text.size();
  uint8_t* t = Text.data();
  const uint8_t* kinds = kinds_.data() + 16;
  const uint64_t* starts = starts_.data();
  const uint64_t* strongs = strongs_.data();

  // Entries of the level list: start << 3 | marker << 2 | level. A run of the level of the
  // entry before lengthens it. Written either way and then kept or not. Each stretch adds at
  // most two (the marker's entry stands for the number's), the end one.
  if (LevelRuns.size() < 2 * len + 2) LevelRuns.resize(2 * len + 2);
  uint64_t* runs = LevelRuns.data();
  size_t count = 0;
  size_t markers = 0;

  // Looking ahead: the column offset of the class of the first strong byte at or after the
  // stretch's start. The end of the text counts as a strong byte of class 1 (FindStretches
  // marks it, and its kind is set here), so one is always found, mostly in the same word of
  // the bit map: the look takes no turn that depends on the walk, which need not wait for it.
  if constexpr (kLooksAhead) kinds_[16 + len] = kKindRlm;
  auto ahead_of = [&](size_t from) -> size_t {
    size_t w = from / 64;
    uint64_t b = strongs[w] >> (from % 64);
    size_t at = from;
    if (__builtin_expect(b == 0, 0)) {
      do b = strongs[++w]; while (b == 0);
      at = 64 * w;
    }
    at += static_cast<size_t>(__builtin_ctzll(b));
    return kAheadColumns[kinds[at]];
  };

  size_t row = 0;  // where the state's row begins: the first state's
  uint64_t waiting_entry = 0;  // the waiting run's start << 3, as its entry holds it
  size_t word = 0;
  uint64_t bits = starts[0] & ~uint64_t{1};  // the first stretch begins at 0
  size_t s = 0;
  while (s < len) {
    while (bits == 0) bits = starts[++word];
    const size_t e = 64 * word + static_cast<size_t>(__builtin_ctzll(bits));
    bits &= bits - 1;
    size_t column = kinds[e - 1];
    if constexpr (kLooksAhead) column += ahead_of(s);
    // The column's entries first, then the row: the row, which waits on the stretch before,
    // comes last.
    const uint64_t* column_steps = steps + column;
    const uint32_t* column_rows = next_rows + column;
    const uint64_t step = column_steps[row];
    const uint64_t own_entry = uint64_t{s} << 3;
    runs[count] = waiting_entry | ((step >> 8) & 0xFF);
    count += step & kAddWaiting;
    if (step & (kTurn | kAddMarker)) {  // seldom: one test for both
      if (step & kTurn) TurnBrackets(t, waiting_entry >> 3, s);
      if (kFromServer && (step & kAddMarker)) {  // a number after right-to-left text
        runs[count++] = own_entry | 4 | ((step >> 24) & 0xFF);
        ++markers;
      }
    }
    runs[count] = own_entry | ((step >> 16) & 0xFF);
    count += (step & kAddOwn) >> 1;
    waiting_entry = step & kWait ? own_entry : waiting_entry;
    row = column_rows[row];
    s = e;
  }
  // The end of the text ends a waiting neutral run.
  const uint64_t step = steps[row + kKindEnd];
  runs[count] = waiting_entry | ((step >> 8) & 0xFF);
  count += step & kAddWaiting;
  if (step & kTurn) TurnBrackets(t, waiting_entry >> 3, len);
  row = next_rows[row + kKindEnd];

  const TWalkState end = Decode(TTable::kCodeOf[row / TTable::kRow]);
  LevelRunCount = count;
  Markers = markers;
  BaseLevel = kRightToLeft ? 2 : 0;
  Position = len;
  PreviousClass = end.number;
  PreviousClassForNeutrals = end.side;
  LastStrong = end.last_strong;
}

// Writes Text in visual order to dst, with the markers in it (and up to TWorkBytes::kSpare
// bytes of no meaning after them). Reversing every stretch of level 2 and then every stretch
// of level 1 or 2 in place comes to this: the bytes of level 0 stay; a stretch of level 1 or 2
// comes out backwards, except for its stretches of level 2, which keep their order.
//
// Two entries of level 2 never follow each other: entries of one level are joined, except
// after a marker, and the marker of a right-to-left paragraph (level 2) follows right-to-left
// text (level 1) and neutral runs that took its direction, while that of a left-to-right one
// has level 0. So each entry of level 2 is a whole stretch of level 2.
void TUnicodeCnv::WriteVisualOrder(uint8_t* dst) const {
  const uint8_t* src = Text.data();
  const size_t len = Text.size();
  const uint64_t* runs = LevelRuns.data();
  const size_t count = LevelRunCount;
  auto start_of = [&](size_t i) { return static_cast<size_t>(runs[i] >> 3); };
  auto level_of = [&](size_t i) { return runs[i] & 3; };
  auto end_of = [&](size_t i) { return i + 1 < count ? start_of(i + 1) : len; };
  // Writes entry i as it stands, its marker in front of its bytes.
  auto copy = [&](size_t i) {
    *dst = 0x01;
    dst += (runs[i] >> 2) & 1;
    const size_t s = start_of(i);
    const size_t n = end_of(i) - s;
    CopyForward(dst, src + s, n);
    dst += n;
  };
  size_t i = 0;
  while (i < count) {
    if (level_of(i) == 0) {
      copy(i++);
      continue;
    }
    // The stretch of level 1 or 2 is the entries [i, end); in a right-to-left paragraph, all.
    size_t end = BaseLevel == 2 ? count : i + 1;
    while (end < count && level_of(end) != 0) ++end;
    for (size_t j = end; j-- > i;) {
      if (level_of(j) == 2) {
        copy(j);
      } else {  // level 1: never a marker in front
        const size_t s = start_of(j);
        const size_t n = end_of(j) - s;
        CopyReversed(dst, src + s, n);
        dst += n;
      }
    }
    i = end;
  }
}

// Writes Text in visual order to dst, shaped and without its joiners (with kDropJoiners), as
// WriteVisualOrder and then ShapeLetters would, in one pass; returns the number of bytes
// written (and up to TWorkBytes::kSpare bytes of no meaning after them). Text holds no
// direction mark (which would go before shaping and bring bytes together) and at least two
// bytes.
//
// Only bytes of class 2 take other forms, and only they join: they all stand in right-to-left
// runs (level 1), which come out backwards, and the bytes of every other level neither change
// nor join. So a byte of a run of level 1 has for neighbours in visual order the bytes beside
// it in Text (the one after it on its left, the one before it on its right) or, where the run
// ends, a byte of another level, which joins nothing, as the byte beside it in Text then does
// too. Its form comes from its own byte and theirs, in Text. The first byte in visual order
// is the one exception: it is only the X of its pair, and is shaped again at the end.
template <bool kDropJoiners>
size_t TUnicodeCnv::WriteShaped(uint8_t* dst) const {
  uint8_t* const begin = dst;
  const uint8_t* src = Text.data();
  const size_t len = Text.size();
  const uint64_t* runs = LevelRuns.data();
  const size_t count = LevelRunCount;
  const uint8_t* shaped = kShapedFlat.data();
  auto start_of = [&](size_t i) { return static_cast<size_t>(runs[i] >> 3); };
  auto level_of = [&](size_t i) { return runs[i] & 3; };
  auto end_of = [&](size_t i) { return i + 1 < count ? start_of(i + 1) : len; };
  auto copy = [&](size_t i) {
    const size_t s = start_of(i);
    const size_t n = end_of(i) - s;
    CopyForward(dst, src + s, n);
    dst += n;
  };
  // The first byte in visual order and the one after it, when they come from a run of level 1.
  int first = -1;
  uint8_t second = 0;
  auto shape_backwards = [&](size_t i) {
    const size_t s = start_of(i);
    size_t k = end_of(i);
    if (dst == begin) {
      first = src[k - 1];
      second = k >= 2 ? src[k - 2] : 0;
    }
    uint16_t left = kContextAsPrevious[src[k]];
    while (k-- > s) {
      const uint8_t b = src[k];
      // src[-1], beside the first byte, is set: it joins nothing.
      const uint8_t v = shaped[left + kContextAsNext[src[static_cast<ptrdiff_t>(k) - 1]] + b];
      left = kContextAsPrevious[b];
      *dst = v;
      if constexpr (kDropJoiners) {
        dst += kKeptAfterShaping[v];
      } else {
        ++dst;
      }
    }
  };
  size_t i = 0;
  while (i < count) {
    if (level_of(i) == 0) {
      copy(i++);
      continue;
    }
    size_t end = BaseLevel == 2 ? count : i + 1;
    while (end < count && level_of(end) != 0) ++end;
    for (size_t j = end; j-- > i;) {
      if (level_of(j) == 2) {
        copy(j);
      } else {
        shape_backwards(j);
      }
    }
    i = end;
  }
  if (first >= 0 && kKeptAfterShaping[first]) {
    const auto b = static_cast<uint8_t>(first);
    begin[0] = kFormOfX[(kShapingContexts[b] & kContextOfPrevious) &&
                        (kShapingContexts[second] & kContextJoinsNext)][b];
  }
  return static_cast<size_t>(dst - begin);
}

namespace {

// Writes the characters of the n server bytes at src, in their order, to o: bytes of a run
// that comes out as it stands, which hold no letter (no ligature, no join break). They are
// taken 16 at a time: ASCII from 20h to 7Fh, which most of them are, maps to itself and is
// widened at once. May read up to 15 bytes beyond src + n and write up to 15 characters beyond
// o + n.
inline void WriteWideForward(const uint8_t* src, size_t n, char16_t* o) {
  for (size_t k = 0; k < n; k += 16) {
#if defined(__SSE2__)
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    // Below 20h, or from 80h (negative as signed bytes): not ASCII that maps to itself.
    const auto other = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(b, _mm_set1_epi8(0x20))));
    const unsigned wanted = n - k >= 16 ? 0xFFFFu : (1u << (n - k)) - 1;
    if ((other & wanted) == 0) {
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), _mm_unpacklo_epi8(b, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k + 8), _mm_unpackhi_epi8(b, zero));
      continue;
    }
#endif
    for (size_t i = k; i < k + 16; ++i) o[i] = kServerToUnicode[src[i]];
  }
}

}  // namespace

// Writes Text of a right-to-left paragraph in visual order to o as UTF-16, as
// WriteVisualOrder and then the last steps from the server form would (with no right-to-left
// run to mark); returns the number of characters written (at most three a byte, and up to
// 15 more of no meaning after them). The whole text is one stretch, written from its last
// entry to its first.
//
// Only bytes of class 2 are ligatures or forms that break a join, and only they stand in runs
// of level 1, which come out backwards: the byte that follows one of them in visual order is
// the one before it in Text, or a byte of another level, no letter, as the one before it in
// Text then is too. Runs of level 2 come out as they stand, with their marker.
size_t TUnicodeCnv::WriteWideRightToLeft(char16_t* o) const {
  char16_t* const begin = o;
  const uint8_t* src = Text.data();
  const size_t len = Text.size();
  const uint64_t* runs = LevelRuns.data();
  const size_t count = LevelRunCount;
  size_t e = len;
  for (size_t j = count; j-- > 0;) {
    const uint64_t entry = runs[j];
    const size_t s = static_cast<size_t>(entry >> 3);
    if ((entry & 3) == 2) {
      *o = 0x200E;
      o += (entry >> 2) & 1;
      WriteWideForward(src + s, e - s, o);
      o += e - s;
    } else {
      // Each byte's characters in one word, by whether the byte after it in visual order (the
      // one before it in Text) is a letter; four are written, as many as it has are kept.
      // src[-1] is set: no letter.
      size_t b = src[e - 1];
      for (const uint8_t* q = src + e - 1; q >= src + s; --q) {
        const size_t after = q[-1];
        const uint64_t word = kWrittenWords[size_t{kLetterOffsets[after]} + b];
        std::memcpy(o, &word, 8);
        o += word >> 48;
        b = after;
      }
    }
    e = s;
  }
  return static_cast<size_t>(o - begin);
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
// The shaped bytes go to `out`, byte for byte (no byte waits for the one written before it),
// and with kDropJoiners the joiners (03h, 06h, which shaping leaves as they are) are left out
// on the way; returns the number of bytes written. Each byte's result comes from one table,
// kShapedInContext, indexed by what its neighbours tell: whether the byte before it can join
// to the previous letter, whether the byte after it joins to the next letter and whether it
// makes a letter medial.
template <bool kDropJoiners>
size_t TUnicodeCnv::ShapeLetters(uint8_t* out) const {
  const size_t len = Text.size();
  const uint8_t* t = Text.data();
  if (len < 2) {  // a single byte is not shaped
    if (len == 1) out[0] = t[0];
    return kDropJoiners && len == 1 && (t[0] == 0x03 || t[0] == 0x06) ? 0 : len;
  }
  // The first byte is only an X. Past the end stands the string's terminating zero, which,
  // like the space there, neither joins nor makes a letter medial.
  out[0] = kFormOfX[(kShapingContexts[t[0]] & kContextOfPrevious) &&
                    (kShapingContexts[t[1]] & kContextJoinsNext)][t[0]];
  size_t w = !kDropJoiners || kKeptAfterShaping[out[0]];
  // The other bytes: kShapedFlat at what the byte before tells (as an offset), what the byte
  // after tells (as an offset) and the byte itself.
  const uint8_t* shaped = kShapedFlat.data();
  uint16_t as_previous = kContextAsPrevious[t[0]];
  uint8_t b = t[1];
  for (size_t i = 1; i < len; ++i) {
    const uint8_t after = t[i + 1];
    const uint8_t v = shaped[as_previous + kContextAsNext[after] + b];
    as_previous = kContextAsPrevious[b];
    b = after;
    out[w] = v;
    if constexpr (kDropJoiners) {
      w += kKeptAfterShaping[v];
    } else {
      ++w;
    }
  }
  return w;
}

namespace {

// UnicodeCharToServer for every UTF-16 unit, built once: the byte, and above it the byte's
// flags for the steps after the mapping (kToServerFlags).
const uint16_t* UnicodeToServerTable() {
  static const std::vector<uint16_t> table = [] {
    std::vector<uint16_t> t(0x10000);
    for (uint32_t c = 0; c < 0x10000; ++c) {
      const uint8_t b = TUnicodeCnv::UnicodeCharToServer(static_cast<char16_t>(c));
      t[c] = static_cast<uint16_t>(kToServerFlags[b] << 8 | b);
    }
    return t;
  }();
  return table.data();
}
}  // namespace

// Maps text to server bytes at t (and, with kKinds, their kinds into kinds_); returns the
// flags of the bytes (kToServerFlags), shifted by 8.
template <bool kKinds>
unsigned TUnicodeCnv::MapToServer(std::u16string_view text, uint8_t* t, TUnicodeCnv* cnv) {
  const size_t n = text.size();
  uint8_t* k = nullptr;
  if constexpr (kKinds) {
    GrowTo(cnv->kinds_, n + 16 + 48);
    k = cnv->kinds_.data() + 16;
  }
  const uint16_t* map = UnicodeToServerTable();
  unsigned seen = 0;
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const uint16_t a = map[text[i]];
    const uint16_t b = map[text[i + 1]];
    seen |= a | b;
    t[i] = static_cast<uint8_t>(a);
    t[i + 1] = static_cast<uint8_t>(b);
    if constexpr (kKinds) {
      k[i] = kRunKinds[static_cast<uint8_t>(a)];
      k[i + 1] = kRunKinds[static_cast<uint8_t>(b)];
    }
  }
  for (; i < n; ++i) {
    const uint16_t a = map[text[i]];
    seen |= a;
    t[i] = static_cast<uint8_t>(a);
    if constexpr (kKinds) k[i] = kRunKinds[static_cast<uint8_t>(a)];
  }
  return seen;
}

std::string TUnicodeCnv::UnicodeToServer(int mode, std::u16string_view text) {
  std::string out;
  UnicodeToServer(mode, text, out);
  return out;
}

void TUnicodeCnv::UnicodeToServer(int mode, std::u16string_view text, std::string& result) {
  ToServer = true;
  const size_t n = text.size();
  Text.resize(n);
  uint8_t* t = Text.data();
  // The kinds of the bytes, for reordering, are found as they are mapped.
  const unsigned seen = MapToServer<true>(text, t, this) >> 8;
  // A left-to-right paragraph with nothing right to left in it, and no direction mark to
  // drop, is its own visual order and has no letter to shape.
  if (mode == 0 && (seen & (kHasMark | kHasRightToLeft)) == 0) {
    result.assign(reinterpret_cast<const char*>(t), n);
    return;
  }
  FinishToServer(mode, seen, result, 0);
}

void TUnicodeCnv::FinishToServer(int mode, unsigned seen, std::string& out, size_t at) {
  const size_t n = Text.size();
  uint8_t* t = Text.data();
  uint8_t* r = nullptr;
  size_t len = 0;
  if ((seen & kHasMark) || n < 2) {
    // Direction marks go before shaping: the visual order first, then the marks out, then
    // the shaping.
    Reorder(mode);
    if (seen & kHasMark) Remove2(Text, 0x01, 0x02);
    out.resize(at + Text.size());
    r = reinterpret_cast<uint8_t*>(out.data()) + at;
    len = seen & kHasJoiner ? ShapeLetters<true>(r) : ShapeLetters<false>(r);
  } else {
    mode == 0 ? FindRuns<false, false>() : FindRuns<true, false>();
    t[-1] = 0;  // beside the first byte: joins nothing
    out.resize(at + n + TWorkBytes::kSpare);
    r = reinterpret_cast<uint8_t*>(out.data()) + at;
    len = seen & kHasJoiner ? WriteShaped<true>(r) : WriteShaped<false>(r);
  }
  if ((seen & (kHasAlefForm | kHasLamForm)) == (kHasAlefForm | kHasLamForm)) {
    // Lam-alef: the pairs 91h F3h (the joiners between are gone) become F2h, from the left.
    // Two pairs never share a byte, so only the bytes between pairs move, and the bytes looked
    // at are always ahead of those written. Each pair is found by looking for F3h alone
    // (memchr), which few bytes of a text are.
    auto pair_from = [r, len](size_t j) {  // the F3h of the first pair at or after j (>= 1)
      for (;;) {
        const void* f3 = len > j ? std::memchr(r + j, 0xF3, len - j) : nullptr;
        if (!f3) return len;
        j = static_cast<size_t>(static_cast<const uint8_t*>(f3) - r);
        if (r[j - 1] == 0x91) return j;
        ++j;
      }
    };
    size_t w = 0, i = 0;
    for (size_t j = pair_from(1); j < len; j = pair_from(j + 2)) {
      std::memmove(r + w, r + i, j - 1 - i);
      w += j - 1 - i;
      r[w++] = 0xF2;
      i = j + 1;
    }
    if (i > 0) {
      std::memmove(r + w, r + i, len - i);
      out.resize(at + w + len - i);
      return;
    }
  }
  out.resize(at + len);
}

// Decodes the UTF-8 text as UTF8StrToUnicode does and maps every UTF-16 unit it would give to
// its server byte (UnicodeCharToServer), into Text. An ill-formed part gives the one byte of
// U+FFFD, a space; a character above U+FFFF the bytes of its two surrogates, two spaces.
// Returns the flags of the bytes (kContentFlags).
unsigned TUnicodeCnv::MapUTF8ToServer(std::string_view utf8) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  Text.resize(n);  // never more units than bytes
  uint8_t* const t = Text.data();
  uint8_t* o = t;
  unsigned seen = 0;
  size_t i = 0;
  while (i < n) {
    // ASCII, eight bytes at a time: each byte is its own server byte.
    while (i + 8 <= n) {
      uint64_t eight;
      std::memcpy(&eight, s + i, 8);
      if (eight & 0x8080808080808080) break;
      std::memcpy(o, &eight, 8);
      for (int k = 0; k < 8; ++k) seen |= kContentFlags[s[i + k]];
      o += 8;
      i += 8;
    }
    // Persian text: single ASCII bytes and the two-byte sequences of the Arabic block (U+0600
    // to U+06FF: lead bytes D8h to DBh, never overlong), one after the other with no turn
    // taken by which of the two a character is.
    while (i + 1 < n) {
      const uint8_t b0 = s[i];
      const uint8_t b1 = s[i + 1];
      const bool two = (b0 & 0xFC) == 0xD8 && (b1 & 0xC0) == 0x80;
      if (!two && b0 >= 0x80) break;
      const uint8_t c = two ? kArabicToServer[((b0 & 3) << 6) | (b1 & 0x3F)] : b0;
      *o++ = c;
      seen |= kContentFlags[c];
      i += two ? 2 : 1;
    }
    if (i >= n) break;
    const uint8_t b = s[i];
    if (b < 0x80) {
      *o++ = b;
      seen |= kContentFlags[b];
      ++i;
      continue;
    }
    const uint32_t cp = DecodeSequence(s, n, i);
    if (cp == kIllFormed) {
      *o++ = 0x20;  // U+FFFD for the maximal part read so far
      seen |= kContentFlags[0x20];
    } else if (cp < 0x10000) {
      const uint8_t c = UnicodeCharToServer(static_cast<char16_t>(cp));
      *o++ = c;
      seen |= kContentFlags[c];
    } else {  // two surrogates, neither in the maps
      *o++ = 0x20;
      *o++ = 0x20;
      seen |= kContentFlags[0x20];
    }
  }
  Text.resize(static_cast<size_t>(o - t));
  return seen;
}

template <bool kByContent>
void TUnicodeCnv::UTF8ToServerAt(int mode, std::string_view utf8, std::string& out, size_t at) {
  ToServer = true;
  const unsigned seen = MapUTF8ToServer(utf8);
  const size_t n = Text.size();
  const uint8_t* t = Text.data();
  if constexpr (kByContent) {
    // The first strong byte, as ParagraphModeOf finds the first strong character: only
    // looked for when there is a right-to-left one, else the flags tell.
    if (seen & kHasRightToLeft) {
      size_t i = 0;
      while (kClass[t[i]] > kPersianLetter) ++i;  // there is one
      mode = kClass[t[i]] == kLeftToRight ? 0 : 2;
    } else if (seen & kHasLeftToRight) {
      mode = 0;
    }
  }
  // A left-to-right paragraph with nothing right to left in it, and no direction mark to
  // drop, is its own visual order and has no letter to shape.
  if (mode == 0 && (seen & (kHasMark | kHasRightToLeft)) == 0) {
    out.resize(at);
    out.append(reinterpret_cast<const char*>(t), n);
    return;
  }
  ComputeKinds();
  FinishToServer(mode, seen, out, at);
}

// ---- from the server form ----

namespace {

// Marking the right-to-left runs walks the bytes with a pending start and two flags, in digits
// and in letters; what a byte does depends on them and on its kind. The rules are written out
// once, in MarkStep, and looked up by table, so that the walk takes no turn per byte.
constexpr uint8_t kOtherByte = 0;         // drops the pending start and both flags
constexpr uint8_t kNeutralByte = 1;       // class 8: a start goes pending, unless one is
constexpr uint8_t kSlashByte = 2;         // a slash before no digit: as a neutral
constexpr uint8_t kSlashBeforeDigit = 3;  // as a neutral, unless in digits
constexpr uint8_t kLetterByte = 4;        // class 2
constexpr uint8_t kPersianDigitByte = 5;  // 80h to 89h
// What the last pass from the server form needs to know of a byte, in one table: its kind for
// marking the right-to-left runs, and whether it is a digit, a form that does not join the
// next letter, a letter, or a ligature to split.
constexpr uint8_t kMarkKindBits = 7;
constexpr uint8_t kIsDigit = 8;
constexpr uint8_t kBreaksJoinNext = 16;
constexpr uint8_t kIsLetter = 32;
constexpr uint8_t kIsLigature = 64;
static_assert(kBreaksJoinNext == 1 << 4 && kIsLetter == kBreaksJoinNext << 1);
constexpr ByteTable MakeFinishBytes() {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    const uint8_t kind = b == 0x2F                     ? kSlashByte
                         : kClass[b] == kPersianLetter ? kLetterByte
                         : b >= 0x80 && b <= 0x89      ? kPersianDigitByte
                         : kClass[b] == kNeutral       ? kNeutralByte
                                                       : kOtherByte;
    t[b] = static_cast<uint8_t>(kind | (kClass[b] == kDigit ? kIsDigit : 0) |
                                (kSets[b] & kBreaksJoin ? kBreaksJoinNext : 0) |
                                (kSets[b] & kLetter ? kIsLetter : 0) |
                                (b == 0xF2 || b == 0xB7 ? kIsLigature : 0));
  }
  return t;
}
constexpr ByteTable kFinishBytes = MakeFinishBytes();

constexpr uint8_t kInLetters = 1;
constexpr uint8_t kInDigits = 2;
constexpr uint8_t kPending = 4;
// What the byte does: nothing, a start goes pending at it, or a mark goes in front of the
// pending start (or of the byte itself when none is pending).
constexpr uint8_t kNothing = 0;
constexpr uint8_t kStartPends = 1;
constexpr uint8_t kMarks = 2;
struct TMarkStep {
  uint8_t Next;  // the state after the byte
  uint8_t Action;
};
constexpr TMarkStep MarkStep(uint8_t state, uint8_t kind) {
  bool pending = state & kPending, in_digits = state & kInDigits, in_letters = state & kInLetters;
  uint8_t action = kNothing;
  switch (kind) {
    case kSlashByte:
    case kSlashBeforeDigit:
      if ((!in_digits || kind == kSlashByte) && !pending) {
        pending = true;
        action = kStartPends;
      }
      break;
    case kLetterByte:
      if (!in_letters) {
        action = kMarks;
        pending = false;
        in_letters = true;
        in_digits = false;
      }
      break;
    case kPersianDigitByte:
      if (!in_digits) {
        action = kMarks;
        pending = false;
        in_digits = true;
        in_letters = false;
      }
      break;
    case kNeutralByte:
      if (!pending) {
        pending = true;
        action = kStartPends;
      }
      break;
    default:
      pending = in_digits = in_letters = false;
      break;
  }
  const auto next = static_cast<uint8_t>((pending ? kPending : 0) | (in_digits ? kInDigits : 0) |
                                         (in_letters ? kInLetters : 0));
  return {next, action};
}
// The steps of every state for a kind of byte, packed in one word, a byte for each state
// (its next state, and its action shifted by 3): the state picks its step by a shift, so that
// the walk from byte to byte waits on no load. Indexed by the kind | kIsDigit when a digit
// follows, which tells a slash before a digit from another.
constexpr std::array<uint64_t, 16> MakeMarkSteps() {
  std::array<uint64_t, 16> t{};
  for (uint8_t index = 0; index < 16; ++index) {
    uint8_t kind = index & kMarkKindBits;
    if (kind > kPersianDigitByte) continue;
    if (kind == kSlashByte && (index & kIsDigit)) kind = kSlashBeforeDigit;
    for (uint8_t state = 0; state < 8; ++state) {
      const TMarkStep step = MarkStep(state, kind);
      t[index] |= static_cast<uint64_t>(step.Next | step.Action << 3) << (8 * state);
    }
  }
  return t;
}
constexpr auto kMarkSteps = MakeMarkSteps();

// The last steps from the server form in a left-to-right paragraph, in one pass over the
// bytes t[0..len) in visual order (t[len] is zero), into o: the right-to-left runs are marked
// (01h in front of each run of Persian letters or Persian digits, ahead of the neutral bytes
// that lead into it), then the join breaks are marked (a non-joiner between a form that does
// not join the next letter and a letter), the ligatures split (F2h into F3h 91h, B7h into 90h
// F3h) and every byte mapped. Marking first or marking the join breaks first comes to the same:
// a mark never goes between a form that does not join and a letter (it goes before a neutral,
// a slash, a Persian digit, or a letter that follows no Persian letter), and is neither
// itself. So a mark goes in among the characters already written: it is the only U+200E that
// is not a byte 01h, and the characters of the pending bytes move up to make room for it.
// Returns the number of characters written (at most three for each byte, and up to three more
// of no meaning after them).
//
// Stretches of 16 bytes of plain ASCII (20h to 7Fh) that hold a byte of another kind than a
// neutral or a slash (a Latin letter, an ASCII digit, a terminator, a separator: what most of
// a left-to-right text is) go at once: they map to themselves, take no mark and break no join,
// and leave no flag set and a start pending at the first byte after the last of those bytes,
// if any follows it.
size_t FinishLeftToRight(const uint8_t* t, size_t len, char16_t* o) {
  char16_t* const begin = o;
  uint8_t state = 0;
  // starts[1]: where the pending start's characters begin; starts[0] is written in vain.
  char16_t* starts[2] = {o, o};
  size_t i = 0;
  while (i < len) {
#if defined(__SSE2__)
    if (i + 16 <= len) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
      auto in = [&b](char lo, char hi) {  // lo < byte < hi
        return _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(lo)),
                             _mm_cmplt_epi8(b, _mm_set1_epi8(hi)));
      };
      const __m128i folded = _mm_or_si128(b, _mm_set1_epi8(0x20));
      const __m128i other = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8(0x60)),
                                     _mm_cmplt_epi8(folded, _mm_set1_epi8(0x7B))),
                       _mm_or_si128(in(0x2F, 0x3A), in(0x22, 0x26))),
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(0x2C)),
                                    _mm_cmpeq_epi8(b, _mm_set1_epi8(0x2E))),
                       _mm_cmpeq_epi8(b, _mm_set1_epi8(0x3A))));
      // Below 20h, or from 80h (negative as signed bytes): not plain ASCII.
      const int plain = _mm_movemask_epi8(_mm_cmplt_epi8(b, _mm_set1_epi8(0x20))) == 0;
      const auto others = static_cast<unsigned>(_mm_movemask_epi8(other));
      if (plain && others != 0) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(b, zero));
        const int last = 31 - __builtin_clz(others);
        state = last < 15 ? kPending : 0;
        starts[1] = o + last + 1;
        o += 16;
        i += 16;
        continue;
      }
    }
#endif
    // Byte by byte, up to 16 of them.
    const size_t end = std::min(len, i + 16);
    uint8_t next = kFinishBytes[t[i]];
    for (; i < end; ++i) {
      const uint8_t info = next;
      next = kFinishBytes[t[i + 1]];  // t[len] is zero: no letter
      const auto step = static_cast<uint8_t>(
          kMarkSteps[(info & kMarkKindBits) | (next & kIsDigit)] >> (8 * state));
      const uint8_t action = step >> 3;
      // A start goes pending here: often, and unforeseeably, so noted without a turn.
      starts[action == kStartPends] = o;
      if (action == kMarks) {
        char16_t* at = (state & kPending) ? starts[1] : o;
        if (at > begin && at[-1] != 0x200E) {
          std::memmove(at + 1, at, static_cast<size_t>(o - at) * sizeof(char16_t));
          *at = 0x200E;
          ++o;
        }
      }
      state = step & 7;
      // The byte's characters, with the non-joiner of a join break, in one word: four are
      // written, as many as it has are kept.
      static_assert(kIsLetter << 3 == 256);
      const uint64_t word = kWrittenWords[((next & kIsLetter) << 3) + t[i]];
      std::memcpy(o, &word, 8);
      o += word >> 48;
    }
  }
  return static_cast<size_t>(o - begin);
}

// The bytes that FinishLeftToRight takes 16 at a time: plain ASCII maps to itself and is no
// letter, nor a form that breaks a join; the bytes it counts as of another kind are those the
// marking of right-to-left runs takes so, and the others are neutrals and the slash.
constexpr bool PlainAsciiAsFinishLeftToRightTakesIt() {
  for (int b = 0x20; b < 0x80; ++b) {
    const int folded = b | 0x20;
    const bool other = (folded > 0x60 && folded < 0x7B) || (b > 0x2F && b < 0x3A) ||
                       (b > 0x22 && b < 0x26) || b == 0x2C || b == 0x2E || b == 0x3A;
    const uint8_t kind = kFinishBytes[b] & kMarkKindBits;
    if (other != (kind == kOtherByte)) return false;
    if (!other && kind != kNeutralByte && kind != kSlashByte) return false;
    if (kServerToUnicode[b] != b || (kFinishBytes[b] & (kIsLetter | kBreaksJoinNext))) return false;
  }
  return true;
}
static_assert(PlainAsciiAsFinishLeftToRightTakesIt());

}  // namespace

std::u16string TUnicodeCnv::ServerToUnicode(int mode, std::string_view bytes) {
  std::u16string out;
  ServerToUnicode(mode, bytes, out);
  return out;
}

void TUnicodeCnv::ServerToUnicode(int mode, std::string_view bytes, std::u16string& out) {
  if (mode == 0) {
    // A left-to-right paragraph with nothing right to left in it and no Persian digit is
    // its own logical order, with no run to mark, no join break and no ligature.
    // (Looked at eight bytes at a time, up to the first eight that hold such a byte.)
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    uint8_t seen = 0;
    size_t i = 0;
    for (; i + 8 <= n && seen == 0; i += 8) {
      for (size_t k = 0; k < 8; ++k) seen |= kFromServerFlags[b[i + k]];
    }
    for (; i < n; ++i) seen |= kFromServerFlags[b[i]];
    if (seen == 0) {
      out.resize(n);
      char16_t* o = out.data();
      for (i = 0; i + 16 <= n; i += 16) {
#if defined(__SSE2__)
        // Plain ASCII (20h to 7Fh) maps to itself: widened at once.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        if (_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20))) == 0) {
          const __m128i zero = _mm_setzero_si128();
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_unpacklo_epi8(v, zero));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i + 8), _mm_unpackhi_epi8(v, zero));
          continue;
        }
#endif
        for (size_t k = 0; k < 16; ++k) o[i + k] = kServerToUnicode[b[i + k]];
      }
      for (; i < n; ++i) o[i] = kServerToUnicode[b[i]];
      return;
    }
  }
  ToServer = false;
  TakeText(bytes);
  size_t n = 0;
  if (mode != 0) {
    FindRuns<true, true>();
    Text.data()[-1] = 0;  // beside the first byte: no letter
    // Each byte gives at most two characters and a join break, or one character and a mark.
    GrowTo(wide_, 3 * Text.size() + 16);
    n = WriteWideRightToLeft(wide_.data());
  } else {
    Reorder(mode);
    const size_t len = Text.size();
    // Each byte gives at most two characters and a join break, or one character, a join break
    // and a mark.
    GrowTo(wide_, 3 * len + 4);
    n = FinishLeftToRight(Text.data(), len, wide_.data());
  }
  out.assign(wide_.data(), n);
}

}  // namespace orv
