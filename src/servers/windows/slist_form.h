#pragma once
// TSListForm: the server list window, in edit mode (add, edit, delete, refresh names, save)
// or in connect mode (pick a TCP/IP server and log in). The rows and the commands are the
// core's TServerList; this window shows them and forwards its buttons.

#include <QAbstractTableModel>
#include <QDialog>

#include "servers/server_list.h"

class QAction;
class QSortFilterProxyModel;
class QStatusBar;
class QTableView;
class QToolBar;
class QWidget;

namespace orv {

// cds_Servers: the rows of the list as a table.
class TServerTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kServiceKind, kNameF, kNameE, kServerName, kIP, kPort, kColumnCount };

  explicit TServerTableModel(TServerList& list, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();
  void RowChanged(int row);

 private:
  TServerList& list_;
};

class TSListForm : public QDialog, public TServerListHost {
  Q_OBJECT

 public:
  enum class Mode { kEdit, kConnect };

  // Loads SLIST.DAT (from `path`, or the program directory's when empty).
  TSListForm(Mode mode, const std::string& path = {}, QWidget* parent = nullptr);
  ~TSListForm() override;

  TServerList& List() { return list_; }
  Mode GetMode() const { return mode_; }
  bool LoggedIn() const { return logged_in_; }
  // The current row of the list (not of the view), or -1.
  int CurrentRow() const;
  void SetCurrentRow(int row);

  // The commands.
  void AddServer();
  void EditServer();
  void DeleteServer();
  void RefreshNames();
  void SaveList();
  void ConnectToServer();

  // TServerListHost
  bool AskAddress(std::string_view title, std::string& ip, int& port) override;
  std::optional<std::string> AskPassword(std::string_view prompt) override;
  void SetStatusText(std::string_view text) override;
  void SetBusy(bool busy) override;

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateButtons();
  void Finish();

  Mode mode_;
  TServerList list_;
  TServerTableModel* model_;
  QSortFilterProxyModel* view_model_;
  QTableView* grid_;
  QToolBar* tool_bar_;
  QStatusBar* status_bar_;
  QWidget* bottom_panel_;
  QAction* tb_insert_;
  QAction* tb_edit_;
  QAction* tb_del_;
  QAction* tb_connect_;
  QAction* tb_save_;
  QAction* tb_connect_to_server_;
  bool logged_in_ = false;
  bool finished_ = false;
  int busy_depth_ = 0;
};

// EditServerList: the window in edit mode, modally.
void EditServerList(QWidget* parent = nullptr, const std::string& path = {});
// ChooseServerAndLogin: the window in connect mode, modally; true when a login succeeded.
// With no rows at all the command is abandoned after its message (EAbort).
bool ChooseServerAndLogin(QWidget* parent = nullptr, const std::string& path = {});

}  // namespace orv
