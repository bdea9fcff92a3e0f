/*
 * Builds a modal grid of every server user against every database, each cell a summary of the
 * effective right read through ReadEffectiveRights. Load rebuilds the model's columns (three
 * fixed, then one per database) and the database combo; ShowRows fills the rows allowed by the
 * name filter and records in shown_ which user each grid row is; SetDatabaseFilter hides the other
 * databases' columns. ShowWhy maps the current cell back through shown_ and the column offset to
 * explain it in the lower pane. Until Load has built a model, both filters return at once.
 */
#include "users/windows/effective_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTextDocument>
#include <QTextOption>
#include <QToolBar>
#include <QVBoxLayout>

#include "databases/windows/table_model.h"
#include "ui/windows/grid_report.h"
#include "users/server_users.h"
#include "users/windows/window_support.h"

namespace orv {

using users_ui::Q;
using users_ui::U;

namespace {

constexpr std::string_view kCaption = "اختيارات موثر استفادهکنندگان";
// Database i sits at grid column kFixedColumns + i; ShowWhy and DatabaseColumn both rely on this
// offset, so a fixed column added here must also be added to Load's column list and to ShowRows'
// rows.
constexpr int kFixedColumns = 3;  // the user, the level, several stations

}  // namespace

TSrvUsrsEffective::TSrvUsrsEffective(QWidget* parent)
    : QDialog(parent),
      tool_bar_(new QToolBar(this)),
      user_filter_(users_ui::MakeEdit(this, "ed_UserFilter", false, 30)),
      db_filter_(new QComboBox(this)),
      grid_(new QTableView(this)),
      why_(new QPlainTextEdit(this)),
      count_(new QLabel(this)) {
  setObjectName(QStringLiteral("SrvUsrsEffective"));
  setWindowTitle(Q(kCaption));
  setLayoutDirection(Qt::RightToLeft);

  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  connect(users_ui::MakeTool(tool_bar_, "tb_Print", "چاپ فهرست", "document-print"),
          &QAction::triggered, this, &TSrvUsrsEffective::Print);
  connect(users_ui::MakeTool(tool_bar_, "tb_Reload", "بازخواني اطلاعات استفادهکنندگان",
                             "view-refresh"),
          &QAction::triggered, this, [this] { users_ui::RunInWindow([this] { Load(); }); });

  user_filter_->setClearButtonEnabled(true);
  connect(user_filter_, &QLineEdit::textChanged, this, &TSrvUsrsEffective::SetUserFilter);
  db_filter_->setObjectName(QStringLiteral("cb_Database"));
  // Item data is the database id, 0 for the all-databases item, so it goes straight to
  // SetDatabaseFilter.
  connect(db_filter_, &QComboBox::currentIndexChanged, this, [this](int index) {
    SetDatabaseFilter(static_cast<uint16_t>(db_filter_->itemData(index).toUInt()));
  });
  auto* filters = new QHBoxLayout;
  filters->setContentsMargins(6, 4, 6, 4);
  filters->addWidget(users_ui::MakeLabel(this, "lb_UserFilter", "استفادهکننده"));
  filters->addWidget(user_filter_, 1);
  filters->addSpacing(12);
  filters->addWidget(users_ui::MakeLabel(this, "lb_Database", "پايگاه"));
  filters->addWidget(db_filter_, 1);

  grid_->setObjectName(QStringLiteral("gr_Effective"));
  why_->setObjectName(QStringLiteral("mm_Why"));
  why_->setReadOnly(true);
  // The reasons read from the right, as Persian text does.
  QTextOption right_to_left(Qt::AlignRight | Qt::AlignAbsolute);
  right_to_left.setTextDirection(Qt::RightToLeft);
  why_->document()->setDefaultTextOption(right_to_left);
  count_->setObjectName(QStringLiteral("lb_Count"));

  auto* close = new QPushButton(QStringLiteral("خروج"), this);
  close->setObjectName(QStringLiteral("bt_Close"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(6, 4, 6, 6);
  bottom->addWidget(count_, 1);
  bottom->addWidget(close);

  auto* split = new QSplitter(Qt::Vertical, this);
  split->setObjectName(QStringLiteral("sp_Grid"));
  split->addWidget(grid_);
  split->addWidget(why_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tool_bar_);
  layout->addLayout(filters);
  layout->addWidget(split, 1);
  layout->addLayout(bottom);
  setTabOrder(user_filter_, db_filter_);
  setTabOrder(db_filter_, grid_);
  setTabOrder(grid_, why_);
  setTabOrder(why_, close);
  resize(760, 520);
}

void TSrvUsrsEffective::Load() {
  // No user and no database restriction is passed (nullopt), and at most kMaxUserNames users come
  // back; ShowRows notes when users_on_server is larger than that.
  rights_ = ReadEffectiveRights(std::nullopt, std::nullopt, kMaxUserNames);
  std::vector<TReportColumn> columns = {
      {"usr_Name", "استفادهکننده", 130, TReportAlign::kLeft, TReportAlign::kLeft, true},
      {"usr_Level", "سطح دسترسي", 80, TReportAlign::kCenter, TReportAlign::kCenter, true},
      {"usr_Stations", "چند ايستگاه", 80, TReportAlign::kCenter, TReportAlign::kCenter, true},
  };
  for (const TDatabaseRow& db : rights_.databases) {
    columns.push_back({"db_" + std::to_string(db.DBID), DatabaseCaption(db), 200,
                       TReportAlign::kLeft, TReportAlign::kLeft, true});
  }
  // A new model each time because the set of columns depends on the databases just read.
  auto* model = new TTextTableModel(QStringLiteral("cds_Effective"), std::move(columns), this);
  grid_->setModel(model);
  // The old model is freed with deleteLater, after the view has already switched to the new one,
  // so the current event never touches a deleted model.
  if (model_) model_->deleteLater();
  model_ = model;
  SetUpGrid(grid_, model_, QStringLiteral("gr_Effective"));
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  // The selection model belongs to the model just set, so this connection has to be made again on
  // every Load.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { ShowWhy(); });

  // The database chosen before the reload is remembered so it stays chosen if it still exists;
  // otherwise the combo falls back to index 0, all databases.
  const uint16_t chosen = static_cast<uint16_t>(db_filter_->currentData().toUInt());
  {
    // Signals are blocked while the combo is refilled, so clear and addItem do not run
    // SetDatabaseFilter on half-built items; the filter is applied once at the end.
    const QSignalBlocker block(db_filter_);
    db_filter_->clear();
    db_filter_->addItem(QStringLiteral("همه پايگاهها"), 0u);
    for (const TDatabaseRow& db : rights_.databases) {
      db_filter_->addItem(Q(DatabaseCaption(db)), static_cast<unsigned>(db.DBID));
    }
    const int at = db_filter_->findData(static_cast<unsigned>(chosen));
    db_filter_->setCurrentIndex(at < 0 ? 0 : at);
  }
  // ShowRows first so the grid holds rows; SetDatabaseFilter then hides columns and shows the rows
  // again, which puts the cursor on the first visible database column.
  ShowRows();
  SetDatabaseFilter(static_cast<uint16_t>(db_filter_->currentData().toUInt()));
}

void TSrvUsrsEffective::ShowRows() {
  if (!model_) return;
  const QString filter = user_filter_->text().trimmed();
  shown_.clear();
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < rights_.users.size(); ++i) {
    const TEffectiveUser& u = rights_.users[i];
    // An empty filter shows every user; otherwise the name must contain the text, ignoring case.
    if (!filter.isEmpty() && !Q(u.name).contains(filter, Qt::CaseInsensitive)) continue;
    // shown_[grid row] is the user's index in rights_.users; e.g. when the filter keeps users 2
    // and 5, grid row 1 is user 5.
    shown_.push_back(i);
    std::vector<std::string> row = {u.name, LevelName(u.level),
                                     u.several_stations.granted ? "دارد" : "ندارد"};
    for (const TEffectiveCell& cell : u.cells) row.push_back(CellSummary(cell));
    rows.push_back(std::move(row));
  }
  model_->SetRows(std::move(rows));
  QString count = QStringLiteral("تعداد استفادهکنندگان: %1").arg(shown_.size());
  // When the server has more users than were read, e.g. 500 read of 1200, the count adds a note
  // with both numbers.
  if (rights_.users_on_server > rights_.users.size()) {
    count += QStringLiteral(" (نخستين %1 از %2)")
                 .arg(rights_.users.size())
                 .arg(rights_.users_on_server);
  }
  count_->setText(count);
  if (!shown_.empty()) {
    // The cursor goes to the first database column not hidden, so the lower pane explains a right;
    // with none visible it goes to column 0.
    int column = kFixedColumns;
    while (column < model_->columnCount() && grid_->isColumnHidden(column)) ++column;
    if (column >= model_->columnCount()) column = 0;
    grid_->setCurrentIndex(model_->index(0, column));
  }
  ShowWhy();
}

void TSrvUsrsEffective::SetUserFilter(const QString&) { ShowRows(); }

void TSrvUsrsEffective::SetDatabaseFilter(uint16_t db) {
  if (!model_) return;
  for (size_t i = 0; i < rights_.databases.size(); ++i) {
    grid_->setColumnHidden(DatabaseColumn(i), db != 0 && rights_.databases[i].DBID != db);
  }
  ShowRows();
}

int TSrvUsrsEffective::DatabaseColumn(size_t db_index) const {
  return kFixedColumns + static_cast<int>(db_index);
}

void TSrvUsrsEffective::ShowWhy() {
  const QModelIndex at = grid_->currentIndex();
  // No current cell, or a row past shown_, clears the reasons instead of indexing out of range.
  if (!at.isValid() || at.row() < 0 || static_cast<size_t>(at.row()) >= shown_.size()) {
    why_->clear();
    return;
  }
  const TEffectiveUser& u = rights_.users[shown_[static_cast<size_t>(at.row())]];
  std::vector<std::string> lines;
  // Columns 0 to 2 give a negative index, and any column past the user's cells fails the bound
  // too; both fall to the user's summary: name, level, the several-stations verdict and rights on
  // databases missing from the server's list.
  const int db = at.column() - kFixedColumns;
  if (db >= 0 && static_cast<size_t>(db) < u.cells.size()) {
    lines = ExplainCell(u, u.cells[static_cast<size_t>(db)],
                        DatabaseCaption(rights_.databases[static_cast<size_t>(db)]));
  } else {
    lines.push_back("استفادهکننده «" + u.name + "»");
    lines.push_back("سطح دسترسي: " + LevelName(u.level));
    lines.push_back(VerdictLine(u.several_stations, "امکان دسترسي همزمان از چند ايستگاه",
                                CauseText(u.several_stations.cause, u, nullptr)));
    for (const TUserRight& r : u.other_rights) {
      lines.push_back("اختيار براي پايگاه شماره " + std::to_string(r.DBID) +
                      " که در فهرست پايگاههاي سرور نيست");
    }
  }
  QString text;
  for (const std::string& l : lines) text += Q(l) + QLatin1Char('\n');
  why_->setPlainText(text);
}

QString TSrvUsrsEffective::Why() const { return why_->toPlainText(); }

TReportBasicParams TSrvUsrsEffective::PrintParams() const {
  TReportBasicParams params = ReportParamsFromView(*grid_);
  // Columns and rows come from the grid as filtered; only the title is set here.
  params.title = std::string(kCaption);
  return params;
}

void TSrvUsrsEffective::Print() {
  users_ui::RunInWindow([this] { PreviewReport(TReportKind::kPlain, PrintParams(), this); });
}

void ShowEffectiveRights(QWidget* parent) {
  TSrvUsrsEffective window(parent);
  // When the first Load fails under RunCommand, the window is dropped without being shown.
  if (!RunCommand([&] { window.Load(); })) return;
  window.exec();
}

}  // namespace orv
