/*
 * Implements the window that lists the term banks. A TListModel over the TWordBankList's rows
 * fills a ten-column grid, and tool bar actions, double-clicks and keys start the list's commands.
 * Each command goes through Run: it first tells the list which row is current, then runs the
 * command through RunCommand, then reloads the grid and restores the row the list reports as
 * current. As the list's TBankListHost, the window answers its requests with modal dialogs for a
 * bank definition, a bank's names, or the terms editor of one bank. Actions that need a bank are
 * disabled while no row is current.
 */
#include "termbanks/windows/word_bank_form.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "termbanks/windows/bank_dialogs.h"
#include "termbanks/windows/list_model.h"
#include "termbanks/windows/text_bank_form.h"
#include "ui/messages.h"
#include "ui/windows/grid_report.h"
#include "ui/windows/icons.h"

namespace orv {
namespace {

QString FromUtf8(const std::string& s) { return QString::fromStdString(s); }

// Column indexes in the order of the column list given to the model; the cell function switches on
// them, so the two must change together.
enum Column {
  kID,
  kName,
  kDir,
  kEvalType,
  kEvalTypeName,
  kSorted,
  kUnique,
  kCount,
  kSeparator,
  kPrecious
};

}  // namespace

TWordBank::TWordBank(QWidget* parent)
    : QDialog(parent), list_(*this), grid_(new QTableView(this)), tool_bar_(new QToolBar(this)) {
  setObjectName(QStringLiteral("WordBank"));
  setWindowTitle(QStringLiteral("بانک واژگان"));
  setLayoutDirection(Qt::RightToLeft);

  const auto center = Qt::AlignCenter;
  // Texts stand at the reading start of their cells (the right, in this window).
  const auto right = Qt::AlignLeading | Qt::AlignVCenter;
  model_ = new TListModel(
      QStringLiteral("cds_Banks"),
      {{"wb_ID", "شماره", 50, center},
       {"wb_Name", "نام", 200, right},
       {"wb_Dir", "جهت عبارتها", 90, center},
       {"wb_EvalType", "", 40, center, false},
       {"wb_EvalTypeName", "شيوه سنجش عبارتها", 190, right},
       {"wb_Sorted", "وضعيت", 80, center},
       {"wb_Unique", "تکرار", 60, center},
       {"wb_Count", "تعداد عبارات", 80, center},
       {"wb_Seprator", "", 30, center, false},
       {"wb_Precious", "", 30, center, false}},
      [this](int row, int column) -> QString {
        // Cells are built on demand from the list's current rows, so a command that changes the
        // rows shows its result only after ShowList reloads the model.
        const TBankRow& r = list_.Rows()[static_cast<size_t>(row)];
        switch (column) {
          case kID:
            return QString::number(r.id);
          case kName:
            return FromUtf8(r.NameText());
          case kDir:
            return FromUtf8(r.DirectionText());
          case kEvalType:
            return QString::number(r.EvalType());
          case kEvalTypeName:
            return FromUtf8(r.EvalTypeName());
          case kSorted:
            return FromUtf8(r.SortedText());
          case kUnique:
            return FromUtf8(r.UniqueText());
          case kCount:
            return QString::number(r.count);
          case kSeparator:
            return FromUtf8(r.SeparatorText());
          case kPrecious:
            return QString::number(r.precision);
        }
        // Reached only for a column index past the last column, and gives an empty cell.
        return {};
      },
      [this] { return static_cast<int>(list_.Rows().size()); }, this);
  grid_->setObjectName(QStringLiteral("gr_Banks"));
  grid_->setModel(model_);
  model_->SetUpView(*grid_);
  grid_->installEventFilter(this);
  // A double-click opens the full redefinition, as Ctrl+Enter does.
  connect(grid_, &QTableView::doubleClicked, this, &TWordBank::RedefineBank);

  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  auto action = [this](const char* name, const char* hint, const char* icon,
                       void (TWordBank::*slot)(), bool needs_row) {
    QAction* a = tool_bar_->addAction(ProgramIcon(icon), QString::fromUtf8(hint));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    connect(a, &QAction::triggered, this, slot);
    // Actions that work on the bank under the cursor are kept here so UpdateActions can enable
    // them only while a row is current.
    if (needs_row) row_actions_.push_back(a);
    return a;
  };
  action("tb_Insert", "افزودن يک بانک عبارت(Insert)", "list-add",
         &TWordBank::AddBank, false);
  action("tb_Delete", "حذف بانگ عبارت تحت مکاننما(Delete)", "edit-delete",
         &TWordBank::DeleteBank, true);
  action("tb_Edit", "ويرايش نام بانک عبارت تحت مکاننما(Enter)", "document-edit",
         &TWordBank::RenameBank, true);
  tool_bar_->addSeparator();
  // Its text is left empty, so the lambda sets an empty tooltip, which is replaced on the next
  // line.
  QAction* print = action("tb_Print", "", "document-print", &TWordBank::Print, false);
  print->setToolTip(QStringLiteral("چاپ فهرست"));
  action("tb_Terms", "تدوين عبارتهاي بانک", "view-list-text",
         &TWordBank::EditTerms, true);
  action("tb_Redefine", "(Ctrl + Enter) اصلاح مشخصات بانک عبارت", "document-properties",
         &TWordBank::RedefineBank, true);
  tool_bar_->addSeparator();
  action("tb_Sort", "مرتب سازي عبارتهاي بانک ", "view-sort-ascending", &TWordBank::SortBank, true);
  action("tb_Unsort", "حذف مرتب سازي عبارتهاي بانک ", "edit-clear", &TWordBank::UnsortBank,
         true);
  action("tb_Defrag", "حذف پراکندگي از فايلهاي بانک عبارت", "merge",
         &TWordBank::DefragmentBank, true);
  action("tb_Refresh", "بازخواني بانکهاي عبارت", "view-refresh", &TWordBank::Refresh,
         false);
  tool_bar_->addSeparator();
  QAction* close = tool_bar_->addAction(ProgramIcon("window-close"),
                                        QStringLiteral("خروج"));
  close->setObjectName(QStringLiteral("tb_Close"));
  connect(close, &QAction::triggered, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addWidget(grid_, 1);
  resize(860, 380);
  // Connected after setModel because the view creates its selection model together with the model.
  // The first UpdateActions disables the row actions until a row is current.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TWordBank::UpdateActions);
  UpdateActions();
  grid_->setFocus();
}

bool TWordBank::LoadList() {
  bool loaded = false;
  // Load runs through RunCommand, and the grid is shown whatever the outcome; ShowWordBanks calls
  // AbortCommand when the result is false.
  RunCommand([&] { loaded = list_.Load(); });
  ShowList();
  return loaded;
}

void TWordBank::ShowList() {
  model_->Reload();
  // After each command, the grid's current row comes from the list's own current index, which the
  // command may have moved.
  SetCurrentRowOf(*grid_, list_.Current());
  UpdateActions();
}

void TWordBank::UpdateActions() {
  const bool row = CurrentRowOf(*grid_) >= 0;
  for (QAction* a : row_actions_) a->setEnabled(row);
}

void TWordBank::Run(const std::function<void()>& command) {
  // Copies the grid's row into the list first, so the command works on the bank under the cursor
  // even if the cursor moved since the last command.
  list_.SetCurrent(CurrentRowOf(*grid_));
  RunCommand(command);
  ShowList();
}

void TWordBank::AddBank() {
  Run([&] { list_.Add(); });
}
void TWordBank::DeleteBank() {
  // Each row command checks for a current row itself, because keys and double-clicks reach these
  // slots even while the tool bar actions are disabled.
  if (CurrentRowOf(*grid_) >= 0) Run([&] { list_.Delete(); });
}
void TWordBank::RenameBank() {
  if (CurrentRowOf(*grid_) >= 0) Run([&] { list_.Rename(); });
}
void TWordBank::RedefineBank() {
  if (CurrentRowOf(*grid_) >= 0) Run([&] { list_.Redefine(); });
}
void TWordBank::EditTerms() {
  if (CurrentRowOf(*grid_) >= 0) Run([&] { list_.EditTerms(); });
}
void TWordBank::SortBank() {
  if (CurrentRowOf(*grid_) >= 0) Run([&] { list_.Sort(); });
}
void TWordBank::UnsortBank() {
  if (CurrentRowOf(*grid_) >= 0) Run([&] { list_.Unsort(); });
}
void TWordBank::DefragmentBank() {
  if (CurrentRowOf(*grid_) >= 0) Run([&] { list_.Defragment(); });
}
void TWordBank::Refresh() {
  // Reloading also goes through Run, so the grid's row is handed to the list before Load; Load's
  // result is not used here.
  Run([&] { list_.Load(); });
}

TReportBasicParams TWordBank::PrintParams() const {
  // Starts from the grid's report parameters, then sets this window's title and a margin of 30.
  TReportBasicParams params = ReportParamsFromView(*grid_);
  params.title = "بانک واژگان";
  params.margin = 30;
  return params;
}

void TWordBank::Print() { PreviewReport(TReportKind::kPlain, PrintParams(), this); }

// `definition` is overwritten only when the dialog is accepted; false means the dialog was
// cancelled.
bool TWordBank::AskDefinition(TBankDefinition& definition, bool editing) {
  TWordBankAdd dialog(definition, editing, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  definition = dialog.Definition();
  return true;
}

bool TWordBank::AskNames(TBankNames& names) {
  TWordBankNameEdit dialog(names, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  names = dialog.Names();
  return true;
}

// Runs the terms editor modally over the editor the list supplies, and returns when that window
// closes.
void TWordBank::ShowTerms(TTermEditor& editor) {
  TTextBank window(editor, this);
  window.exec();
}

bool TWordBank::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Insert and Delete act only when no modifier is held.
    if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
      AddBank();
      return true;
    }
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      DeleteBank();
      return true;
    }
    // Ctrl+Enter redefines the bank as the tool bar does; Enter renames it.
    if (enter && (key->modifiers() & Qt::ControlModifier)) {
      RedefineBank();
      return true;
    }
    // Checked after Ctrl+Enter, which would otherwise match here too; Enter with another modifier,
    // such as Shift, also renames.
    if (enter) {
      RenameBank();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowWordBanks(QWidget* parent) {
  TWordBank window(parent);
  // Loads before showing; if loading fails, AbortCommand is called before the window would run.
  if (!window.LoadList()) AbortCommand();
  window.exec();
}

}  // namespace orv
