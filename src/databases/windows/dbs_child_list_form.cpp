/*
 * Shows the children of a parent database in a read-only grid with a single close button. Each
 * TChildRow becomes three text cells: the id in decimal, the name as given and the path passed
 * through PathForDisplay. These are handed to a TTextTableModel, and both the close button and
 * Enter (it is the default button) accept the dialog.
 */
#include "databases/windows/dbs_child_list_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "databases/windows/table_model.h"

namespace orv {

TDBsChildListForm::TDBsChildListForm(const std::vector<TChildRow>& rows, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("TDBsChildList"));
  setWindowTitle(QStringLiteral("فهرست پايگاههاي فرزند"));
  setLayoutDirection(Qt::RightToLeft);
  using A = TReportAlign;
  auto* model = new TTextTableModel(QStringLiteral("cds_Children"),
                                    {{"chID", "شماره", 60, A::kCenter, A::kCenter},
                                     {"chName", "نام پايگاه", 200, A::kLeft, A::kCenter},
                                     {"chPath", "مسير نصب پايگاه", 260, A::kLeft, A::kCenter}},
                                    this);
  std::vector<std::vector<std::string>> texts;
  for (const TChildRow& r : rows) {
    // The id is formatted with std::to_string, so 7 shows as "7".
    texts.push_back({std::to_string(r.chID), r.chName, PathForDisplay(r.chPath)});
  }
  model->SetRows(std::move(texts));
  auto* grid = new QTableView(this);
  grid->setModel(model);
  SetUpGrid(grid, model, QStringLiteral("gr_Children"));

  auto* close = new QPushButton(QStringLiteral("بستن صفحه"), this);
  close->setObjectName(QStringLiteral("bt_Close"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid, 1);
  layout->addLayout(buttons);
  resize(560, 300);
  // The first row becomes current only when there is one; an empty list leaves the grid without a
  // current row.
  if (!rows.empty()) SetGridRow(grid, 0);
}

}  // namespace orv
