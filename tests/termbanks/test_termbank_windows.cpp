// The term bank and word list windows offscreen, against the real server, driven by their
// controls' names: the definition dialog's rules, Ctrl+Enter redefining, the terms editor
// and its term dialog, the word list and its closing question; the menu items.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest/QTest>

#include "bank_bytes.h"
#include "server_session.h"
#include "shell/windows/main_form.h"
#include "shell/windows/qt_ui.h"
#include "termbanks/bank_texts.h"
#include "termbanks/windows/bank_dialogs.h"
#include "termbanks/windows/install.h"
#include "termbanks/windows/text_bank_form.h"
#include "termbanks/windows/word_bank_form.h"
#include "termbanks/windows/word_db_form.h"
#include "windows/gui_support.h"

namespace orv::test {
namespace {

template <class T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

QString MessageOf(QWidget* w) { return w->findChild<QLabel*>("Message")->text(); }

class TermBankWindowsTest : public ServerSessionTest {
 protected:
  TQtUserInterface ui_;
};

TEST(TermBankMenu, TheItemsAreEnabled) {
  TMainFormOptions options;
  options.start_dispatcher = false;
  TMainForm form(options);
  InstallTermBankWindows(form);
  for (const char* item : {"mi_WordBank", "N3", "N4"}) {
    EXPECT_TRUE(form.Item(QString::fromLatin1(item))->isEnabled()) << item;
  }
}

// A bank keeps one name: with both typed, the Latin one is dropped only after a question;
// No goes back to the Latin box.
TEST_F(TermBankWindowsTest, BothNamesTypedAsksBeforeTheLatinOneIsDropped) {
  TBankDefinition d;
  d.id_text = "71";
  d.persian_name = "سرعنوانها";
  d.latin_name = "Headings";
  d.precision_text = "30";
  TWordBankAdd dialog(d, false);
  ModalScript script;
  script
      .On("WordBankAdd", [](QWidget* w) { Child<QPushButton>(w, "bt_OK")->click(); })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QString::fromUtf8(bank_text::kLatinNameDropped.data(),
                                                      bank_text::kLatinNameDropped.size()));
            Child<QPushButton>(w, "No")->click();
          })
      .On("WordBankAdd",
          [](QWidget* w) {
            ASSERT_TRUE(w->focusWidget());
            EXPECT_EQ(w->focusWidget()->objectName(), QStringLiteral("ed_NameE"));
            Child<QPushButton>(w, "bt_OK")->click();
          })
      .Click("MessageForm", "Yes");
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(script.WaitDone());
}

// A bank defined through the dialog: its default comparison length refused, the separator
// only for the last two methods, one character kept; Ctrl+Enter redefines it.
TEST_F(TermBankWindowsTest, DefineAndRedefineThroughTheDialog) {
  TWordBank window;
  ASSERT_TRUE(window.LoadList());
  window.show();
  QTableView* grid = Child<QTableView>(&window, "gr_Banks");
  {
    ModalScript script;
    script
        .On("WordBankAdd",
            [](QWidget* w) {
              EXPECT_EQ(w->windowTitle(), QStringLiteral("تعريف يک بانک واژه"));
              // Typing starts in the first box.
              ASSERT_TRUE(w->focusWidget());
              EXPECT_EQ(w->focusWidget()->objectName(), QStringLiteral("ed_NameF"));
              EXPECT_EQ(Child<QLineEdit>(w, "ed_Precious")->text(), "0");
              EXPECT_TRUE(Child<QRadioButton>(w, "rb_EvalType0")->isChecked());
              EXPECT_TRUE(Child<QRadioButton>(w, "rb_RightToLeft")->isChecked());
              EXPECT_FALSE(Child<QLineEdit>(w, "ed_Separator")->isEnabled());
              // The boxes hold what the bank's 40 bytes hold; a Persian name leaves one to "~".
              EXPECT_EQ(Child<QLineEdit>(w, "ed_NameF")->maxLength(), 39);
              EXPECT_EQ(Child<QLineEdit>(w, "ed_NameE")->maxLength(), 40);
              Child<QLineEdit>(w, "ed_ID")->setText("70");
              Child<QLineEdit>(w, "ed_NameE")->setText("Window bank");
              Child<QPushButton>(w, "bt_OK")->click();  // the comparison length is still 0
            })
        .On("MessageForm",
            [](QWidget* w) {
              // The refusal names its box.
              EXPECT_EQ(MessageOf(w), QString::fromStdString(bank_text::PrecisionRangeText()));
              EXPECT_TRUE(MessageOf(w).startsWith(QStringLiteral("دقت سنجش عبارتها (حرف)")));
              Child<QPushButton>(w, "OK")->click();
            })
        .On("WordBankAdd", [](QWidget* w) {
          Child<QRadioButton>(w, "rb_EvalType3")->click();
          QLineEdit* separator = Child<QLineEdit>(w, "ed_Separator");
          EXPECT_TRUE(separator->isEnabled());
          TypeText(separator, "/-");
          EXPECT_EQ(separator->text(), "/");
          Child<QRadioButton>(w, "rb_EvalType0")->click();
          EXPECT_FALSE(separator->isEnabled());
          EXPECT_EQ(separator->text(), "");
          Child<QRadioButton>(w, "rb_EvalType4")->click();
          TypeText(separator, "/");
          Child<QLineEdit>(w, "ed_Precious")->setText("25");
          Child<QPushButton>(w, "bt_OK")->click();
        });
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_TRUE(script.WaitDone());
  }
  ASSERT_EQ(window.List().Rows().at(static_cast<size_t>(window.List().Current())).id, 70);
  BankFields f;
  f.id = 70;
  f.direction = 1;
  f.name = "Window bank";
  f.method = 4;
  f.separator = '/';
  f.precision = 25;
  EXPECT_EQ(ReadFileBytes(BankPath(70, ".DIR")), IndexHeader(f));

  // Ctrl+Enter opens the dialog with the number locked and applies what it gives.
  ModalScript redefine;
  redefine.On("WordBankAdd", [](QWidget* w) {
    EXPECT_FALSE(Child<QLineEdit>(w, "ed_ID")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(w, "ed_Separator")->text(), "/");
    Child<QRadioButton>(w, "rb_LeftToRight")->click();
    Child<QCheckBox>(w, "cb_Unique")->click();
    Child<QPushButton>(w, "bt_OK")->click();
  });
  QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(redefine.WaitDone());
  f.direction = 0;
  f.unique = 1;
  f.sorted = 1;
  EXPECT_EQ(ReadFileBytes(BankPath(70, ".DIR")), IndexHeader(f));
}

// The terms editor of a right-to-left bank: no import buttons; a term typed with Enter is
// taken without a line break; the count follows.
TEST_F(TermBankWindowsTest, TermsEditorAddsATermFromItsDialog) {
  TWordBank window;
  ASSERT_TRUE(window.LoadList());
  {
    TWordBankList& list = window.List();
    ModalScript define;
    define.On("WordBankAdd", [](QWidget* w) {
      Child<QLineEdit>(w, "ed_ID")->setText("71");
      Child<QLineEdit>(w, "ed_NameF")->setText(QStringLiteral("بانک فارسي"));
      Child<QLineEdit>(w, "ed_Precious")->setText("30");
      Child<QPushButton>(w, "bt_OK")->click();
    });
    window.AddBank();
    ASSERT_TRUE(define.WaitDone());
    ASSERT_TRUE(list.SelectBank(71));
  }
  window.show();
  ModalScript script;
  script
      .On("TextBank",
          [](QWidget* w) {
            EXPECT_EQ(Child<QLabel>(w, "lb_BankName")->text(), QStringLiteral("بانک فارسي"));
            EXPECT_EQ(w->findChild<QObject*>("tb_ImportSimple"), nullptr);
            EXPECT_EQ(w->findChild<QObject*>("tb_ImportAdvanced"), nullptr);
            QTest::keyClick(Child<QTableView>(w, "gr_Terms"), Qt::Key_Insert);
          })
      .On("MemoEdit",
          [](QWidget* w) {
            QPlainTextEdit* memo = Child<QPlainTextEdit>(w, "me_Text");
            memo->setPlainText(QStringLiteral("سطر اول\nسطر دوم"));
            QTest::keyClick(memo, Qt::Key_Return);  // confirms, no new line
          })
      .On("TextBank", [](QWidget* w) {
        EXPECT_EQ(Child<QLabel>(w, "lb_Count")->text(), "1");
        QTableView* terms = Child<QTableView>(w, "gr_Terms");
        EXPECT_EQ(terms->model()->index(0, 0).data().toString(), QStringLiteral("سطر اولسطر دوم"));
        Child<QAction>(w, "tb_Close")->trigger();
      });
  Child<QAction>(&window, "tb_Terms")->trigger();
  ASSERT_TRUE(script.WaitDone());
  EXPECT_EQ(window.List().Rows().at(static_cast<size_t>(window.List().Current())).count, 1);
}

// The word list: the word dialog wants a word; closing with changes asks, and Yes saves.
TEST_F(TermBankWindowsTest, WordListAsksBeforeClosingAndSaves) {
  auto window = std::make_unique<TWordDB>(kLowValueList);
  ASSERT_TRUE(window->LoadList());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("بانک واژگان کمارزش"));
  window->show();
  ModalScript script;
  script.Click("WordDBAdd", "bt_OK")
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QString::fromUtf8(bank_text::kWordMissing.data()));
            Child<QPushButton>(w, "OK")->click();
          })
      .On("WordDBAdd",
          [](QWidget* w) {
            Child<QLineEdit>(w, "ed_WordF")->setText(QStringLiteral("ولي"));
            Child<QPushButton>(w, "bt_OK")->click();
          })
      .Click("MessageForm", "Yes");
  QTest::keyClick(Child<QTableView>(window.get(), "gr_Words"), Qt::Key_Insert);
  QTimer::singleShot(0, [&] { window->reject(); });
  ASSERT_TRUE(script.WaitDone());
  EXPECT_FALSE(window->isVisible());
  TWordListEditor again(kLowValueList);
  ASSERT_TRUE(again.Load());
  EXPECT_GE(again.Find(StoredWord("ولي", "")), 0);
}

// The lists print through the printing facility: the bank list with its title and margin,
// the word list with its caption and its description column shown for the print only.
TEST_F(TermBankWindowsTest, ListsPrintWithTheirTitlesAndColumns) {
  TWordBank banks;
  ASSERT_TRUE(banks.LoadList());
  const TReportBasicParams bank_params = banks.PrintParams();
  EXPECT_EQ(bank_params.title, "بانک واژگان");
  EXPECT_EQ(bank_params.margin, 30);
  EXPECT_EQ(bank_params.rows.size(), banks.List().Rows().size());
  std::vector<std::string> printed;
  for (const TReportColumn& c : bank_params.columns) {
    if (c.visible) printed.push_back(c.field);
  }
  EXPECT_EQ(printed, (std::vector<std::string>{"wb_ID", "wb_Name", "wb_Dir", "wb_EvalTypeName",
                                               "wb_Sorted", "wb_Unique", "wb_Count"}));

  TWordDB words(kArticlesList);
  ASSERT_TRUE(words.LoadList());
  words.show();
  const TReportBasicParams word_params = words.PrintParams();
  EXPECT_EQ(word_params.title, "بانک واژگان حروف تعريف");
  EXPECT_EQ(word_params.margin, 30);
  ASSERT_EQ(word_params.columns.size(), 3u);
  EXPECT_FALSE(word_params.columns[0].visible);
  EXPECT_TRUE(word_params.columns[2].visible);
  EXPECT_EQ(word_params.columns[2].title, "توضيحات");
  EXPECT_EQ(word_params.columns[2].width, 260);
  QTableView* grid = Child<QTableView>(&words, "gr_Words");
  EXPECT_TRUE(grid->isColumnHidden(2));
  ModalScript preview;
  preview.On("TGridReportForm", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  Child<QAction>(&words, "tb_Print")->trigger();
  EXPECT_TRUE(preview.WaitDone());
}

}  // namespace
}  // namespace orv::test
