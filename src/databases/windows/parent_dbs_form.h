#pragma once
// TParentDBS: the parent table of the active database ("تدوين جدول پايگاههاي پدر"), modal,
// made for each opening. Its commands are the core's (databases/parent_dbs.h); the window
// shows the rows and opens TNameEdit and TParentDBSelect when they ask.

#include <QDialog>

#include "databases/parent_dbs.h"

class QLabel;
class QTableView;
class QToolBar;

namespace orv {

class TTextTableModel;

class TParentDBSForm : public QDialog, public TParentDBSHost {
  Q_OBJECT

 public:
  // The table of database `id` (its Persian name as shown) in `dir`; not loaded yet.
  TParentDBSForm(uint16_t id, const std::string& name, const std::string& dir,
                 QWidget* parent = nullptr);

  TParentTableEditor& Editor() { return editor_; }
  QTableView* Grid() const { return grid_; }

  // Loads the table (abandons the command after its message when it cannot be used).
  void Load();

  void AddEntry();
  void RenameEntry();
  void DeleteEntry();
  void ConnectEntry();
  void DisconnectEntry();
  void Reload();
  void PrintTable();

  // TParentDBSHost
  bool AskName(bool lock_number, TNameFields& fields) override;
  std::optional<uint16_t> PickParent(const std::vector<TDatabaseRow>& parents) override;

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void Run(const std::function<void()>& command, bool needs_rows);
  void ShowRows();

  TParentTableEditor editor_;
  TTextTableModel* model_;
  QTableView* grid_;
  QToolBar* tool_bar_;
  QLabel* lb_count_;
};

// The main window's command: the parent table of the database open for administration.
void ShowParentTable(QWidget* parent);

}  // namespace orv
