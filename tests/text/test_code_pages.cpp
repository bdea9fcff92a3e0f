// The code-page maps: the real code page 1256 at the windows' boundary, checked against the C
// library's iconv; the program's own maps and the server code page's maps, checked against
// their tables written out here.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "text/cp1256.h"
#include "text/unicode_cnv.h"

namespace orv {
namespace {

// iconv as an independent oracle: one code-page-1256 byte to UTF-16 (empty when iconv refuses).
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  std::string Run(const std::string& in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - dst_left);
    return out;
  }

 private:
  iconv_t cd_;
};

std::u16string FromUtf16Le(const std::string& bytes) {
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                        (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return out;
}

TEST(Cp1256Boundary, EveryByteAgreesWithIconvBothWays) {
  Iconv to_utf16("UTF-16LE", "CP1256");
  Iconv to_utf8("UTF-8", "CP1256");
  ASSERT_TRUE(to_utf16.Ok() && to_utf8.Ok()) << "iconv lacks CP1256";
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    all += byte;
    const std::u16string expected = FromUtf16Le(to_utf16.Run(byte));
    ASSERT_EQ(expected.size(), 1u) << "byte " << b;
    EXPECT_EQ(Cp1256CharToUnicode(static_cast<uint8_t>(b)), expected[0]) << "byte " << b;
    EXPECT_EQ(Cp1256ToUtf16(byte), expected) << "byte " << b;
    EXPECT_EQ(UnicodeCharToCp1256(expected[0]), b) << "byte " << b;
    EXPECT_EQ(Utf16ToCp1256(expected), byte) << "byte " << b;
  }
  // Whole strings, through UTF-8 as well.
  const std::string utf8 = to_utf8.Run(all);
  ASSERT_FALSE(utf8.empty());
  EXPECT_EQ(Cp1256ToUtf8(all), utf8);
  EXPECT_EQ(Utf8ToCp1256(utf8), all);
}

TEST(Cp1256Boundary, CharactersBeyondTheCodePage) {
  // The Persian keyboard's yeh and digits have obvious counterparts; anything else is "?".
  EXPECT_EQ(Utf16ToCp1256(u"\u06CC\u06F1\u06F4\u0660\u0669"),
            "\xED"
            "1409");
  EXPECT_EQ(Utf16ToCp1256(u"\u4E2D\u0100\u00C0"), "???");
  // A surrogate pair is one character, an unpaired surrogate another.
  EXPECT_EQ(Utf16ToCp1256(u"a\U0001F600b"), "a?b");
  EXPECT_EQ(Utf16ToCp1256(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
  EXPECT_EQ(Utf8ToCp1256("a\xC0\x80"
                         "b\xE2\x82"),
            "a??b?");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

// ---- the program's own code-page-1256 maps ----

// AnsiCharToUnicode as its table says, written out byte by byte for the upper half.
std::map<int, char16_t> AnsiTable() {
  std::map<int, char16_t> t;
  for (int b = 0; b < 256; ++b) t[b] = u' ';
  for (int b = 0x20; b <= 0x7F; ++b) t[b] = static_cast<char16_t>(b);
  const char16_t digits[] = u"۰۱۲۳۴۵۶۷۸۹";
  for (int i = 0; i < 10; ++i) t[0x30 + i] = digits[i];
  const char16_t c1_d6[] = u"ءآأؤإئابةتثجحخدذرزسشصض";
  for (int i = 0; i < 22; ++i) t[0xC1 + i] = c1_d6[i];
  const char16_t d8_df[] = u"طظعغـفقك";
  for (int i = 0; i < 8; ++i) t[0xD8 + i] = d8_df[i];
  const char16_t e3_e6[] = u"منهو";
  for (int i = 0; i < 4; ++i) t[0xE3 + i] = e3_e6[i];
  t[0x81] = u'پ';
  t[0x8D] = u'چ';
  t[0x8E] = u'ژ';
  t[0x90] = u'گ';
  t[0x98] = u'ک';
  t[0x9D] = 0x200C;
  t[0x9E] = 0x200D;
  t[0xA1] = u'،';
  t[0xBA] = u'؛';
  t[0xBF] = u'؟';
  t[0xE1] = u'ل';
  t[0xEC] = u'ى';
  t[0xED] = u'ی';
  t[0xFD] = 0x200E;
  t[0xFE] = 0x200F;
  return t;
}

TEST(ProgramAnsiMaps, FollowTheirTablesAndAgreeWithTheRealCodePageOnLetters) {
  Iconv iconv16("UTF-16LE", "CP1256");
  const auto table = AnsiTable();
  for (int b = 0; b < 256; ++b) {
    const char16_t c = TUnicodeCnv::AnsiCharToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(c, table.at(b)) << "byte " << b;
    // Where the program maps a byte to anything but a space, going back gives the byte,
    // except for Persian yeh (shared with Arabic yeh at EDh) and the digits.
    if (c != u' ') {
      EXPECT_EQ(TUnicodeCnv::UnicodeCharToAnsi(c), b) << "byte " << b;
    }
    // The Arabic letters and signs agree with the real code page; the digits and EDh
    // (Persian yeh here, Arabic yeh there) differ on purpose.
    const bool letter =
        (b >= 0xC1 && b <= 0xDF && b != 0xD7) || b == 0xE1 || (b >= 0xE3 && b <= 0xE6) || b == 0xEC;
    const bool sign = b == 0x81 || b == 0x8D || b == 0x8E || b == 0x90 || b == 0x98 || b == 0x9D ||
                      b == 0x9E || b == 0xA1 || b == 0xBA || b == 0xBF || b == 0xFD || b == 0xFE;
    if (letter || sign) {
      EXPECT_EQ(c, FromUtf16Le(iconv16.Run(std::string(1, static_cast<char>(b))))[0])
          << "byte " << b;
    }
  }
  EXPECT_EQ(TUnicodeCnv::UnicodeCharToAnsi(u'ي'), 0xED);  // Arabic yeh too
  EXPECT_EQ(TUnicodeCnv::UnicodeCharToAnsi(u'۷'), '7');
  EXPECT_EQ(TUnicodeCnv::UnicodeCharToAnsi(u'é'), 0xE9);  // below 256: the same value
  EXPECT_EQ(TUnicodeCnv::UnicodeCharToAnsi(u'ٹ'), ' ');   // not listed
  EXPECT_EQ(TUnicodeCnv::UnicodeCharToAnsi(u'\u4E2D'), ' ');
  EXPECT_EQ(TUnicodeCnv::AnsiToUnicode("\x0D"
                                       "A5\xC7"),
            u" A۵ا");
  EXPECT_EQ(TUnicodeCnv::UnicodeToAnsi(u"A۵ا\u200E"), "A5\xC7\xFD");
}

// ---- the server code page, one character at a time ----

// clang-format off
TEST(ServerCharMaps, UnicodeToServerFollowsItsTable) {
  const std::map<char16_t, uint8_t> table = {
      {u'،', 0x8A}, {u'ح', 0x9E}, {u'غ', 0xE5}, {u'؛', 0xD2}, {u'خ', 0xA0}, {u'ـ', 0x8B},
      {u'؟', 0x8C}, {u'د', 0xA2}, {u'ف', 0xE9}, {u'ء', 0xD6}, {u'ذ', 0xA3}, {u'ق', 0xEB},
      {u'آ', 0x8D}, {u'ر', 0xA4}, {u'ك', 0xED}, {u'أ', 0xD7}, {u'ز', 0xA5}, {u'ل', 0xF1},
      {u'ؤ', 0xBD}, {u'س', 0xA7}, {u'م', 0xF4}, {u'إ', 0x90}, {u'ش', 0xA9}, {u'ن', 0xF6},
      {u'ئ', 0x8E}, {u'ص', 0xAB}, {u'ه', 0xF9}, {u'ا', 0x90}, {u'ض', 0xAD}, {u'و', 0xF8},
      {u'ب', 0x92}, {u'ط', 0xAF}, {u'ى', 0xFD}, {u'ة', 0xD3}, {u'ظ', 0xE0}, {u'ي', 0xFD},
      {u'ت', 0x96}, {u'ع', 0xE1}, {u'پ', 0x94}, {u'ث', 0x98}, {u'چ', 0x9C}, {u'ژ', 0xA6},
      {u'ج', 0x9A}, {u'ک', 0xED}, {u'گ', 0xEF}, {u'ی', 0xFD}, {0x200C, 0x03},
      {0x200D, 0x06}, {0x200E, 0x01}, {0x200F, 0x02},
  };
  // clang-format on
  for (uint32_t c = 0; c < 0x10000; ++c) {
    const auto ch = static_cast<char16_t>(c);
    uint8_t expected = 0x20;
    if (c < 0x100) {
      expected = static_cast<uint8_t>(c);
    } else if (c >= 0x06F0 && c <= 0x06F9) {
      expected = static_cast<uint8_t>(0x80 + c - 0x06F0);
    } else if (auto it = table.find(ch); it != table.end()) {
      expected = it->second;
    }
    ASSERT_EQ(TUnicodeCnv::UnicodeCharToServer(ch), expected) << "U+" << std::hex << c;
  }
}

// clang-format off
TEST(ServerCharMaps, ServerToUnicodeFollowsItsTable) {
  // Character: its server bytes.
  const std::vector<std::pair<char16_t, std::vector<int>>> table = {
      {u' ', {0x00, 0x04, 0x05, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
              0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D,
              0x1E, 0x1F, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBB,
              0xBC, 0xBE, 0xC0, 0xFF}},
      {0x200E, {0x01}}, {0x200F, {0x02}}, {0x200C, {0x03}}, {0x200D, {0x06}},
      {u'،', {0x8A}}, {u'ـ', {0x8B, 0xDC}}, {u'؟', {0x8C, 0xBF}}, {u'آ', {0x8D, 0xC2}},
      {u'ئ', {0x8E, 0xC6}}, {u'ء', {0x8F, 0xC1, 0xD6}}, {u'ا', {0x90, 0x91, 0xC7}},
      {u'ب', {0x92, 0x93, 0xC8}}, {u'پ', {0x94, 0x95}}, {u'ت', {0x96, 0x97, 0xCA}},
      {u'ث', {0x98, 0x99, 0xCB}}, {u'ج', {0x9A, 0x9B, 0xCC}}, {u'چ', {0x9C, 0x9D}},
      {u'ح', {0x9E, 0x9F, 0xCD}}, {u'خ', {0xA0, 0xA1, 0xCE}}, {u'د', {0xA2, 0xCF}},
      {u'ذ', {0xA3, 0xD0}}, {u'ر', {0xA4, 0xD1}}, {u'ز', {0xA5}}, {u'ژ', {0xA6}},
      {u'س', {0xA7, 0xA8}}, {u'ش', {0xA9, 0xAA, 0xD4}}, {u'ص', {0xAB, 0xAC, 0xD5}},
      {u'ض', {0xAD, 0xAE}}, {u'ط', {0xAF, 0xD8}}, {u'؛', {0xBA, 0xD2}}, {u'ؤ', {0xBD, 0xC4}},
      {u'أ', {0xC3, 0xD7}}, {u'إ', {0xC5}}, {u'ة', {0xC9, 0xD3}}, {u'ظ', {0xD9, 0xE0}},
      {u'ع', {0xDA, 0xE1, 0xE2, 0xE3, 0xE4}}, {u'غ', {0xDB, 0xE5, 0xE6, 0xE7, 0xE8}},
      {u'ف', {0xDD, 0xE9, 0xEA}}, {u'ق', {0xDE, 0xEB, 0xEC}}, {u'ك', {0xDF}},
      {u'ک', {0xED, 0xEE}}, {u'گ', {0xEF, 0xF0}}, {u'ل', {0xF1, 0xF2, 0xF3}},
      {u'م', {0xF4, 0xF5}}, {u'ن', {0xF6, 0xF7}}, {u'و', {0xF8}}, {u'ه', {0xF9, 0xFA, 0xFB}},
      {u'ي', {0xFC, 0xFD, 0xFE}},
  };
  // clang-format on
  std::map<int, char16_t> expected;
  for (int b = 0x20; b <= 0x7F; ++b) expected[b] = static_cast<char16_t>(b);
  for (int b = 0x80; b <= 0x89; ++b) expected[b] = static_cast<char16_t>(0x06F0 + b - 0x80);
  for (const auto& [c, bytes] : table) {
    for (int b : bytes) {
      EXPECT_EQ(expected.count(b), 0u) << "byte " << b << " listed twice";
      expected[b] = c;
    }
  }
  ASSERT_EQ(expected.size(), 256u) << "every byte has a character";
  for (const auto& [b, c] : expected) {
    EXPECT_EQ(TUnicodeCnv::ServerCharToUnicode(static_cast<uint8_t>(b)), c) << "byte " << b;
  }
}

TEST(ServerCharMaps, EveryArabicLetterComesBackExceptTheMergedOnes) {
  // The two maps are each other's inverse on the letters, except where two characters share
  // a byte (alef with hamza below, Arabic kaf, alef maksura and both yehs).
  const std::map<char16_t, char16_t> merged = {
      {u'إ', u'ا'}, {u'ك', u'ک'}, {u'ى', u'ي'}, {u'ی', u'ي'}};
  for (char16_t c = 0x0600; c < 0x0700; ++c) {
    const uint8_t b = TUnicodeCnv::UnicodeCharToServer(c);
    if (b == 0x20) continue;
    const auto it = merged.find(c);
    EXPECT_EQ(TUnicodeCnv::ServerCharToUnicode(b), it == merged.end() ? c : it->second)
        << "U+" << std::hex << static_cast<int>(c);
  }
}

}  // namespace
}  // namespace orv
