#pragma once
// The server users window (TSrvUsrsEdit) and the windows it opens: the user dialog
// (TSrvUsrAdd), the password dialog (TChangePass), the rights window (TSrvUserFascs) with its
// multi-add dialog (TSrvUsrFascsAddMulty), and the archive user dialog (TRepositoryInfDlg).
// The lists and their commands are the core's TServerUsers and TUserRights.

#include <QAbstractTableModel>
#include <QDialog>
#include <optional>

#include "users/server_users.h"
#include "users/user_rights.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;
class QToolBar;

namespace orv {

class TDirAwareEdit;

// The lookup tables every rights window reads again when it opens.
TLookUps& SharedLookUps();

class TSrvUsrsEdit : public QDialog, public TUsersHost {
  Q_OBJECT

 public:
  // `user_count`: what the claim returned.
  explicit TSrvUsrsEdit(uint16_t user_count, QWidget* parent = nullptr);

  // Reads the names (ends the command with its message when it cannot).
  void Fill();
  TServerUsers& Users() { return users_; }

  void Add();
  void Edit();
  void Rights();
  void Delete();
  void Copy();
  void RepositoryUser();
  void Reload();

  // TUsersHost
  bool EditUser(TUserFields& fields) override;
  std::optional<std::vector<TUserRight>> EditRights(uint16_t user_number) override;
  bool EditRepositoryUser(std::string_view user_name, TRepositoryUser& user) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Run(void (TServerUsers::*command)());
  void ShowNames();

  TServerUsers users_;
  QToolBar* tool_bar_;
  QListWidget* list_;
};

class TSrvUsrAdd : public QDialog {
  Q_OBJECT

 public:
  explicit TSrvUsrAdd(const TUserFields& fields, QWidget* parent = nullptr);
  TUserFields Fields() const;
  void accept() override;

 private:
  void AskPassword();

  TUserFields fields_;
  TDirAwareEdit* name_;
  TDirAwareEdit* password_;
  QButtonGroup* level_;
  QCheckBox* multiple_;
  QCheckBox* web_;
};

class TChangePass : public QDialog {
  Q_OBJECT

 public:
  explicit TChangePass(const TPasswordRules& rules, QWidget* parent = nullptr);
  // The password confirmed (trimmed).
  const std::string& Password() const { return result_; }
  void accept() override;

 private:
  TPasswordRules rules_;
  TDirAwareEdit* password_;
  TDirAwareEdit* repeat_;
  std::string result_;
};

// The password dialog, modally; nullopt when it is cancelled.
std::optional<std::string> AskNewPassword(const TPasswordRules& rules, QWidget* parent);

// cds_UserFascs: the rights of the user, with the names of their databases and schemes.
class TRightsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kDBName, kSchemeName, kColumnCount };
  explicit TRightsModel(const TUserRights& rights, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  const TUserRights& rights_;
};

class TSrvUserFascs : public QDialog, public TRightsHost {
  Q_OBJECT

 public:
  TSrvUserFascs(TLookUps& lookups, uint16_t user_number, QWidget* parent = nullptr);

  // Reads the lookups and the user (ends the command with its message when it cannot).
  void Open();
  TUserRights& Rights() { return rights_; }
  int CurrentRow() const;

  void AddMulti();
  void Delete();
  bool Save();
  void accept() override;
  void reject() override;

  // TRightsHost
  bool AskMultiAdd(const TLookUps& lookups, TMultiAddChoice& choice) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh(int current);

  TUserRights rights_;
  TRightsModel* model_;
  QToolBar* tool_bar_;
  QTableView* grid_;
  QLabel* title_;
};

class TSrvUsrFascsAddMulty : public QDialog {
  Q_OBJECT

 public:
  explicit TSrvUsrFascsAddMulty(const TLookUps& lookups, QWidget* parent = nullptr);
  TMultiAddChoice Choice() const;
  void accept() override;

 private:
  const TLookUps& lookups_;
  QComboBox* schemes_;
  QListWidget* databases_;
};

class TRepositoryInfDlg : public QDialog {
  Q_OBJECT

 public:
  TRepositoryInfDlg(std::string_view user_name, const TRepositoryUser& user,
                    QWidget* parent = nullptr);
  TRepositoryUser User() const;

 private:
  TDirAwareEdit* name_;
  TDirAwareEdit* password_;
};

// The users window with its claim, modally (the main menu's command).
void ShowServerUsers(QWidget* parent);

// The archive user dialog as a host of its own (the administrator's command).
class TRepositoryUserWindows final : public TRepositoryUserHost {
 public:
  explicit TRepositoryUserWindows(QWidget* parent) : parent_(parent) {}
  bool EditRepositoryUser(std::string_view user_name, TRepositoryUser& user) override;

 private:
  QWidget* parent_;
};

}  // namespace orv
