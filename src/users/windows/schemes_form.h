#pragma once
// The access schemes window (TUserSchems), its scheme dialog (TUserSchemsAdd) and the
// options dialog (TUsersOptions). The list and its commands are the core's TSchemeList.

#include <QAbstractTableModel>
#include <QDialog>

#include "users/access_schemes.h"

class QCheckBox;
class QListWidget;
class QTableView;
class QToolBar;

namespace orv {

class TDirAwareEdit;

// cds_Schems: the schemes as a table (sch_Key, sch_Name, sch_EName).
class TSchemesModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kKey, kName, kEName, kColumnCount };
  explicit TSchemesModel(const TSchemeList& list, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  const TSchemeList& list_;
};

class TUserSchems : public QDialog, public TSchemesHost {
  Q_OBJECT

 public:
  explicit TUserSchems(QWidget* parent = nullptr);

  // Reads the list (ends the command with its message when it cannot).
  void Load();
  TSchemeList& List() { return list_; }
  int CurrentRow() const;
  void SetCurrentRow(int row);

  void Insert();
  void Edit();
  void Options();
  void Delete();
  void Reload();
  void Save();

  // TSchemesHost
  bool EditScheme(TSchemeFields& fields) override;
  bool EditOptions(TOptionChecks& checks) override;

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh(int current);

  TSchemeList list_;
  TSchemesModel* model_;
  QTableView* grid_;
  QToolBar* tool_bar_;
};

class TUserSchemsAdd : public QDialog {
  Q_OBJECT

 public:
  explicit TUserSchemsAdd(const TSchemeFields& fields, QWidget* parent = nullptr);
  TSchemeFields Fields() const;

 private:
  TDirAwareEdit* name_;
  TDirAwareEdit* ename_;
  TDirAwareEdit* key_;
};

class TUsersOptions : public QDialog {
  Q_OBJECT

 public:
  explicit TUsersOptions(const TOptionChecks& checks, QWidget* parent = nullptr);
  TOptionChecks Checks() const;

 private:
  void PresetChosen(int row);

  QListWidget* options_;
  QListWidget* presets_;
};

// The schemes window, modally (the main menu's command).
void ShowAccessSchemes(QWidget* parent);

}  // namespace orv
