// Access schemes against the real server: names of both kinds and their stored form, the
// options' bits and presets, the key's range, the 250-row limit, and the unsaved-changes
// question.
#include <gtest/gtest.h>

#include <deque>

#include "fixture.h"
#include "users/access_schemes.h"

namespace orv::test {
namespace {

// Answers the scheme and options dialogs from queues.
class FakeSchemesHost final : public TSchemesHost {
 public:
  // Each queued entry answers one EditScheme call, in order. A nullopt entry makes the dialog
  // report a cancel. A call made while the queue is empty fails the test instead of blocking it.
  std::deque<std::optional<TSchemeFields>> schemes;
  std::deque<std::optional<TOptionChecks>> options;
  // Holds the fields as each scheme dialog received them, before the queued answer overwrites
  // them, so tests can check the proposed key and names.
  std::vector<TSchemeFields> shown;

  bool EditScheme(TSchemeFields& fields) override {
    shown.push_back(fields);
    if (schemes.empty()) {
      ADD_FAILURE() << "unexpected scheme dialog";
      return false;
    }
    auto f = schemes.front();
    schemes.pop_front();
    if (!f) return false;
    fields = *f;
    return true;
  }
  // Follows the same queue rule as EditScheme, but for the options dialog's checks. Nothing is
  // recorded of what this dialog was shown.
  bool EditOptions(TOptionChecks& checks) override {
    if (options.empty()) {
      ADD_FAILURE() << "unexpected options dialog";
      return false;
    }
    auto o = options.front();
    options.pop_front();
    if (!o) return false;
    checks = *o;
    return true;
  }
};

// Reads the schemes directly from the server rather than through TSchemeList, so assertions see
// what was actually stored. A failed read only adds a non-fatal failure and returns whatever was
// filled.
std::vector<TAccessScheme> ServerSchemes() {
  std::vector<TAccessScheme> schemes;
  EXPECT_EQ(GetAccessSchemes(1, schemes), kDone);
  return schemes;
}

class SchemesTest : public UsersServerTest {};

TEST_F(SchemesTest, NamesOfBothKindsRoundTripAndUnchangedRowsGoBackByteForByte) {
  TSchemeList list;
  list.Load();
  // The demo data holds two schemes, and each has only an English name with an empty Persian name.
  ASSERT_EQ(list.Rows().size(), 2u);
  EXPECT_EQ(list.Rows()[0].sch_EName, "SEARCH");
  EXPECT_EQ(list.Rows()[0].sch_Name, "");
  EXPECT_EQ(list.Rows()[1].sch_EName, "FULL ACCESS");
  // Kept so that, after the save, the untouched rows' stored names can be compared byte for byte.
  const std::vector<TAccessScheme> before = ServerSchemes();

  // Both names typed: only the Persian one is kept. The proposed key is the largest + 1.
  FakeSchemesHost host;
  // The fields are the Persian name, the English name and the key text. The dialog returns both
  // names and key 7 in place of the key it proposed.
  host.schemes.push_back(TSchemeFields{"جستجوي ساده 2", "Simple", "7"});
  host.options.push_back(PresetChecks(1));
  auto row = list.Insert(host);
  ASSERT_TRUE(row);
  // The demo keys are 1 and 2, so the proposed key is 2 + 1 = 3.
  EXPECT_EQ(host.shown.at(0).key, "3");
  EXPECT_EQ(host.shown.at(0).persian, "");
  EXPECT_EQ(list.Rows()[*row].sch_Name, "جستجوي ساده 2");
  EXPECT_EQ(list.Rows()[*row].sch_EName, "");
  EXPECT_TRUE(list.Changed());
  // A successful Save clears the Changed mark.
  ASSERT_TRUE(list.Save());
  EXPECT_FALSE(list.Changed());

  const std::vector<TAccessScheme> after = ServerSchemes();
  ASSERT_EQ(after.size(), 3u);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].Name, before[i].Name) << i;
  // The whole name, "~" included, in the server text form.
  EXPECT_EQ(after[2].Name.substr(0, 1), "~");
  EXPECT_EQ(after[2].Key, 7);

  // A fresh list loaded from the server turns the "~" form back into the Persian name, with the
  // typed key and preset 1's checks intact.
  TSchemeList again;
  again.Load();
  EXPECT_EQ(again.Rows()[2].sch_Name, "جستجوي ساده 2");
  EXPECT_EQ(again.Rows()[2].sch_EName, "");
  EXPECT_EQ(again.Rows()[2].sch_Key, 7);
  EXPECT_EQ(ChecksOf(again.Rows()[2].options), PresetChecks(1));
}

TEST_F(SchemesTest, OptionsAreTheirOwnBitsAndOtherBitsAreClearedByTheDialog) {
  // Every option sets its own bit: all 25 give bits 0 to 24, nothing else.
  TOptionChecks all{};
  // All 25 options are checked. The loop below covers 80 bits, the ten bytes that odd.Options[9]
  // reaches, and only bits 0 to 24 may be set.
  all.fill(true);
  const TOptionSet set = SetOf(all);
  for (int bit = 0; bit < 80; ++bit) EXPECT_EQ(OptionBit(set, bit), bit < 25) << bit;
  // Preset 0 checks all 25 options, so its set equals the all-checked one.
  EXPECT_EQ(SetOf(PresetChecks(0)), set);
  // Option 7 is bit 24, option 8 bit 23, option 12 bit 22.
  TOptionChecks three{};
  // Indexes are option number minus one, so these are options 7, 8 and 12.
  three[6] = three[7] = three[11] = true;
  const TOptionSet s3 = SetOf(three);
  // Bit b sits in byte b/8 under mask 1 << (b % 8). Bits 22 and 23 give 0x40 | 0x80 = 0xC0 in byte
  // 2, and bit 24 is 0x01 in byte 3.
  EXPECT_EQ(s3[2], 0xC0);
  EXPECT_EQ(s3[3], 0x01);

  // A scheme read with bits no option uses loses them when its options are confirmed.
  TAccessScheme odd{9, "ODD", {}};
  odd.Options[0] = 0x01;  // option 1
  odd.Options[9] = 0x80;  // bit 79
  std::vector<TAccessScheme> schemes = ServerSchemes();
  schemes.push_back(odd);
  // Written through the server call directly, so the unowned bit reaches storage without passing
  // through the options dialog.
  ASSERT_EQ(SaveAccessSchemes(1, schemes), kDone);
  TSchemeList list;
  list.Load();
  FakeSchemesHost host;
  // The dialog is answered with the row's own checks, so confirming changes no bit an option
  // controls. Only bit 79 is lost, while option 1's bit survives.
  host.options.push_back(ChecksOf(list.Rows()[2].options));
  ASSERT_TRUE(list.EditOptions(2, host));
  EXPECT_EQ(list.Rows()[2].options[0], 0x01);
  EXPECT_EQ(list.Rows()[2].options[9], 0x00);
}

TEST_F(SchemesTest, PresetsCheckExactlyTheirOptionsOnlyWhenConfirmed) {
  const struct {
    size_t preset;
    std::vector<int> options;
  } cases[] = {
      {1, {1, 2}},
      {2, {1, 2, 8}},
      {3, {1, 2, 3, 7, 8, 9, 12}},
      {4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}},
      {5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16}},
  };
  for (const auto& c : cases) {
    TOptionChecks checks{};
    // Option 25 is checked beforehand, so the result proves that a confirmed preset replaces every
    // check rather than adding to the existing ones.
    checks[24] = true;  // option 25, in no preset but "تمام"
    ui_.Expect(TMsgDlgType::mtConfirmation,
               "تاييد اعمال اختيارات کلي " + std::string(kSchemePresets[c.preset].name) + ".",
               mrYes);
    ASSERT_TRUE(ConfirmPreset(c.preset, checks));
    TOptionChecks expected{};
    for (int n : c.options) expected[static_cast<size_t>(n - 1)] = true;
    EXPECT_EQ(checks, expected) << c.preset;
  }
  TOptionChecks kept{};
  kept[3] = true;
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد اعمال اختيارات کلي تمام.", mrNo);
  // With No, ConfirmPreset returns false and leaves the checks exactly as they were.
  EXPECT_FALSE(ConfirmPreset(0, kept));
  TOptionChecks expected{};
  expected[3] = true;
  EXPECT_EQ(kept, expected);
}

TEST_F(SchemesTest, KeysAreWholeNumbersFrom0To65535) {
  const struct {
    const char* text;
    int key;  // -1: refused
    const char* message;
  } cases[] = {
      {"0", 0, ""},
      {"12", 12, ""},
      {" 65535 ", 65535, ""},
      {"65536", -1, "کد بايد عددي از 0 تا 65535 باشد."},
      {"-1", -1, "کد بايد عددي از 0 تا 65535 باشد."},
      {"99999999999999999999", -1, "کد بايد عددي از 0 تا 65535 باشد."},
      {"abc", -1, "'abc' is not a valid integer value"},
      {"", -1, "is not a valid integer value"},
      {"1.5", -1, "is not a valid integer value"},
  };
  // Refused texts raise EAbort after their message. Numbers outside 0..65535, including one too
  // big for any machine integer, get the range message, while text that is not a whole number gets
  // the integer-conversion message.
  for (const auto& c : cases) {
    if (c.key < 0) {
      ui_.Expect(TMsgDlgType::mtError, c.message);
      EXPECT_THROW(ParseSchemeKey(c.text), EAbort) << c.text;
    } else {
      EXPECT_EQ(ParseSchemeKey(c.text), c.key) << c.text;
    }
  }

  // A refused key in the dialog adds nothing.
  TSchemeList list;
  list.Load();
  FakeSchemesHost host;
  // Key 70000 is above 65535, so Insert throws before any options dialog opens. The list keeps its
  // two rows and no change mark.
  host.schemes.push_back(TSchemeFields{"", "BIG", "70000"});
  ui_.Expect(TMsgDlgType::mtError, "65535");
  EXPECT_THROW(list.Insert(host), EAbort);
  EXPECT_EQ(list.Rows().size(), 2u);
  EXPECT_FALSE(list.Changed());
}

TEST_F(SchemesTest, TheListHoldsAt250AndA251stIsRefused) {
  std::vector<TAccessScheme> many;
  // The demo schemes are replaced with 249 rows, one short of the limit.
  for (uint16_t k = 1; k <= 249; ++k) many.push_back({k, "S" + std::to_string(k), {}});
  ASSERT_EQ(SaveAccessSchemes(1, many), kDone);
  TSchemeList list;
  list.Load();
  ASSERT_EQ(list.Rows().size(), 249u);

  FakeSchemesHost host;
  host.schemes.push_back(TSchemeFields{"", "LAST", "250"});
  // The options dialog is cancelled, yet Insert still adds the row.
  host.options.push_back(std::nullopt);
  ASSERT_TRUE(list.Insert(host));
  ASSERT_TRUE(list.Save());

  // The 251st is refused before any dialog: 256 rows would travel as a count of 0.
  ui_.Expect(TMsgDlgType::mtError, "حداکثر 250 نوع دسترسي ميتوان تعريف کرد.");
  // The scheme queue is now empty, so reaching the dialog would fail the test. The count check
  // throws first.
  EXPECT_THROW(list.Insert(host), EAbort);
  EXPECT_EQ(list.Rows().size(), 250u);
  EXPECT_EQ(ServerSchemes().size(), 250u);
  // The English name "LAST" comes back from the server as "TSAL", with its letters reversed.
  EXPECT_EQ(ServerSchemes().back().Name, "TSAL");
}

TEST_F(SchemesTest, DeletingAsksAndNoToTheClosingQuestionDiscards) {
  TSchemeList list;
  list.Load();
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف رکورد تحت مکاننما", mrNo);
  // Answering No makes Delete return false and keeps the row.
  EXPECT_FALSE(list.Delete(0));
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف رکورد تحت مکاننما", mrYes);
  ASSERT_TRUE(list.Delete(0));

  // No discards.
  ui_.Expect(TMsgDlgType::mtConfirmation, "تغييرات انجام شده اعمال گردند؟", mrNo);
  // No lets the window close (true) and writes nothing, so the server still holds both schemes.
  EXPECT_TRUE(list.CloseQuery());
  EXPECT_EQ(ServerSchemes().size(), 2u);

}

TEST_F(SchemesTest, AFailedSaveOnClosingKeepsTheRowsAndTheMark) {
  TSchemeList list;
  list.Load();
  ui_.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
  ASSERT_TRUE(list.Delete(0));
  // Only the next save request fails, with error 83. Its own message comes first, followed by the
  // save-stopped message.
  FailNext(rq::kSaveAccessSchemes, 83);
  ui_.Expect(TMsgDlgType::mtConfirmation, "تغييرات انجام شده اعمال گردند؟", mrYes)
      .Expect(TMsgDlgType::mtError, "")
      .Expect(TMsgDlgType::mtError, "عمل ذخيره \"انواع دستيابي\" با خطا متوقف گرديد.");
  // CloseQuery returns false, so the window stays open. The local deletion and the Changed mark
  // survive for another try.
  EXPECT_FALSE(list.CloseQuery());
  EXPECT_TRUE(list.Changed());
  EXPECT_EQ(list.Rows().size(), 1u);
  EXPECT_EQ(ServerSchemes().size(), 2u);

  // Yes again: saved, and the window may close.
  ui_.Expect(TMsgDlgType::mtConfirmation, "تغييرات انجام شده اعمال گردند؟", mrYes);
  // The injected failure applied to one request only, so this second Yes saves.
  EXPECT_TRUE(list.CloseQuery());
  EXPECT_EQ(ServerSchemes().size(), 1u);

  // An empty list is not saved.
  ui_.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
  ASSERT_TRUE(list.Delete(0));
  ui_.Expect(TMsgDlgType::mtError, "امکان ذخيره فهرست خالي وجود ندارد.");
  // Save refuses an empty list with its message, returns false and leaves the server's single
  // scheme in place.
  EXPECT_FALSE(list.Save());
  EXPECT_EQ(ServerSchemes().size(), 1u);
}

}  // namespace
}  // namespace orv::test
