/*
 * Declares the modal settings dialogs, most of them seeded from values given to their
 * constructors, each with an overridden accept, plus the circulation-server window. TCircSrvs owns
 * the TCircServers list, and its TCircServersModel edits that list in place through a reference.
 * The grid therefore shows and changes the same list that List() hands out. Row changes, Add,
 * Delete and Save all run in the window, while the model only maps list entries to table cells.
 */
#pragma once
// The dialogs of the server-wide settings (each modal, made anew for each use) and the
// circulation-server window. Each dialog's OK runs the core's Apply... step and closes or
// stays open as that step says.

#include <QAbstractTableModel>
#include <QDialog>
#include <array>

#include "users/server_settings.h"

class QButtonGroup;
class QCheckBox;
class QTableView;
class QToolBar;

namespace orv {

class TDirAwareEdit;

class TEdtAdminPass : public QDialog {
  Q_OBJECT

 public:
  explicit TEdtAdminPass(QWidget* parent = nullptr);
  void accept() override;

 private:
  TDirAwareEdit* password_;
  TDirAwareEdit* repeat_;
};

class TEdtAdminConCurrent : public QDialog {
  Q_OBJECT

 public:
  explicit TEdtAdminConCurrent(bool allowed, QWidget* parent = nullptr);
  void accept() override;

 private:
  QCheckBox* allowed_;
};

class TEdtWebAccess : public QDialog {
  Q_OBJECT

 public:
  explicit TEdtWebAccess(const TWebAccessFields& fields, QWidget* parent = nullptr);
  TWebAccessFields Fields() const;
  void accept() override;

 private:
  TWebAccessFields fields_;
  QCheckBox* needs_password_;
  TDirAwareEdit* persian_;
  TDirAwareEdit* english_;
};

class TEdtCenterName : public QDialog {
  Q_OBJECT

 public:
  explicit TEdtCenterName(const TCentreNames& names, QWidget* parent = nullptr);
  TCentreNames Names() const;
  void accept() override;

 private:
  TCentreNames names_;
  TDirAwareEdit* persian_;
  TDirAwareEdit* latin_;
};

class TEdtCenterKind : public QDialog {
  Q_OBJECT

 public:
  explicit TEdtCenterKind(uint8_t kind, QWidget* parent = nullptr);
  void accept() override;

 private:
  QButtonGroup* kind_;
};

class TElectronicResourcesDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TElectronicResourcesDlg(const TDigitalResourcesFields& fields,
                                   QWidget* parent = nullptr);
  TDigitalResourcesFields Fields() const;
  void accept() override;

 private:
  void EnableTexts();

  TDigitalResourcesFields fields_;
  QCheckBox* active_;
  std::array<TDirAwareEdit*, 4> texts_{};  // guest URL, member URL, broker user, password
  // Both arrays start value-initialized, so every slot is a null pointer until it is filled, with
  // one check box per search flag and per display flag.
  std::array<QCheckBox*, kSearchFlagCount> search_{};
  std::array<QCheckBox*, kDisplayFlagCount> display_{};
};

// cds_CircSrvs: the circulation servers as an editable table (cs_Name, cs_Path).
class TCircServersModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kPath, kColumnCount };
  // The model keeps only a reference, so the list must outlive it; TCircSrvs passes its own list_,
  // which is declared before model_ and so is constructed before it.
  explicit TCircServersModel(TCircServers& list, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  // Not owned: cell edits through setData land directly in the caller's list.
  TCircServers& list_;
};

class TCircSrvs : public QDialog {
  Q_OBJECT

 public:
  explicit TCircSrvs(QWidget* parent = nullptr);

  void Load();
  // Returns the same list object the model edits, so changes made through it show in the grid only
  // after the model is reloaded.
  TCircServers& List() { return list_; }
  int CurrentRow() const;
  void SetCurrentRow(int row);

  void Add();
  void Delete();
  void Save();
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh(int current);
  // Leaving the pending row stores it; a refusal brings the cursor back to it.
  void CurrentRowChanged(int row);

  TCircServers list_;
  TCircServersModel* model_;
  QToolBar* tool_bar_;
  QTableView* grid_;
  bool moving_back_ = false;
};

// The main menu's commands.
void EditAdminPassword(QWidget* parent);
void EditAdminConcurrent(QWidget* parent);
void EditWebAccess(QWidget* parent);
void EditCentreNames(QWidget* parent);
void EditCentreKind(QWidget* parent);
void EditDigitalResources(QWidget* parent);
void EditCircServers(QWidget* parent);
void EditAdministratorRepositoryUser(QWidget* parent);

}  // namespace orv
