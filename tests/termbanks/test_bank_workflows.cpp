// The bank list, the terms editor and the word lists against the real server: the files a
// new bank gets, the list version (103) and the claims (102) between two stations, every
// command read back from the files, and the word lists' round trip.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "bank_bytes.h"
#include "server_session.h"
#include "support/scripted_ui.h"
#include "termbanks/bank_list.h"
#include "termbanks/bank_texts.h"
#include "termbanks/word_list.h"
#include "text/cp1256.h"
#include "text/text_helpers.h"

namespace orv::test {
namespace {

class Host : public TBankListHost, public TTermEditorHost, public TWordListHost {
 public:
  std::function<void(TBankDefinition&)> define;  // fills the definition dialog
  std::deque<TBankNames> names;
  std::function<void(TTermEditor&)> terms;
  std::deque<std::string> typed;  // the term dialog's answers
  std::optional<TImportDialogValues> import;
  std::deque<std::pair<std::string, std::string>> words;

  bool AskDefinition(TBankDefinition& d, bool editing) override {
    if (!define) return false;
    define(d);
    return ValidateBankDefinition(d, editing) == TDefinitionField::kNone;
  }
  bool AskNames(TBankNames& n) override {
    if (names.empty()) return false;
    n = names.front();
    names.pop_front();
    return ValidateBankNames(n);
  }
  void ShowTerms(TTermEditor& editor) override {
    if (terms) terms(editor);
  }
  bool AskTerm(std::string& text) override {
    if (typed.empty()) return false;
    text = typed.front();
    typed.pop_front();
    return true;
  }
  bool AskImport(TImportDialogValues& values, bool) override {
    if (!import) return false;
    values = *import;
    return true;
  }
  bool AskWord(std::string& persian, std::string& latin) override {
    if (words.empty()) return false;
    std::tie(persian, latin) = words.front();
    words.pop_front();
    return ValidateWord(persian, latin);
  }
};

std::string Stored(const std::string& utf8, bool rtl) { return TermFromTyped(utf8, rtl); }

class BankWorkflowTest : public ServerSessionTest {
 protected:
  // Defines bank `id` through the list's add command.
  void AddBank(TWordBankList& list, uint16_t id, bool rtl, bool unique, int method = 0,
               const std::string& separator = "") {
    host_.define = [=](TBankDefinition& d) {
      d.id_text = std::to_string(id);
      d.latin_name = "BANK " + std::to_string(id);
      d.method = method;
      d.separator = separator;
      d.precision_text = "20";
      d.unique = unique;
      d.right_to_left = rtl;
    };
    list.Add();
    ASSERT_EQ(list.Rows().at(static_cast<size_t>(list.Current())).id, id);
  }
  std::vector<std::string> Terms(uint16_t id) {
    TTermBankFile bank;
    EXPECT_TRUE(bank.Open(Install(), id));
    std::vector<std::string> terms;
    for (size_t i = 1; i <= bank.Count(); ++i) terms.push_back(*bank.ReadTerm(i));
    return terms;
  }

  ScriptedUI ui_;
  Host host_;
};

// The server makes a new bank's files from the definition: its fields, sorted when
// unique, zeros after the name; the row shows the definition.
TEST_F(BankWorkflowTest, ANewBanksFilesCarryItsDefinition) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  uint16_t next = 1;
  for (const TBankRow& r : list.Rows()) next = std::max<uint16_t>(next, r.id + 1);
  struct Case {
    uint16_t id;
    bool rtl, unique;
    int method;
    std::string persian, latin, separator;
  };
  const Case cases[] = {
      {50, true, true, 3, "بانک آزمون", "", "/"},
      {51, false, false, 2, "", "Subjects", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    host_.define = [&](TBankDefinition& d) {
      EXPECT_EQ(d.id_text, std::to_string(next));
      EXPECT_EQ(d.precision_text, "0");
      d.id_text = std::to_string(c.id);
      d.persian_name = c.persian;
      d.latin_name = c.latin;
      d.method = c.method;
      d.separator = c.separator;
      d.precision_text = "20";
      d.unique = c.unique;
      d.right_to_left = c.rtl;
    };
    list.Add();
    next = std::max<uint16_t>(next, c.id + 1);
    BankFields f;
    f.id = c.id;
    f.direction = c.rtl;
    f.name = c.persian.empty() ? c.latin : "~" + EncodeServerText(true, Utf8ToCp1256(c.persian));
    f.method = static_cast<uint8_t>(c.method);
    f.separator = c.separator.empty() ? 0 : '/';
    f.unique = c.unique;
    f.sorted = c.unique;
    f.precision = 20;
    EXPECT_EQ(ReadFileBytes(BankPath(c.id, ".DIR")), IndexHeader(f));
    EXPECT_EQ(ReadFileBytes(BankPath(c.id, ".TXT")), TextSignature());
    const TBankRow& row = list.Rows().at(static_cast<size_t>(list.Current()));
    EXPECT_EQ(row.id, c.id);
    EXPECT_EQ(row.NameText(), c.persian.empty() ? c.latin : c.persian);
    EXPECT_EQ(row.DirectionText(), c.rtl ? "راست به چپ" : "چپ به راست");
    EXPECT_EQ(row.EvalTypeName(), c.method == 3 ? "حرف به حرف با جداکننده \"/\"" : "کلمه به کلمه");
    EXPECT_EQ(row.UniqueText(), c.unique ? "غيرمجاز" : "مجاز");
    EXPECT_EQ(row.SortedText(), c.unique ? "مرتب شده" : "مرتب نشده");
  }
  // A number taken already is the server's refusal 105.
  ui_.Expect(TMsgDlgType::mtError, "");
  host_.define = [](TBankDefinition& d) {
    d.id_text = "50";
    d.latin_name = "again";
    d.precision_text = "20";
  };
  list.Add();
}

// What an interrupted change left beside a deleted bank's files does not come back into a
// new bank of the same number.
TEST_F(BankWorkflowTest, ANewBankStartsWithoutLeftoversOfAnOldOne) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  const BankImage old = MakeBank({61, 0, "OLD", 0, 0, 0, 0, 20}, {"old term"});
  for (const char* ext : {".NDX", ".DTM", ".NEW"}) {
    WriteFileBytes(BankPath(61, ext), ext == std::string(".NEW") ? old.text : old.index);
  }
  AddBank(list, 61, false, false);
  for (const char* ext : {".NDX", ".DTM", ".NEW"}) {
    EXPECT_FALSE(platform::FileExists(BankPath(61, ext))) << ext;
  }
  EXPECT_TRUE(Terms(61).empty());
  for (const char* ext : {".NDX", ".DTM"}) WriteFileBytes(BankPath(61, ext), old.index);
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmDeleteBank), mrYes);
  ASSERT_TRUE(list.Delete());
  for (const char* ext : {".DIR", ".TXT", ".NDX", ".DTM"}) {
    EXPECT_FALSE(platform::FileExists(BankPath(61, ext))) << ext;
  }
}

// Another station changes the list: a rename or delete with the old version is refused
// (103), the list is read again, and the command can be made again.
TEST_F(BankWorkflowTest, AListChangedElsewhereIsReadAgain) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  AddBank(list, 52, false, false);
  Client other;
  ASSERT_TRUE(OpenOther(other));
  auto change_elsewhere = [&] {
    TPayloadWriter w;
    w.ShortStr("RENAMED ELSEWHERE");
    ASSERT_EQ(other.Call(rq::kRenameTextBank, 52, BankListVersion(other), 0, w.Take()).r_ReplyCode,
              0);
  };
  change_elsewhere();
  host_.names = {{"52", "", "NEW NAME"}};
  ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kListChangedOnRename));
  list.Rename();
  EXPECT_EQ(list.Rows().at(static_cast<size_t>(list.Current())).name, "RENAMED ELSEWHERE");
  host_.names = {{"52", "نام تازه", ""}};
  list.Rename();
  // The kept version follows the server's: the next command is not refused.
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmDefragment), mrNo);
  list.Defragment();
  EXPECT_EQ(Terms(52).size(), 0u);
  ASSERT_TRUE(list.Load());
  ASSERT_TRUE(list.SelectBank(52));
  EXPECT_EQ(list.Rows().at(static_cast<size_t>(list.Current())).NameText(), "نام تازه");

  change_elsewhere();
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmDeleteBank), mrYes);
  ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kListChangedOnDelete));
  list.Delete();
  EXPECT_TRUE(platform::FileExists(BankPath(52, ".DIR")));
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmDeleteBank), mrYes);
  list.Delete();
  EXPECT_FALSE(list.SelectBank(52));
  EXPECT_FALSE(platform::FileExists(BankPath(52, ".DIR")));
}

// A bank claimed by one station is refused to the other (102) until released; the claim
// is released however the command ends.
TEST_F(BankWorkflowTest, ClaimsBetweenTwoStations) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  AddBank(list, 53, false, false);
  Client other;
  ASSERT_TRUE(OpenOther(other));
  auto claim_elsewhere = [&] {
    return other.Call(rq::kBeginTextBankEdit, 53, BankListVersion(other));
  };
  ASSERT_FALSE(claim_elsewhere().Refused());
  ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kBankClaimedElsewhere));
  list.Sort();
  ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kBankClaimedElsewhere));
  host_.names = {{"53", "", "X"}};
  list.Rename();
  other.Call(rq::kEndTextBankEdit, 53);

  // While this station works on the bank, the other is refused; when the work is
  // abandoned, the bank is free again.
  bool refused_meanwhile = false;
  host_.terms = [&](TTermEditor&) {
    const TRequestRec r = claim_elsewhere();
    refused_meanwhile = r.Refused() && r.Param == 102;
    AbortCommand();
  };
  EXPECT_FALSE(RunCommand([&] { list.EditTerms(); }));
  EXPECT_TRUE(refused_meanwhile);
  EXPECT_FALSE(claim_elsewhere().Refused());
  other.Call(rq::kEndTextBankEdit, 53);
}

TEST_F(BankWorkflowTest, TermsEditorAddsChangesAndDeletesTerms) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  AddBank(list, 54, true, true);
  host_.terms = [&](TTermEditor& editor) {
    EXPECT_EQ(editor.Name(), "BANK 54");
    host_.typed = {"سلام\r\nدنيا", "سلامدنيا", "کتاب ۱۲"};
    EXPECT_EQ(editor.Add(host_), 1u);
    EXPECT_EQ(editor.Rows(), std::vector<std::string>{"سلامدنيا"});
    ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kDuplicateTerm));
    EXPECT_EQ(editor.Add(host_), 0u);
    EXPECT_EQ(editor.Edit(host_, 1), 1u);
    EXPECT_EQ(editor.Rows(), std::vector<std::string>{"کتاب 12"});
    host_.typed = {"الف"};
    EXPECT_GE(editor.Add(host_), 1u);
    const auto& rows = editor.Rows();
    const size_t book =
        static_cast<size_t>(std::find(rows.begin(), rows.end(), "کتاب 12") - rows.begin() + 1);
    ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmDeleteTerm), mrYes);
    EXPECT_TRUE(editor.Delete(book));
    EXPECT_EQ(editor.Rows(), std::vector<std::string>{"الف"});
  };
  list.EditTerms();
  EXPECT_EQ(Terms(54), std::vector<std::string>{Stored("الف", true)});
  EXPECT_EQ(list.Rows().at(static_cast<size_t>(list.Current())).count, 1);
  // Every text written stays until the bank is defragmented.
  std::string texts =
      TextSignature() + Stored("سلامدنيا", true) + Stored("کتاب ۱۲", true) + Stored("الف", true);
  EXPECT_EQ(ReadFileBytes(BankPath(54, ".TXT")), texts);
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmDefragment), mrYes);
  list.Defragment();
  EXPECT_EQ(ReadFileBytes(BankPath(54, ".TXT")), TextSignature() + Stored("الف", true));
}

// A typed term longer than a term may be is cut, and the cut is reported.
TEST_F(BankWorkflowTest, ATermTooLongIsCutAndReported) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  AddBank(list, 60, false, false);
  host_.typed = {std::string(32001, 'x'), "short"};
  host_.terms = [&](TTermEditor& editor) {
    ui_.Expect(TMsgDlgType::mtWarning, bank_text::TermsCut(1));
    EXPECT_EQ(editor.Add(host_), 1u);
    ui_.Expect(TMsgDlgType::mtWarning, bank_text::TermsCut(1));
    host_.typed = {std::string(40000, 'y')};
    EXPECT_EQ(editor.Edit(host_, 1), 1u);
  };
  list.EditTerms();
  EXPECT_EQ(Terms(60), std::vector<std::string>{std::string(32000, 'y')});
}

// A file's lines go in with one index written; duplicates and cut lines are summed up once;
// the 10001st term is refused.
TEST_F(BankWorkflowTest, ImportFillsTheBankWritingTheIndexOnce) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  AddBank(list, 55, false, true);
  std::string file = "term 0\nterm 0\nterm 1\n  term 1\n\n";
  for (int i = 2; i < 10005; ++i) file += "term " + std::to_string(i) + "\n";
  WriteFileBytes(work_ / "terms.txt", file);
  host_.import = TImportDialogValues{};
  host_.import->file = work_ / "terms.txt";
  host_.import->to_text = "12";
  host_.terms = [&](TTermEditor& editor) {
    FailBankWriteAt(0);
    ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kBankFull));
    ui_.Expect(TMsgDlgType::mtWarning, bank_text::DuplicatesSkipped(2));
    const TImportOutcome outcome = editor.Import(host_, false);
    EXPECT_EQ(BankWriteSteps(), 2 + 4);  // one append, one index
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.full);
    EXPECT_EQ(outcome.added, 10000u);
    EXPECT_EQ(editor.Count(), 10000u);
    ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kBankFull));
    EXPECT_EQ(editor.Add(host_), 0u);
  };
  list.EditTerms();
  EXPECT_EQ(Terms(55).size(), 10000u);
  EXPECT_EQ(Terms(55).front(), "term 0");
}

TEST_F(BankWorkflowTest, ImportSummarisesDuplicatesAndCutsAndReversesTheOtherDirection) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  AddBank(list, 56, false, true);
  WriteFileBytes(work_ / "rtl.txt", "cba\r\n  zyx  \r\nfedcba987\r\ncba\r\n");
  host_.import = TImportDialogValues{};
  host_.import->file = work_ / "rtl.txt";
  host_.import->file_right_to_left = true;
  host_.import->to_text = "6";
  host_.terms = [&](TTermEditor& editor) {
    ui_.Expect(TMsgDlgType::mtWarning, bank_text::DuplicatesSkipped(1));
    ui_.Expect(TMsgDlgType::mtWarning, bank_text::TermsCut(1));
    editor.Import(host_, false);
    host_.import->file = work_ / "none.txt";
    ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kImportFileMissing));
    editor.Import(host_, false);
  };
  list.EditTerms();
  EXPECT_EQ(Terms(56), (std::vector<std::string>{"789abc", "abc", "xyz"}));
}

// The window's import checks what the console's does: the length range, and a NUL (no text
// file holds one); a stop keeps the terms read before it and says so.
TEST_F(BankWorkflowTest, ImportRefusesWhatItCannotTakeAndAStopSaysWhatItKept) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  AddBank(list, 62, false, false);
  WriteFileBytes(work_ / "t.txt", "a1\nb2\nc3\n");
  WriteFileBytes(work_ / "nul.txt", std::string("a1\nb\0\n", 6));
  host_.terms = [&](TTermEditor& editor) {
    const struct {
      std::string file, from, to, error;
    } refused[] = {
        {"t.txt", "0", "32000", std::string(bank_text::kMinLengthNumber)},
        {"t.txt", "1", "32001", std::string(bank_text::kMaxLengthNumber)},
        {"t.txt", "5", "3", std::string(bank_text::kLengthRange)},
        {"nul.txt", "1", "32000", bank_text::TextLineProblem(2, bank_text::kTextHoldsNul)},
    };
    for (const auto& r : refused) {
      SCOPED_TRACE(r.error);
      host_.import = TImportDialogValues{};
      host_.import->file = work_ / r.file;
      host_.import->from_text = r.from;
      host_.import->to_text = r.to;
      ui_.Expect(TMsgDlgType::mtError, r.error);
      EXPECT_FALSE(editor.Import(host_, false).ok);
      EXPECT_EQ(editor.Count(), 0u);
    }
    host_.import = TImportDialogValues{};
    host_.import->file = work_ / "t.txt";
    ui_.cancel_progress_after_events = 3;
    ui_.Expect(TMsgDlgType::mtInformation, bank_text::ImportStopped(2));
    const TImportOutcome outcome = editor.Import(host_, false);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.added, 2u);
  };
  list.EditTerms();
  EXPECT_EQ(Terms(62), (std::vector<std::string>{"a1", "b2"}));
}

// Redefining: a change of direction reverses the terms, becoming unique asks before
// duplicates go; Ctrl+Enter and the tool bar run the same command.
TEST_F(BankWorkflowTest, RedefineReversesAndAsksBeforeRemovingDuplicates) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  AddBank(list, 57, false, false);
  host_.typed = {"abc", "xyz", "ABC"};
  host_.terms = [&](TTermEditor& editor) {
    for (int i = 0; i < 3; ++i) editor.Add(host_);
  };
  list.EditTerms();
  host_.define = [](TBankDefinition& d) {
    EXPECT_EQ(d.latin_name, "BANK 57");
    EXPECT_EQ(d.precision_text, "20");
    d.right_to_left = true;
    d.unique = true;
    d.method = 1;
  };
  ui_.Expect(TMsgDlgType::mtConfirmation, bank_text::ConfirmRemoveDuplicates(1), mrYes);
  list.Redefine();
  EXPECT_EQ(Terms(57), (std::vector<std::string>{"CBA", "zyx"}));
  const TBankRow& row = list.Rows().at(static_cast<size_t>(list.Current()));
  EXPECT_TRUE(row.right_to_left);
  EXPECT_TRUE(row.sorted);
  EXPECT_EQ(row.count, 2);
}

// A left-to-right bank keeps its separator in the code page of its terms, so a separator
// outside ASCII splits them.
TEST_F(BankWorkflowTest, ALeftToRightBanksSeparatorMatchesItsTerms) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  AddBank(list, 58, false, false, 3, "§");
  EXPECT_EQ(list.Rows().at(static_cast<size_t>(list.Current())).SeparatorText(), "§");
  host_.typed = {"ab§c", "a§z"};
  host_.terms = [&](TTermEditor& editor) {
    editor.Add(host_);
    editor.Add(host_);
  };
  list.EditTerms();
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmSort), mrYes);
  list.Sort();
  // Heads first: "a" before "ab".
  EXPECT_EQ(Terms(58), (std::vector<std::string>{Utf8ToCp1256("a§z"), Utf8ToCp1256("ab§c")}));
}

TEST_F(BankWorkflowTest, SortAndUnsortAskFirst) {
  TWordBankList list(host_);
  ASSERT_TRUE(list.Load());
  AddBank(list, 59, false, false);
  host_.typed = {"b", "a"};
  host_.terms = [&](TTermEditor& editor) {
    editor.Add(host_);
    editor.Add(host_);
  };
  list.EditTerms();
  ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kNotSorted));
  list.Unsort();
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmSort), mrNo);
  list.Sort();
  EXPECT_EQ(Terms(59), (std::vector<std::string>{"b", "a"}));
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmSort), mrYes);
  list.Sort();
  EXPECT_EQ(Terms(59), (std::vector<std::string>{"a", "b"}));
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmSortAgain), mrNo);
  list.Sort();
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmUnsort), mrYes);
  list.Unsort();
  EXPECT_FALSE(list.Rows().at(static_cast<size_t>(list.Current())).sorted);
}

// The word lists: read, changed, written whole and read back, Persian words included.
TEST_F(BankWorkflowTest, WordListsRoundTrip) {
  for (uint16_t kind : {kArticlesList, kLowValueList}) {
    SCOPED_TRACE(kind);
    TWordListEditor editor(kind);
    ASSERT_TRUE(editor.Load());
    const std::vector<std::string> before = editor.Words();
    if (kind == kArticlesList) {
      EXPECT_EQ(before, (std::vector<std::string>{"A", "AN", "THE"}));
    }
    host_.words = {{"واژه", "IGNORED"}, {"", "OF"}};
    EXPECT_GE(editor.Add(host_), 0);
    EXPECT_GE(editor.Add(host_), 0);
    host_.words = {{"", "OF"}};
    ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kDuplicateWord));
    EXPECT_EQ(editor.Add(host_), -1);
    EXPECT_FALSE(editor.Saved());
    ASSERT_TRUE(editor.Save());

    TWordList raw;
    ASSERT_EQ(GetWordList(1, kind, raw), kDone);
    std::vector<std::string> words;
    ASSERT_TRUE(ReadWordBlock(raw, words));
    const std::string persian = "~" + EncodeServerText(true, Utf8ToCp1256("واژه"));
    EXPECT_NE(std::find(words.begin(), words.end(), persian), words.end());

    TWordListEditor again(kind);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Words(), editor.Words());
    const int row = again.Find(persian);
    ASSERT_GE(row, 0);
    EXPECT_EQ(again.DisplayWord(static_cast<size_t>(row)), "واژه");
    std::string p, l;
    again.SplitWord(static_cast<size_t>(row), p, l);
    EXPECT_EQ(p, "واژه");
    EXPECT_EQ(l, "");
    // Closing unsaved changes asks; a cancelled dialog counts as a change.
    host_.words = {};
    again.Add(host_);
    ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kSaveBeforeClosing), mrNo);
    EXPECT_TRUE(again.CloseQuery());
  }
  // An empty list is saved as a block of no bytes.
  TWordListEditor editor(kLowValueList);
  ASSERT_TRUE(editor.Load());
  while (!editor.Words().empty()) {
    ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kConfirmDeleteWord), mrYes);
    editor.Delete(0);
  }
  ASSERT_TRUE(editor.Save());
  TWordList raw;
  ASSERT_EQ(GetWordList(1, kLowValueList, raw), kDone);
  EXPECT_EQ(raw.Count(), 0u);
  // A list too big for the exchange form is not saved, and closing asks again.
  for (int i = 0; i < 300; ++i) editor.Insert(std::string(250, 'w') + std::to_string(i));
  ui_.Expect(TMsgDlgType::mtConfirmation, std::string(bank_text::kSaveBeforeClosing), mrYes);
  ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kWordListTooBig));
  EXPECT_FALSE(editor.CloseQuery());
  ASSERT_EQ(GetWordList(1, kLowValueList, raw), kDone);
  EXPECT_EQ(raw.Count(), 0u);
}

}  // namespace
}  // namespace orv::test
