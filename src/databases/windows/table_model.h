#pragma once
// A read-only table model over rows of texts with fixed columns (title, width, alignment),
// shared by the subsystem's grids. Each column's field name is kept as the header's
// Qt::UserRole, its alignment as Qt::TextAlignmentRole, so the printing facility reads the
// grid as the administrator sees it.

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "ui/report.h"

class QTableView;

namespace orv {

class TTextTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  TTextTableModel(const QString& name, std::vector<TReportColumn> columns,
                  QObject* parent = nullptr);

  void SetRows(std::vector<std::vector<std::string>> rows);
  const std::vector<TReportColumn>& Columns() const { return columns_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<TReportColumn> columns_;
  std::vector<std::vector<std::string>> rows_;
};

// A grid over the model: whole rows selected, no editing, the columns' widths.
void SetUpGrid(QTableView* grid, TTextTableModel* model, const QString& name);
// The grid's current row (of the model under any proxy), or -1; and making a row current.
int GridRow(const QTableView* grid);
void SetGridRow(QTableView* grid, int row);

}  // namespace orv
