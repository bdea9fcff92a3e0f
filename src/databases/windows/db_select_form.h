#pragma once
// TDBSelect: the choice of the active database ("انتخاب پايگاه فعال"): the server's databases
// in a grid, narrowed by the Persian name, the Latin name or the id typed above it and by
// the kind of database; "انتخاب" (or a double-click, or Enter in the grid) takes the current
// row when at least one row is shown.

#include <QDialog>
#include <optional>
#include <vector>

#include "databases/db_select.h"
#include "shell/session.h"

class QButtonGroup;
class QCheckBox;
class QSortFilterProxyModel;
class QTableView;

namespace orv {

class TDirAwareEdit;

class TDBSelectForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDBSelectForm(std::vector<TDatabaseRow> rows, QWidget* parent = nullptr);

  // The current row as the session keeps the chosen database.
  std::optional<TDBInfo> Chosen() const;
  const TDbSelectFilter& Filter() const { return filter_; }
  int VisibleRows() const;

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Typed(TDbSearchField field);
  void ApplyFilter();

  std::vector<TDatabaseRow> rows_;
  TDbSelectFilter filter_;
  TDirAwareEdit* ed_name_fa_;
  TDirAwareEdit* ed_name_en_;
  TDirAwareEdit* ed_id_;
  QCheckBox* cb_from_start_;
  QButtonGroup* kinds_;
  QSortFilterProxyModel* shown_;
  QTableView* grid_;
};

// The session's procedure: the dialog over the server's databases; the chosen database, or
// nullopt when cancelled.
std::optional<TDBInfo> SelectDatabase(QWidget* parent);

}  // namespace orv
