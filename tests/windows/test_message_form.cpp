// The message dialog: titles, button order (lowest bit rightmost), default and cancel
// buttons, Escape, the close box, word wrap, Ctrl+C; the message interface through it; the
// stay-on-top window stepping aside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

#include "gui_support.h"
#include "ui/messages.h"
#include "shell/windows/app_setup.h"
#include "shell/windows/message_form.h"
#include "shell/windows/qt_ui.h"
#include "shell/windows/wait_form.h"

namespace orv::test {
namespace {

// Sorts the dialog's push buttons by descending x and returns their object names, so the first
// name is the rightmost button. Comparing the result with an expected list checks the on-screen
// order whatever order findChildren gives.
QStringList ButtonsRightToLeft(const TMessageForm& form) {
  QList<QPushButton*> buttons = form.findChildren<QPushButton*>();
  std::sort(buttons.begin(), buttons.end(),
            [](QPushButton* a, QPushButton* b) { return a->x() > b->x(); });
  QStringList names;
  for (QPushButton* b : buttons) names << b->objectName();
  return names;
}

// Each case gives a button set, its expected right-to-left order, the button that must be the
// default, and the result Escape must produce. An escape_result of -1 marks a set with no cancel
// button, where Escape must leave the dialog open. In the mbOK case the lone OK also answers
// Escape, and for Abort/Retry/Ignore the default is the middle button, not the rightmost.
TEST(MessageForm, ButtonOrderDefaultAndEscape) {
  struct Case {
    TMsgDlgButtons buttons;
    QStringList right_to_left;
    QString default_button;
    int escape_result;
  };
  const Case cases[] = {
      {mbOKCancel, {"OK", "Cancel"}, "OK", mrCancel},
      {mbYesNo, {"Yes", "No"}, "Yes", mrNo},
      {mbYesNoCancel, {"Yes", "No", "Cancel"}, "Yes", mrCancel},
      {mbOK, {"OK"}, "OK", mrOk},
      {mbAbort | mbRetry | mbIgnore, {"Abort", "Retry", "Ignore"}, "Retry", -1},
  };
  for (const Case& c : cases) {
    TMessageForm form(QStringLiteral("متن پيام"), TMsgDlgType::mtConfirmation, c.buttons, false);
    // Showing the form lets its layout place the buttons before their x positions are compared,
    // and gives Escape a visible dialog to close.
    form.show();
    EXPECT_EQ(ButtonsRightToLeft(form), c.right_to_left);
    // ASSERT rather than EXPECT, so a null default button ends this test before the next line
    // dereferences it.
    ASSERT_TRUE(form.DefaultButton());
    EXPECT_EQ(form.DefaultButton()->objectName(), c.default_button);
    EXPECT_TRUE(form.DefaultButton()->isDefault());
    if (c.escape_result < 0) {
      // No cancel button: Escape does nothing.
      EXPECT_EQ(form.CancelButton(), nullptr);
      QTest::keyClick(&form, Qt::Key_Escape);
      EXPECT_TRUE(form.isVisible());
      continue;
    }
    // A hidden form whose result equals the case's value shows that Escape pressed the cancel
    // button.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), c.escape_result);
  }
}

TEST(MessageForm, CaptionsTitlesAndTheCloseBox) {
  TMessageForm form(QStringLiteral("x"), TMsgDlgType::mtError, mbYesNo, false);
  // The error kind sets its own title, and each button caption carries an ampersand for its
  // keyboard accelerator.
  EXPECT_EQ(form.windowTitle(), QStringLiteral("خطا"));
  EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("Yes"))->text(), QStringLiteral("&بله"));
  EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("No"))->text(), QStringLiteral("&خير"));
  EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("Image")));
  form.show();
  form.close();  // the close box gives 2 whatever the buttons
  EXPECT_EQ(form.result(), mrCancel);

  // Only mtCustom takes the program's title and goes without the Image label; the loop checks that
  // every other kind has one.
  const std::pair<TMsgDlgType, QString> titles[] = {
      {TMsgDlgType::mtWarning, QStringLiteral("اخطار")},
      {TMsgDlgType::mtInformation, QStringLiteral("آگاهي")},
      {TMsgDlgType::mtConfirmation, QStringLiteral("تاييد")},
      {TMsgDlgType::mtCustom, ProgramTitle()},
  };
  for (const auto& [kind, title] : titles) {
    TMessageForm f(QStringLiteral("x"), kind, mbOK, false);
    EXPECT_EQ(f.windowTitle(), title);
    EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("Image")) != nullptr,
              kind != TMsgDlgType::mtCustom);
  }
}

TEST(MessageForm, CtrlCCopiesTheWholeDialogAsText) {
  TMessageForm form(QStringLiteral("تاييد قطع اتصال"), TMsgDlgType::mtConfirmation, mbYesNo,
                    false);
  form.show();
  QGuiApplication::clipboard()->clear();
  // The shortcut is sent to the default button rather than the form, so the copy must work from a
  // child widget.
  QTest::keyClick(form.DefaultButton(), Qt::Key_C, Qt::ControlModifier);
  // The expected text uses rule lines of 27 dashes with CRLF endings to separate the title, the
  // message and the captions. Each caption loses its ampersand and is followed by three spaces:
  // Yes/No gives the two captions with three spaces after each.
  const QString dashes(27, QLatin1Char('-'));
  const QString expected = dashes + "\r\n" + QStringLiteral("تاييد") + "\r\n" + dashes + "\r\n" +
                           QStringLiteral("تاييد قطع اتصال") + "\r\n" + dashes + "\r\n" +
                           QStringLiteral("بله   خير   ") + "\r\n" + dashes + "\r\n";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
  // Copying must leave the dialog open.
  EXPECT_TRUE(form.isVisible());
}

TEST(MessageForm, LongTextWrapsWithinHalfTheScreen) {
  QString text;
  // Sixty repetitions of a seven-character word make 420 characters, far more than fits on one
  // line within half the screen.
  for (int i = 0; i < 60; ++i) text += QStringLiteral("پايگاه ");
  TMessageForm form(text, TMsgDlgType::mtInformation, mbOK, false);
  auto* label = form.findChild<QLabel*>(QStringLiteral("Message"));
  ASSERT_TRUE(label);
  // Half the primary screen's width caps the label's width; a height above two lines of the
  // label's font shows the text was wrapped.
  const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
  EXPECT_LE(label->width(), half);
  EXPECT_GT(label->height(), 2 * label->fontMetrics().height());
  EXPECT_TRUE(label->wordWrap());
  EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);
  // Everything fits inside the dialog.
  for (QWidget* w : form.findChildren<QWidget*>()) {
    // Each child's geometry is tested against the form's rectangle, and the child's object name is
    // printed when the test fails.
    EXPECT_TRUE(form.rect().contains(w->geometry())) << w->objectName().toStdString();
  }
}

// A path in a Persian message is laid out left to right on its own (an isolate), so its
// slashes stay where they belong; what is copied is the text as given.
TEST(MessageForm, APathInAPersianMessageKeepsItsOrder) {
  const QString text = QStringLiteral("محل ذکر شده خالي نيست.\n/srv/tavisk/databases/parent/");
  TMessageForm form(text, TMsgDlgType::mtError, mbOK, false);
  // The displayed text wraps the path in U+2066 (left-to-right isolate) and U+2069 (pop
  // directional isolate).
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Message"))->text(),
            QStringLiteral("محل ذکر شده خالي نيست.\n") + QChar(0x2066) +
                QStringLiteral("/srv/tavisk/databases/parent/") + QChar(0x2069));
  // ClipboardText holds the message as passed, without the isolate marks.
  EXPECT_TRUE(form.ClipboardText().contains(text));
}

class MessageInterfaceTest : public ::testing::Test {
 protected:
  // The fixture's ui_ member is constructed before SetUp runs and destroyed after the test; SetUp
  // makes the application right-to-left for every test here.
  void SetUp() override { QApplication::setLayoutDirection(Qt::RightToLeft); }
  TQtUserInterface ui_;
};

TEST_F(MessageInterfaceTest, ShowMessageDlgReturnsTheButtonPressed) {
  // Each Click names a dialog by object name and the button to press. It is queued before the call
  // that shows the dialog, because that call returns only after a button is pressed.
  ModalScript script;
  script.Click("MessageForm", "No");
  EXPECT_EQ(ShowMessageDlg("سؤال", TMsgDlgType::mtConfirmation, mbYesNoCancel), mrNo);
  script.Click("MessageForm", "No");
  // ConfirmDelete maps No to false and Yes to true.
  EXPECT_FALSE(ConfirmDelete("رکورد"));
  script.Click("MessageForm", "Yes");
  EXPECT_TRUE(ConfirmDelete("رکورد"));
}

TEST_F(MessageInterfaceTest, SystemStyleUsesTheSystemsMessageBox) {
  ModalScript script;
  // The out-of-memory message is a QMessageBox named SystemMessageBox, not a MessageForm; the
  // handler checks its text and clicks its OK button.
  script.On("SystemMessageBox", [](QWidget* w) {
    EXPECT_EQ(qobject_cast<QMessageBox*>(w)->text(), QStringLiteral("Out of Memory."));
    w->findChild<QAbstractButton*>(QStringLiteral("OK"))->click();
  });
  ShowOutOfMemory();
  EXPECT_TRUE(script.Done());
}

TEST_F(MessageInterfaceTest, AStayOnTopWindowStepsAsideForAnAbandoningError) {
  TWaitFrm wait;
  wait.ShowProgress("کار طولاني", true);
  // The wait window is made the active window before the error is shown.
  QApplication::setActiveWindow(&wait);
  ASSERT_TRUE(wait.isVisible());
  bool hidden_during_message = false;
  ModalScript script;
  // Records whether the wait window was hidden while the message was up, then closes the message.
  script.On("MessageForm", [&](QWidget* w) {
    hidden_during_message = !wait.isVisible();
    w->findChild<QPushButton*>(QStringLiteral("OK"))->click();
  });
  bool aborted = false;
  // ShowErrorAndAbort ends by throwing EAbort once the message is closed; the catch records that
  // it did.
  try {
    ShowErrorAndAbort("خطا رخ داد");
  } catch (const EAbort&) {
    aborted = true;
  }
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(hidden_during_message);
  // The wait window is visible again afterwards and is closed by hand.
  EXPECT_TRUE(wait.isVisible());
  wait.Close();
}

}  // namespace
}  // namespace orv::test
