/*
 * The database list window. It is a non-modal dialog wrapping a TDatabaseList that gets this
 * window as its TDBsDefineHost. Tool bar actions, their shortcuts, Enter and double-click all go
 * through Run, which copies the grid's current row into the list, runs the list command inside
 * RunCommand after RequireConnected, and then redraws with ShowRows. The list calls back through
 * the host overrides to open the add, edit and child-list dialogs and to switch the wait cursor.
 * showing_rows_ silences the row-change handler while the model is being refilled.
 */
#include "databases/windows/dbs_define_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "databases/windows/dbs_add_form.h"
#include "databases/windows/dbs_child_list_form.h"
#include "databases/windows/dbs_edit_form.h"
#include "databases/windows/table_model.h"
#include "shell/session.h"
#include "ui/messages.h"
#include "ui/windows/grid_report.h"
#include "ui/windows/icons.h"

namespace orv {
namespace {

constexpr std::string_view kCloseQuestion = "تاييد خروج و بستن فهرست پايگاههاي تاويسک";

}  // namespace

TDBsDefineForm::TDBsDefineForm(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinMaxButtonsHint),
      list_(*this),
      model_(new TTextTableModel(QStringLiteral("cds_DBs"), DatabaseListColumns(), this)),
      grid_(new QTableView(this)),
      tool_bar_(new QToolBar(this)) {
  setObjectName(QStringLiteral("TDBsDefine"));
  setWindowTitle(QStringLiteral("تدوين پايگاههاي تاويسک"));
  setLayoutDirection(Qt::RightToLeft);
  setModal(false);

  grid_->setModel(model_);
  SetUpGrid(grid_, model_, QStringLiteral("gr_DBs"));
  // Moving the current row drives line refresh. It is only acted on while tb_line_refresh_ is
  // checked.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TDBsDefineForm::CurrentRowChanged);
  connect(grid_, &QTableView::doubleClicked, this, &TDBsDefineForm::EditDatabase);

  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  // Each action gets the window-wide shortcut `key`, which triggers the action. A null slot leaves
  // an action that only holds state. Actions with needs_row go into row_actions_, so UpdateActions
  // can disable them when the list is empty.
  auto action = [this](const char* name, const char* hint, const char* icon,
                       void (TDBsDefineForm::*slot)(), const QKeySequence& key, bool needs_row) {
    QAction* a = tool_bar_->addAction(ProgramIcon(icon), QString::fromUtf8(hint));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    if (slot) connect(a, &QAction::triggered, this, slot);
    if (!key.isEmpty()) {
      auto* shortcut = new QShortcut(key, this);
      shortcut->setContext(Qt::WindowShortcut);
      connect(shortcut, &QShortcut::activated, a, &QAction::trigger);
    }
    if (needs_row) row_actions_.push_back(a);
    return a;
  };
  action("tb_Add", "افزودن يک پايگاه(Ins)", "list-add",
         &TDBsDefineForm::AddDatabase, QKeySequence(Qt::Key_Insert), false);
  action("tb_Introduce", "معرفي يک پايگاه(Shift + Ins)", "folder-open",
         &TDBsDefineForm::IntroduceDatabase, QKeySequence(Qt::SHIFT | Qt::Key_Insert), false);
  action("tb_Delete", "حذف يک پايگاه(Del)", "edit-delete", &TDBsDefineForm::DeleteDatabase,
         QKeySequence(Qt::Key_Delete), true);
  action("tb_Edit", "ويرايش يک پايگاه(Enter)", "document-edit",
         &TDBsDefineForm::EditDatabase, QKeySequence(), true);
  action("tb_Refresh", "به روزآوري ليست", "view-refresh", &TDBsDefineForm::RefreshList,
         QKeySequence(), false);
  tb_line_refresh_ = action("tb_LineRefresh", "به روز آوري خطي (خط تحت مکاننما)",
                            "object-rows", nullptr, QKeySequence(), false);
  // This toggle has no slot of its own; CurrentRowChanged reads whether it is checked.
  tb_line_refresh_->setCheckable(true);
  action("tb_Rebuild", "بازسازي فهرست پايگاههاي فرزند(Ctrl + R)", "run-build",
         &TDBsDefineForm::RebuildChildren, QKeySequence(Qt::CTRL | Qt::Key_R), true);
  action("tb_ChildList", "فهرست پايگاههاي فرزند(F4)", "view-list-tree",
         &TDBsDefineForm::ShowChildren, QKeySequence(Qt::Key_F4), true);
  // It is created with empty text, so it shows only its icon; the tooltip is set separately below.
  QAction* print = action("tb_Print", "", "document-print", &TDBsDefineForm::PrintList,
                          QKeySequence(), false);
  print->setToolTip(QStringLiteral("چاپ فهرست"));
  // Enter edits (in the grid too).
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), this);
    enter->setContext(Qt::WindowShortcut);
    // The edit action is found by its object name and is triggered only while it is enabled, so
    // Enter does nothing on an empty list.
    connect(enter, &QShortcut::activated, this, [this] {
      for (QAction* a : row_actions_) {
        if (a->objectName() == QLatin1String("tb_Edit") && a->isEnabled()) a->trigger();
      }
    });
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addWidget(grid_, 1);
  resize(860, 420);
  // The list is empty at this point, so the row actions start out disabled.
  UpdateActions();
}

// Pops every wait cursor that SetBusy pushed and did not pop, so the application cursor is not
// left as a wait cursor.
TDBsDefineForm::~TDBsDefineForm() {
  while (busy_depth_ > 0) SetBusy(false);
}

// The flag covers both the model reset and setting the current row, so the currentChanged signals
// they cause do not start a reread.
void TDBsDefineForm::ShowRows() {
  showing_rows_ = true;
  std::vector<std::vector<std::string>> texts;
  texts.reserve(list_.Rows().size());
  for (const TDatabaseRow& r : list_.Rows()) texts.push_back(DatabaseListTexts(r));
  model_->SetRows(std::move(texts));
  SetGridRow(grid_, list_.Current());
  showing_rows_ = false;
  UpdateActions();
}

void TDBsDefineForm::UpdateActions() {
  const bool rows = !list_.Rows().empty();
  for (QAction* a : row_actions_) a->setEnabled(rows);
}

void TDBsDefineForm::Refill() {
  list_.Refill();
  ShowRows();
}

// The list's current row is set from the grid first, so the command acts on the row the user sees.
// ShowRows then redraws from the list once RunCommand returns.
void TDBsDefineForm::Run(const std::function<void()>& command) {
  list_.SetCurrent(GridRow(grid_));
  RunCommand([&] {
    RequireConnected();
    command();
  });
  ShowRows();
}

void TDBsDefineForm::AddDatabase() {
  // Adding turns line refresh off, so later moves in the grid stop rereading rows until it is
  // checked again.
  tb_line_refresh_->setChecked(false);
  Run([this] { list_.Add(); });
}

void TDBsDefineForm::IntroduceDatabase() {
  tb_line_refresh_->setChecked(false);
  Run([this] { list_.Introduce(); });
}

void TDBsDefineForm::DeleteDatabase() {
  // On an empty list this command does nothing; the same check guards the commands below.
  if (list_.Rows().empty()) return;
  Run([this] { list_.Delete(); });
}

void TDBsDefineForm::EditDatabase() {
  if (list_.Rows().empty()) return;
  Run([this] { list_.Edit(); });
}

void TDBsDefineForm::RefreshList() {
  Run([this] { list_.Refill(); });
}

void TDBsDefineForm::RebuildChildren() {
  if (list_.Rows().empty()) return;
  Run([this] { list_.RebuildChildren(); });
}

void TDBsDefineForm::ShowChildren() {
  if (list_.Rows().empty()) return;
  Run([this] { list_.ShowChildren(); });
}

// Unlike the other commands this skips Run: there is no RequireConnected, no row sync and no
// redraw. The report is built from the grid as it is shown, with a margin of 0.
void TDBsDefineForm::PrintList() {
  RunCommand([this] {
    TReportBasicParams params = ReportParamsFromView(*grid_);
    params.title = std::string(kDatabaseListTitle);
    params.margin = 0;
    PreviewReport(TReportKind::kDatabaseList, params, this);
  });
}

// SetRows resets the whole model, so the row is restored afterwards. showing_rows_ stops that
// restore from calling this handler again. A row below 0, meaning there is no current row, is
// ignored.
void TDBsDefineForm::CurrentRowChanged() {
  if (showing_rows_ || !tb_line_refresh_->isChecked()) return;
  const int row = GridRow(grid_);
  if (row < 0) return;
  list_.SetCurrent(row);
  RunCommand([this] { list_.RereadCurrent(); });
  std::vector<std::vector<std::string>> all;
  for (const TDatabaseRow& r : list_.Rows()) all.push_back(DatabaseListTexts(r));
  showing_rows_ = true;
  model_->SetRows(std::move(all));
  SetGridRow(grid_, row);
  showing_rows_ = false;
}

bool TDBsDefineForm::AskDefinition(bool introduce, bool personal_server,
                                   TDefinitionFields& fields) {
  return AskDefinitionDialog(this, introduce, personal_server, fields);
}

std::optional<TAttempt> TDBsDefineForm::AskDefinitionUntil(bool introduce, bool personal_server,
                                                           TDefinitionFields& fields,
                                                           const TDefinitionAttempt& attempt) {
  return AskDefinitionDialog(this, introduce, personal_server, fields, attempt);
}

bool TDBsDefineForm::AskEdit(bool second_page, TEditFields& fields) {
  return AskEditDialog(this, second_page, fields);
}

void TDBsDefineForm::ShowChildList(const std::vector<TChildRow>& rows) {
  TDBsChildListForm form(rows, this);
  form.exec();
}

// The busy state is counted. For example, true, true, false leaves a depth of 1 and one wait
// cursor pushed. A false at depth 0 is ignored, so nothing is popped that was not pushed.
void TDBsDefineForm::SetBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busy_depth_;
  } else if (busy_depth_ > 0) {
    QApplication::restoreOverrideCursor();
    --busy_depth_;
  }
}

// Only a Yes answer lets the window close.
bool TDBsDefineForm::CloseQuery() {
  return ShowMessageDlg(kCloseQuestion, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

// Escape hides the window instead of finishing the dialog, so the window and its list stay for the
// next showing.
void TDBsDefineForm::reject() {
  if (CloseQuery()) hide();
}

// The close box asks the same question as Escape, and the close is ignored unless the answer is
// Yes.
void TDBsDefineForm::closeEvent(QCloseEvent* event) {
  if (CloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace orv
