// Whether a typed text can be kept as given: the characters each form has a place for, the
// bytes it takes, the messages that name the field and its limit; and the strict reading of
// UTF-8 that a text file to import must pass.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/storable.h"

namespace orv::test {
namespace {

TEST(Storable, CharactersEachFormHolds) {
  struct Case {
    const char* what;
    std::string typed;
    TTextForm form;
    std::optional<std::string> lacking;
  } cases[] = {
      {"Latin", "Books & Serials 2024", TTextForm::kCodePage, std::nullopt},
      {"Persian in the code page", "کتابخانه ملي", TTextForm::kCodePage, std::nullopt},
      {"Persian keyboard's yeh and digits", "کتابی ۱۲", TTextForm::kCodePage, std::nullopt},
      {"Persian in the server form", "کتابخانه ملي ۱۲", TTextForm::kServer, std::nullopt},
      {"a question mark is a question mark", "what?", TTextForm::kCodePage, std::nullopt},
      {"Cyrillic", "чай", TTextForm::kCodePage, "ч"},
      {"an emoji (two UTF-16 units)", "a😀b", TTextForm::kCodePage, "😀"},
      {"ill-formed UTF-8", "ab\xFF", TTextForm::kCodePage, "\uFFFD"},
      {"the multiplication sign: code page yes", "3×5", TTextForm::kCodePage, std::nullopt},
      {"the multiplication sign: server form no", "۳×۵", TTextForm::kServer, "×"},
      {"an accented letter in the server form", "café", TTextForm::kServer, "é"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UnstorableCharacter(c.typed, c.form), c.lacking);
  }
}

TEST(Storable, ProblemsNameTheFieldAndItsLimit) {
  EXPECT_EQ(StorableProblem("نام", std::string(60, 'a'), TTextForm::kCodePage, 60), "");
  EXPECT_EQ(StorableProblem("نام", std::string(61, 'a'), TTextForm::kCodePage, 60),
            "نام حداکثر 60 حرف ميتواند داشته باشد (متن وارد شده 61 حرف است).");
  // Persian letters take one byte each in both forms; a mark in front takes one of them.
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "ب";
  EXPECT_EQ(StoredLength(sixty, TTextForm::kServer), 60u);
  EXPECT_EQ(StorableProblem("نام", sixty, TTextForm::kServer, 60), "");
  EXPECT_NE(StorableProblem("نام", sixty, TTextForm::kServer, 60, 1).find("حداکثر 59 حرف"),
            std::string::npos);
  EXPECT_EQ(StorableProblem("نام", "۳×۵", TTextForm::kServer, 60),
            "حرف «×» در نام قابل ذخيره نيست.");
  // A stored name: the Persian one when given (with its "~"), else the Latin one.
  EXPECT_NE(StoredNameProblem(sixty, "", 60, "نام فارسي", "نام لاتين").find("نام فارسي"),
            std::string::npos);
  EXPECT_EQ(StoredNameProblem("", std::string(60, 'L'), 60, "نام فارسي", "نام لاتين"), "");
}

TEST(Storable, StrictUtf8AndLineNumbers) {
  struct Case {
    std::string text;
    std::optional<size_t> at;
  } cases[] = {
      {"plain", std::nullopt},
      {"کتاب ۳ — ok", std::nullopt},
      {"\xF0\x9F\x98\x80", std::nullopt},
      {"caf\xE9", 3},               // Latin-1
      {"a\xC0\xAF", 1},             // an overlong "/"
      {"a\xED\xA0\x80", 1},         // a surrogate
      {"a\xF4\x90\x80\x80", 1},     // beyond U+10FFFF
      {"ab\xD8", 2},                // cut at the end
      {"\x80", 0},                  // a stray continuation byte
      {"\xE2\x82x", 0},             // a missing one
  };
  for (const Case& c : cases) EXPECT_EQ(InvalidUtf8At(c.text), c.at) << c.text;
  const std::string lines = "one\r\ntwo\rthree\nfour";
  EXPECT_EQ(LineNumberAt(lines, 0), 1u);
  EXPECT_EQ(LineNumberAt(lines, lines.find("two")), 2u);
  EXPECT_EQ(LineNumberAt(lines, lines.find("three")), 3u);
  EXPECT_EQ(LineNumberAt(lines, lines.find("four")), 4u);
}

}  // namespace
}  // namespace orv::test
