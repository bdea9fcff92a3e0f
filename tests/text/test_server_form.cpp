// The server text form: UTF-16 -> server bytes -> UTF-16 over real phrases, with each expected
// server-form byte string worked out by hand from the code page's tables; UTF-8 decoding;
// damaged input of every kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "literal_reading.h"
#include "support/sample_data.h"
#include "text/server_tables.h"
#include "text/unicode_cnv.h"

namespace orv {
namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string Hex(std::string_view s) {
  std::ostringstream o;
  o << std::hex;
  for (char c : s) o << static_cast<int>(static_cast<uint8_t>(c)) << ' ';
  return o.str();
}

std::string Hex(std::u16string_view s) {
  std::ostringstream o;
  o << std::hex;
  for (char16_t c : s) o << static_cast<int>(c) << ' ';
  return o.str();
}

struct Phrase {
  const char* what;
  int mode;
  std::u16string text;
  std::string server;   // by hand from the tables
  std::u16string back;  // what ServerToUnicode gives for `server`
};

// LRM: the left-to-right mark that the way back puts in front of a number after
// right-to-left text, and in front of a Persian run of a left-to-right paragraph.
// clang-format off
const std::vector<Phrase>& Phrases() {
  static const std::vector<Phrase> phrases = {
      {"empty", 0, u"", "", u""},
      {"empty, right to left", 2, u"", "", u""},
      {"a single letter keeps its mapped form", 2, u"ی", Bytes({0xFD}), u"ي"},
      {"lam-alef becomes one byte", 2, u"لا", Bytes({0xF2}), u"لا"},
      {"word with lam-alef", 2, u"سلام", Bytes({0xF4, 0xF2, 0xA8}), u"سلام"},
      {"initial, medial and final forms", 2, u"کتاب", Bytes({0x92, 0x91, 0x97, 0xEE}),
       u"کتاب"},
      {"non-joiner breaks joining and is dropped", 2, u"می\u200Cخواهم",
       Bytes({0xF4, 0xFB, 0x90, 0xF8, 0xA1, 0xFC, 0xF5}), u"مي\u200Cخواهم"},
      {"joiner forces joining and is dropped", 2, u"ه\u200D", Bytes({0xFB}), u"ه"},
      {"Latin word and number in a Persian paragraph", 2, u"کتاب ABC 123",
       Bytes({0x41, 0x42, 0x43, 0x20, 0x31, 0x32, 0x33, 0x20, 0x92, 0x91, 0x97, 0xEE}),
       u"کتاب 123 ABC"},
      {"Persian digits after a word", 2, u"صفحه ۱۲۳",
       Bytes({0x81, 0x82, 0x83, 0x20, 0xF9, 0x9F, 0xEA, 0xAC}), u"صفحه \u200E۱۲۳"},
      {"date in Persian context", 2, u"تاریخ ۱۴۰۲/۰۵/۱۷",
       Bytes({0x81, 0x87, 0x2F, 0x80, 0x85, 0x2F, 0x81, 0x84, 0x80, 0x82, 0x20, 0xA0, 0xFE,
              0xA4, 0x91, 0x97}),
       u"تاريخ ۱۴۰۲/۰۵/\u200E۱۷"},
      {"date alone keeps its slashes in the number", 2, u"۱۴۰۲/۰۵/۱۷",
       Bytes({0x81, 0x84, 0x80, 0x82, 0x2F, 0x80, 0x85, 0x2F, 0x81, 0x87}),
       u"\u200E۱۴۰۲/۰۵/۱۷"},
      {"percentage", 2, u"سود ۲۰%", Bytes({0x25, 0x82, 0x80, 0x20, 0xA2, 0xF8, 0xA8}),
       u"سود \u200E۲۰%"},
      {"brackets mirrored between right-to-left runs", 2, u"کتاب (جلد ۲)",
       Bytes({0x28, 0x82, 0x20, 0xA2, 0xF3, 0x9B, 0x29, 0x20, 0x92, 0x91, 0x97, 0xEE}),
       u"کتاب (جلد \u200E۲)"},
      {"Persian word in a Latin paragraph", 0, u"Hello سلام",
       Bytes({0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x20, 0xF4, 0xF2, 0xA8}), u"Hello\u200E سلام"},
      {"number after a Persian word in a Latin paragraph", 0, u"abc سلام 12 def",
       Bytes({0x61, 0x62, 0x63, 0x20, 0xF4, 0xF2, 0xA8, 0x20, 0x31, 0x32, 0x20, 0x64, 0x65,
              0x66}),
       u"abc\u200E سلام \u200E12 def"},
      {"control character", 0, u"a\rb", Bytes({0x61, 0x0D, 0x62}), u"a b"},
      {"Latin-1 letter copied as its byte", 0, u"é", Bytes({0xE9}), u"ف"},
  };
  return phrases;
}

// clang-format on
TEST(ServerForm, PhrasesConvertBothWays) {
  TUnicodeCnv cnv;
  for (const Phrase& p : Phrases()) {
    SCOPED_TRACE(p.what);
    const std::string server = cnv.UnicodeToServer(p.mode, p.text);
    EXPECT_EQ(server, p.server) << "got " << Hex(server) << " want " << Hex(p.server);
    const std::u16string back = cnv.ServerToUnicode(p.mode, p.server);
    EXPECT_EQ(back, p.back) << "got " << Hex(back) << " want " << Hex(p.back);
    // The step-by-step reading, which the random tests below hold the converter to.
    test::literal::Reading literal;
    EXPECT_EQ(literal.ToServer(p.mode, p.text), p.server);
    EXPECT_EQ(literal.FromServer(p.mode, p.server), p.back);
  }
}

TEST(ServerForm, AnyModeOtherThanZeroIsRightToLeft) {
  TUnicodeCnv cnv;
  EXPECT_EQ(cnv.UnicodeToServer(7, u"کتاب"), cnv.UnicodeToServer(2, u"کتاب"));
  EXPECT_EQ(cnv.ServerToUnicode(-1, "\x92\x91\x97\xEE"), u"کتاب");
  EXPECT_EQ(cnv.UTF8ToServer(2, "کتاب"), Bytes({0x92, 0x91, 0x97, 0xEE}));
}

TEST(ServerForm, InstanceKeepsNothingBetweenConversions) {
  // The same conversion gives the same result whatever ran before it on the instance.
  TUnicodeCnv fresh, used;
  for (const Phrase& p : Phrases()) {
    (void)used.UnicodeToServer(2 - p.mode, p.text);
    (void)used.ServerToUnicode(p.mode, p.server + "\x81\x92 (x");
  }
  for (const Phrase& p : Phrases()) {
    EXPECT_EQ(used.UnicodeToServer(p.mode, p.text), fresh.UnicodeToServer(p.mode, p.text))
        << p.what;
    EXPECT_EQ(used.ServerToUnicode(p.mode, p.server), fresh.ServerToUnicode(p.mode, p.server))
        << p.what;
  }
}

TEST(ServerForm, SharedInstanceCanBeInstalled) {
  TUnicodeCnv mine;
  TUnicodeCnv* before = TUnicodeCnv::SetShared(&mine);
  EXPECT_EQ(&TUnicodeCnv::Shared(), &mine);
  EXPECT_EQ(TUnicodeCnv::SetShared(before), &mine);
  EXPECT_NE(&TUnicodeCnv::Shared(), &mine);
}

TEST(IntervalList, AppendLengthensAContiguousStretch) {
  TUIntervalList list;
  list.Append(1, 2);
  list.Append(3, 1);  // starts where the last ends
  list.Append(5, 2);
  list.Append(5, 1);  // overlapping is no continuation
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list[0].Start, 1);
  EXPECT_EQ(list[0].Length, 3);
  EXPECT_EQ(list[1].Start, 5);
  EXPECT_EQ(list[2].Length, 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(WideStrings, CopyPosAndReplaceAll) {
  EXPECT_EQ(TUnicodeCnv::WideCopy(u"abcdef", 2, 3), u"bcd");
  EXPECT_EQ(TUnicodeCnv::WideCopy(u"abcdef", 0, 2), u"ab");
  EXPECT_EQ(TUnicodeCnv::WideCopy(u"abcdef", 5, 100), u"ef");
  EXPECT_EQ(TUnicodeCnv::WideCopy(u"abcdef", 7, 1), u"");
  EXPECT_EQ(TUnicodeCnv::WideCopy(u"abcdef", 2, 0), u"");
  EXPECT_EQ(TUnicodeCnv::WideCopy(u"abcdef", 2, -4), u"");
  EXPECT_EQ(TUnicodeCnv::WidePos(u"cd", u"abcdcd", 1), 3);
  EXPECT_EQ(TUnicodeCnv::WidePos(u"cd", u"abcdcd", 4), 5);
  EXPECT_EQ(TUnicodeCnv::WidePos(u"cd", u"abcdcd", 6), 0);
  EXPECT_EQ(TUnicodeCnv::WidePos(u"", u"abc", 1), 0);
  EXPECT_EQ(TUnicodeCnv::WidePos(u"a", u"abc", 99), 0);
  // The search goes on behind each replacement: no endless growth.
  EXPECT_EQ(TUnicodeCnv::WideReplaceAll(u"aXbXX", u"X", u"XX"), u"aXXbXXXX");
  EXPECT_EQ(TUnicodeCnv::WideReplaceAll(u"\u200Eab\u200E", u"\u200E", u""), u"ab");
  EXPECT_EQ(TUnicodeCnv::WideReplaceAll(u"aaa", u"aa", u"b"), u"ba");
  EXPECT_EQ(TUnicodeCnv::WideReplaceAll(u"abc", u"", u"x"), u"abc");
}

// ---- UTF-8 ----

TEST(Utf8, DecodesWellFormedTextAndReplacesEachMaximalBadPart) {
  struct Case {
    const char* what;
    std::string in;
    std::u16string out;
  } cases[] = {
      {"ASCII and Persian", "ab کتاب", u"ab کتاب"},
      {"three-byte", "\xE2\x80\x8C", u"\u200C"},
      {"four-byte gives a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"lone continuation bytes",
       "a\x80\xBF"
       "b",
       u"a\uFFFD\uFFFDb"},
      {"overlong two-byte", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"bytes that never lead", "\xF5\xFF", u"\uFFFD\uFFFD"},
      {"truncated at the end", "ab\xE2\x82", u"ab\uFFFD"},
      {"truncated before ASCII",
       "\xF0\x9F\x98"
       "a",
       u"\uFFFDa"},
      {"lone lead at the end", "\xD8", u"\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TUnicodeCnv::UTF8StrToUnicode(c.in), c.out) << c.what;
  }
}

TEST(Utf8, CharactersOutsideThePlaneBecomeTwoSpaces) {
  TUnicodeCnv cnv;
  EXPECT_EQ(cnv.UTF8ToServer(0,
                             "a\xF0\x9F\x98\x80"
                             "b"),
            "a  b");
  EXPECT_EQ(cnv.UTF8ToServer(0,
                             "a\xC0"
                             "b"),
            "a b");  // U+FFFD is no server character
}

// ---- damaged input ----

TEST(DamagedInput, UnpairedSurrogatesAndUnknownCharactersBecomeSpaces) {
  TUnicodeCnv cnv;
  std::u16string text = u"ab";
  text.insert(text.begin() + 1, char16_t(0xDC00));
  text.push_back(char16_t(0xD800));
  EXPECT_EQ(cnv.UnicodeToServer(0, text), "a b ");
  EXPECT_EQ(cnv.UnicodeToServer(0, u"\u4E2D\uFFFF"), "  ");
}

// Every result of random input: no direction or joining mark survives the way to the server
// (they are all consumed), the result is never longer than the input, and the way back
// reads no byte it was not given (the sanitizers watch that).
TEST(DamagedInput, RandomTextInBothDirections) {
  std::mt19937 rng(1402);
  TUnicodeCnv cnv;
  const char16_t pool[] = {u'a',   u'Z',   u'1',   u'۵',   u' ',   u'/',   u'%',   u'#',
                           u',',   u'.',   u':',   u'(',   u']',   u'<',   u'ب',   u'ل',
                           u'ا',   u'ه',   u'ی',   u'آ',   0x200C, 0x200D, 0x200E, 0x200F,
                           0xD800, 0xDC00, 0x00E9, 0x060C, 0x0640, u'\r'};
  for (int round = 0; round < 3000; ++round) {
    const int mode = (round % 2) * 2;
    std::u16string text(rng() % 40, u' ');
    for (char16_t& c : text) c = pool[rng() % std::size(pool)];
    const std::string server = cnv.UnicodeToServer(mode, text);
    ASSERT_LE(server.size(), text.size());
    for (char c : server) {
      ASSERT_TRUE(c != '\x01' && c != '\x02' && c != '\x03' && c != '\x06') << Hex(text);
    }
    std::string bytes(rng() % 40, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    const std::u16string back = cnv.ServerToUnicode(mode, bytes);
    // Each byte gives at most two characters, each marker and join break one more.
    ASSERT_LE(back.size(), bytes.size() * 4 + 1);
  }
}

// Persian letters alone are one right-to-left run, reversed whole; shaping them must give
// what shaping pair by pair, exactly as the pairs are described, gives.
// clang-format off
std::string ShapePairByPair(std::string t) {
  auto in = [](std::initializer_list<std::pair<int, int>> ranges, uint8_t b) {
    for (auto [lo, hi] : ranges) {
      if (b >= lo && b <= hi) return true;
    }
    return false;
  };
  auto can_join_previous = [&](uint8_t b) {
    return in({{0x06, 0x06}, {0x8B, 0x8B}, {0x8E, 0x8E}, {0x90, 0xAF}, {0xB7, 0xB7},
               {0xBD, 0xBD}, {0xD3, 0xD3}, {0xD7, 0xD7}, {0xE0, 0xFE}}, b);
  };
  auto joins_next = [&](uint8_t b) {
    return in({{0x06, 0x06}, {0x8B, 0x8B}, {0x8E, 0x8E}, {0x92, 0xA1}, {0xA7, 0xF1},
               {0xF3, 0xF7}, {0xF9, 0xFE}}, b);
  };
  auto before_medial = [&](uint8_t b) {
    return in({{0x8B, 0x8B}, {0x8E, 0x8E}, {0x92, 0xA1}, {0xA7, 0xF1}, {0xF3, 0xF7},
               {0xF9, 0xFE}}, b);
  };
  auto has_not_joined = [&](uint8_t b) {
    return in({{0x8B, 0xAF}, {0xB7, 0xB7}, {0xBD, 0xBD}, {0xD3, 0xD3}, {0xD6, 0xD7},
               {0xE0, 0xFE}}, b);
  };
  auto map = [](std::initializer_list<std::pair<int, int>> pairs, uint8_t b) {
    for (auto [from, to] : pairs) {
      if (b == from) return static_cast<uint8_t>(to);
    }
    return b;
  };
  auto joined_prev = [&](uint8_t b) {
    return map({{0x90, 0x91}, {0xE1, 0xE2}, {0xE4, 0xE3}, {0xE5, 0xE6}, {0xE8, 0xE7},
                {0xFB, 0xFA}, {0xFD, 0xFC}}, b);
  };
  auto not_joined_prev = [&](uint8_t b) {
    return map({{0x91, 0x90}, {0xE2, 0xE1}, {0xE3, 0xE4}, {0xE6, 0xE5}, {0xE7, 0xE8},
                {0xFA, 0xFB}, {0xFC, 0xFD}}, b);
  };
  auto joined_next = [&](uint8_t b) {
    return map({{0x92, 0x93}, {0x94, 0x95}, {0x96, 0x97}, {0x98, 0x99}, {0x9A, 0x9B},
                {0x9C, 0x9D}, {0x9E, 0x9F}, {0xA0, 0xA1}, {0xA7, 0xA8}, {0xA9, 0xAA},
                {0xAB, 0xAC}, {0xAD, 0xAE}, {0xE1, 0xE4}, {0xE2, 0xE3}, {0xE5, 0xE8},
                {0xE6, 0xE7}, {0xE9, 0xEA}, {0xEB, 0xEC}, {0xED, 0xEE}, {0xEF, 0xF0},
                {0xF1, 0xF3}, {0xF4, 0xF5}, {0xF6, 0xF7}, {0xF9, 0xFB}, {0xFC, 0xFE},
                {0xFD, 0xFE}}, b);
  };
  auto not_joined_next = [&](uint8_t b) {
    return map({{0x93, 0x92}, {0x95, 0x94}, {0x97, 0x96}, {0x99, 0x98}, {0x9B, 0x9A},
                {0x9D, 0x9C}, {0x9F, 0x9E}, {0xA1, 0xA0}, {0xA8, 0xA7}, {0xAA, 0xA9},
                {0xAC, 0xAB}, {0xAE, 0xAD}, {0xE3, 0xE2}, {0xE4, 0xE1}, {0xE7, 0xE6},
                {0xE8, 0xE5}, {0xEA, 0xE9}, {0xEC, 0xEB}, {0xEE, 0xED}, {0xF0, 0xEF},
                {0xF3, 0xF1}, {0xF5, 0xF4}, {0xF7, 0xF6}, {0xFA, 0xF9}, {0xFB, 0xF9},
                {0xFC, 0xFD}, {0xFE, 0xFD}}, b);
  };
  auto pair = [&](uint8_t& x, uint8_t& y, uint8_t z) {
    if (can_join_previous(x) && joins_next(y)) {
      x = joined_prev(x);
      if (y != 0x06) y = joined_next(y);
      if (y == 0xFB && before_medial(z)) y = 0xFA;
    } else {
      x = not_joined_prev(x);
      if (has_not_joined(y)) y = not_joined_next(y);
      if (y == 0xFD && before_medial(z)) y = 0xFC;
    }
  };
  const size_t n = t.size();
  auto at = [&](size_t i) -> uint8_t& { return reinterpret_cast<uint8_t&>(t[i]); };
  if (n >= 2) {
    for (size_t i = 0; i + 2 < n; ++i) pair(at(i), at(i + 1), at(i + 2));
    pair(at(n - 2), at(n - 1), 0x20);
    uint8_t outside = 0x20;
    pair(at(n - 1), outside, 0x20);
  }
  std::string out;
  for (char c : t) {
    if (c == '\x03' || c == '\x06') continue;
    out.push_back(c);
  }
  for (size_t at_pair; (at_pair = out.find("\x91\xF3")) != std::string::npos;) {
    out.replace(at_pair, 2, "\xF2");
  }
  return out;
}

// clang-format on
TEST(ServerForm, ShapingAgreesWithThePairByPairReading) {
  const std::u16string letters = u"ءآأؤإئابةتثجحخدذرزسشصضطظعغـفقكلمنهويپچژکگی\u200C\u200Dلالا";
  std::mt19937 rng(1357);
  TUnicodeCnv cnv;
  for (int round = 0; round < 4000; ++round) {
    std::u16string text(1 + rng() % 12, u' ');
    for (char16_t& c : text) c = letters[rng() % letters.size()];
    std::string visual;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
      visual.push_back(static_cast<char>(TUnicodeCnv::UnicodeCharToServer(*it)));
    }
    const std::string expected = ShapePairByPair(visual);
    ASSERT_EQ(cnv.UnicodeToServer(2, text), expected) << Hex(text);
    ASSERT_EQ(cnv.UnicodeToServer(0, text), expected) << Hex(text);
  }
}

TEST(ServerForm, AgreesWithTheStepByStepReadingOnRandomText) {
  std::mt19937 rng(2024);
  TUnicodeCnv cnv;
  test::literal::Reading literal;
  const std::u16string pool =
      u"abcXYZ 0123456789۰۱۲۳۴۵۶۷۸۹/,.:%#$()[]<>{}!-+ \tءآابپتسشعغفکگلمنوهیيئة،؛؟ـé"
      u"\u200C\u200D\u200E\u200F\r\x01";
  for (int round = 0; round < 20000; ++round) {
    const int mode = (round % 3 == 0) ? 0 : 2;
    std::u16string text(rng() % 24, u' ');
    // Mostly runs of one kind of character, as in real text, with random ones between.
    for (size_t i = 0; i < text.size(); ++i) {
      text[i] = (i > 0 && rng() % 3) ? text[i - 1] : pool[rng() % pool.size()];
      if (rng() % 4 == 0) text[i] = pool[rng() % pool.size()];
    }
    ASSERT_EQ(cnv.UnicodeToServer(mode, text), literal.ToServer(mode, text))
        << "mode " << mode << ": " << Hex(text);
    std::string bytes(rng() % 24, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = (i > 0 && rng() % 3) ? bytes[i - 1] : static_cast<char>(rng());
      if (rng() % 3 == 0) {
        bytes[i] = static_cast<char>(TUnicodeCnv::UnicodeCharToServer(pool[rng() % pool.size()]));
      }
    }
    ASSERT_EQ(cnv.ServerToUnicode(mode, bytes), literal.FromServer(mode, bytes))
        << "mode " << mode << ": " << Hex(bytes);
    // What the converter writes comes back the same way too.
    const std::string server = cnv.UnicodeToServer(mode, text);
    ASSERT_EQ(cnv.ServerToUnicode(mode, server), literal.FromServer(mode, server))
        << "mode " << mode << ": " << Hex(server);
  }
}

// Checks both directions of one text against the step-by-step reading: the text to the
// server form, that result back, and the text's own characters taken as server bytes back.
void ExpectAgreement(TUnicodeCnv& cnv, test::literal::Reading& literal, int mode,
                     const std::u16string& text) {
  const std::string server = cnv.UnicodeToServer(mode, text);
  ASSERT_EQ(server, literal.ToServer(mode, text)) << "mode " << mode << ": " << Hex(text);
  ASSERT_EQ(cnv.ServerToUnicode(mode, server), literal.FromServer(mode, server))
      << "mode " << mode << ": " << Hex(server);
  std::string bytes;
  for (char16_t c : text) bytes.push_back(static_cast<char>(TUnicodeCnv::UnicodeCharToServer(c)));
  ASSERT_EQ(cnv.ServerToUnicode(mode, bytes), literal.FromServer(mode, bytes))
      << "mode " << mode << ": " << Hex(bytes);
}

// Few kinds of character, thoroughly mixed: every way that letters, digits, slashes,
// separators, terminators, neutrals and marks can meet, where runs are resolved one next to
// the other.
TEST(ServerForm, AgreesWithTheStepByStepReadingWhereFewKindsMeet) {
  std::mt19937 rng(1357);
  TUnicodeCnv cnv;
  test::literal::Reading literal;
  const std::u16string pools[] = {u"ab 12/%$#,.:ابل ه()", u"a1 /ب۱،%", u" 1/ب", u"a 1/.ب%\u200F",
                                  u"ل\u200Dا\u200C 1%"};
  for (int round = 0; round < 20000; ++round) {
    const std::u16string& pool = pools[round % std::size(pools)];
    std::u16string text(rng() % 40, u' ');
    for (char16_t& c : text) c = pool[rng() % pool.size()];
    ExpectAgreement(cnv, literal, (round / 5) % 2 * 2, text);
    if (HasFatalFailure()) return;
  }
}

// Characters below 256 keep their value as server bytes, and many such values are letter
// forms of the server code page (ä is E4h, a form of ain; U+0093 is 93h, a form of beh): they
// are shaped as the letters they stand for, also first and last in visual order, where a
// letter is shaped only on one side.
TEST(ServerForm, LatinOneLetterFormsAgreeWithTheStepByStepReading) {
  std::mt19937 rng(2718);
  TUnicodeCnv cnv;
  test::literal::Reading literal;
  const std::u16string pools[] = {u"\u00e4\u00e7\u00e8\u00fc \u0628", u"\u0093\u00fe\u00fb\u0627 a",
                                  u"\u00ea\u00ec\u00ee\u00f0\u00f3\u00f5\u00f7\u00fa 1"};
  for (int round = 0; round < 6000; ++round) {
    const std::u16string& pool = pools[round % std::size(pools)];
    std::u16string text(1 + rng() % 8, u' ');
    for (char16_t& c : text) c = pool[rng() % pool.size()];
    ExpectAgreement(cnv, literal, (round / 3) % 2 * 2, text);
    if (HasFatalFailure()) return;
  }
}

// Lines as catalogue records have them: Persian and Latin words, numbers, dates, percentages,
// bracketed numbers, subfield codes, the non-joiner and the joiner, the lam-alef ligature,
// direction marks; up to a few hundred characters, and one of many thousands, so that every
// buffer of the converter grows.
TEST(ServerForm, AgreesWithTheStepByStepReadingOnCatalogueLines) {
  std::mt19937 rng(1402);
  TUnicodeCnv cnv;
  test::literal::Reading literal;
  const std::u16string words[] = {
      u"کتابخانه",   u"ملي",   u"لاله", u"مي\u200Cخواهم", u"ل\u200Dا", u"(اسلامي)", u"،",  u"؛",
      u"ISBN",       u"Press", u"vol.", u"1402/05/17",    u"23%",      u"(3)",      u"$a", u"#12",
      u"۱۳۸۰/۱۱/۱۸", u"1,000", u"3.5",  u"\u200E",        u"\u200F",   u"[x]",      u"-",  u":"};
  auto line = [&](size_t n) {
    std::u16string text;
    for (size_t w = 0; w < n; ++w) {
      if (w) text += rng() % 8 ? u" " : u"  ";
      text += words[rng() % std::size(words)];
    }
    return text;
  };
  for (int round = 0; round < 1500; ++round) {
    ExpectAgreement(cnv, literal, round % 2 * 2, line(1 + rng() % 40));
    if (HasFatalFailure()) return;
  }
  for (int mode : {0, 2}) {
    ExpectAgreement(cnv, literal, mode, line(1500));
    if (HasFatalFailure()) return;
  }
}

// clang-format off
TEST(ServerForm, EveryByteHasItsDirectionClass) {
  std::map<int, int> expected;
  auto set = [&](std::initializer_list<std::pair<int, int>> ranges, int k) {
    for (auto [lo, hi] : ranges) {
      for (int b = lo; b <= hi; ++b) {
        EXPECT_EQ(expected.count(b), 0u) << "byte " << b << " has two classes";
        expected[b] = k;
      }
    }
  };
  set({{0x01, 0x01}, {0x41, 0x5A}, {0x61, 0x7A}}, 0);
  set({{0x02, 0x02}}, 1);
  set({{0x03, 0x03}, {0x06, 0x06}, {0x8B, 0xAF}, {0xB7, 0xB7}, {0xBD, 0xBD}, {0xD2, 0xD3},
       {0xD6, 0xD7}, {0xE0, 0xFE}}, 2);
  set({{0x30, 0x39}, {0x80, 0x89}}, 3);
  set({{0x2F, 0x2F}}, 4);
  set({{0x23, 0x25}}, 5);
  set({{0x2C, 0x2C}, {0x2E, 0x2E}, {0x3A, 0x3A}, {0x8A, 0x8A}}, 7);
  set({{0x00, 0x00}, {0x04, 0x05}, {0x07, 0x22}, {0x26, 0x2B}, {0x2D, 0x2D}, {0x3B, 0x40},
       {0x5B, 0x60}, {0x7B, 0x7F}, {0xB0, 0xB6}, {0xB8, 0xBC}, {0xBE, 0xD1}, {0xD4, 0xD5},
       {0xD8, 0xDF}, {0xFF, 0xFF}}, 8);
  ASSERT_EQ(expected.size(), 256u);
  for (const auto& [b, k] : expected) EXPECT_EQ(server_text::kClass[b], k) << "byte " << b;
}

// clang-format on
// ---- real catalogue records ----

// Persian titles and names from real catalogue records: the stored form of a Persian phrase
// comes back as the same phrase (letters as the code page knows them; a join break may come
// back as a non-joiner).
TEST(RealRecords, PersianPhrasesComeBackUnchanged) {
  const std::string path = test::SampleDataDir() + "/tagged/nyu__per_273r_pkgd_marc_final.mrk";
  std::ifstream in(path);
  if (!in) GTEST_SKIP() << "no sample data at " << path;
  TUnicodeCnv cnv;
  auto plain = [](std::u16string s) {
    std::u16string out;
    for (char16_t c : s) {
      if (c == 0x200C) continue;
      out.push_back(TUnicodeCnv::ServerCharToUnicode(TUnicodeCnv::UnicodeCharToServer(c)));
    }
    return out;
  };
  int phrases = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("=880", 0) != 0) continue;
    std::stringstream fields(line);
    std::string sub;
    while (std::getline(fields, sub, '$')) {
      // Each stretch of Persian letters and spaces is a phrase.
      const std::u16string text = TUnicodeCnv::UTF8StrToUnicode(sub.substr(sub.empty() ? 0 : 1));
      std::vector<std::u16string> found(1);
      for (char16_t c : text) {
        if (c == u' ' || (c >= 0x0600 && TUnicodeCnv::UnicodeCharToServer(c) >= 0x8B)) {
          found.back().push_back(c);
        } else if (!found.back().empty()) {
          found.emplace_back();
        }
      }
      for (std::u16string& phrase : found) {
        while (!phrase.empty() && phrase.back() == u' ') phrase.pop_back();
        while (!phrase.empty() && phrase.front() == u' ') phrase.erase(phrase.begin());
        if (phrase.size() < 2) continue;
        ++phrases;
        for (int mode : {2, 0}) {
          const std::string server = cnv.UnicodeToServer(mode, phrase);
          std::u16string back = cnv.ServerToUnicode(mode, server);
          back = TUnicodeCnv::WideReplaceAll(back, u"\u200E", u"");
          EXPECT_EQ(plain(back), plain(phrase)) << "mode " << mode << ": " << Hex(phrase);
        }
      }
    }
  }
  EXPECT_GT(phrases, 100);
}

}  // namespace
}  // namespace orv
