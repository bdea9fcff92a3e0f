// The layout editor's workflow without its window: saving's checks, the names, the rows,
// generation and closing with changes.
#include <gtest/gtest.h>

#include <deque>

#include "labels/label_editor.h"
#include "labels/label_texts.h"
#include "support/scripted_ui.h"
#include "text/display_text.h"

namespace orv::test {
namespace {

using labels::kMsgBadPageHeight;
using labels::kMsgNoName;
using labels::kMsgNoRects;

// The generation dialog, answering from a queue (nullopt = Cancel).
class GridAnswers final : public TLabelEditorHost {
 public:
  // Counts every call, then hands out the front answer. An empty queue answers as Cancel does.
  std::optional<TLabelGridTexts> AskGrid() override {
    ++asked;
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<std::optional<TLabelGridTexts>> answers;
  int asked = 0;
};

TLabelGridTexts Texts(const TLabelGrid& g) { return LabelGridToTexts(g); }

// A one-rectangle layout with Latin name "One" and page height 10, which most tests start from.
const TLabelLayout kOne{"One", 10, {{1, 1, 2, 2}}};

// Each case expects the message of the first check that fails. Blank names with a bad height and
// no rectangles still give the name message, so names are checked first. A bad height with no
// rectangles gives the height message, so height comes before rectangles. Heights below 1, empty
// text and an overflowing number are refused, and "1" is saved.
TEST(LabelEditor, SavingChecksNamePageHeightAndRectanglesInOrder) {
  struct Case {
    const char* name_f;
    const char* name_e;
    const char* page_height;
    size_t rects;
    std::string_view message;  // empty: saved
  } cases[] = {
      {"", "", "10", 1, kMsgNoName},
      {" ", "  ", "0.5", 0, kMsgNoName},
      {"", "A", "0.5", 0, kMsgBadPageHeight},
      {"", "A", "", 1, kMsgBadPageHeight},
      {"", "A", "0.99", 1, kMsgBadPageHeight},
      {"", "A", "99999999999999999999999999999999999999999", 1, kMsgBadPageHeight},
      {"", "A", "10", 0, kMsgNoRects},
      {"", "A", "1", 1, ""},
  };
  for (const Case& c : cases) {
    TLabelLayout layout = kOne;
    layout.Rects.resize(c.rects);
    TLabelEditor editor(layout);
    editor.SetNameF(c.name_f);
    editor.SetNameE(c.name_e);
    editor.SetPageHeightText(c.page_height);
    ScriptedUI ui;
    // When the case should save, no dialog is expected at all.
    if (!c.message.empty()) ui.Expect(TMsgDlgType::mtError, std::string(c.message));
    std::optional<TLabelLayout> saved = editor.Save();
    EXPECT_EQ(saved.has_value(), c.message.empty()) << c.name_e << " " << c.page_height;
    if (saved) {
      // The saved layout carries name "A" and page height 1 parsed from the text, with the
      // rectangles unchanged.
      EXPECT_EQ(*saved, (TLabelLayout{"A", 1, layout.Rects}));
    }
  }
}

TEST(LabelEditor, APersianNameIsStoredMarkedInTheServerForm) {
  TLabelEditor editor(kOne);
  EXPECT_EQ(editor.NameE(), "One");
  EXPECT_EQ(editor.NameF(), "");
  // The page height is shown with two decimals.
  EXPECT_EQ(editor.PageHeightText(), "10.00");
  EXPECT_FALSE(editor.Changed());
  editor.SetNameF("برچسب پستي");  // wins over the Latin name
  EXPECT_TRUE(editor.Changed());
  std::optional<TLabelLayout> saved = editor.Save();
  ASSERT_TRUE(saved);
  // The Persian name is stored as "~" followed by its server text form. Reloading that layout
  // splits it back into the Persian field and an empty Latin field.
  EXPECT_EQ(saved->Name, "~" + DisplayToServerText("برچسب پستي"));
  TLabelEditor again(*saved);
  EXPECT_EQ(again.NameF(), "برچسب پستي");
  EXPECT_EQ(again.NameE(), "");
  // A name longer than the field is refused with the field's limit, not cut; at the limit
  // it is kept whole.
  editor.SetNameF("");
  // 80 Latin characters are refused with a message giving the limit 60 and the entered length 80.
  // Exactly 60 characters are saved whole.
  editor.SetNameE(std::string(80, 'x'));
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "نام لاتين حداکثر 60 حرف ميتواند داشته باشد (متن وارد شده 80 حرف است).");
    EXPECT_FALSE(editor.Save());
  }
  editor.SetNameE(std::string(60, 'x'));
  EXPECT_EQ(editor.Save()->Name, std::string(60, 'x'));
}

TEST(LabelEditor, Rows) {
  TLabelEditor editor(kOne);
  // Inserts an empty rectangle before row 0 and returns the new row's index, which pushes the old
  // rectangle down to row 1.
  EXPECT_EQ(editor.InsertRect(0), 0);  // before the current row
  EXPECT_EQ(editor.Rects(), (std::vector<TLabelRect>{{}, {1, 1, 2, 2}}));
  EXPECT_TRUE(editor.Changed());
  // "3/25" is read as 3.25, with the slash as the decimal separator. Non-numeric text and a row
  // past the end return false and leave the rectangles as they were.
  EXPECT_TRUE(editor.SetRectValue(0, kRectWidth, "3/25"));
  EXPECT_FALSE(editor.SetRectValue(0, kRectHeight, "abc"));
  EXPECT_FALSE(editor.SetRectValue(5, kRectHeight, "1"));
  EXPECT_EQ(editor.Rects()[0], (TLabelRect{0, 0, 3.25f, 0}));
  {
    ScriptedUI ui;
    // Each deletion asks first: No keeps the row and returns false, Yes deletes it.
    ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف برچسب تحت مکاننما.", mrNo);
    ui.Expect(TMsgDlgType::mtConfirmation, "برچسب", mrYes);
    EXPECT_FALSE(editor.DeleteRect(1));
    EXPECT_TRUE(editor.DeleteRect(1));
  }
  EXPECT_EQ(editor.Rects().size(), 1u);

  // A page holds at most 1000 labels.
  TLabelEditor full(TLabelLayout{"F", 10, std::vector<TLabelRect>(1000)});
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "1000");
  EXPECT_EQ(full.InsertRect(3), -1);
  EXPECT_EQ(full.Rects().size(), 1000u);
  EXPECT_FALSE(full.Changed());
}

TEST(LabelEditor, GenerationReplacesTheRectanglesAfterAskingAndRefusesBadValues) {
  // A grid of three columns by two rows of 5 by 3 labels.
  const TLabelGrid grid{1, 1, 5, 3, 0.1, 0.1, 0.1, 0.1, 3, 2, 0.5, 0.5};
  TLabelEditor editor(kOne);
  GridAnswers host;
  {
    // Declined: the dialog is not shown.
    ScriptedUI ui;
    // Declining the confirmation returns false before AskGrid is ever called.
    ui.Expect(TMsgDlgType::mtConfirmation, std::string(labels::kMsgConfirmGenerate), mrNo);
    EXPECT_FALSE(editor.Generate(host));
    EXPECT_EQ(host.asked, 0);
  }
  {
    // The dialog's defaults (width 0) and a count that is not whole are refused, each
    // reopening the dialog; then a sound grid replaces the rectangles.
    TLabelGridTexts not_whole = Texts(grid);
    // Index 9 is the row count, made a non-whole number.
    not_whole[9] = "2.5";
    // Three answers are queued. Each of the first two is rejected with an error and the dialog is
    // asked again, which is why AskGrid runs three times.
    host.answers = {Texts(TLabelGrid{}), not_whole, Texts(grid)};
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, std::string(labels::kMsgConfirmGenerate), mrYes);
    ui.Expect(TMsgDlgType::mtError, "عرض يک برچسب");
    ui.Expect(TMsgDlgType::mtError, "تعداد برچسبها در هر ستون");
    EXPECT_TRUE(editor.Generate(host));
  }
  EXPECT_EQ(host.asked, 3);
  EXPECT_EQ(editor.Rects(), GenerateLabels(grid));
  EXPECT_TRUE(editor.Changed());

  // Without rectangles nothing is asked; Cancel changes nothing.
  TLabelEditor empty(TLabelLayout{});
  GridAnswers cancel;
  ScriptedUI ui;
  EXPECT_FALSE(empty.Generate(cancel));
  EXPECT_EQ(cancel.asked, 1);
  EXPECT_TRUE(empty.Rects().empty());
  EXPECT_FALSE(empty.Changed());
}

TEST(LabelEditor, ClosingWithChangesAsks) {
  using A = TLabelEditor::TCloseAnswer;
  TLabelLayout saved;
  {
    ScriptedUI ui;  // nothing changed: nothing asked
    // An unchanged editor closes without asking and leaves `saved` alone.
    EXPECT_EQ(TLabelEditor(kOne).CloseQuery(saved), A::kClose);
  }
  TLabelEditor editor(kOne);
  // 0.5 is below the smallest page height Save accepts, so the editor is changed and cannot be
  // saved.
  editor.SetPageHeightText("0.5");
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtWarning, std::string(labels::kMsgUnsaved), mrCancel);
    ui.Expect(TMsgDlgType::mtWarning, std::string(labels::kMsgUnsaved), mrNo);
    ui.Expect(TMsgDlgType::mtWarning, std::string(labels::kMsgUnsaved), mrYes);
    ui.Expect(TMsgDlgType::mtError, std::string(kMsgBadPageHeight));  // Yes, but unsound
    // Cancel stays, No closes without saving, and Yes tries Save, whose error keeps the window
    // open.
    EXPECT_EQ(editor.CloseQuery(saved), A::kStay);
    EXPECT_EQ(editor.CloseQuery(saved), A::kClose);
    EXPECT_EQ(editor.CloseQuery(saved), A::kStay);
  }
  // With a valid height of 20, Yes saves into `saved` and reports kSaved.
  editor.SetPageHeightText("20");
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtWarning, std::string(labels::kMsgUnsaved), mrYes);
  EXPECT_EQ(editor.CloseQuery(saved), A::kSaved);
  EXPECT_EQ(saved, (TLabelLayout{"One", 20, kOne.Rects}));
}

}  // namespace
}  // namespace orv::test
