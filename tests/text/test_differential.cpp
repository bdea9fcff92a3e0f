// The converters of the server text form and of imported text against their reference, the
// frozen copy under tests/text/frozen, byte for byte, over the three texts on which their speed
// is measured (tests/support/text_corpus.h): the real catalogue records, their Persian fields
// and the synthetic mix. Every line goes to the server form and back in both paragraph
// directions, its own characters are read back as server bytes, and it goes through every
// imported-text conversion between both directions, as UTF-8 and as code page 1256. One
// converter and one output string serve all the lines, as in a conversion run.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "frozen/import_text.h"
#include "frozen/unicode_cnv.h"
#include "support/text_corpus.h"
#include "text/cp1256.h"
#include "text/import_text.h"
#include "text/unicode_cnv.h"

namespace orv {
namespace {

using test::TTextKind;

// The real texts once through (every distinct field); the synthetic one's first megabyte, the
// start of what the benchmark converts.
test::TTextCorpus TextFor(TTextKind kind) {
  return test::Text(kind, kind == TTextKind::kSynthetic ? size_t{1} << 20 : 0);
}

template <typename S>
std::string Hex(const S& s) {
  std::ostringstream o;
  o << std::hex;
  for (auto c : s) o << static_cast<unsigned>(static_cast<std::make_unsigned_t<decltype(c)>>(c)) << ' ';
  return o.str();
}

// Calls check() with `text` set to every text of min_length to max_length elements drawn from
// `alphabet`; stops at the first fatal failure.
template <typename TChar, size_t N, typename F>
void ForEveryText(const TChar (&alphabet)[N], size_t min_length, size_t max_length,
                  std::basic_string<TChar>& text, F&& check) {
  for (size_t length = min_length; length <= max_length; ++length) {
    size_t count = 1;
    for (size_t k = 0; k < length; ++k) count *= N;
    for (size_t n = 0; n < count; ++n) {
      text.clear();
      for (size_t k = 0, rest = n; k < length; ++k, rest /= N) text.push_back(alphabet[rest % N]);
      check();
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

class Differential : public testing::TestWithParam<TTextKind> {
 protected:
  void SetUp() override {
    text_ = TextFor(GetParam());
    if (text_.Lines() == 0) GTEST_SKIP() << "no sample data at " << test::SampleDataFolder();
  }
  test::TTextCorpus text_;
};

TEST_P(Differential, ServerFormAgreesWithTheReference) {
  TUnicodeCnv cnv;
  frozen::TUnicodeCnv reference;
  std::string server;
  std::u16string back;
  for (size_t i = 0; i < text_.Lines(); ++i) {
    const std::u16string_view line = text_.Utf16(i);
    std::string raw;  // the line's characters taken as server bytes
    for (char16_t c : line) raw.push_back(static_cast<char>(TUnicodeCnv::UnicodeCharToServer(c)));
    for (int mode : {0, 2}) {
      const std::string expected = reference.UnicodeToServer(mode, line);
      cnv.UnicodeToServer(mode, line, server);
      ASSERT_EQ(server, expected) << "line " << i << ", mode " << mode << ": " << Hex(line);
      cnv.UTF8ToServer(mode, text_.Utf8(i), server);
      ASSERT_EQ(server, reference.UTF8ToServer(mode, text_.Utf8(i))) << "line " << i;
      for (const std::string* bytes : {&expected, static_cast<const std::string*>(&raw)}) {
        cnv.ServerToUnicode(mode, *bytes, back);
        ASSERT_EQ(back, reference.ServerToUnicode(mode, *bytes))
            << "line " << i << ", mode " << mode << ": " << Hex(*bytes);
      }
    }
  }
}

TEST_P(Differential, ImportedTextAgreesWithTheReference) {
  struct TSetting {
    uint8_t standard;
    bool by_content;
    uint8_t kind;
  };
  const TSetting settings[] = {
      {kStandardIranSystem, false, 0}, {kStandardSayeh, false, 0},   {kStandardPaniz, false, 0},
      {kStandardUtf8, false, 0},       {0, true, kContentWindows},   {0, true, kContentWindows95},
      {0, true, kContentParsAzarakhsh}, {0, true, kContentCdsIsis}, {0, true, kContentUnicode}};
  std::string out;
  for (const TSetting& s : settings) {
    TImpTextConverter cnv(s.standard, s.by_content, s.kind);
    frozen::TImpTextConverter reference(s.standard, s.by_content, s.kind);
    for (size_t i = 0; i < text_.Lines(); ++i) {
      const std::string cp1256 = Utf8ToCp1256(text_.Utf8(i));
      for (std::string_view bytes : {text_.Utf8(i), std::string_view(cp1256)}) {
        for (uint8_t source : {0, 1}) {
          for (uint8_t target : {0, 1}) {
            cnv.Convert(source, bytes, target, out);
            ASSERT_EQ(out, reference.Convert(source, bytes, target))
                << "standard " << int{s.standard} << ", by content " << s.by_content << ", kind "
                << int{s.kind} << ", line " << i << " from " << int{source} << " to "
                << int{target} << ": " << Hex(bytes);
          }
        }
      }
    }
  }
}

// Every text of up to five characters from lam, alef, the non-joiner and the joiner, a space,
// a Latin letter and a digit: the lam-alef pairs next to each other, overlapping, split by a
// joiner, at either end. Both directions, both paragraph directions, against the reference.
TEST(DifferentialShortTexts, LamAlefNeighboursAgreeWithTheReference) {
  const char16_t alphabet[] = {u'\u0644', u'\u0627', u'\u200C', u'\u200D', u' ', u'a', u'1'};
  TUnicodeCnv cnv;
  frozen::TUnicodeCnv reference;
  std::string server;
  std::u16string back, text;
  ForEveryText(alphabet, 1, 5, text, [&] {
    for (int mode : {0, 2}) {
      const std::string expected = reference.UnicodeToServer(mode, text);
      cnv.UnicodeToServer(mode, text, server);
      ASSERT_EQ(server, expected) << "mode " << mode << ": " << Hex(text);
      cnv.ServerToUnicode(mode, expected, back);
      ASSERT_EQ(back, reference.ServerToUnicode(mode, expected)) << "mode " << mode << ": "
                                                                  << Hex(expected);
    }
  });
}

// UTF-8 straight to the server form, in one pass, against the reference's UTF-16 text in
// between (and against this converter's own two steps): with a given paragraph direction,
// with the direction of the content appended behind bytes already there, and through the
// imported-text converter's appending form. Well-formed and ill-formed text must come out the
// same.
void ExpectDirectUtf8Agrees(TUnicodeCnv& cnv, frozen::TUnicodeCnv& reference, std::string_view utf8,
                            const std::string& where) {
  std::string server;
  std::u16string wide;
  for (int mode : {0, 2}) {
    const std::string expected = reference.UTF8ToServer(mode, utf8);
    cnv.UTF8ToServer(mode, utf8, server);
    ASSERT_EQ(server, expected) << where << ", mode " << mode << ": " << Hex(utf8);
    TUnicodeCnv::UTF8StrToUnicode(utf8, wide);
    ASSERT_EQ(cnv.UnicodeToServer(mode, wide), expected) << where << ": " << Hex(utf8);
    // By content, appended: the paragraph direction as the imported-text conversion finds it.
    const std::u16string reference_wide = frozen::TUnicodeCnv::UTF8StrToUnicode(utf8);
    const std::string by_content =
        reference.UnicodeToServer(ParagraphModeOf(reference_wide, mode), reference_wide);
    server = "kept";
    cnv.AppendUTF8ToServerByContent(mode, utf8, server);
    ASSERT_EQ(server, "kept" + by_content) << where << ", otherwise " << mode << ": "
                                           << Hex(utf8);
  }
}

TEST_P(Differential, DirectUtf8AgreesWithTheReference) {
  TUnicodeCnv cnv;
  frozen::TUnicodeCnv reference;
  for (size_t i = 0; i < text_.Lines(); ++i) {
    ExpectDirectUtf8Agrees(cnv, reference, text_.Utf8(i), "line " + std::to_string(i));
    if (HasFatalFailure()) return;
  }
}

// Ill-formed UTF-8 on its own and between Persian and Latin text: overlong forms, surrogates,
// sequences cut short (inside the text and at its end), bytes above F4h, lone continuation
// bytes; and the well-formed edges beside them.
TEST(DifferentialDirectUtf8, IllFormedTextAgreesWithTheReference) {
  const std::string_view pieces[] = {
      "\xC0\x80",         "\xC1\xBF",         "\xE0\x80\x80",     "\xE0\x9F\xBF",
      "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80",     "\xED\xBF\xBF",
      "\xED\x9F\xBF",     "\xD9",             "\xD9\x20",         "\xE2\x80",
      "\xE2\x80\x41",     "\xF0\x9F\x98",     "\xF0\x9F\x98\x41", "\xF4\x90\x80\x80",
      "\xF4\x8F\xBF\xBF", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80", "\xFE",
      "\xFF",             "\x80",             "\xBF\xBF",         "\x80\x80\x41",
      "\xF0\x9F\x98\x80", "\xE2\x80\x8C",     "\xE2\x80\x8F",     "\xE2\x80\x8E",
      "\xEF\xBF\xBD",     "\xC2\x80",         "\xDF\xBF",         "\xEF\xBF\xBF",
  };
  const std::string_view sides[] = {"", "\xD9\x84\xD8\xA7", "abc", "12", "\xDA\xA9 ( "};
  TUnicodeCnv cnv;
  frozen::TUnicodeCnv reference;
  for (std::string_view piece : pieces) {
    for (std::string_view before : sides) {
      for (std::string_view after : sides) {
        const std::string text = std::string(before) + std::string(piece) + std::string(after);
        ExpectDirectUtf8Agrees(cnv, reference, text, "piece " + Hex(piece));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Every string of up to four bytes from lead bytes of each length, continuation bytes at the
// edges of their bounds, a Persian letter's bytes, ASCII letters, digits and a blank.
TEST(DifferentialDirectUtf8, ShortByteStringsAgreeWithTheReference) {
  const char alphabet[] = {'\x41', '\x31', '\x20', '\xD8', '\xA7', '\x80', '\xBF', '\xC1',
                           '\xE0', '\xED', '\xA0', '\xF0', '\x90', '\xF4', '\xF5', '\xE2'};
  TUnicodeCnv cnv;
  frozen::TUnicodeCnv reference;
  std::string text;
  ForEveryText(alphabet, 1, 4, text,
               [&] { ExpectDirectUtf8Agrees(cnv, reference, text, "bytes"); });
}

// The imported-text converter appending a piece behind what its output holds gives the bytes
// its replacing form gives.
TEST_P(Differential, AppendedUnicodePiecesAgreeWithTheReference) {
  TImpTextConverter cnv(0, true, kContentUnicode);
  frozen::TImpTextConverter reference(0, true, kContentUnicode);
  std::string out;
  for (size_t i = 0; i < text_.Lines(); ++i) {
    for (uint8_t source : {0, 1}) {
      for (uint8_t target : {0, 1}) {
        out = "kept ";
        cnv.AppendUnicode(source, text_.Utf8(i), target, out);
        ASSERT_EQ(out, "kept " + reference.Convert(source, text_.Utf8(i), target))
            << "line " << i << " from " << int{source} << " to " << int{target};
      }
    }
  }
}

// Pieces at the edges of printable ASCII, which a piece in a left-to-right paragraph keeps
// as it is: control bytes that are marks and joiners, DEL, the bytes beside the Latin letters,
// pieces with no letter (read in the source's direction), brackets, and a Persian letter or a
// character above ASCII after plain text.
TEST(DifferentialShortTexts, AsciiPiecesAgreeWithTheReference) {
  const std::string_view pieces[] = {
      "",      "a",     "Z",       "@",          "[",         "`",       "{",
      "~",     "\x7F",  "x\x7F",   "\x01",       "a\x01",     "a\x02",   "a\x03b",
      "\x06",  "\t",    "12 (3)",  "[1] 2005.",  "-",         " ",       "ab (cd) 12",
      "A\x80", "a\xC2\xA0", "1 \xD8\xA8", "Title: sub / by", "\x1F" "a", "z\x1E",
  };
  TImpTextConverter cnv(0, true, kContentUnicode);
  frozen::TImpTextConverter reference(0, true, kContentUnicode);
  std::string out;
  for (std::string_view piece : pieces) {
    for (uint8_t source : {0, 1}) {
      for (uint8_t target : {0, 1}) {
        out = "kept";
        cnv.AppendUnicode(source, piece, target, out);
        EXPECT_EQ(out, "kept" + reference.Convert(source, piece, target))
            << Hex(piece) << " from " << int{source} << " to " << int{target};
      }
    }
  }
  // Longer pieces, read eight bytes at a time: one byte of another kind at every place of a
  // piece of 8, 11 and 16 bytes, of letters or of digits and blanks.
  const char others[] = {'\x01', '\x02', '\x03', '\x06', '\x1F', '\x7F', '\x80', '\xC2', '\xFF',
                         '(',    '1',    'q',    'Z',    '@',    '[',    '`',    '{',    ' '};
  for (const std::string_view base : {"abcdefghijklmnop", "12 34/56 78 (90)"}) {
    for (const size_t length : {8u, 11u, 16u}) {
      for (size_t place = 0; place < length; ++place) {
        for (const char other : others) {
          std::string piece(base.substr(0, length));
          piece[place] = other;
          for (uint8_t source : {0, 1}) {
            out = "kept";
            cnv.AppendUnicode(source, piece, 1, out);
            ASSERT_EQ(out, "kept" + reference.Convert(source, piece, 1))
                << Hex(piece) << " from " << int{source};
          }
        }
      }
    }
  }
}

// The direction reorderers (Windows code page 1256, Persianized Windows 95, Persianized
// CDS-ISIS) against the reference: every text of up to four bytes, and long texts drawn at
// random, from one byte of each sort the reorderer tells apart once the kind has mapped it: a
// Latin letter, both direction marks (as the code page writes them and as control bytes),
// letters of every joining sort (alef, lam, ain, yeh and its final form), both joiners (as
// the code page writes them and as control bytes), a digit, both number separators, a blank,
// a bracket. Both source directions into both targets. The long ones draw blanks in a share
// of their own, so that neutral runs, numbers and opposite runs of every length meet.
TEST(DifferentialShortTexts, ReordererAgreesWithTheReference) {
  const char alphabet[] = {'a',    '\xFD', '\xFE', '\x01', '\x02', '\xC7', '\xE1',
                           '\xDA', '\xED', '\xFF', '\x9D', '\x9E', '\x03', '\x06',
                           '1',    ',',    '/',    ' ',    '('};
  constexpr size_t kBytes = std::size(alphabet);
  std::string out, text;
  for (const uint8_t kind : {kContentWindows, kContentWindows95, kContentCdsIsis}) {
    TImpTextConverter cnv(0, true, kind);
    frozen::TImpTextConverter reference(0, true, kind);
    auto check = [&] {
      for (uint8_t source : {0, 1}) {
        for (uint8_t target : {0, 1}) {
          cnv.Convert(source, text, target, out);
          ASSERT_EQ(out, reference.Convert(source, text, target))
              << "kind " << int{kind} << " from " << int{source} << " to " << int{target} << ": "
              << Hex(text);
        }
      }
    };
    ForEveryText(alphabet, 0, 4, text, check);
    if (HasFatalFailure()) return;
    std::mt19937 rng(1256 + kind);
    for (int n = 0; n < 5000; ++n) {
      const size_t length = 5 + rng() % 200;
      const unsigned blank_share = rng() % 60;
      text.clear();
      for (size_t k = 0; k < length; ++k) {
        text.push_back(rng() % 100 < blank_share ? ' ' : alphabet[rng() % kBytes]);
      }
      check();
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, Differential,
                         testing::Values(TTextKind::kRecords, TTextKind::kPersian,
                                         TTextKind::kSynthetic),
                         [](const testing::TestParamInfo<TTextKind>& text) {
                           switch (text.param) {
                             case TTextKind::kRecords:
                               return std::string("RealRecords");
                             case TTextKind::kPersian:
                               return std::string("PersianFields");
                             default:
                               return std::string("SyntheticMix");
                           }
                         });

// Server-form texts back to UTF-16, against the reference, in both paragraph directions: every
// text of up to four bytes, and long texts drawn at random, from one byte of each sort that
// reordering tells apart (a Latin letter, both direction marks, Persian letters and lam-alef,
// ASCII and Persian digits, a slash, a terminator, both separators, a space, a bracket, the
// zero byte, the non-joiner). The long ones draw neutrals and plain ASCII in shares of their
// own, so that a number or a neutral run looks far ahead for its next strong byte, across words
// of 64 bytes, and long stretches of plain ASCII stand between Persian runs.
TEST(DifferentialShortTexts, ServerFormBackAgreesWithTheReference) {
  const char alphabet[] = {'a',  '\x01', '\x02', '\x92', '\xF2', '\x91', '5', '\x83',
                           '/',  '%',    ',',    '\x8A', ' ',    '(',    '\0', '\x03'};
  constexpr size_t kBytes = std::size(alphabet);
  TUnicodeCnv cnv;
  frozen::TUnicodeCnv reference;
  std::u16string back;
  std::string text;
  auto check = [&] {
    for (int mode : {0, 2}) {
      cnv.ServerToUnicode(mode, text, back);
      ASSERT_EQ(back, reference.ServerToUnicode(mode, text)) << "mode " << mode << ": "
                                                             << Hex(text);
    }
  };
  ForEveryText(alphabet, 0, 4, text, check);
  if (HasFatalFailure()) return;
  const char plain[] = {'a', 'Z', '5', '/', '%', ',', ' ', '('};
  std::mt19937 rng(1256);
  for (int n = 0; n < 20000; ++n) {
    const size_t length = 5 + rng() % 300;
    const unsigned neutral_share = rng() % 100;  // how often a space or a slash is drawn
    const unsigned plain_share = rng() % 100;    // how often plain ASCII is, of the rest
    text.clear();
    for (size_t k = 0; k < length; ++k) {
      text.push_back(rng() % 100 < neutral_share ? (rng() % 4 ? ' ' : '/')
                     : rng() % 100 < plain_share ? plain[rng() % std::size(plain)]
                                                 : alphabet[rng() % kBytes]);
    }
    check();
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace orv
