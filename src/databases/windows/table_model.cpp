/*
 * A read-only model of string rows under fixed TReportColumn columns, plus helpers that set up a
 * QTableView over it and convert between view rows and model rows. SetRows replaces all rows at
 * once with a model reset. data serves display text and alignment; headerData serves the title,
 * the field name and the title alignment. GridRow and SetGridRow walk any chain of proxy models,
 * so callers always work in the base model's row numbers.
 */
#include "databases/windows/table_model.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QTableView>

#include "ui/windows/grid_look.h"

namespace orv {
namespace {

// Every result is also vertically centred. kLeft, and any value the switch does not name, falls
// through to left alignment.
Qt::Alignment QtAlign(TReportAlign a) {
  switch (a) {
    case TReportAlign::kRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case TReportAlign::kCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case TReportAlign::kLeft:
      break;
  }
  // In a right-to-left view a left-aligned column stands at the reading start (the right).
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

TTextTableModel::TTextTableModel(const QString& name, std::vector<TReportColumn> columns,
                                 QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {
  setObjectName(name);
}

void TTextTableModel::SetRows(std::vector<std::vector<std::string>> rows) {
  // A full reset rather than row inserts, so views drop their current index and selection; callers
  // must select a row again afterwards.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int TTextTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TTextTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TTextTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const size_t c = static_cast<size_t>(index.column());
  // Alignment is answered before the role filter, so every cell, even an empty one, gets its
  // column's alignment.
  if (role == Qt::TextAlignmentRole) return QVariant(QtAlign(columns_[c].align));
  if (role != Qt::DisplayRole) return {};
  const std::vector<std::string>& row = rows_[static_cast<size_t>(index.row())];
  // A row with fewer texts than columns shows empty strings in the missing cells. For example, a
  // two-text row under three columns leaves the third cell blank.
  return c < row.size() ? QString::fromStdString(row[c]) : QString();
}

QVariant TTextTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal headers have content; row headers get no data.
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const TReportColumn& c = columns_[static_cast<size_t>(section)];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(c.title);
    case Qt::UserRole:
      return QString::fromStdString(c.field);
    case Qt::TextAlignmentRole:
      return QVariant(QtAlign(c.title_align));
    default:
      return {};
  }
}

void SetUpGrid(QTableView* grid, TTextTableModel* model, const QString& name) {
  grid->setObjectName(name);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The path columns take the room left over; without them, the name columns do.
  TGridLook look;
  // The match is a case-sensitive substring test on each column's field name. For example, DBID,
  // FDBName and EDBName contain no "Path", so the second pass stretches columns 1 and 2. If any
  // column contained "Path", the name columns would not be stretched.
  for (const char* part : {"Path", "Name"}) {
    for (size_t i = 0; i < model->Columns().size(); ++i) {
      if (model->Columns()[i].field.find(part) != std::string::npos) look.stretch.push_back(static_cast<int>(i));
    }
    if (!look.stretch.empty()) break;
  }
  SetUpListGrid(grid, look);
  for (size_t i = 0; i < model->Columns().size(); ++i) {
    // Widths are applied after SetUpListGrid, so the model's widths are the last ones set.
    grid->setColumnWidth(static_cast<int>(i), model->Columns()[i].width);
  }
}

int GridRow(const QTableView* grid) {
  QModelIndex current = grid->currentIndex();
  if (!current.isValid()) return -1;
  // Maps the view's current index down through each proxy, so the row number follows the order
  // given to SetRows even when a proxy sorts or filters.
  for (auto* proxy = qobject_cast<const QAbstractProxyModel*>(grid->model()); proxy;
       proxy = qobject_cast<const QAbstractProxyModel*>(proxy->sourceModel())) {
    current = proxy->mapToSource(current);
  }
  return current.row();
}

void SetGridRow(QTableView* grid, int row) {
  if (row < 0) {
    // A negative row clears the current index.
    grid->setCurrentIndex(QModelIndex());
    return;
  }
  QAbstractItemModel* model = grid->model();
  // Proxies are collected outermost first; the innermost one's source is the base model, and the
  // index is then mapped back up in reverse order.
  std::vector<const QAbstractProxyModel*> proxies;
  for (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model); proxy;
       proxy = qobject_cast<const QAbstractProxyModel*>(proxy->sourceModel())) {
    proxies.push_back(proxy);
  }
  QAbstractItemModel* source = proxies.empty() ? model : proxies.back()->sourceModel();
  QModelIndex index = source->index(row, 0);
  // A row that a proxy filters out maps to an invalid index, and then the current index is left as
  // it was.
  for (auto it = proxies.rbegin(); it != proxies.rend(); ++it) index = (*it)->mapFromSource(index);
  // setCurrentIndex selects the whole row (selectRow may find no column at a right-to-left
  // viewport's edge).
  if (index.isValid()) grid->setCurrentIndex(index);
}

}  // namespace orv
