// The progress window: its two ways of showing, the cancel confirmation, and its modality.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "gui_support.h"
#include "shell/windows/qt_ui.h"
#include "shell/windows/wait_form.h"

namespace orv::test {
namespace {

// ui_ is declared before wait_, so it is constructed first and destroyed last. The helpers find
// children by object name and return null when none matches.
class WaitFormTest : public ::testing::Test {
 protected:
  TQtUserInterface ui_;
  TWaitFrm wait_;
  QPushButton* Cancel() { return wait_.findChild<QPushButton*>(QStringLiteral("bt_Cancel")); }
  QProgressBar* Bar() { return wait_.findChild<QProgressBar*>(QStringLiteral("pb_Progress")); }
  TAnimationArea* Animation() {
    return wait_.findChild<TAnimationArea*>(QStringLiteral("an_Animation"));
  }
};

TEST_F(WaitFormTest, ShowsAsAProgressOrAnAnimation) {
  EXPECT_EQ(wait_.windowTitle(), QStringLiteral("Please Wait"));
  // Before any Show call, the window has its fixed size and stays-on-top flag and is not running.
  EXPECT_EQ(wait_.size(), QSize(324, 113));
  EXPECT_TRUE(wait_.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(wait_.Running());

  // With false as the second argument, the cancel button is shown but disabled.
  wait_.ShowProgress("در حال کپي", false);
  EXPECT_TRUE(wait_.Running());
  EXPECT_TRUE(wait_.isVisible());
  // Application-modal while the loop lets window messages through.
  EXPECT_EQ(wait_.windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(QApplication::activeModalWidget(), &wait_);
  EXPECT_TRUE(Cancel()->isVisible());
  EXPECT_FALSE(Cancel()->isEnabled());
  EXPECT_EQ(Cancel()->text(), QStringLiteral("لغو عمليات"));
  EXPECT_TRUE(Bar()->isVisible());
  // Position 250 is shown as the bar's value 100.
  wait_.SetPosition(250);
  EXPECT_EQ(Bar()->value(), 100);
  EXPECT_EQ(wait_.findChild<QLabel*>(QStringLiteral("lb_Text"))->text(),
            QStringLiteral("در حال کپي"));

  // Switching a running window to animation hides the cancel button and the bar; Close then stops
  // the animation and hides the window.
  wait_.ShowAnimated("جستجو", 1);
  EXPECT_FALSE(Cancel()->isVisible());
  EXPECT_FALSE(Bar()->isVisible());
  EXPECT_TRUE(Animation()->Playing());
  wait_.Close();
  EXPECT_FALSE(wait_.Running());
  EXPECT_FALSE(wait_.isVisible());
  EXPECT_FALSE(Animation()->Playing());
}

TEST_F(WaitFormTest, CancelAsksAndOnlyYesStopsTheWork) {
  wait_.ShowProgress("پشتيبان", true);
  bool hidden_while_asking = false;
  ModalScript script;
  // The wait window must be hidden while the question is up; answering No leaves the work running
  // and the window shown again.
  script.On("MessageForm", [&](QWidget* w) {
    hidden_while_asking = !wait_.isVisible();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("تاييد"));
    w->findChild<QPushButton*>(QStringLiteral("No"))->click();
  });
  Cancel()->click();
  EXPECT_TRUE(hidden_while_asking);
  EXPECT_TRUE(wait_.Running());
  EXPECT_TRUE(wait_.isVisible());

  script.Click("MessageForm", "Yes");
  QTest::keyClick(&wait_, Qt::Key_Escape);  // Escape is the cancel button
  EXPECT_FALSE(wait_.Running());
  EXPECT_FALSE(wait_.isVisible());
}

TEST_F(WaitFormTest, ALoopSeesTheCancelBetweenItsSteps) {
  // The progress object is obtained through the user interface; the cast reaches CancelPressed,
  // which TProgress does not expose.
  std::unique_ptr<TProgress> progress = UserInterface().CreateProgress();
  progress->ShowProgress("حلقه", true);
  auto* frm = dynamic_cast<TWaitFrm*>(progress.get());
  ASSERT_TRUE(frm);
  ModalScript script;
  script.Click("MessageForm", "Yes");
  // The timer fires after 50 ms, inside the loop's ProcessEvents or qWait, and the scripted Yes
  // then stops the work. The cap of 100000 steps ends the loop if the cancel never arrives.
  QTimer::singleShot(50, frm, [frm] { frm->CancelPressed(); });
  int steps = 0;
  while (progress->Running() && steps < 100000) {
    ++steps;
    // steps % 100 keeps every position in the range 0 to 99.
    progress->SetPosition(steps % 100);
    progress->ProcessEvents();
    QTest::qWait(1);
  }
  EXPECT_FALSE(progress->Running());
  EXPECT_LT(steps, 100000);
}

}  // namespace
}  // namespace orv::test
