#pragma once
// TParentDBSelect: the server's parent databases ("انتخاب پايگاه پدر"), one chosen by
// double-click or "تاييد".

#include <QDialog>
#include <optional>
#include <vector>

#include "databases/db_checks.h"

class QTableView;

namespace orv {

class TParentDBSelectForm : public QDialog {
  Q_OBJECT

 public:
  explicit TParentDBSelectForm(const std::vector<TDatabaseRow>& parents, QWidget* parent = nullptr);
  // The id of the current row, or nullopt.
  std::optional<uint16_t> Chosen() const;

 private:
  std::vector<TDatabaseRow> rows_;
  QTableView* grid_;
};

std::optional<uint16_t> PickParentDialog(QWidget* parent, const std::vector<TDatabaseRow>& parents);

}  // namespace orv
