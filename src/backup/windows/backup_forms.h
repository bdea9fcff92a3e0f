#pragma once
// The subsystem's windows: the backup list (TBackUpDBs) with its database picker
// (TBackUpAddMultyDB), the target picker (TBckUpPath), the identification report
// (TBackUpIdentifier) and the set's parent list (TBackupParentList).

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "backup/backup_list.h"
#include "backup/identify.h"
#include "backup/restore_tool.h"

class QButtonGroup;
class QCheckBox;
class QSpinBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QTableWidget;
class QTreeView;

namespace orv {

class TFolderChooser;

// The target picker: a directory tree; the database lines shown when a number is given.
class TBckUpPath : public QDialog {
  Q_OBJECT
 public:
  TBckUpPath(QWidget* parent, const QString& caption, std::optional<uint16_t> db,
             const QString& name);
  // The chosen directory with "/" appended.
  std::string Directory() const;
  void SelectDirectory(const QString& dir);

 private:
  TFolderChooser* chooser_;
};
std::optional<std::string> ChooseBackupDirectory(QWidget* parent, const QString& caption,
                                                 std::optional<uint16_t> db = std::nullopt,
                                                 const QString& name = {});

// The database picker: a check list of the session's databases.
class TBackUpAddMultyDB : public QDialog {
  Q_OBJECT
 public:
  explicit TBackUpAddMultyDB(QWidget* parent);
  std::vector<uint16_t> Checked() const;

 protected:
  void accept() override;

 private:
  QListWidget* list_;
};

class TBackUpDBs : public QDialog, public backup::TBackupListHost {
  Q_OBJECT
 public:
  explicit TBackUpDBs(QWidget* parent);
  std::optional<std::string> ChooseTarget(uint16_t db, const std::string& name) override;
  void AddDatabases(const std::vector<uint16_t>& ids);
  backup::TBackupList& List() { return list_; }
  // The count of rotated sets to keep, 0 when the set goes into the chosen directory itself.
  unsigned KeepCount() const;

 protected:
  void reject() override;

 private:
  void Refill();
  void AddOne();
  void AddAll();
  void RemoveOne();
  void RunBackups();

  backup::TBackupList list_;
  QTableWidget* grid_;
  QButtonGroup* kind_;
  QCheckBox* keep_;
  QSpinBox* keep_count_;
};

class TBackUpIdentifier : public QDialog {
  Q_OBJECT
 public:
  TBackUpIdentifier(QWidget* parent, const backup::TIdentification& report);
};

class TBackupParentList : public QDialog {
  Q_OBJECT
 public:
  TBackupParentList(QWidget* parent, const std::vector<backup::TParentRow>& rows, bool allow_confirm);
};

// The restore's windows for the core.
class TRestoreWindows final : public backup::TRestoreHost {
 public:
  explicit TRestoreWindows(QWidget* parent) : parent_(parent) {}
  bool ShowIdentification(const backup::TIdentification& report) override;
  bool ShowParentList(const std::vector<backup::TParentRow>& rows, bool allow_confirm) override;

 private:
  QWidget* parent_;
};

// The menu commands.
void ShowBackupList(QWidget* parent);
void ShowIdentification(QWidget* parent);
void VerifyBackup(QWidget* parent);
void RestoreBackup(QWidget* parent);

}  // namespace orv
