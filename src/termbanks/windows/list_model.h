#pragma once
// The in-memory tables of the term bank windows as read-only models: named columns (the
// field names of the table, as objectName-like keys), their titles, alignments and widths,
// and a function giving a cell's text.

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <vector>

class QTableView;

namespace orv {

struct TListColumn {
  QString field;  // wb_ID, tb_Text, ...
  QString title;
  int width = 80;
  Qt::Alignment align = Qt::AlignLeading | Qt::AlignVCenter;  // mirrored right to left
  bool visible = true;
};

class TListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using TCellText = std::function<QString(int row, int column)>;

  TListModel(const QString& name, std::vector<TListColumn> columns, TCellText text,
             std::function<int()> rows, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const std::vector<TListColumn>& Columns() const { return columns_; }
  int ColumnOf(const QString& field) const;
  void Reload();
  // Sets the view's columns: widths, hidden ones, and a row selection without editing.
  void SetUpView(QTableView& view) const;

 private:
  std::vector<TListColumn> columns_;
  TCellText text_;
  std::function<int()> rows_;
};

// The view's current row (from 0), or -1.
int CurrentRowOf(const QTableView& view);
// Makes `row` current (clamped; nothing for an empty model).
void SetCurrentRowOf(QTableView& view, int row);

}  // namespace orv
