/*
 * Table model that holds no rows of its own: the columns are fixed when it is built, and the row
 * count and each cell's text come from callbacks on every query. Reload resets the model so views
 * ask again, SetUpView applies the columns' visibility, stretching and widths to a view, and the
 * two free helpers read and set a view's current row, with -1 meaning none.
 */
#include "termbanks/windows/list_model.h"

#include "ui/windows/grid_look.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace orv {

TListModel::TListModel(const QString& name, std::vector<TListColumn> columns, TCellText text,
                       std::function<int()> rows, QObject* parent)
    : QAbstractTableModel(parent),
      columns_(std::move(columns)),
      text_(std::move(text)),
      rows_(std::move(rows)) {
  setObjectName(name);
}

// The row count is asked of the source on every call; a valid parent has no children, so the table
// is flat.
int TListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_(); }

int TListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TListModel::data(const QModelIndex& index, int role) const {
  // A row past the count the source gives now returns nothing, even if a view has not yet been
  // reset.
  if (!index.isValid() || index.row() >= rows_()) return {};
  const TListColumn& c = columns_[static_cast<size_t>(index.column())];
  if (role == Qt::TextAlignmentRole) return QVariant(static_cast<int>(c.align.toInt()));
  if (role == Qt::DisplayRole) return text_(index.row(), index.column());
  return {};
}

QVariant TListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(columns_.size())) {
    return {};
  }
  if (role == Qt::DisplayRole) return columns_[static_cast<size_t>(section)].title;
  // UserRole on a header gives the column's field name, the same key ColumnOf looks up.
  if (role == Qt::UserRole) return columns_[static_cast<size_t>(section)].field;
  return {};
}

int TListModel::ColumnOf(const QString& field) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].field == field) return static_cast<int>(i);
  }
  // -1 when no column has that field.
  return -1;
}

// An empty reset is enough: the data is fetched on demand, so views only need to drop what they
// hold and query again.
void TListModel::Reload() {
  beginResetModel();
  endResetModel();
}

void TListModel::SetUpView(QTableView& view) const {
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (size_t i = 0; i < columns_.size(); ++i) view.setColumnHidden(static_cast<int>(i), !columns_[i].visible);
  // The name or text column takes the room left over.
  TGridLook look;
  for (size_t i = 0; i < columns_.size(); ++i) {
    // Only visible columns whose field ends in "_Name" or "_Text" stretch.
    if (columns_[i].visible && (columns_[i].field.endsWith(QLatin1String("_Name")) ||
                                columns_[i].field.endsWith(QLatin1String("_Text")))) {
      look.stretch.push_back(static_cast<int>(i));
    }
  }
  SetUpListGrid(&view, look);
  // Widths and hidden columns are set again after SetUpListGrid, so each column's own width and
  // visibility are what the view ends with.
  for (size_t i = 0; i < columns_.size(); ++i) {
    view.setColumnWidth(static_cast<int>(i), columns_[i].width);
    view.setColumnHidden(static_cast<int>(i), !columns_[i].visible);
  }
}

int CurrentRowOf(const QTableView& view) {
  const QModelIndex current = view.currentIndex();
  return current.isValid() ? current.row() : -1;
}

void SetCurrentRowOf(QTableView& view, int row) {
  QAbstractItemModel* model = view.model();
  // Without a model or rows there is no row to make current.
  if (!model || model->rowCount() == 0) return;
  // Example: asking for row 12 of 5 rows makes row 4 current, and -1 makes row 0 current.
  row = std::clamp(row, 0, model->rowCount() - 1);
  int column = 0;
  while (column < model->columnCount() - 1 && view.isColumnHidden(column)) ++column;
  view.setCurrentIndex(model->index(row, column));
  view.scrollTo(model->index(row, column));
}

}  // namespace orv
