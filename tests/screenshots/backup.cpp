// The backup windows: the backup list with the demo child (its parent joins it), the
// database picker, the target picker, the identification report alone and inside a restore,
// and the set's parent list.
//
//   backup-list.png       backup-list-keep.png (rotated sets chosen)
//   backup-picker.png     backup-path.png
//   backup-identify.png   backup-identify-restore.png   backup-parents.png
//   folder-choice.png     (the folder choice other windows open on their "..." button)

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QThread>
#include <QTreeView>

#include "backup/backup_set.h"
#include "backup/identify.h"
#include "backup/windows/backup_forms.h"
#include "screenshots/shots.h"
#include "ui/messages.h"
#include "ui/windows/folder_chooser.h"

namespace orv {
namespace {

// "کتابخانه مرکزي" and "پايگاه فرزند" in the server text form, as the demo server keeps them.
const std::string kCentreF = "\xEE\x97\x91\x93\xA1\x91\xF7\xF9\x20\xF5\xA4\xEE\xA5\xFD";
const std::string kChildF = "\x95\x91\xFE\xF0\x91\xF9\x20\xEA\xA4\xA5\xF7\xA2";

backup::TSignature SampleSet() {
  backup::TSignature s;
  s.kind = backup::kFullBackup;
  s.complete = 1;
  s.date_code = backup::DateCodeFor(2026, 12, 13);
  s.centre_f = kCentreF;
  s.db_id = 2;
  s.fdb_name = kChildF;
  s.edb_name = "CHILD DEMO";
  s.db_path = "/srv/tavisk/databases/child/";
  s.dos_path = "/mnt/tavisk/databases/child/";
  s.summary.records = 12840;
  s.summary.last_searchable = 12790;
  s.summary.entry_files = 3;
  s.summary.edit_files = 1;
  s.summary.record_sets = 2;
  s.summary.fields = 46;
  s.summary.search_entries = 9;
  s.summary.parents.assign(backup::kParentRecordSize, 0);
  return s;
}

// Folders load in the background: the picture waits (a few seconds at most) until the
// chosen one is in view.
void WaitForTheChosenFolder(QWidget* window) {
  auto* tree = window->findChild<QTreeView*>(QStringLiteral("dl_Directory"));
  if (!tree) return;
  for (int i = 0; i < 300; ++i) {
    const QRect shown = tree->visualRect(tree->currentIndex());
    if (!shown.isEmpty() && tree->viewport()->rect().contains(shown)) return;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
}

}  // namespace

void ShootBackupWindows(TShots& shots) {
  if (shots.connected) {
    TBackUpDBs window(nullptr);
    RunCommand([&] { window.AddDatabases({2}); });
    window.show();
    shots.Save(&window, "backup-list.png");
    // Rotated sets chosen: seven kept in dated folders.
    window.findChild<QCheckBox*>("cb_Keep")->setChecked(true);
    window.findChild<QSpinBox*>("se_Keep")->setValue(7);
    shots.Save(&window, "backup-list-keep.png");
    TBackUpAddMultyDB picker(nullptr);
    picker.show();
    shots.Save(&picker, "backup-picker.png");
  }
  {
    TBckUpPath path(nullptr, QStringLiteral("انتخاب مسير"), 2, QStringLiteral("پايگاه فرزند"));
    path.SelectDirectory(QStringLiteral("/usr/local"));
    path.show();
    WaitForTheChosenFolder(&path);
    shots.Save(&path, "backup-path.png");
    TFolderDialog folder(nullptr, QStringLiteral("کپي روشهاي تبديل"), QStringLiteral("/usr/local"));
    folder.show();
    WaitForTheChosenFolder(&folder);
    shots.Save(&folder, "folder-choice.png");
  }
  const backup::TSignature set = SampleSet();
  {
    TBackUpIdentifier window(nullptr, backup::BuildIdentification(set, nullptr));
    window.show();
    shots.Save(&window, "backup-identify.png");
  }
  {
    backup::TCurrentSystem now;
    now.centre_f = kCentreF;
    now.fdb_name = kChildF;
    now.dos_path = set.dos_path;
    now.db_path = set.db_path;
    now.summary = set.summary;
    now.summary.records = 13002;
    now.summary.last_searchable = -1;
    TBackUpIdentifier window(nullptr, backup::BuildIdentification(set, &now));
    window.show();
    shots.Save(&window, "backup-identify-restore.png");
  }
  {
    TBackupParentList window(nullptr, {{"پايگاه مادر", 1}, {"مجلات", 2}}, true);
    window.show();
    shots.Save(&window, "backup-parents.png");
  }
}

}  // namespace orv
