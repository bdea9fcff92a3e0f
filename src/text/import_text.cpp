#include "text/import_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "text/server_tables.h"

namespace orv {
namespace {

using server_text::Add;
using server_text::ByteTable;
using server_text::Fill;
using server_text::Map;
using server_text::Set;

// clang-format off
// Kind 0 (Microsoft Windows, code page 1256), bytes 128 to 254.
constexpr uint8_t kWindowsMap[127] = {
     32, 148,  32,  32,  32,  32,  32,  32,  32,  32, 152,  32,  32, 156, 166, 163,
    239,  39,  34,  34,  34,  32,  32,  32, 237,  32, 164,  32,  32,   3,   6, 246,
     32, 138,  32,  32,  32,  32, 124,  32,  32,  32, 251,  60,  32,  32,  32,  32,
     32,  32,  32,  32,  96,  32,  32,  32,  32,  32, 210,  62,  32,  32,  32, 140,
     32, 214, 141, 215, 189, 144, 142, 144, 146, 211, 150, 152, 154, 158, 160, 162,
    163, 164, 165, 167, 169, 171, 173,  42, 175, 224, 225, 229, 139, 233, 235, 237,
     32, 241,  32, 244, 246, 249, 248,  32,  32,  32,  32,  32, 253, 253,  32,  32,
     32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,   1,   2,
};
// Kind 1 (Persianized Windows 95), bytes 128 to 254.
constexpr uint8_t kWindows95Map[127] = {
     32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,
     32,  39,  34,  34,  34,  32,  32,  32,  32,  32,  32,  32,  32,   3,   6,  32,
     32, 138,  32,  32,  32,  32, 124,  32,  32,  32,  32,  60,  32,  32,  32,  32,
     32,  32,  32,  32,  96,  32,  32,  32,  32,  32, 210,  62,  32,  32,  32, 140,
     32, 141, 144, 214, 215, 189, 144, 142, 146, 148, 150, 249, 152, 154, 156, 158,
    160, 162, 163, 164, 165, 166, 167,  42, 169, 171, 173, 175, 139, 224, 225, 229,
    233, 235, 237, 239, 241, 244, 246, 248, 249, 253, 253,  32, 253, 253,  32,  32,
     32,  32, 242,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,   1,   2,
};
// Paniz, bytes 128 to 255.
constexpr uint8_t kPanizSingle[128] = {
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137,  46,  42, 140, 138,   0,   0,
    139, 141, 144, 145, 142, 143, 147, 149, 151, 153, 155, 154, 157, 156, 159, 158,
    161, 160, 162, 163, 164, 165, 166, 168,   0, 170,   0, 172,   0, 174,   0, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
    224, 228, 227, 225, 226, 232, 231, 229, 230, 234, 236, 235, 238, 240, 242, 243,
    241, 245, 244, 247, 246, 248,   0, 251, 250, 249, 249, 254, 252,   0, 253,   0,
};
// Sayeh, bytes 128 to 255.
constexpr uint8_t kSayehSingle[128] = {
     33,  34,  42,  45,  37,  58, 140, 138,  47, 141, 144, 144, 145, 143, 215, 189,
      0, 142, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
      0, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
    175, 224, 225, 226, 227, 228, 229, 230, 231, 232, 234, 235, 236, 238, 240, 241,
    242, 243, 244, 245, 246, 247, 248, 249, 249, 250, 251, 253, 252, 254, 254,   0,
};

// Direction classes of the reorderer (after the character mapping).
constexpr uint8_t kLtr = 0;
constexpr uint8_t kRtl = 1;
constexpr uint8_t kNeutral = 2;
constexpr uint8_t kNumberSeparator = 3;
constexpr uint8_t kEuropeanDigit = 4;
constexpr uint8_t kPersianDigit = 5;

constexpr ByteTable MakeClasses() {
  ByteTable c = Fill(kNeutral);
  Set(c, {{1, 1}, {59, 59}, {63, 63}, {65, 90}, {97, 122}}, kLtr);
  Set(c,
      {{2, 3}, {6, 6}, {138, 175}, {183, 183}, {189, 189}, {210, 211}, {214, 215}, {224, 254}},
      kRtl);
  Set(c, {{44, 44}, {46, 47}}, kNumberSeparator);
  Set(c, {{48, 57}}, kEuropeanDigit);
  Set(c, {{128, 137}}, kPersianDigit);
  return c;
}
constexpr ByteTable kClass = MakeClasses();

// Letter-form sets of the shaping step, one bit each.
constexpr uint8_t kJoinsBefore = 1u << 0;  // J
constexpr uint8_t kJoinsAfter = 1u << 1;   // K
constexpr uint8_t kJoinsAfterLetter = 1u << 2;  // K without 6
constexpr uint8_t kSeparable = 1u << 3;    // L: J without 3 and 6

constexpr ByteTable MakeSets() {
  ByteTable s = Fill(0);
  Add(s, {{3, 3}, {6, 6}, {139, 175}, {183, 183}, {189, 189}, {211, 211}, {214, 215}, {224, 254}},
      kJoinsBefore);
  Add(s, {{139, 175}, {183, 183}, {189, 189}, {211, 211}, {214, 215}, {224, 254}}, kSeparable);
  Add(s, {{6, 6}, {139, 139}, {142, 142}, {146, 161}, {167, 241}, {243, 247}, {249, 254}},
      kJoinsAfter);
  Add(s, {{139, 139}, {142, 142}, {146, 161}, {167, 241}, {243, 247}, {249, 254}},
      kJoinsAfterLetter);
  return s;
}
constexpr ByteTable kSets = MakeSets();

// Applied to the earlier byte of a joined pair / of an unjoined pair.
constexpr ByteTable kConnected =
    Map({{146, 147}, {148, 149}, {150, 151}, {152, 153}, {154, 155}, {156, 157}, {158, 159},
         {160, 161}, {167, 168}, {169, 170}, {171, 172}, {173, 174}, {225, 228}, {226, 227},
         {229, 232}, {230, 231}, {233, 234}, {235, 236}, {237, 238}, {239, 240}, {241, 243},
         {244, 245}, {246, 247}, {249, 251}, {252, 254}, {253, 254}, {255, 139}});
constexpr ByteTable kSeparate =
    Map({{147, 146}, {149, 148}, {151, 150}, {153, 152}, {155, 154}, {157, 156}, {159, 158},
         {161, 160}, {168, 167}, {170, 169}, {172, 171}, {174, 173}, {227, 226}, {228, 225},
         {231, 230}, {232, 229}, {234, 233}, {236, 235}, {238, 237}, {240, 239}, {243, 241},
         {245, 244}, {247, 246}, {250, 249}, {251, 249}, {252, 253}, {254, 253}, {255, 0}});
// Applied to the later byte.
constexpr ByteTable kJoinedLater =
    Map({{144, 145}, {225, 226}, {228, 227}, {229, 230}, {232, 231}, {251, 250}, {253, 252}});
constexpr ByteTable kUnjoinedLater =
    Map({{145, 144}, {226, 225}, {227, 228}, {230, 229}, {231, 232}, {250, 251}, {252, 253}});

constexpr ByteTable kIdentity = server_text::Identity();
constexpr ByteTable kMirror = Map({{'(', ')'}, {')', '('}, {'[', ']'}, {']', '['}, {'{', '}'},
                                   {'}', '{'}});

struct TPairTable {
  ByteTable first;   // P1 -> TA, 0 for bytes outside P1
  ByteTable second;  // 1 for bytes of P2
  const uint8_t* single;  // TB, bytes 128 to 255
};

constexpr TPairTable MakePairs(std::initializer_list<server_text::BytePair> ta,
                               std::initializer_list<int> p2, const uint8_t* tb) {
  TPairTable t{Fill(0), Fill(0), tb};
  for (const auto& p : ta) t.first[p.from] = static_cast<uint8_t>(p.to);
  for (int b : p2) t.second[b] = 1;
  return t;
}
// No byte of P1 maps to 0 in TA, so 0 marks "not in P1".
constexpr TPairTable kPaniz = MakePairs(
    {{150, 146}, {151, 148}, {152, 150}, {153, 152}, {168, 167}, {170, 169}, {172, 171},
     {174, 173}, {233, 233}, {236, 237}, {237, 239}},
    {142, 143}, kPanizSingle);
constexpr TPairTable kSayeh = MakePairs(
    {{146, 146}, {148, 148}, {150, 150}, {152, 152}, {168, 167}, {170, 169}, {172, 171},
     {174, 173}, {234, 233}, {237, 237}, {238, 239}},
    {144, 160}, kSayehSingle);

// clang-format on

// Bytes back to front, eight at a time: a word from each end, its bytes swapped, goes to the
// other end; the middle, under sixteen bytes, byte by byte.
void ReverseBytes(uint8_t* lo, uint8_t* hi) {  // [lo, hi)
  while (hi - lo >= 16) {
    uint64_t a, b;
    std::memcpy(&a, lo, 8);
    std::memcpy(&b, hi - 8, 8);
    a = __builtin_bswap64(a);
    b = __builtin_bswap64(b);
    std::memcpy(lo, &b, 8);
    std::memcpy(hi - 8, &a, 8);
    lo += 8;
    hi -= 8;
  }
  std::reverse(lo, hi);
}
// n bytes from src to dst back to front (the two do not overlap).
void CopyReversed(uint8_t* dst, const uint8_t* src, size_t n) {
  const uint8_t* end = src + n;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, end - 8, 8);
    w = __builtin_bswap64(w);
    std::memcpy(dst, &w, 8);
    dst += 8;
    end -= 8;
    n -= 8;
  }
  while (n-- > 0) *dst++ = *--end;
}

void Turn(std::string& text, uint8_t source, uint8_t target) {
  if (source != target) {
    auto* t = reinterpret_cast<uint8_t*>(text.data());
    ReverseBytes(t, t + text.size());
  }
}

// Whether every byte is printable ASCII (20h to 7Eh), eight bytes at a time as KeptAsItIs
// reads them.
bool PrintableAscii(const uint8_t* s, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x80 * kOnes;
  uint64_t unplain = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, s + i, 8);
    const uint64_t y = x & ~kHigh;
    unplain |= x | ~(y + 0x60 * kOnes) | (y + kOnes);
    if ((unplain & kHigh) != 0) return false;
  }
  for (; i < n; ++i) {
    if (static_cast<uint8_t>(s[i] - 0x20) >= 0x5F) return false;
  }
  return true;
}

// Iran System clean-up: what a byte becomes (tab a blank, 220 and 223 their stored forms) and
// whether it stays (16 and 17 go).
constexpr ByteTable MakeIranSystem() {
  ByteTable t = server_text::Identity();
  t[9] = ' ';
  t[220] = 183;
  t[223] = 210;
  return t;
}
constexpr ByteTable kIranSystem = MakeIranSystem();
constexpr ByteTable MakeIranSystemKept() {
  ByteTable t = Fill(1);
  t[16] = t[17] = 0;
  return t;
}
constexpr ByteTable kIranSystemKept = MakeIranSystemKept();

// The character mapping of the reorderer for a kind (0, 1; 3 maps nothing), all 256 bytes.
constexpr ByteTable MakeReordererMap(uint8_t kind) {
  ByteTable t = server_text::Identity();
  if (kind == kContentCdsIsis) return t;
  const uint8_t* map = kind == kContentWindows ? kWindowsMap : kWindows95Map;
  for (int b = 128; b < 255; ++b) t[b] = map[b - 128];
  t[255] = kind == kContentWindows ? 253 : 32;
  return t;
}
constexpr ByteTable kReordererMaps[2] = {MakeReordererMap(kContentWindows),
                                         MakeReordererMap(kContentWindows95)};
// Shaping of the reorderer. A pair (p, q) joins when q joins before (and is none of 3, 140,
// 141, 143 and 214) and p joins after; which bytes do is the same before and after their
// forms change, so the joins come from the bytes as they were. A byte takes its later form
// as the q of its pair with the byte before it, then its earlier form as the p of its pair
// with the byte after it (the last byte has none); the earlier form of 251 and 253 depends
// on whether the byte before it is a letter that joins after.
constexpr ByteTable MakePairSides() {  // 1: joins before as a q; 2: joins after as a p
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    const bool q = (kSets[b] & kJoinsBefore) && b != 3 && b != 140 && b != 141 && b != 143 &&
                   b != 214;
    t[b] = static_cast<uint8_t>((q ? 1 : 0) | ((kSets[b] & kJoinsAfter) ? 2 : 0));
  }
  return t;
}
constexpr ByteTable kPairSides = MakePairSides();
constexpr ByteTable MakeJoinsAfterLetterBit() {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) t[b] = (kSets[b] & kJoinsAfterLetter) ? 1 : 0;
  return t;
}
constexpr ByteTable kJoinsAfterLetterBit = MakeJoinsAfterLetterBit();
// Both in one table: bit 0 joins before as a q, bit 1 joins after as a p, bit 2 a letter that
// joins after.
constexpr ByteTable MakeShapeBits() {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    t[b] = static_cast<uint8_t>(kPairSides[b] | kJoinsAfterLetterBit[b] << 2);
  }
  return t;
}
constexpr ByteTable kShapeBits = MakeShapeBits();
// [joined before][after: 0 none, 1 not joined, 2 joined][byte before joins after][byte]
constexpr std::array<uint8_t, 2 * 3 * 2 * 256> MakeShapedForms() {
  std::array<uint8_t, 2 * 3 * 2 * 256> t{};
  for (int joined = 0; joined < 2; ++joined) {
    for (int after = 0; after < 3; ++after) {
      for (int letter_before = 0; letter_before < 2; ++letter_before) {
        for (int b = 0; b < 256; ++b) {
          uint8_t v = joined ? kJoinedLater[b] : kUnjoinedLater[b];
          if (after == 2) {
            if (v != 6) v = kConnected[v];
            if (v == 251 && letter_before) v = 250;
          } else if (after == 1) {
            if (kSets[v] & kSeparable) v = kSeparate[v];
            if (v == 253 && letter_before) v = 252;
          }
          t[(((joined * 3 + after) * 2 + letter_before) << 8) | b] = v;
        }
      }
    }
  }
  return t;
}
constexpr std::array<uint8_t, 2 * 3 * 2 * 256> kShapedForms = MakeShapedForms();

// The reorderer's joiners go after shaping: 0 for 3 and 6, else 1.
constexpr ByteTable MakeReordererKept() {
  ByteTable t = Fill(1);
  t[3] = t[6] = 0;
  return t;
}
constexpr ByteTable kReordererKept = MakeReordererKept();

// The reorderer's shaping of len >= 2 bytes, read from `first` in steps of kStep, into o,
// with the joiners dropped after it and each lam (243) followed by an alef (145), once the
// joiners between are gone, joined into one byte (242); returns the bytes written. Each byte's
// final form comes from its own byte, whether its pair with the byte before it joins, whether
// the pair with the byte after it joins (or there is none), and whether the byte before it is
// a letter that joins after.
template <int kStep>
size_t ShapeAndJoin(const uint8_t* first, size_t len, uint8_t* o) {
  const uint8_t* f = kShapedForms.data();
  size_t w = 0;
  uint8_t last = 0;  // o[w - 1], the last byte kept
  auto put = [&](uint8_t c) {
    if (c == 145 && last == 243) {
      o[w - 1] = 242;
      last = 242;
    } else {
      o[w] = c;
      const uint8_t keep = kReordererKept[c];
      w += keep;
      last = keep ? c : last;
    }
  };
  // What is known of the byte before and of this one (kShapeBits) is carried from one byte to
  // the next, so that each byte is looked up once.
  const uint8_t* p = first;
  uint8_t b = *p;
  uint8_t bits = kShapeBits[b];
  unsigned letter_before = 0;  // the blank before the first byte is no letter
  unsigned joined_before = 0;  // and its pair with the first byte never joins
  for (size_t i = 1; i < len; ++i) {
    p += kStep;
    const uint8_t next = *p;
    const uint8_t next_bits = kShapeBits[next];
    const unsigned joins = next_bits & (bits >> 1) & 1;
    put(f[(((joined_before * 3 + 1 + joins) * 2 + letter_before) << 8) | b]);
    joined_before = joins;
    letter_before = (bits >> 2) & 1;
    b = next;
    bits = next_bits;
  }
  put(f[((joined_before * 3 * 2 + letter_before) << 8) | b]);
  return w;
}

}  // namespace

TImpTextConverter::TImpTextConverter(uint8_t standard, bool direction_by_content, uint8_t kind)
    : kind_(kind) {
  if (direction_by_content) {
    switch (kind) {
      case kContentWindows:
      case kContentWindows95:
      case kContentCdsIsis:
        algorithm_ = TAlgorithm::Reorderer;
        break;
      case kContentParsAzarakhsh:
        algorithm_ = TAlgorithm::ParsAzarakhsh;
        break;
      case kContentUnicode:
        algorithm_ = TAlgorithm::Unicode;
        break;
      default:
        algorithm_ = TAlgorithm::TurnOnly;
        break;
    }
  } else {
    switch (standard) {
      case kStandardIranSystem:
        algorithm_ = TAlgorithm::IranSystem;
        break;
      case kStandardSayeh:
        algorithm_ = TAlgorithm::Sayeh;
        break;
      case kStandardPaniz:
        algorithm_ = TAlgorithm::Paniz;
        break;
      default:
        algorithm_ = TAlgorithm::TurnOnly;
        break;
    }
  }
}

std::string TImpTextConverter::Convert(uint8_t source_dir, std::string_view text,
                                       uint8_t target_dir) {
  std::string out;
  Convert(source_dir, text, target_dir, out);
  return out;
}

void TImpTextConverter::Convert(uint8_t source_dir, std::string_view text, uint8_t target_dir,
                                std::string& out) {
  const uint8_t source = source_dir == 0 ? 0 : 1;
  const uint8_t target = target_dir == 0 ? 0 : 1;
  switch (algorithm_) {
    case TAlgorithm::IranSystem: {
      out.resize(text.size());
      auto* o = reinterpret_cast<uint8_t*>(out.data());
      size_t w = 0;
      for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        o[w] = kIranSystem[b];
        w += kIranSystemKept[b];
      }
      out.resize(w);
      Turn(out, source, target);
      return;
    }
    case TAlgorithm::Sayeh:
    case TAlgorithm::Paniz:
      PairTables(text, out);
      Turn(out, source, target);
      return;
    case TAlgorithm::TurnOnly:
      out.assign(text);
      Turn(out, source, target);
      return;
    case TAlgorithm::Reorderer:
      Reorder(source, text, target, out);
      return;
    case TAlgorithm::ParsAzarakhsh:
      ParsAzarakhsh(source, text, target, out);
      return;
    case TAlgorithm::Unicode:
      out.clear();
      AppendUnicode(source, text, target, out);
      return;
  }
  out.clear();
}

void TImpTextConverter::CopyReversed(char* dst, std::string_view text) {
  orv::CopyReversed(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(text.data()),
                    text.size());
}

void TImpTextConverter::AppendReversed(std::string_view text, std::string& out) {
  const size_t at = out.size();
  out.resize(at + text.size());
  CopyReversed(out.data() + at, text);
}

void TImpTextConverter::AppendConverted(uint8_t source_dir, std::string_view text,
                                        uint8_t target_dir, std::string& out) {
  const size_t at = out.size();
  // The content decides the paragraph's direction, not the field it came from: a Persian
  // phrase in a field read left to right keeps the order of its words and numbers.
  unicode_.AppendUTF8ToServerByContent(source_dir == 0 ? 0 : 2, text, out);
  if (target_dir != 0) {
    auto* o = reinterpret_cast<uint8_t*>(out.data());
    ReverseBytes(o + at, o + out.size());
  }
  if (out.size() - at > kPieceLimit) out.resize(at + kPieceLimit);
}

int ParagraphModeOf(std::u16string_view text, int otherwise) {
  for (char16_t c : text) {
    switch (server_text::kClass[TUnicodeCnv::UnicodeCharToServer(c)]) {
      case 0:
        return 0;
      case 1:
      case 2:
        return 2;
      default:
        break;
    }
  }
  return otherwise;
}

std::u16string ReadImportedText(bool right_to_left, std::string_view stored) {
  std::string visual(stored);  // left to right, as UnicodeToServer writes it
  if (right_to_left) std::reverse(visual.begin(), visual.end());
  TUnicodeCnv cnv;
  auto reading = [&](int mode) {
    std::u16string wide = cnv.ServerToUnicode(mode, visual);
    wide = TUnicodeCnv::WideReplaceAll(wide, u"\u200E", u"");
    return TUnicodeCnv::WideReplaceAll(wide, u"\u200F", u"");
  };
  auto converts_back = [&](const std::u16string& wide) {
    return cnv.UnicodeToServer(ParagraphModeOf(wide, right_to_left ? 2 : 0), wide) == visual;
  };
  const int own = right_to_left ? 2 : 0;
  std::u16string first = reading(own);
  if (converts_back(first)) return first;
  std::u16string other = reading(2 - own);
  if (converts_back(other)) return other;
  return first;
}

void TImpTextConverter::PairTables(std::string_view text, std::string& out) const {
  const TPairTable& table = algorithm_ == TAlgorithm::Paniz ? kPaniz : kSayeh;
  text = text.substr(0, kBufferLimit);
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (table.first[b] != 0 && i + 1 < text.size() &&
        table.second[static_cast<uint8_t>(text[i + 1])]) {
      out.push_back(static_cast<char>(table.first[b]));
      ++i;
    } else if (b >= 128) {
      out.push_back(static_cast<char>(table.single[b - 128]));
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
}

void TImpTextConverter::ParsAzarakhsh(uint8_t source, std::string_view text, uint8_t target,
                                      std::string& out) const {
  out.clear();
  uint8_t mode = source;
  size_t i = 0;
  for (;;) {
    const char marker = mode == 1 ? '}' : '{';
    size_t end = text.find(marker, i);
    if (end == std::string_view::npos) end = text.size();
    std::string segment(text.substr(i, end - i));
    if (mode == 1) {
      for (char& c : segment) {
        const auto b = static_cast<uint8_t>(c);
        if (b == 59 || b == 127 || b == 221) c = static_cast<char>(210);
      }
    }
    if (mode != source) std::reverse(segment.begin(), segment.end());
    out.append(segment, 0, std::min(segment.size(), kBufferLimit - out.size()));
    if (end >= text.size() || out.size() >= kBufferLimit) break;
    i = end + 1;
    mode = mode == 1 ? 0 : 1;
  }
  Turn(out, source, target);
}

void TImpTextConverter::Reorder(uint8_t source, std::string_view text, uint8_t target,
                                std::string& out) {
  text = text.substr(0, kReordererInput);
  // Printable ASCII in a left-to-right paragraph maps to itself, has no right-to-left byte to
  // turn a stretch round, no digit to make Persian, no bracket to mirror, and no letter to
  // shape: it comes out as it is, turned round for a right-to-left target.
  if (source == kLtr &&
      PrintableAscii(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    if (target == kLtr) {
      out.assign(text);
    } else {
      out.clear();
      AppendReversed(text, out);
    }
    return;
  }
  // The working text only grows, so that a piece longer than the one before costs no filling.
  std::string& s = work_;
  if (s.size() < text.size()) s.resize(text.size());
  auto* t = reinterpret_cast<uint8_t*>(s.data());
  const size_t n = text.size();

  // 1. The kind's character mapping.
  const ByteTable& map = kReordererMaps[kind_ == kContentWindows ? 0 : 1];
  if (kind_ != kContentCdsIsis) {
    for (size_t i = 0; i < n; ++i) t[i] = map[static_cast<uint8_t>(text[i])];
  } else {
    std::memcpy(t, text.data(), n);
  }

  // 2. Resolve the directions.
  uint8_t base = source;
  uint8_t cur = base;
  bool persian_digits = false;
  std::vector<TRun>& opposite = opposite_;
  std::vector<TRun>& digits = digits_;
  opposite.clear();
  digits.clear();
  size_t p = 0;
  while (p < n) {
    uint8_t k = kClass[t[p]];
    if (k == cur && k <= kRtl) {
      // A stretch of letters of the current direction: each would keep it, lengthen the last
      // opposite run when it is not the base direction, and clear the Persian-digit flag. So
      // would the neutrals and separators between two of its letters: after a letter a
      // separator is a neutral, and a neutral run before a letter of the current direction
      // takes that direction (mirrored when it is right to left). The stretch takes them in,
      // with no turn by kind of byte, up to its last letter; the neutrals after that letter
      // are given back (mirrored back) for the steps below.
      const ByteTable& mirror = k == kRtl ? kMirror : kIdentity;
      const unsigned taken = 1u << k | 1u << kNeutral | 1u << kNumberSeparator;
      size_t e = p + 1;
      size_t end = e;  // after the stretch's last letter
      for (; e < n; ++e) {
        const uint8_t c = kClass[t[e]];
        if ((taken >> c & 1) == 0) break;
        t[e] = mirror[t[e]];  // letters and separators mirror to themselves
        end = c == k ? e + 1 : end;
      }
      for (size_t i = end; i < e; ++i) t[i] = mirror[t[i]];
      if (cur != base && !opposite.empty()) opposite.back().length += end - p;
      persian_digits = false;
      p = end;
      continue;
    }
    if (k == kEuropeanDigit && cur == kRtl) {
      t[p] = static_cast<uint8_t>(t[p] + 80);
      k = kPersianDigit;
    }
    if (k == kNumberSeparator) {
      const uint8_t prev = p == 0 ? base : kClass[t[p - 1]];
      uint8_t next = p + 1 == n ? base : kClass[t[p + 1]];
      if (next == kEuropeanDigit && prev == kPersianDigit) next = kPersianDigit;
      if (prev == kPersianDigit && next == kPersianDigit) {
        k = kPersianDigit;
      } else if (prev == kEuropeanDigit && next != kNumberSeparator) {
        k = kEuropeanDigit;
      } else {
        k = kNeutral;
      }
    }
    size_t step = 1;
    if (k == kNeutral) {
      size_t e = p + 1;
      while (e < n && (kClass[t[e]] == kNeutral || kClass[t[e]] == kNumberSeparator)) ++e;
      step = e - p;
      uint8_t a = e == n ? base : kClass[t[e]];
      if (a == kPersianDigit) {
        a = kRtl;
      } else if (a == kEuropeanDigit) {
        a = cur == kRtl ? kRtl : kLtr;
      }
      if (a != cur) a = base;
      if (a == kRtl) {
        for (size_t i = p; i < e; ++i) t[i] = kMirror[t[i]];
      }
      k = a;
    }
    const bool keeps =
        cur != kLtr ? (k != kLtr && k != kEuropeanDigit) : (k != kRtl && k != kPersianDigit);
    if (keeps && cur != base) {
      if (!opposite.empty()) opposite.back().length += step;
    } else if (!keeps && cur == base) {
      opposite.push_back({p, step});
    }
    if (k == kPersianDigit) {
      if (persian_digits && !digits.empty()) {
        digits.back().length += 1;
      } else {
        digits.push_back({p, 1});
      }
    }
    cur = k == kEuropeanDigit ? kLtr : k == kPersianDigit ? kRtl : k;
    persian_digits = k == kPersianDigit;
    p += step;
  }

  // 3. Reverse the runs.
  for (const TRun& r : digits) {
    if (r.length > 1) std::reverse(t + r.start, t + r.start + r.length);
  }
  for (const TRun& r : opposite) {
    if (r.length > 1) std::reverse(t + r.start, t + r.start + r.length);
  }

  // 4. Drop the direction marks.
  size_t len = n;
  if (std::memchr(t, 1, n) || std::memchr(t, 2, n)) {
    len = static_cast<size_t>(std::remove_if(t, t + n, [](uint8_t c) { return c == 1 || c == 2; }) - t);
  }

  // 5. Shaping, 6. dropping the joiners and 7. lam-alef, in one pass into out; a left-to-right
  // text is read back to front, which turns it right to left on the way.
  out.resize(len);
  auto* o = reinterpret_cast<uint8_t*>(out.data());
  size_t w = 0;
  if (len >= 2) {
    w = base == kLtr ? ShapeAndJoin<-1>(t + len - 1, len, o) : ShapeAndJoin<1>(t, len, o);
    base = kRtl;
  } else if (len == 1) {  // a single byte is not shaped
    o[0] = t[0];
    w = kReordererKept[t[0]];
  }
  out.resize(w);

  // 8. Into the target direction.
  Turn(out, base, target);
}

}  // namespace orv
