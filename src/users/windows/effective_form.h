#pragma once
// TSrvUsrsEffective: what each server user can actually do in each database, a grid of
// users by databases (the core's ReadEffectiveRights), filtered by a part of the user's
// name and by one database, printed through the printing facility, with the reasons for
// the cell under the cursor below the grid. Opened from the users window.

#include <QDialog>

#include <vector>

#include "ui/report.h"
#include "users/effective_rights.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QToolBar;

namespace orv {

class TTextTableModel;

class TSrvUsrsEffective : public QDialog {
  Q_OBJECT

 public:
  explicit TSrvUsrsEffective(QWidget* parent = nullptr);

  // Reads the users and the databases again (ends the command with its message when it
  // cannot).
  void Load();
  void Print();
  // What Print hands to the printing facility: the grid as it is filtered.
  TReportBasicParams PrintParams() const;
  // The filters: a part of a user's name ("" all), a database id (0: all).
  void SetUserFilter(const QString& text);
  void SetDatabaseFilter(uint16_t db);

  const TEffectiveRights& Rights() const { return rights_; }
  // The users shown, as indexes into Rights().users, in the grid's order.
  const std::vector<size_t>& ShownUsers() const { return shown_; }
  // The reasons shown for the current cell.
  QString Why() const;

 private:
  void ShowRows();
  void ShowWhy();
  int DatabaseColumn(size_t db_index) const;

  TEffectiveRights rights_;
  std::vector<size_t> shown_;
  QToolBar* tool_bar_;
  QLineEdit* user_filter_;
  QComboBox* db_filter_;
  QTableView* grid_;
  TTextTableModel* model_ = nullptr;
  QPlainTextEdit* why_;
  QLabel* count_;
};

// The window over the users window, modally.
void ShowEffectiveRights(QWidget* parent);

}  // namespace orv
