/*
 * A modal window over TParentTableEditor for the parent table of the open database. The editor
 * holds the rows and the current row; the window only shows them and forwards toolbar buttons and
 * keys to the editor. Each command goes through Run, which hands the grid's current row to the
 * editor, runs the command under RunCommand, then redraws the rows, the current row and the count
 * from the editor. The editor calls back AskName and PickParent for the name dialog and the parent
 * picker. ShowParentTable builds a new window for each opening, loads it and runs it modally.
 */
#include "databases/windows/parent_dbs_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "databases/windows/edit_boxes.h"
#include "databases/windows/name_edit_form.h"
#include "databases/windows/parent_db_select_form.h"
#include "databases/windows/table_model.h"
#include "requests/dispatcher.h"
#include "text/display_text.h"
#include "ui/messages.h"
#include "ui/windows/grid_report.h"
#include "ui/windows/icons.h"

namespace orv {

TParentDBSForm::TParentDBSForm(uint16_t id, const std::string& db_name, const std::string& dir,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      editor_(id, dir, *this),
      model_(new TTextTableModel(QStringLiteral("cds_Parents"), ParentTableColumns(), this)),
      grid_(new QTableView(this)),
      tool_bar_(new QToolBar(this)),
      lb_count_(new QLabel(this)) {
  setObjectName(QStringLiteral("TParentDBS"));
  setWindowTitle(QStringLiteral("تدوين جدول پايگاههاي پدر"));
  setLayoutDirection(Qt::RightToLeft);

  grid_->setModel(model_);
  SetUpGrid(grid_, model_, QStringLiteral("gr_Parents"));

  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  // Each toolbar action gets an icon, its hint as both text and tooltip, an object name, and a
  // connection to a member slot.
  auto action = [this](const char* name, const char* hint, const char* icon,
                       void (TParentDBSForm::*slot)()) {
    QAction* a = tool_bar_->addAction(ProgramIcon(icon), QString::fromUtf8(hint));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  action("tb_Add", "تعريف يک پايگاه پدر جديد(Ins)", "list-add",
         &TParentDBSForm::AddEntry);
  action("tb_Edit", "اصلاح پايگاه پدر تحت مکاننما(Enter)", "document-edit",
         &TParentDBSForm::RenameEntry);
  action("tb_Delete", "حذف پايگاه  پدر تحت مکاننما(Delete)", "edit-delete",
         &TParentDBSForm::DeleteEntry);
  action("tb_Connect", "اتصال فيزيکي به يک پايگاه پدر(F4)", "network-connect",
         &TParentDBSForm::ConnectEntry);
  action("tb_Disconnect", "قطع اتصال فيزيکي از يک پايگاه پدر(Ctr + F4)",
         "network-disconnect", &TParentDBSForm::DisconnectEntry);
  action("tb_Reload", "بازخواني ليست پايگاههاي پدر(F5)", "view-refresh",
         &TParentDBSForm::Reload);
  // The print action has no text of its own, only the tooltip set afterwards.
  action("tb_Print", "", "document-print", &TParentDBSForm::PrintTable)->setToolTip(QStringLiteral("چاپ فهرست"));

  auto* top = new QHBoxLayout;
  top->addWidget(MakeLabel(this, "lb_DBNameCaption", QStringLiteral("نام پايگاه :")));
  top->addWidget(MakeLabel(this, "lb_DBName", QString::fromStdString(db_name)), 1);
  top->addWidget(MakeLabel(this, "lb_CountCaption", QStringLiteral("تعداد :")));
  lb_count_->setObjectName(QStringLiteral("lb_Count"));
  top->addWidget(lb_count_);
  top->setContentsMargins(8, 6, 8, 6);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addLayout(top);
  layout->addWidget(grid_, 1);
  resize(560, 360);
}

void TParentDBSForm::ShowRows() {
  std::vector<std::vector<std::string>> texts;
  for (const TParentRow& r : editor_.Rows()) texts.push_back(ParentTableTexts(r));
  model_->SetRows(std::move(texts));
  // The editor's current row is selected again after each refill, because resetting the model
  // clears the grid's current index.
  SetGridRow(grid_, editor_.Current());
  lb_count_->setText(QString::number(editor_.Rows().size()));
}

void TParentDBSForm::Load() {
  editor_.Load();
  ShowRows();
}

void TParentDBSForm::Run(const std::function<void()>& command, bool needs_rows) {
  // Rename, delete and connect need a row, so on an empty table they return without running. Add,
  // disconnect and reload run regardless.
  if (needs_rows && editor_.Rows().empty()) return;
  // The grid's row is handed over first so the command acts on the row the administrator sees; it
  // may be -1.
  editor_.SetCurrent(GridRow(grid_));
  RunCommand(command);
  // The grid is redrawn from the editor once RunCommand returns, so a changed row list or current
  // row shows at once.
  ShowRows();
}

void TParentDBSForm::AddEntry() {
  Run([this] { editor_.Add(); }, false);
}
void TParentDBSForm::RenameEntry() {
  Run([this] { editor_.Rename(); }, true);
}
void TParentDBSForm::DeleteEntry() {
  Run([this] { editor_.Delete(); }, true);
}
void TParentDBSForm::ConnectEntry() {
  Run([this] { editor_.Connect(); }, true);
}
void TParentDBSForm::DisconnectEntry() {
  Run([this] { editor_.Disconnect(); }, false);
}
void TParentDBSForm::Reload() {
  Run([this] { editor_.Load(); }, false);
}

void TParentDBSForm::PrintTable() {
  RunCommand([this] {
    // Column titles, fields, widths and alignments come from the grid itself. Only the title and
    // margin are taken from the editor's report settings.
    TReportBasicParams params = ReportParamsFromView(*grid_);
    const TReportBasicParams own = editor_.Report();
    params.title = own.title;
    params.margin = own.margin;
    PreviewReport(TReportKind::kPlain, params, this);
  });
}

bool TParentDBSForm::AskName(bool lock_number, TNameFields& fields) {
  TNameEditOptions options;
  options.lock_number = lock_number;
  return AskNameDialog(this, fields, options);
}

std::optional<uint16_t> TParentDBSForm::PickParent(const std::vector<TDatabaseRow>& parents) {
  return PickParentDialog(this, parents);
}

void TParentDBSForm::keyReleaseEvent(QKeyEvent* event) {
  // Only Shift, Control and Alt are compared. Other modifier bits, such as the keypad flag, are
  // masked out, so Control with keypad Enter still matches.
  const auto mods =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = event->key();
  if (mods == Qt::NoModifier && key == Qt::Key_Insert) {
    AddEntry();
  } else if (mods == Qt::ControlModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    RenameEntry();
  } else if (mods == Qt::NoModifier && key == Qt::Key_Delete) {
    DeleteEntry();
  } else if (mods == Qt::NoModifier && key == Qt::Key_F4) {
    ConnectEntry();
  } else if (mods == Qt::ControlModifier && key == Qt::Key_F4) {
    DisconnectEntry();
  } else if (mods == Qt::NoModifier && key == Qt::Key_F5) {
    Reload();
  } else {
    // Any other key goes to QDialog's handler and is not marked accepted here.
    QDialog::keyReleaseEvent(event);
    return;
  }
  event->accept();
}

void ShowParentTable(QWidget* parent) {
  TRequestDispatcher* d = RequestDispatcher();
  // The command is abandoned when there is no dispatcher, no open database or no first server.
  if (!d || d->OpenDBID == 0 || !d->Server(1)) AbortCommand();
  RequireChildDatabase(d->OpenDBIsParent);
  std::string name_f, name_e;
  // The Persian name is looked up in the first server's database list by server number and open
  // id. If the lookup fails, the command is abandoned.
  if (d->GetDBNamesFromList(d->Server(1)->ServerNumber, d->OpenDBID, name_f, name_e) != kDone) {
    AbortCommand();
  }
  // Only the Persian name is passed, converted for display by ServerTextToDisplay.
  TParentDBSForm form(d->OpenDBID, ServerTextToDisplay(name_f), d->OpenDBPath, parent);
  form.Load();
  form.exec();
}

}  // namespace orv
