// Display and storage conversions, stored names, comparison keys, digits, tokens, word
// buffers, file names, list and data-set helpers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "text/cp1256.h"
#include "text/data_set_helpers.h"
#include "text/file_helpers.h"
#include "text/text_helpers.h"

namespace orv {
namespace {

// A window text (code page 1256) written readably.
std::string W(const char* utf8) { return Utf8ToCp1256(utf8); }

// ---- display and storage conversions ----

TEST(DisplayConversions, EmptyTextsStayEmpty) {
  for (bool visual : {false, true}) {
    EXPECT_EQ(DecodeServerText(visual, ""), "");
    EXPECT_EQ(EncodeServerText(visual, ""), "");
  }
}

TEST(DisplayConversions, DigitsFollowTheirContext) {
  // A Persian name typed with ASCII digits is stored with server digits (reversed: the
  // stored text is in right-to-left visual order, first byte rightmost)...
  EXPECT_EQ(EncodeServerText(true, W("کتاب 2")), "\xEE\x97\x91\x92 \x82");
  // ...and shown with ASCII digits again.
  EXPECT_EQ(DecodeServerText(true, "\xEE\x97\x91\x92 \x82"), W("کتاب 2"));
  EXPECT_EQ(DecodeServerText(false, "\x81\x82"), "12");
  // After a Latin letter digits stay ASCII, in either kind of field.
  EXPECT_EQ(EncodeServerText(false, "Vol 2"), "Vol 2");
  EXPECT_EQ(EncodeServerText(false, "2 Vol"), "2 Vol");
  EXPECT_EQ(EncodeServerText(true, "ISBN 964"), "469 NBSI");
}

TEST(DisplayConversions, RoundTripsOfPersianTexts) {
  for (const char* text : {"سلام", "کتاب (جلد 2)", "سود 20%", "تاریخ 1402/05/17",
                           "کتابخانه ملی ایران", "می‌خواهم"}) {
    const std::string typed = W(text);
    const std::string stored = EncodeServerText(true, typed);
    std::string shown = DecodeServerText(true, stored);
    // The server's letters have no Persian yeh: it comes back as the Arabic one, which the
    // code page writes with the same byte.
    EXPECT_EQ(shown, typed) << text;
  }
  EXPECT_EQ(DecodeServerText(false,
                             "a\x16"
                             "b"),
            "a b");  // 16h shows as a space
}

TEST(DisplayConversions, TheExactReadingIsTypedBackIntoTheSameBytes) {
  // A Persian name with a number at its end, kept in left-to-right order, reads back with the
  // number in front, and a Latin one with a number at its end, kept in right-to-left order,
  // likewise; the exact reading gives each as typed, and typing that again gives the same
  // stored bytes.
  const struct {
    bool visual;
    const char* typed;
    const char* plain;  // what DecodeServerText gives
  } cases[] = {
      {false, "کاربر1", "1کاربر"},
      {false, "کاربر12", "12کاربر"},
      {false, "علی رضایی", "علي رضايي"},
      {false, "user سلام", "user سلام"},
      {false, "Ali Rezaei 2", "Ali Rezaei 2"},
      {true, "کتاب (جلد 2)", "کتاب (جلد 2)"},
      {true, "ISBN 964", "964 ISBN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string stored = EncodeServerText(c.visual, W(c.typed));
    EXPECT_EQ(DecodeServerText(c.visual, stored), W(c.plain));
    const std::string shown = DecodeServerTextExact(c.visual, stored);
    EXPECT_EQ(shown, W(c.typed));
    EXPECT_EQ(EncodeServerText(c.visual, shown), stored);
  }
  // Bytes that no typed text gives read as DecodeServerText reads them.
  EXPECT_EQ(DecodeServerTextExact(false,
                                  "a\x16"
                                  "b"),
            "a b");
  EXPECT_EQ(DecodeServerTextExact(true, ""), "");
}

TEST(DisplayConversions, ShapeDigits) {
  struct Case {
    bool persian;
    std::u16string in, out;
  } cases[] = {
      {true, u"۱۲ab۳۴ی۵", u"۱۲ab34ی۵"},
      {false, u"۱", u"1"},
      {false, u"ab ۱ ۲", u"ab 1 2"},  // Persian digits leave the context as it is
      {true, u"۱a۲", u"۱a2"},
      {false, u"\u0080۱", u"\u00801"},  // U+0080 itself is no Persian character
      {false, u"\u0081۱", u"\u0081۱"},
      {true, u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShapeDigits(c.persian, c.in), c.out);
}

// ---- stored names ----

TEST(StoredNames, MakeShowAndRead) {
  const std::string persian = W("سلام");
  const std::string stored = "~\xA8\xF2\xF4";
  EXPECT_EQ(MakeStoredName("", ""), "");
  EXPECT_EQ(MakeStoredName(persian, "Salam"), stored);  // the Latin text is ignored
  EXPECT_EQ(MakeStoredName("", "Salam"), "Salam");

  EXPECT_EQ(StoredNameToDisplay(stored), persian);
  EXPECT_EQ(StoredNameToDisplay("Salam"), "Salam");
  EXPECT_EQ(StoredNameToMarkedDisplay(stored), "\xFE" + persian);
  EXPECT_EQ(StoredNameToMarkedDisplay("Salam"), "\xFDSalam\xFD");
  EXPECT_EQ(StoredNameToPlain(stored), "\xA8\xF2\xF4");
  EXPECT_EQ(StoredNameToPlain("abc"), "cba");
  EXPECT_EQ(StripNameMark(stored), "\xA8\xF2\xF4");
  EXPECT_EQ(StripNameMark("abc"), "abc");
  EXPECT_EQ(AddNameMark(""), "");
  EXPECT_EQ(AddNameMark("x"), "~x");
  EXPECT_EQ(SplitStoredName(""), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(SplitStoredName(stored), std::make_pair(stored, std::string()));
  EXPECT_EQ(SplitStoredName("abc"), std::make_pair(std::string(), std::string("abc")));

  EXPECT_FALSE(ShowStoredName("", true).has_value());
  auto shown = ShowStoredName(stored, true);
  ASSERT_TRUE(shown.has_value());
  EXPECT_TRUE(shown->persian);
  EXPECT_EQ(shown->text, persian);
  shown = ShowStoredName(stored, false);
  EXPECT_EQ(shown->text, stored);
  shown = ShowStoredName("Salam", true);
  EXPECT_FALSE(shown->persian);
  EXPECT_EQ(shown->text, "Salam");

  EXPECT_EQ(ReadStoredName("Salam", "", true), "Salam");
  EXPECT_EQ(ReadStoredName("Salam", persian, true), stored);
  EXPECT_EQ(ReadStoredName("Salam", persian, false), persian);
}

// ---- comparison methods ----

TEST(CompareMethods, NamesIndexesAndTheBadIndex) {
  EXPECT_EQ(CompareMethodName(0), "ساده");
  EXPECT_EQ(CompareMethodName(0x81), "حرف به حرف");  // the high bit is not the method
  EXPECT_EQ(CompareMethodName(4), "کلمه به کلمه با جدا کننده");
  EXPECT_EQ(CompareMethodName(5), "");
  EXPECT_EQ(CompareMethodIndex(0x84), 4);
  EXPECT_EQ(CompareMethodIndex(0x85), -1);
  EXPECT_EQ(CompareMethodFromIndex(3), 3);
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "Invalid Compare Method Type");
  EXPECT_THROW(CompareMethodFromIndex(5), EAbort);
}

// ---- names, digits, tokens ----

TEST(CompareKeys, FoldCaseFormsDigitsAndSigns) {
  EXPECT_EQ(MakeCompareKey("a-b"), "AB");
  EXPECT_EQ(MakeCompareKey("a-b"), MakeCompareKey("AB"));
  EXPECT_EQ(MakeCompareKey(std::string_view(" a_b$c\x8B"
                                            "d\0e",
                                            10)),
            "ABCDE");
  EXPECT_EQ(MakeCompareKey("\x81\x82"), MakeCompareKey("12"));
  // A Persian name in isolated and in joined letter forms.
  const std::string isolated = "\x92\x90\x96\xED\xE1\xE5\xE9\xEB\xEF\xF1\xF4\xF6\xF9\xFD\xA7";
  const std::string joined = "\x93\x91\x97\xEE\xE3\xE7\xEA\xEC\xF0\xF3\xF5\xF7\xFB\xFE\xA8";
  EXPECT_EQ(MakeCompareKey(isolated), MakeCompareKey(joined));
  EXPECT_EQ(MakeCompareKey(isolated), isolated);
  EXPECT_NE(MakeCompareKey("ab"), MakeCompareKey("abc"));
  EXPECT_EQ(MakeCompareKey(""), "");
  EXPECT_EQ(MakeCompareKey(std::string(400, 'x')).size(), 255u);  // a short string
}

TEST(Digits, DosDigitsAndNumbers) {
  EXPECT_EQ(DosDigits("A12/9"), "A\x81\x82/\x89");
  EXPECT_EQ(NumberToDosDigits(0), "\x80");
  EXPECT_EQ(NumberToDosDigits(-305), "-\x83\x80\x85");
  EXPECT_EQ(NumberToDosDigits(INT32_MIN), "-\x82\x81\x84\x87\x84\x88\x83\x86\x84\x88");
  EXPECT_EQ(ReverseShortStr("abc"), "cba");
  EXPECT_EQ(ReverseShortStr(std::string(300, 'a') + "b"), std::string(255, 'a'));
  EXPECT_EQ(ReverseText(std::string(300, 'a') + "b"), "b" + std::string(300, 'a'));
}

TEST(Tokens, ExtractTokenReadsAnAddress) {
  std::string text = "192.168.0.1";
  std::vector<std::string> parts;
  for (int i = 0; i < 4; ++i) parts.push_back(ExtractToken(text, '.'));
  EXPECT_EQ(parts, (std::vector<std::string>{"192", "168", "0", "1"}));
  EXPECT_EQ(text, "");
  text = "abc";
  EXPECT_EQ(ExtractToken(text, ','), "abc");
  EXPECT_EQ(text, "");
  EXPECT_EQ(ExtractToken(text, ','), "");
  text = ",x";
  EXPECT_EQ(ExtractToken(text, ','), "");
  EXPECT_EQ(text, "x");
}

TEST(Letters, ToTextAndBack) {
  EXPECT_EQ(LettersToText(0), "\xFD");
  EXPECT_EQ(LettersToText(1u | 2u | (1u << 26) | (1u << 27)), "@AZ\xFD");
  EXPECT_EQ(TextToLetters("@AZ_x\xFD"), 1u | 2u | (1u << 26) | (1u << 31));
  EXPECT_EQ(TextToLetters(""), 0u);
  EXPECT_EQ(TextToLetters(LettersToText(0x5A5A5A5u & 0x7FFFFFFu)), 0x5A5A5A5u & 0x7FFFFFFu);
}

// ---- word buffers ----

TEST(WordBuffers, LengthAndCopies) {
  TWordBuffer buffer = NewWordBuffer("abc");
  EXPECT_EQ(buffer, (TWordBuffer{3, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(GetWordLength(buffer), 3);
  EXPECT_EQ(CopyFromWordBuffer(buffer, 2, 5), "bc");
  EXPECT_EQ(CopyFromWordBuffer(buffer, 3, 1), "c");
  EXPECT_EQ(CopyFromWordBuffer(buffer, 4, 1), "");
  EXPECT_EQ(CopyFromWordBuffer(buffer, 1, 0), "");
  SetWordLength(buffer, 2);
  EXPECT_EQ(CopyFromWordBuffer(buffer, 1, 9), "ab");
  // A length that claims more than the buffer holds is cut at the buffer's end.
  SetWordLength(buffer, 0x1234);
  EXPECT_EQ(buffer[0], 0x34);
  EXPECT_EQ(buffer[1], 0x12);
  EXPECT_EQ(CopyFromWordBuffer(buffer, 2, 100), "bc");
  EXPECT_EQ(GetWordLength(TWordBuffer{5}), 0);
  EXPECT_EQ(CopyFromWordBuffer(TWordBuffer{5}, 1, 1), "");
  // The length says at most 65535.
  const TWordBuffer big = NewWordBuffer(std::string(70000, 'x'));
  EXPECT_EQ(GetWordLength(big), 65535);
  EXPECT_EQ(big.size(), 65537u);
  EXPECT_EQ(CopyFromWordBuffer(big, 65000, 1000).size(), 255u);  // a short string
}

// ---- file names ----

TEST(FileNames, FromNumbers) {
  EXPECT_EQ(GetBankName(7), "BANK0007");
  EXPECT_EQ(GetBankName(12345), "BANK12345");
  EXPECT_EQ(GetIFDTFileName(3), "IFDT0003.DEF");
  EXPECT_EQ(GetIFDTFileName(12), "IFDT0012.DEF");
  EXPECT_EQ(GetFSTFileName(12), "FST12.DEF");
  EXPECT_EQ(GetFSTFSFileName(65536 + 5), "FSTFS5.DEF");  // an unsigned 16-bit number
  EXPECT_EQ(GetFSTFCFileName(-1), "FSTFC65535.DEF");
}

// ---- dialogs ----

TEST(Dialogs, AskYesNoCancel) {
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtWarning, "ذخيره", mrYes)
      .Expect(TMsgDlgType::mtWarning, "", mrNo)
      .Expect(TMsgDlgType::mtWarning, "", mrCancel)
      .Expect(TMsgDlgType::mtWarning, "", mrOk);
  EXPECT_EQ(AskYesNoCancel("ذخيره شود؟"), 1);
  EXPECT_EQ(AskYesNoCancel("?"), 2);
  EXPECT_EQ(AskYesNoCancel("?"), 0);
  EXPECT_EQ(AskYesNoCancel("?"), 0);
  ASSERT_EQ(ui.shown.size(), 4u);
  EXPECT_EQ(ui.shown[0].buttons, mbYesNoCancel);
}

// ---- data sets ----

// A table of records with an "id" and a "name" field.
class FakeDataSet final : public TDataSet {
 public:
  struct Rec {
    int64_t id;
    std::string name;
  };
  std::vector<Rec> recs;
  int recno = 0;
  bool active = true;
  int disabled = 0;
  int max_disabled = 0;

  bool Active() const override { return active; }
  int RecordCount() const override { return active ? static_cast<int>(recs.size()) : 0; }
  int RecNo() const override { return recno; }
  void SetRecNo(int r) override {
    ASSERT_GE(r, 1);
    ASSERT_LE(r, RecordCount());
    recno = r;
  }
  std::string FieldText(std::string_view f) const override {
    const Rec& r = recs.at(static_cast<size_t>(recno - 1));
    return f == "name" ? r.name : std::to_string(r.id);
  }
  int64_t FieldInteger(std::string_view) const override {
    return recs.at(static_cast<size_t>(recno - 1)).id;
  }
  void DisableControls() override { max_disabled = std::max(max_disabled, ++disabled); }
  void EnableControls() override { --disabled; }
  void Append() override {
    recs.push_back({0, "new"});
    recno = static_cast<int>(recs.size());
  }
  void Insert() override { recs.insert(recs.begin() + (recno - 1), {0, "new"}); }
};

TEST(DataSets, FillListAndChoose) {
  FakeDataSet ds;
  ds.recs = {{4, "a"}, {9, "b"}};
  ds.recno = 2;
  TListLines list = {{"old", 1}};
  FillListFromDataSet(list, ds, "name", "id", "id");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, "a (4)");
  EXPECT_EQ(list[1].value, 9);
  EXPECT_EQ(ds.recno, 2);  // restored
  FillListFromDataSet(list, ds, "name");
  EXPECT_EQ(list[1].text, "b");
  EXPECT_FALSE(list[1].value.has_value());

  EXPECT_EQ(ComboSelectedObject(list, 1, -1), 0);  // no value attached
  list[0].value = 42;
  EXPECT_EQ(ComboSelectedObject(list, -1, 0), 42);
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "System Err: Invalid INDEX")
      .Expect(TMsgDlgType::mtError, "System Err: Invalid INDEX");
  EXPECT_THROW(ComboSelectedObject(list, -1, -1), EAbort);  // nothing selected
  EXPECT_THROW(ComboSelectedObject(list, 0, 2), EAbort);    // past the last item
}

TEST(DataSets, NextNumber) {
  FakeDataSet ds;
  EXPECT_EQ(NextNumber(ds, "id"), 1);  // empty
  ds.recs = {{-3, "a"}, {0, "b"}};
  ds.recno = 0;
  EXPECT_EQ(NextNumber(ds, "id"), 1);  // largest value 0 or below
  EXPECT_EQ(ds.recno, 1);              // records but none current: the first
  ds.recs = {{5, "a"}, {12, "b"}, {7, "c"}};
  ds.recno = 3;
  EXPECT_EQ(NextNumber(ds, "id"), 13);
  EXPECT_EQ(ds.recno, 3);
  ds.active = false;
  EXPECT_EQ(NextNumber(ds, "id"), 1);
}

TEST(DataSets, PositionHelpers) {
  FakeDataSet ds;
  ds.recs = {{1, "a"}, {2, "b"}, {3, "c"}};
  GotoRecNoOrFirst(ds, 3);
  EXPECT_EQ(ds.recno, 3);
  GotoRecNoOrFirst(ds, 4);
  EXPECT_EQ(ds.recno, 1);
  GotoRecNoOrFirst(ds, 0);
  EXPECT_EQ(ds.recno, 1);

  ds.recno = 2;
  RunKeepingPosition(ds, [&] {
    EXPECT_EQ(ds.disabled, 1);
    ds.recno = 3;
  });
  EXPECT_EQ(ds.recno, 2);
  EXPECT_EQ(ds.disabled, 0);
  // Display updates come back on when the procedure abandons the command.
  EXPECT_THROW(RunKeepingPosition(ds, [] { AbortCommand(); }), EAbort);
  EXPECT_EQ(ds.disabled, 0);

  ds.recno = 1;
  InsertAfterCurrent(ds);  // before record 2
  EXPECT_EQ(ds.recs[1].name, "new");
  EXPECT_EQ(ds.recno, 2);
  ds.recno = 4;
  InsertAfterCurrent(ds);  // the last: appended
  EXPECT_EQ(ds.recs.size(), 5u);
  EXPECT_EQ(ds.recno, 5);
  FakeDataSet empty;
  InsertAfterCurrent(empty);
  EXPECT_EQ(empty.recs.size(), 1u);
}

// ---- memory and files ----

TEST(MemoryAndFiles, BlocksAndOpenResults) {
  EXPECT_EQ(GetMemOrNil(0), nullptr);
  EXPECT_EQ(GetMemOrNil(-5), nullptr);
  EXPECT_NE(GetMemOrNil(16), nullptr);
  auto block = NewShortStr(std::string(300, 'z'));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->size(), 255u);
  DisposeShortStr(block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(NewShortStr(""), nullptr);

  test::TempDir dir;
  platform::File f;
  EXPECT_EQ(ResetWithMode(f, dir / "missing.dat", fmOpenRead), 2);
  EXPECT_EQ(ResetWithMode(f, dir / "no/such/dir.dat", fmOpenRead), 2);
  EXPECT_EQ(ResetWithMode(f, dir.path(), fmOpenReadWrite), 5);
  EXPECT_TRUE(CanCreateFile(dir / "made.dat"));
  EXPECT_FALSE(CanCreateFile(dir / "no/such/made.dat"));
  EXPECT_EQ(ResetWithMode(f, dir / "made.dat", fmOpenReadWrite | fmShareDenyWrite), 0);
  EXPECT_TRUE(f.IsOpen());
  EXPECT_FALSE(GetExeDir().empty());
  EXPECT_NE(GetExeDir().back(), '/');
  EXPECT_EQ(ShortPathName("/srv/db/MASTER.DAT"), "/srv/db/MASTER.DAT");
}

}  // namespace
}  // namespace orv
