// Conversion of imported text: each character standard with the direction taken from the
// field definitions, and each content kind with the direction decided by the content.
// Expected bytes are worked out by hand from the tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "platform/files.h"
#include "support/sample_data.h"
#include "text/import_text.h"
#include "text/unicode_cnv.h"

namespace orv {
namespace {

using TAlgorithm = TImpTextConverter::TAlgorithm;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

constexpr uint8_t kLtr = 0;
constexpr uint8_t kRtl = 1;

// clang-format off
TEST(ImportText, AlgorithmFollowsTheMethod) {
  struct Case {
    uint8_t standard;
    bool by_content;
    uint8_t kind;
    TAlgorithm algorithm;
  } cases[] = {
      {0, false, 0, TAlgorithm::IranSystem},   {1, false, 4, TAlgorithm::Sayeh},
      {2, false, 0, TAlgorithm::Paniz},        {3, false, 0, TAlgorithm::TurnOnly},
      {255, false, 254, TAlgorithm::TurnOnly}, {0, true, 0, TAlgorithm::Reorderer},
      {2, true, 1, TAlgorithm::Reorderer},     {0, true, 3, TAlgorithm::Reorderer},
      {0, true, 2, TAlgorithm::ParsAzarakhsh}, {1, true, 4, TAlgorithm::Unicode},
      {0, true, 254, TAlgorithm::TurnOnly},
  };
  // clang-format on
  for (const auto& c : cases) {
    TImpTextConverter cnv(c.standard, c.by_content, c.kind);
    EXPECT_EQ(cnv.Algorithm(), c.algorithm)
        << int(c.standard) << " " << c.by_content << " " << int(c.kind);
  }
}

TEST(ImportText, IranSystemCleansUpAndTurns) {
  TImpTextConverter cnv(kStandardIranSystem, false, 0);
  const std::string in = "a\tb\x10\x11" + Bytes({220, 223});
  EXPECT_EQ(cnv.Convert(kRtl, in, kRtl), "a b" + Bytes({183, 210}));
  EXPECT_EQ(cnv.Convert(kRtl, "abc", kLtr), "cba");
  EXPECT_EQ(cnv.Convert(kLtr, "abc", kLtr), "abc");
  EXPECT_EQ(cnv.Convert(kLtr, "abc", 7), "cba");  // any direction but 0 is right to left
  EXPECT_EQ(cnv.Convert(kRtl, "", kLtr), "");
}

TEST(ImportText, PairTables) {
  TImpTextConverter paniz(kStandardPaniz, false, 0);
  EXPECT_EQ(paniz.Convert(kLtr, Bytes({150, 142}), kLtr), Bytes({146}));
  EXPECT_EQ(paniz.Convert(kLtr, Bytes({138}), kLtr), Bytes({46}));
  EXPECT_EQ(paniz.Convert(kLtr, Bytes({233, 143, 150, 'x', 200, 255, 236, 142}), kLtr),
            Bytes({233, 147, 'x', 200, 0, 237}));
  EXPECT_EQ(paniz.Convert(kLtr, Bytes({150, 142, 'a'}), kRtl), Bytes({'a', 146}));
  EXPECT_EQ(paniz.Convert(kLtr, Bytes({150}), kLtr), Bytes({147}));  // a pair cut short

  TImpTextConverter sayeh(kStandardSayeh, false, 0);
  EXPECT_EQ(sayeh.Convert(kLtr, Bytes({146, 144, 234, 160, 128, 144, 238, 'a'}), kLtr),
            Bytes({146, 233, 33, 0, 240, 'a'}));
  // The input is bounded by the converter's buffer.
  EXPECT_EQ(sayeh.Convert(kLtr, std::string(70000, 'a'), kLtr).size(), 65000u);
}

TEST(ImportText, Utf8ByFieldIsOnlyTurned) {
  TImpTextConverter cnv(kStandardUtf8, false, 0);
  EXPECT_EQ(cnv.Convert(kLtr, "\xD8\xB3!", kRtl), "!\xB3\xD8");
}

TEST(ImportText, ParsAzarakhshSegments) {
  TImpTextConverter cnv(0, true, kContentParsAzarakhsh);
  EXPECT_EQ(cnv.Convert(kRtl, "ab}cd", kRtl), "abdc");
  // In a right-to-left segment 59, 127 and 221 become 210.
  EXPECT_EQ(cnv.Convert(kRtl, "a;}c{" + Bytes({127, 221}), kRtl),
            "a\xD2"
            "c"
            "\xD2\xD2");
  EXPECT_EQ(cnv.Convert(kRtl, "a;}c{d", kLtr),
            "dc\xD2"
            "a");
  EXPECT_EQ(cnv.Convert(kLtr, "ab{cd;}ef", kLtr),
            "ab\xD2"
            "dcef");
  EXPECT_EQ(cnv.Convert(kLtr, "{", kLtr), "");
  EXPECT_EQ(cnv.Convert(kLtr, std::string(70000, 'a'), kLtr).size(), 65000u);
  EXPECT_EQ(cnv.Convert(kLtr, std::string(40000, 'a') + "{" + std::string(40000, 'b'), kLtr),
            std::string(40000, 'a') + std::string(25000, 'b'));
}

TEST(ImportText, WindowsReordererKeepsRunsAndShapes) {
  TImpTextConverter cnv(0, true, kContentWindows);
  // Code page 1256 "سلام": letters mapped, shaped, lam-alef joined; first letter first.
  EXPECT_EQ(cnv.Convert(kRtl, "\xD3\xE1\xC7\xE3", kRtl), Bytes({0xA8, 0xF2, 0xF4}));
  EXPECT_EQ(cnv.Convert(kRtl, "\xD3\xE1\xC7\xE3", kLtr), Bytes({0xF4, 0xF2, 0xA8}));
  // European digits at the start or after right-to-left letters become Persian digits...
  EXPECT_EQ(cnv.Convert(kRtl, "12", kRtl), Bytes({0x82, 0x81}));
  EXPECT_EQ(cnv.Convert(kRtl, "\xC8 12", kRtl), Bytes({0x92, ' ', 0x82, 0x81}));
  // ...and stay European after left-to-right letters.
  EXPECT_EQ(cnv.Convert(kRtl, "a1", kRtl), "1a");
  EXPECT_EQ(cnv.Convert(kLtr, "12", kLtr), "12");
  // A Persian word in a left-to-right paragraph: its run is reversed, its letters joined.
  EXPECT_EQ(cnv.Convert(kLtr, "ab \xC8\xC7", kLtr), "ab " + Bytes({0x91, 0x93}));
  // Brackets in a right-to-left run are mirrored.
  EXPECT_EQ(cnv.Convert(kRtl, "\xC8(\xC8)", kRtl), Bytes({0x92, ')', 0x92, '('}));
  // The direction marks (FDh, FEh) steer the runs and don't appear in the result: after a
  // right-to-left mark the digits are Persian.
  EXPECT_EQ(cnv.Convert(kLtr,
                        "\xFE"
                        "12",
                        kLtr),
            Bytes({0x81, 0x82}));
  EXPECT_EQ(cnv.Convert(kLtr,
                        "a\xFD"
                        "b\xFE",
                        kLtr),
            "ab");
  // Byte 255 becomes 253 for this kind.
  EXPECT_EQ(cnv.Convert(kRtl, "\xFF", kRtl), "\xFD");
  // A long field keeps only its first 16000 bytes.
  EXPECT_EQ(cnv.Convert(kLtr, std::string(20000, 'a'), kLtr), std::string(16000, 'a'));
}

// clang-format off
TEST(ImportText, WindowsMapAgreesWithTheServerLettersOfTheRealCodePage) {
  // Every Arabic letter of code page 1256 maps to the server byte of the same letter.
  TImpTextConverter cnv(0, true, kContentWindows);
  const int letters[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB,
                         0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
                         0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE1, 0xE3, 0xE4,
                         0xE5, 0xE6, 0xEC, 0xED, 0x81, 0x8D, 0x8E, 0x90, 0x98};
  // From code page 1256 to Unicode, as the real code page has it.
  const char16_t unicode[] = u"ءآأؤإئابةتثجحخدذرزسشصضطظعغـفقكلمنهوىيپچژگک";
  // clang-format on
  for (size_t i = 0; i < std::size(letters); ++i) {
    const std::string one(1, static_cast<char>(letters[i]));
    EXPECT_EQ(cnv.Convert(kRtl, one, kRtl),
              std::string(1, static_cast<char>(TUnicodeCnv::UnicodeCharToServer(unicode[i]))))
        << std::hex << letters[i];
  }
}

TEST(ImportText, OtherReordererKinds) {
  TImpTextConverter win95(0, true, kContentWindows95);
  EXPECT_EQ(win95.Convert(kRtl, "\xFF", kRtl), " ");
  EXPECT_EQ(win95.Convert(kRtl, "\xC8", kRtl), Bytes({146}));
  EXPECT_EQ(win95.Convert(kRtl, "\xF2", kRtl), Bytes({242}));
  TImpTextConverter isis(0, true, kContentCdsIsis);  // maps nothing
  EXPECT_EQ(isis.Convert(kRtl, "\xFF", kRtl), "\xFF");
  EXPECT_EQ(isis.Convert(kRtl, "\x92\x90", kRtl), Bytes({0x93, 0x91}));
}

TEST(ImportText, UnicodeKind) {
  TImpTextConverter cnv(0, true, kContentUnicode);
  EXPECT_EQ(cnv.Convert(kRtl, "سلام", kRtl), Bytes({0xA8, 0xF2, 0xF4}));
  EXPECT_EQ(cnv.Convert(kRtl, "سلام", kLtr), Bytes({0xF4, 0xF2, 0xA8}));
  EXPECT_EQ(cnv.Convert(kLtr, "Hello سلام", kLtr), "Hello " + Bytes({0xF4, 0xF2, 0xA8}));
  EXPECT_EQ(cnv.Convert(kLtr,
                        "a\xC0"
                        "b",
                        kLtr),
            "a b");  // damaged UTF-8
  EXPECT_EQ(cnv.Convert(kLtr, std::string(70000, 'a'), kLtr).size(), 65530u);
}

// A Persian phrase with numbers in a field read left to right: taken with the field's
// direction as the paragraph's, the words and numbers come out in an order no reading gives
// back (the fault was in the conversion, the viewer read the bytes faithfully); taken by its
// content, it is stored as in a right-to-left field and reads back whole, in either field.
TEST(ImportText, UnicodeKindKeepsAPersianPhraseInALeftToRightField) {
  const std::u16string phrase = u"جلد ۳ از ۵";
  TUnicodeCnv plain;
  const std::string by_field = plain.UnicodeToServer(0, phrase);
  EXPECT_NE(ReadImportedText(false, by_field), phrase);

  TImpTextConverter cnv(0, true, kContentUnicode);
  const std::string utf8 = "جلد ۳ از ۵";
  const std::string stored = cnv.Convert(kRtl, utf8, kLtr);
  EXPECT_EQ(cnv.Convert(kLtr, utf8, kLtr), stored);
  EXPECT_EQ(stored, Bytes({0x85, 0x20, 0xA5, 0x90, 0x20, 0x83, 0x20, 0xA2, 0xF3, 0x9B}));
  EXPECT_EQ(cnv.Convert(kLtr, utf8, kRtl), cnv.Convert(kRtl, utf8, kRtl));
  for (uint8_t field : {kLtr, kRtl}) {
    EXPECT_EQ(ReadImportedText(field == kRtl, cnv.Convert(kLtr, utf8, field)), phrase);
  }
  // A Latin phrase with a number in a right-to-left field keeps its own order too.
  EXPECT_EQ(ReadImportedText(true, cnv.Convert(kRtl, "Vol. 3 of 5", kRtl)), u"Vol. 3 of 5");
  EXPECT_EQ(ParagraphModeOf(u"۱۲ - abc", 2), 0);
  EXPECT_EQ(ParagraphModeOf(u"۱۲ - ", 2), 2);
  EXPECT_EQ(ParagraphModeOf(u"(سلام) abc", 0), 2);
}

// Random bytes through every converter, both directions: no mark survives the converters that
// consume them, no result outgrows its bound, and nothing reads past the input (sanitizers).
TEST(ImportText, RandomInput) {
  std::mt19937 rng(2709);
  struct Config {
    uint8_t standard;
    bool by_content;
    uint8_t kind;
  } configs[] = {{0, false, 0}, {1, false, 0}, {2, false, 0}, {3, false, 0}, {0, true, 0},
                 {0, true, 1},  {0, true, 2},  {0, true, 3},  {0, true, 4}};
  for (const auto& c : configs) {
    TImpTextConverter cnv(c.standard, c.by_content, c.kind);
    for (int round = 0; round < 500; ++round) {
      std::string in(rng() % 64, '\0');
      for (char& ch : in) ch = static_cast<char>(rng());
      const std::string out = cnv.Convert(rng() % 2, in, rng() % 2);
      if (cnv.Algorithm() == TAlgorithm::Reorderer) {
        ASSERT_LE(out.size(), in.size());
        for (char ch : out) ASSERT_TRUE(ch != 1 && ch != 2 && ch != 3 && ch != 6);
      } else if (cnv.Algorithm() != TAlgorithm::Unicode) {
        ASSERT_LE(out.size(), in.size());
      }
    }
  }
}

// Real catalogue records in UTF-8 through the Unicode kind, record by record.
TEST(ImportText, RealUtf8Records) {
  const std::string path = test::SampleDataDir() + "/iso2709/nyu__per_ret_20160422_98r.mrc";
  std::error_code ec;
  const auto data = platform::ReadWholeFile(path, ec);
  if (!data) GTEST_SKIP() << "no sample data at " << path;
  TImpTextConverter cnv(0, true, kContentUnicode);
  const std::string text(data->begin(), data->end());
  size_t records = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\x1D', at);
    if (end == std::string::npos) end = text.size();
    const std::string record = text.substr(at, end - at);
    const std::string out = cnv.Convert(kRtl, record, kRtl);
    EXPECT_LE(out.size(), record.size());  // UTF-8 never shrinks to fewer characters
    for (char ch : out) ASSERT_TRUE(ch != 1 && ch != 2 && ch != 3 && ch != 6);
    ++records;
    at = end + 1;
  }
  EXPECT_EQ(records, 98u);
}

}  // namespace
}  // namespace orv
