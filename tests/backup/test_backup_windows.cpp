// The backup windows offscreen and the backup list's run against the real server: the menu
// items, a child's parent joining the list, the databases captured while the targets are
// chosen (another station is refused) and released when the run ends, even when it failed;
// the identification report's lines; a run cancelled from its progress window; the window's
// choice of rotated sets.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>

#include <filesystem>
#include <fstream>

#include "backup/backup_list.h"
#include "backup/backup_texts.h"
#include "backup/identify.h"
#include "backup/rotation.h"
#include "backup/windows/backup_forms.h"
#include "backup/windows/install.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/request_codes.h"
#include "shell/windows/main_form.h"
#include "support/scripted_ui.h"
#include "termbanks/server_session.h"

namespace orv::test {
namespace {

TEST(BackupMenu, TheItemsAreEnabled) {
  TMainFormOptions options;
  options.start_dispatcher = false;
  TMainForm form(options);
  InstallBackupWindows(form);
  for (const char* item : {"mi_Backup", "mi_Identify", "mi_Control", "mi_Restore"}) {
    EXPECT_TRUE(form.Item(QString::fromLatin1(item))->isEnabled()) << item;
  }
}

TEST(BackupIdentifier, ShowsTheSetBesideTheCurrentSystem) {
  backup::TSignature s;
  s.kind = backup::kDefinitionsBackup;
  s.complete = 1;
  s.edb_name = "BOOKS";
  backup::TCurrentSystem now;
  now.edb_name = "BOOKS";
  now.summary.fields = 7;
  TBackUpIdentifier w(nullptr, backup::BuildIdentification(s, &now));
  EXPECT_EQ(w.width(), 640);
  EXPECT_EQ(w.findChild<QLabel*>("lb_Line0")->text().toStdString(), backup::texts::kTitleDefinitions);
  EXPECT_EQ(w.findChild<QLabel*>("lb_Current1")->text().toStdString(), backup::texts::kCurrentSystem);
  // A definitions-only set shows no record counts.
  for (QLabel* l : w.findChildren<QLabel*>()) {
    EXPECT_EQ(l->text().toStdString().find(backup::texts::kRecordsCaption), std::string::npos);
  }
  EXPECT_NE(w.findChild<QWidget*>("bt_Cancel"), nullptr);
}

class BackupListTest : public ServerSessionTest, public backup::TBackupListHost {
 protected:
  std::optional<std::string> ChooseTarget(uint16_t db, const std::string&) override {
    // Every database of the list is held for this run now: another station is refused.
    Client other;
    EXPECT_TRUE(OpenOther(other));
    TRequestRec r = other.Call(rq::kCaptureDatabase, 0, db);
    EXPECT_NE(r.r_ReplyCode, 0);
    EXPECT_EQ(r.Param, 120) << "database " << db << " is not captured";
    ++asked;
    return work_.path() + "/";
  }
  int asked = 0;
};

TEST_F(BackupListTest, AChildBringsItsParentAndEveryDatabaseIsReleasedAfterAFailure) {
  backup::TBackupList list(*this);
  ASSERT_TRUE(list.AddDatabases({2}));
  ASSERT_EQ(list.Rows().size(), 2u);
  EXPECT_EQ(list.Rows()[0].bu_DBID, 2);
  EXPECT_EQ(list.Rows()[1].bu_DBID, 1);
  ASSERT_TRUE(list.AddDatabases({1}));
  EXPECT_EQ(list.Rows().size(), 2u) << "a database is listed once";

  // The child's directory has a definition file but no master file (the demo's taken away):
  // its signature cannot be written, the run ends, and both databases are released.
  std::filesystem::remove(*temp_ / "root/databases/child/MASTER.DAT");
  std::ofstream(*temp_ / "root/databases/child/A.DEF") << "definitions";
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, std::string(backup::texts::kConfirmBackup), mrYes)
        .Expect(TMsgDlgType::mtError, "MASTER.DAT")
        .Expect(TMsgDlgType::mtError, std::string(backup::texts::kSetFailed));
    EXPECT_FALSE(RunCommand([&] { list.Run(backup::kFullBackup); }));
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(list.Rows().size(), 2u) << "the failed database stays in the list";
  for (uint16_t id : {1, 2}) {
    Client other;
    ASSERT_TRUE(OpenOther(other));
    EXPECT_NE(other.Call(rq::kCaptureDatabase, 0, id).Param, 120) << id << " still captured";
  }
}

TEST_F(BackupListTest, EachDatabaseIsListedByItsNameAsTheServerKeepsIt) {
  // The parent keeps only a Latin name: in code page 1256, not the server text form.
  ASSERT_EQ(SetDBNames(1, 1, "PARENT DEMO", ""), kDone);
  ASSERT_EQ(RequestDispatcher()->RefreshDBList(1), TDBListRefresh::kDone);
  backup::TBackupList list(*this);
  ASSERT_TRUE(list.AddDatabases({2}));
  ASSERT_EQ(list.Rows().size(), 2u);
  EXPECT_EQ(list.Rows()[0].bu_DbName, "پايگاه فرزند");
  EXPECT_EQ(list.Rows()[1].bu_DbName, "PARENT DEMO");
}

TEST_F(BackupListTest, ACancelFromTheProgressWindowEndsTheRunAndReleasesTheDatabase) {
  std::ofstream(*temp_ / "root/databases/parent/A.DEF") << "definitions";
  std::ofstream(*temp_ / "root/databases/parent/NOTES.SRC") << std::string(100000, 'n');
  backup::TBackupList list(*this);
  ASSERT_TRUE(list.AddDatabases({1}));
  {
    ScriptedUI ui;
    ui.cancel_progress_after_events = 1;
    ui.Expect(TMsgDlgType::mtConfirmation, std::string(backup::texts::kConfirmBackup), mrYes)
        .Expect(TMsgDlgType::mtInformation, std::string(backup::texts::kBackupCancelled));
    EXPECT_FALSE(RunCommand([&] { list.Run(backup::kFullBackup); }));
    EXPECT_EQ(ui.progress_created, 1) << "stopped while packing";
  }
  EXPECT_EQ(list.Rows().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(work_.path() + "/BACK.SGN"));
  Client other;
  ASSERT_TRUE(OpenOther(other));
  EXPECT_NE(other.Call(rq::kCaptureDatabase, 0, 1).Param, 120) << "still captured";
}

// The window with the directory chosen for every row (the picker itself is the folder
// chooser's, tested with it).
class TPickedBackupWindow final : public TBackUpDBs {
 public:
  explicit TPickedBackupWindow(std::string dir) : TBackUpDBs(nullptr), dir_(std::move(dir)) {}
  std::optional<std::string> ChooseTarget(uint16_t, const std::string&) override { return dir_; }

 private:
  std::string dir_;
};

TEST_F(BackupListTest, TheWindowsKeepChoiceMakesDatedSetsAndKeepsTheNewest) {
  std::ofstream(*temp_ / "root/databases/parent/A.DEF") << "definitions";
  const std::string root = work_.path() + "/rotated";
  TPickedBackupWindow w(root + "/");
  auto* keep = w.findChild<QCheckBox*>("cb_Keep");
  auto* count = w.findChild<QSpinBox*>("se_Keep");
  ASSERT_TRUE(keep && count);
  EXPECT_EQ(w.KeepCount(), 0u) << "off by default: the set goes into the chosen directory";
  EXPECT_FALSE(count->isEnabled());
  keep->setChecked(true);
  EXPECT_TRUE(count->isEnabled());
  EXPECT_EQ(count->maximum(), static_cast<int>(backup::kMaxKeep));
  count->setValue(2);
  std::vector<std::string> made;
  for (int run = 0; run < 3; ++run) {
    w.AddDatabases({1});
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, std::string(backup::texts::kConfirmBackup), mrYes)
        .Expect(TMsgDlgType::mtConfirmation, std::string(backup::texts::kVerified), mrNo);
    w.findChild<QAction*>("tb_Backup")->trigger();
    EXPECT_TRUE(w.List().Rows().empty()) << "run " << run;
    // The same layout as the console's: ROOT/ID/DATE/ with the marker and the set.
    std::vector<std::string> now;
    for (const auto& e : std::filesystem::directory_iterator(root + "/1")) {
      now.push_back(e.path().filename());
      EXPECT_TRUE(backup::IsSetFolderName(now.back())) << now.back();
      std::ifstream marker(e.path() / "ORVANE.SET");
      const std::string text((std::istreambuf_iterator<char>(marker)), {});
      EXPECT_EQ(backup::ParseMarker(text), backup::TMarkerState::kVerified) << text;
      for (const char* f : {"BACK.SGN", "BACK.DIR", "BACK.DAT"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(e.path() / f)) << f;
      }
    }
    std::sort(now.begin(), now.end());
    for (const std::string& n : now) {
      if (std::find(made.begin(), made.end(), n) == made.end()) made.push_back(n);
    }
    EXPECT_EQ(now.size(), std::min<size_t>(run + 1, 2)) << "run " << run;
  }
  ASSERT_EQ(made.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(root + "/1/" + made[0])) << "the oldest went";
  Client other;
  ASSERT_TRUE(OpenOther(other));
  EXPECT_NE(other.Call(rq::kCaptureDatabase, 0, 1).Param, 120) << "still captured";
}

}  // namespace
}  // namespace orv::test
