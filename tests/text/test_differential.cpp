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
  constexpr size_t kLetters = std::size(alphabet);
  TUnicodeCnv cnv;
  frozen::TUnicodeCnv reference;
  std::string server;
  std::u16string back, text;
  for (size_t length = 1; length <= 5; ++length) {
    size_t count = 1;
    for (size_t k = 0; k < length; ++k) count *= kLetters;
    for (size_t n = 0; n < count; ++n) {
      text.clear();
      for (size_t k = 0, rest = n; k < length; ++k, rest /= kLetters) {
        text.push_back(alphabet[rest % kLetters]);
      }
      for (int mode : {0, 2}) {
        const std::string expected = reference.UnicodeToServer(mode, text);
        cnv.UnicodeToServer(mode, text, server);
        ASSERT_EQ(server, expected) << "mode " << mode << ": " << Hex(text);
        cnv.ServerToUnicode(mode, expected, back);
        ASSERT_EQ(back, reference.ServerToUnicode(mode, expected)) << "mode " << mode << ": "
                                                                    << Hex(expected);
      }
    }
  }
}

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
  for (size_t length = 0; length <= 4; ++length) {
    size_t count = 1;
    for (size_t k = 0; k < length; ++k) count *= kBytes;
    for (size_t n = 0; n < count; ++n) {
      text.clear();
      for (size_t k = 0, rest = n; k < length; ++k, rest /= kBytes) {
        text.push_back(alphabet[rest % kBytes]);
      }
      check();
      if (HasFatalFailure()) return;
    }
  }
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

}  // namespace
}  // namespace orv
