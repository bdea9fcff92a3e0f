// The import windows on the offscreen platform, driven by their controls' names, against the
// stand-in server.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <filesystem>

#include "../windows/gui_support.h"
#include "fixtures.h"
#include "import/copy_defs.h"
#include "import/windows/copy_dest_select.h"
#include "import/windows/install.h"
#include "servers/windows/db_list_path_form.h"
#include "shell/windows/main_form.h"
#include "shell/windows/qt_ui.h"
#include "support/admin_session.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Writes a path into a dialog's ed_Path field. The ASSERT returns only from this helper, but the
// failure still marks the test.
void SetPath(QWidget* w, const std::string& path) {
  auto* e = w->findChild<QLineEdit*>(QStringLiteral("ed_Path"));
  ASSERT_TRUE(e);
  e->setText(QString::fromStdString(path));
}

TEST(ImportWindows, CopyCommandIsProvided) {
  TMainForm form(TMainFormOptions{false});
  InstallImportWindows(form);
  // InstallImportWindows adds this action to the main form.
  QAction* item = form.Item(QStringLiteral("mi_CopyFDT"));
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->isVisible());  // the item stays hidden
  item->setVisible(true);           // (a hidden action reads as disabled)
  EXPECT_TRUE(item->isEnabled());
}

// The source dialog keeps itself open on a folder without IMPFDT, then the copy runs.
TEST(ImportWindows, CopyDefinitionsToTheServer) {
  TempDir tmp;
  ServerProcess server;
  // A real server process and an admin session, so the copy has somewhere to write.
  ASSERT_TRUE(server.Start(tmp / "root", {"--admin-password", "pw"}));
  AdminSession session;
  ASSERT_TRUE(session.Open(server.port(), "pw"));
  fs::create_directories(tmp / "defs/IMPFDT");
  // defs has an IMPFDT folder holding one file; empty has none, which makes the dialog refuse it.
  WriteFile(tmp / "defs/IMPFDT/NOTES.TXT", "notes");
  fs::create_directories(tmp / "empty");
  const bool exists = fs::exists(tmp / "root/install/IMPFDT");

  TQtUserInterface ui;
  ModalScript script;
  // The dialog is first given the empty folder and refused with a message; after OK it is opened
  // again, and defs is accepted.
  script
      .On("TImpFileCopyDestSelect",
          [&](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("کپي روشهاي تبديل"));
            SetPath(w, tmp / "empty");
            w->findChild<QAbstractButton*>(QStringLiteral("bt_OK"))->click();
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_TRUE(w->findChild<QWidget*>("Message"));
            w->findChild<QAbstractButton*>(QStringLiteral("OK"))->click();
          })
      .On("TImpFileCopyDestSelect", [&](QWidget* w) {
        SetPath(w, tmp / "defs");
        w->findChild<QAbstractButton*>(QStringLiteral("bt_OK"))->click();
      });
  if (exists) script.Click("MessageForm", "Yes");
  script.Click("MessageForm", "OK");
  // Runs the whole copy through the real asking functions, with the script answering each modal
  // window in turn.
  std::optional<TImportDefsCopyReport> report =
      CopyImportDefsToServer({AskImportDefsSource, AskServerFolder});
  EXPECT_TRUE(script.WaitDone());
  ASSERT_TRUE(report);
  // Only NOTES.TXT is reported as copied.
  EXPECT_EQ(report->copied, std::vector<std::string>{"NOTES.TXT"});
  EXPECT_TRUE(fs::exists(tmp / "root/install/IMPFDT/NOTES.TXT"));
}

TEST(ImportWindows, CancelEndsTheCommand) {
  TQtUserInterface ui;
  ModalScript script;
  // Cancelling the source dialog makes AskImportDefsSource return an empty result, which ends the
  // command.
  script.Click("TImpFileCopyDestSelect", "bt_Cancel");
  EXPECT_FALSE(AskImportDefsSource());
  EXPECT_TRUE(script.WaitDone());
}

}  // namespace
}  // namespace orv::test
