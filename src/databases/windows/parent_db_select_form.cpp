/*
 * Lists the given parent databases in a read-only grid, showing the id and both names. It returns
 * the id of the row that is current when the dialog is accepted. The rows are copied, and Chosen
 * maps the grid's current row back into that copy. Double-clicking a row accepts the dialog just
 * as "تاييد" does.
 */
#include "databases/windows/parent_db_select_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "databases/windows/table_model.h"
#include "shell/windows/dialog_buttons.h"

namespace orv {

TParentDBSelectForm::TParentDBSelectForm(const std::vector<TDatabaseRow>& parents, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      rows_(parents),
      grid_(new QTableView(this)) {
  setObjectName(QStringLiteral("TParentDBSelect"));
  setWindowTitle(QStringLiteral("انتخاب پايگاه پدر"));
  setLayoutDirection(Qt::RightToLeft);
  using A = TReportAlign;
  auto* model = new TTextTableModel(QStringLiteral("cds_DBs"),
                                    {{"DBID", "شماره", 60, A::kCenter, A::kCenter},
                                     {"FDBName", "نام فارسي", 180, A::kLeft, A::kCenter},
                                     {"EDBName", "نام لاتين", 180, A::kLeft, A::kCenter}},
                                    this);
  std::vector<std::vector<std::string>> texts;
  // Each row's texts follow the three columns' order: id, Persian name, Latin name.
  for (const TDatabaseRow& r : rows_)
    texts.push_back({std::to_string(r.DBID), r.FDBName, r.EDBName});
  model->SetRows(std::move(texts));
  grid_->setModel(model);
  SetUpGrid(grid_, model, QStringLiteral("gr_DBs"));
  connect(grid_, &QTableView::doubleClicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_, 1);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  resize(460, 300);
  // The first row is made current so that an immediate OK picks it. With no rows nothing is
  // current, and Chosen gives nullopt.
  if (!rows_.empty()) SetGridRow(grid_, 0);
  grid_->setFocus();
}

std::optional<uint16_t> TParentDBSelectForm::Chosen() const {
  const int row = GridRow(grid_);
  // A row of -1 (nothing current) or a row past the copied list yields nullopt.
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return std::nullopt;
  return rows_[static_cast<size_t>(row)].DBID;
}

std::optional<uint16_t> PickParentDialog(QWidget* parent,
                                         const std::vector<TDatabaseRow>& parents) {
  TParentDBSelectForm form(parents, parent);
  // Cancel yields nullopt, and so does OK with no current row.
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Chosen();
}

}  // namespace orv
