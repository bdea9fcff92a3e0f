// Left-to-right runs put into right-to-left text, and the digits of Persian keyboards.
#include <gtest/gtest.h>

#include <string>

#include "text/bidi.h"
#include "text/digits.h"

namespace orv {
namespace {

// "<" and ">" stand for the isolate's two marks in the expected texts.
std::string Marked(std::string text) {
  // Each '<' and '>' becomes the matching isolate mark, and every other byte is copied as it is,
  // so the Persian letters' UTF-8 bytes pass through whole.
  std::string out;
  for (char c : text) {
    if (c == '<') {
      out += kLeftToRightIsolate;
    } else if (c == '>') {
      out += kPopDirectionalIsolate;
    } else {
      out += c;
    }
  }
  return out;
}

TEST(IsolateLeftToRightRuns, WrapsEachRunAndNothingElse) {
  // what labels the case in failure output, text is the input, and isolated is the expected output
  // in the '<' and '>' notation.
  struct Case {
    const char* what;
    std::string text;
    std::string isolated;
  } cases[] = {
      {"a path in a sentence", "محل /srv/tavisk/databases/parent/ يافت نشد.",
       "محل </srv/tavisk/databases/parent/> يافت نشد."},
      {"a path ending the sentence, its full stop left outside", "محل ذکر شده خالي نيست.\n/srv/x/.",
       "محل ذکر شده خالي نيست.\n</srv/x/>."},
      {"a name in brackets: the bracket it does not open stays outside",
       "بررسي فايل پدران (DBLIST.PAR) ميسر نيست.", "بررسي فايل پدران (<DBLIST.PAR>) ميسر نيست."},
      {"a Latin name with blanks", "پايگاه Central Library آماده است",
       "پايگاه <Central Library> آماده است"},
      {"a number with its unit", "اندازه 64 KB است", "اندازه <64 KB> است"},
      {"signs in front of the run", "مقدار -5 cm و ./data و #40 کد",
       "مقدار <-5 cm> و <./data> و #40 کد"},
      {"plain numbers stay as they are", "عددي بين 10 و 250 وارد نماييد.",
       "عددي بين 10 و 250 وارد نماييد."},
      {"a text without Latin", "تاييد قطع اتصال", "تاييد قطع اتصال"},
      {"a Latin text alone", "Operation aborted", "<Operation aborted>"},
      {"MARC text keeps its signs", "Pride and prejudice /^cJane Austen.",
       "<Pride and prejudice /^cJane Austen>."},
      {"runs parted by a line break", "A\nB", "<A>\n<B>"},
      {"an empty text", "", ""},
  };
  // SCOPED_TRACE attaches the case's label to any failure inside this iteration, so a failed row
  // can be told from the others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsolateLeftToRightRuns(c.text), Marked(c.isolated));
    // Applied twice, the text does not change again.
    EXPECT_EQ(IsolateLeftToRightRuns(IsolateLeftToRightRuns(c.text)), Marked(c.isolated));
  }
}

TEST(IsolateLeftToRightRuns, BytesThatAreNotUtf8PassThrough) {
  // A lone FFh, a lead byte C3h whose sequence is broken by '(', and a three-byte lead cut short
  // at the end; the A between the brackets is still wrapped, and the broken bytes are copied
  // unchanged.
  const std::string broken = "\xFF\xC3(A)\xE2\x82";
  const std::string out = IsolateLeftToRightRuns(broken);
  EXPECT_EQ(out, "\xFF\xC3(" + Marked("<A>") + ")\xE2\x82");
  // An empty text stays empty, while a non-empty one is wrapped whole, including its colon and
  // slash.
  EXPECT_EQ(IsolateLeftToRight(""), "");
  EXPECT_EQ(IsolateLeftToRight("C:/x"), Marked("<C:/x>"));
}

TEST(AsciiDigits, PersianAndArabicIndicDigitsAndTheDecimalSeparator) {
  // Persian digits and Arabic-Indic digits both map to ASCII 0 to 9, and the Arabic decimal
  // separator becomes '.'.
  EXPECT_EQ(AsciiDigits("۵"), "5");
  EXPECT_EQ(AsciiDigits("۱۲۳۴۵۶۷۸۹۰"), "1234567890");
  EXPECT_EQ(AsciiDigits("٠١٢٣٤٥٦٧٨٩"), "0123456789");
  EXPECT_EQ(AsciiDigits("۲٫۵"), "2.5");
  EXPECT_EQ(AsciiDigits("کتاب ۳ از 5"), "کتاب 3 از 5");
  // A lone lead byte at the end, and other letters of the same blocks, stay as they are.
  EXPECT_EQ(AsciiDigits("\xDB"), "\xDB");
  // Persian yeh shares the Persian digits' block and UTF-8 lead byte but is not a digit, so it
  // stays.
  EXPECT_EQ(AsciiDigits("ی"), "ی");
}

}  // namespace
}  // namespace orv
