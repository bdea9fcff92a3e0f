#pragma once
// TDBsDefine: the database list window ("تدوين پايگاههاي تاويسک"). It lives for the whole
// run and is shown modelessly by the main window's command, which refills it first. Its
// commands are the core's (databases/database_list.h); the window shows the rows, forwards
// its tool bar and keys, and opens the dialogs the commands ask for.

#include <QDialog>

#include "databases/database_list.h"

class QAction;
class QTableView;
class QToolBar;

namespace orv {

class TTextTableModel;

class TDBsDefineForm : public QDialog, public TDBsDefineHost {
  Q_OBJECT

 public:
  explicit TDBsDefineForm(QWidget* parent = nullptr);
  ~TDBsDefineForm() override;

  TDatabaseList& List() { return list_; }
  QTableView* Grid() const { return grid_; }

  // Refills the rows from the session's database list.
  void Refill();

  // The commands.
  void AddDatabase();
  void IntroduceDatabase();
  void DeleteDatabase();
  void EditDatabase();
  void RefreshList();
  void RebuildChildren();
  void ShowChildren();
  void PrintList();

  // TDBsDefineHost
  bool AskDefinition(bool introduce, bool personal_server, TDefinitionFields& fields) override;
  std::optional<TAttempt> AskDefinitionUntil(bool introduce, bool personal_server,
                                             TDefinitionFields& fields,
                                             const TDefinitionAttempt& attempt) override;
  bool AskEdit(bool second_page, TEditFields& fields) override;
  void ShowChildList(const std::vector<TChildRow>& rows) override;
  void SetBusy(bool busy) override;

  // Escape and the close box ask before the window goes.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs a command on the grid's current row, then shows the rows as the command left them.
  void Run(const std::function<void()>& command);
  void ShowRows();
  void CurrentRowChanged();
  bool CloseQuery();
  void UpdateActions();

  TDatabaseList list_;
  TTextTableModel* model_;
  QTableView* grid_;
  QToolBar* tool_bar_;
  QAction* tb_line_refresh_;
  std::vector<QAction*> row_actions_;  // need a row
  bool showing_rows_ = false;
  int busy_depth_ = 0;
};

}  // namespace orv
