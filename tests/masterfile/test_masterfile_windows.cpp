// The main window's master file commands offscreen: both items enabled, each run on the
// active database through the program's own dialogs, the progress window and, for a far
// smaller result, the question with its own buttons.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "fixture.h"
#include "masterfile/master_texts.h"
#include "masterfile/windows/install.h"
#include "requests/dispatcher.h"
#include "shell/windows/main_form.h"
#include "shell/windows/qt_ui.h"
#include "windows/gui_support.h"

namespace orv::test {
namespace {

namespace txt = master_text;

// Returns the text of the dialog's QLabel child named "Message", which is where the tests read
// what a MessageForm says.
QString MessageOf(QWidget* w) { return w->findChild<QLabel*>("Message")->text(); }

// Each test gets a main form with the master file windows installed, a connected session and an
// open database 7 in a temporary directory.
class MasterWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartRequestDispatcher());
    TMainFormOptions options;
    // The dispatcher is already started above, so the form is told not to start one of its own.
    options.start_dispatcher = false;
    form_ = std::make_unique<TMainForm>(options);
    InstallMasterFileWindows(*form_);
    form_->Session().SetConnected(true);
    RequestDispatcher()->OpenDBID = 7;
    RequestDispatcher()->OpenDBPath = dir_.path() + "/";
    WriteDefs(dir_.path(), {});
    mstgen::TMasterBuilder b;
    for (int m = 1; m <= 20; ++m) b.Add(m, Rec(static_cast<uint32_t>(m)));
    // A zero pointer for MFN 4 makes exactly one damaged record among the 20, so a check counts 1.
    b.SetPointer(4, 0);
    Save(b, dir_.path());
  }
  void TearDown() override {
    // The form is released before the dispatcher it used is stopped.
    form_.reset();
    StopRequestDispatcher();
  }

  TQtUserInterface ui_;
  TempDir dir_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(MasterWindowsTest, TheItemsAreEnabled) {
  EXPECT_TRUE(form_->Item("mi_CheckMstr")->isEnabled());
  EXPECT_TRUE(form_->Item("mi_ReorgMstr")->isEnabled());
}

TEST_F(MasterWindowsTest, CheckAndReorganizeFromTheMenu) {
  {
    ModalScript script;
    // The two handlers answer the modal dialogs in the order they appear: the confirmation gets
    // Yes, then the result with its damaged count gets OK.
    script
        .On("MessageForm",
            [](QWidget* w) {
              EXPECT_EQ(MessageOf(w), QString::fromUtf8(txt::kConfirmCheck.data()));
              w->findChild<QPushButton*>("Yes")->click();
            })
        .On("MessageForm", [](QWidget* w) {
          EXPECT_EQ(MessageOf(w), QString::fromUtf8(
                                      txt::WithDamagedCount(txt::kCheckDone, 1).c_str()));
          w->findChild<QPushButton*>("OK")->click();
        });
    form_->Item("mi_CheckMstr")->trigger();
    EXPECT_TRUE(script.WaitDone());
  }
  // The log writes the MFN right-aligned in eight characters, then the rule's message and CRLF.
  EXPECT_NE(ReadBytes(dir_ / "MST$LOG.ERR").find("       4 XRF value is zero\r\n"),
            std::string::npos);
  {
    ModalScript script;
    script.Click("MessageForm", "Yes").Click("MessageForm", "OK");
    form_->Item("mi_ReorgMstr")->trigger();
    EXPECT_TRUE(script.WaitDone());
  }
  EXPECT_TRUE(platform::FileExists(dir_ / "MST.OLD"));
}

TEST_F(MasterWindowsTest, AFarSmallerResultAsksWithItsOwnButtons) {
  // An empty XREF.DAT leaves every record unreadable, so the result is far smaller; answering
  // bt_Keep must leave MASTER.DAT as it was, with no MST.NEW behind.
  WriteBytes(dir_ / "XREF.DAT", "");
  const std::string master = ReadBytes(dir_ / "MASTER.DAT");
  ModalScript script;
  script.Click("MessageForm", "Yes").Click("TReorgQuestion", "bt_Keep");
  form_->Item("mi_ReorgMstr")->trigger();
  EXPECT_TRUE(script.WaitDone());
  EXPECT_EQ(ReadBytes(dir_ / "MASTER.DAT"), master);
  EXPECT_FALSE(platform::FileExists(dir_ / "MST.NEW"));
}

}  // namespace
}  // namespace orv::test
