/*
 * Builds the backup subsystem's Qt dialogs and the four menu commands that open them.
 * ShowBackupList runs TBackUpDBs, whose toolbar fills its TBackupList (list_) through the
 * TBackUpAddMultyDB check list or AddAll and then runs it. While it runs, the list calls
 * ChooseTarget back, which opens TBckUpPath through ChooseBackupDirectory. ShowIdentification,
 * VerifyBackup and RestoreBackup first pick a set directory the same way; the last two hand it to
 * backup::RunRestore with a TRestoreWindows host, whose callbacks show TBackUpIdentifier and
 * TBackupParentList modally and answer true only on acceptance. Every dialog is laid out right to
 * left.
 */
#include "backup/windows/backup_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "backup/backup_set.h"
#include "backup/backup_texts.h"
#include "backup/identify.h"
#include "backup/rotation.h"
#include "databases/db_common.h"
#include "shell/session.h"
#include "requests/dispatcher.h"
#include "text/display_text.h"
#include "text/windows/bidi_text.h"
#include "ui/messages.h"
#include "ui/windows/folder_chooser.h"
#include "ui/windows/form_look.h"
#include "ui/windows/grid_look.h"
#include "ui/windows/icons.h"

namespace orv {

namespace texts = backup::texts;

namespace {
// Takes the view's pointer and length, so the text need not end in a NUL and no byte past its size
// is read.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

// ---- TBckUpPath ----

TBckUpPath::TBckUpPath(QWidget* parent, const QString& caption, std::optional<uint16_t> db,
                       const QString& name)
    : QDialog(parent) {
  setObjectName("TBckUpPath");
  setWindowTitle(caption);
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  // The database line appears only when a number is passed; ChooseBackupDirectory's default leaves
  // it out, as identify and verify do.
  if (db) {
    // The database: its name and, beside it, its number.
    auto* row = new QHBoxLayout;
    auto* db_name = new QLabel(name, this);
    db_name->setObjectName("lb_DBName");
    auto* number = new QLabel(QStringLiteral("(%1)").arg(*db), this);
    number->setObjectName("lb_DBID");
    QFont bold = db_name->font();
    bold.setBold(true);
    db_name->setFont(bold);
    row->addWidget(db_name);
    row->addWidget(number);
    row->addStretch(1);
    layout->addLayout(row);
  }
  auto* label = new QLabel(Q(texts::kPathLabel), this);
  label->setObjectName("lb_Path");
  layout->addWidget(label);
  chooser_ = new TFolderChooser(this);
  // The label's buddy is the chooser's path edit, so the label's mnemonic moves focus there.
  label->setBuddy(chooser_->PathEdit());
  layout->addWidget(chooser_, 1);
  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(Q(texts::kOK), QDialogButtonBox::AcceptRole);
  ok->setObjectName("bt_OK");
  auto* cancel = buttons->addButton(Q(texts::kCancel), QDialogButtonBox::RejectRole);
  cancel->setObjectName("bt_Cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  ok->setDefault(true);
  resize(480, 480);
  // Opens on the user's home directory; SelectDirectory can move it afterwards.
  SelectDirectory(QDir::homePath());
}

void TBckUpPath::SelectDirectory(const QString& dir) { chooser_->SelectFolder(dir); }

// Appends '/' so callers can add file names directly: "/mnt/b" becomes "/mnt/b/", "/mnt/b/" stays
// as it is, and an empty folder text becomes "/".
std::string TBckUpPath::Directory() const {
  std::string d = chooser_->Folder().toStdString();
  if (d.empty() || d.back() != '/') d += '/';
  return d;
}

// Runs the picker modally: std::nullopt when it is cancelled or closed, else the directory ending
// in '/'.
std::optional<std::string> ChooseBackupDirectory(QWidget* parent, const QString& caption,
                                                 std::optional<uint16_t> db, const QString& name) {
  TBckUpPath picker(parent, caption, db, name);
  if (picker.exec() != QDialog::Accepted) return std::nullopt;
  return picker.Directory();
}

// ---- TBackUpAddMultyDB ----

TBackUpAddMultyDB::TBackUpAddMultyDB(QWidget* parent) : QDialog(parent) {
  setObjectName("TBackUpAddMultyDB");
  setWindowTitle(Q(texts::kPickerCaption));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName("clb_DBs");
  // Lists the dispatcher's current databases, each item holding its number under Qt::UserRole for
  // Checked; with no dispatcher the list stays empty and accept can never succeed.
  if (TRequestDispatcher* d = RequestDispatcher()) {
    for (const TRDDBEntry& e : d->TheRDDBList) {
      auto* item = new QListWidgetItem(Q(backup::SessionDBName(e)), list_);
      item->setData(Qt::UserRole, e.DBID);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
  layout->addWidget(list_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Q(texts::kOK), QDialogButtonBox::AcceptRole)->setObjectName("bt_OK");
  buttons->addButton(Q(texts::kCancel), QDialogButtonBox::RejectRole)->setObjectName("bt_Cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(320, 360);
}

// Walks the items in list order, so the numbers come out in the order shown, not the order they
// were ticked.
std::vector<uint16_t> TBackUpAddMultyDB::Checked() const {
  std::vector<uint16_t> ids;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->checkState() == Qt::Checked) {
      ids.push_back(static_cast<uint16_t>(list_->item(i)->data(Qt::UserRole).toUInt()));
    }
  }
  return ids;
}

// Keeps the dialog open, with an error, until at least one database is ticked; Cancel goes through
// reject and is not held back.
void TBackUpAddMultyDB::accept() {
  if (Checked().empty()) {
    ShowError(texts::kNoneChecked);
    return;
  }
  QDialog::accept();
}

// ---- TBackUpDBs ----

TBackUpDBs::TBackUpDBs(QWidget* parent) : QDialog(parent), list_(*this) {
  // list_ was given this window as its TBackupListHost, so it can call ChooseTarget back while it
  // runs.
  setObjectName("TBackUpDBs");
  setWindowTitle(Q(texts::kBackupCaption));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  // Makes one toolbar action. Its icon is looked up by the action's name in kIcons, and a name not
  // there gets an empty icon. Its trigger runs the member-function slot inside RunCommand; the
  // slot pointer is captured by value, so the one lambda serves all four commands.
  auto add_button = [&](const char* name, std::string_view text, void (TBackUpDBs::*slot)()) {
    static const std::pair<const char*, const char*> kIcons[] = {
        {"tb_Add", "list-add"}, {"tb_AddAll", "edit-select-all"}, {"tb_Delete", "list-remove"},
        {"tb_Backup", "backup"}};
    QIcon icon;
    for (const auto& [action, icon_name] : kIcons) {
      if (std::string_view(action) == name) icon = ProgramIcon(icon_name);
    }
    QAction* a = bar->addAction(icon, Q(text));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, slot] { RunCommand([&] { (this->*slot)(); }); });
  };
  add_button("tb_Add", texts::kAddOne, &TBackUpDBs::AddOne);
  // actions().back() is the action just added, so Insert belongs to tb_Add and, below, Delete
  // belongs to tb_Delete.
  bar->actions().back()->setShortcut(QKeySequence(Qt::Key_Insert));
  add_button("tb_AddAll", texts::kAddAll, &TBackUpDBs::AddAll);
  add_button("tb_Delete", texts::kRemoveOne, &TBackUpDBs::RemoveOne);
  bar->actions().back()->setShortcut(QKeySequence(Qt::Key_Delete));
  add_button("tb_Backup", texts::kBackupCaption, &TBackUpDBs::RunBackups);
  bar->setIconSize(QSize(22, 22));
  FitToolBarText(bar);
  layout->addWidget(bar);
  grid_ = new QTableWidget(0, 2, this);
  grid_->setObjectName("cds_BackUp");
  // Column titles as in the other database lists; the header carries each column's field.
  grid_->setHorizontalHeaderLabels({QStringLiteral("شماره"), QStringLiteral("نام پايگاه")});
  // Each header item keeps, under Qt::UserRole, the TBackupRow field its column shows.
  grid_->horizontalHeaderItem(0)->setData(Qt::UserRole, QStringLiteral("bu_DBID"));
  grid_->horizontalHeaderItem(1)->setData(Qt::UserRole, QStringLiteral("bu_DbName"));
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetUpListGrid(grid_, {{1}});
  grid_->setColumnWidth(0, 70);
  layout->addWidget(grid_);
  auto* box = new QGroupBox(Q(texts::kKindCaption), this);
  box->setObjectName("rg_Kind");
  auto* box_layout = new QHBoxLayout(box);
  kind_ = new QButtonGroup(this);
  auto* full = new QRadioButton(Q(texts::kKindFull), box);
  full->setObjectName("rb_Full");
  full->setChecked(true);
  auto* defs = new QRadioButton(Q(texts::kKindDefinitions), box);
  defs->setObjectName("rb_Definitions");
  // The button ids are the kind codes, so RunBackups passes checkedId() straight on; full starts
  // checked and the exclusive group keeps one button on, so the id is one of the two codes.
  kind_->addButton(full, backup::kFullBackup);
  kind_->addButton(defs, backup::kDefinitionsBackup);
  box_layout->addWidget(full);
  box_layout->addWidget(defs);
  // Rotated sets: each run's set in a dated folder under the chosen directory's ID/, the
  // oldest beyond the count removed once the new one has passed its test.
  auto* keep_row = new QHBoxLayout;
  keep_ = new QCheckBox(Q(texts::kKeepSets), this);
  keep_->setObjectName("cb_Keep");
  keep_count_ = new QSpinBox(this);
  keep_count_->setObjectName("se_Keep");
  // Sets to keep range from 1 to kMaxKeep and start at 7; the box stays disabled until cb_Keep is
  // ticked, and KeepCount ignores it while unticked.
  keep_count_->setRange(1, static_cast<int>(backup::kMaxKeep));
  keep_count_->setValue(7);
  keep_count_->setEnabled(false);
  auto* keep_after = new QLabel(Q(texts::kKeepSetsAfter), this);
  keep_after->setObjectName("lb_Keep");
  connect(keep_, &QCheckBox::toggled, keep_count_, &QWidget::setEnabled);
  keep_row->addWidget(keep_);
  keep_row->addWidget(keep_count_);
  keep_row->addWidget(keep_after);
  keep_row->addStretch(1);
  auto* options = new QHBoxLayout;
  options->addWidget(box);
  options->addLayout(keep_row);
  layout->addLayout(options);
  resize(680, 380);
}

// The callback list_ uses to ask where a database's set goes; the picker shows that database's
// name and number.
std::optional<std::string> TBackUpDBs::ChooseTarget(uint16_t db, const std::string& name) {
  return ChooseBackupDirectory(this, Q(texts::kPathCaption), db, Q(name));
}

// Rebuilds the grid from list_.Rows(). The row count is set first, so rows of removed databases
// drop off, and row i is written from Rows()[i], the index RemoveOne passes back to list_.
void TBackUpDBs::Refill() {
  grid_->setRowCount(static_cast<int>(list_.Rows().size()));
  int i = 0;
  for (const backup::TBackupRow& r : list_.Rows()) {
    grid_->setItem(i, 0, new QTableWidgetItem(QString::number(r.bu_DBID)));
    grid_->setItem(i, 1, new QTableWidgetItem(Q(r.bu_DbName)));
    ++i;
  }
}

void TBackUpDBs::AddDatabases(const std::vector<uint16_t>& ids) {
  list_.AddDatabases(ids);
  Refill();
}

// Refreshes the session's database list before the picker is built from it; a cancelled picker
// changes nothing.
void TBackUpDBs::AddOne() {
  RefreshSessionDBList();
  TBackUpAddMultyDB picker(this);
  if (picker.exec() != QDialog::Accepted) return;
  AddDatabases(picker.Checked());
}

void TBackUpDBs::AddAll() {
  list_.AddAll();
  Refill();
}

// currentRow() is -1 when there is no current row, and then nothing happens; otherwise the removal
// waits for a Yes and uses the row as the index into list_.
void TBackUpDBs::RemoveOne() {
  const int row = grid_->currentRow();
  if (row < 0) return;
  if (ShowMessageDlg(texts::kConfirmRemove, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return;
  list_.Remove(static_cast<size_t>(row));
  Refill();
}

// TRefill's destructor refreshes the grid however the function is left, including when Run does
// not return normally, so the grid follows list_.
void TBackUpDBs::RunBackups() {
  struct TRefill {
    TBackUpDBs* w;
    ~TRefill() { w->Refill(); }
  } refill{this};
  list_.Run(static_cast<uint8_t>(kind_->checkedId()), KeepCount());
  // When the run leaves no rows, the window closes as accepted.
  if (list_.Rows().empty()) QDialog::accept();
}

unsigned TBackUpDBs::KeepCount() const {
  // 0 while cb_Keep is unticked, whatever the spin box holds; ticked with 7, it gives 7.
  return keep_->isChecked() ? static_cast<unsigned>(keep_count_->value()) : 0;
}

// Esc or the close button asks for confirmation only while databases remain in the list; an empty
// list closes at once.
void TBackUpDBs::reject() {
  if (!list_.Rows().empty() &&
      ShowMessageDlg(texts::kConfirmLeave, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
    return;
  }
  QDialog::reject();
}

// ---- TBackUpIdentifier ----

TBackUpIdentifier::TBackUpIdentifier(QWidget* parent, const backup::TIdentification& report)
    : QDialog(parent) {
  setObjectName("TBackUpIdentifier");
  setWindowTitle(Q(texts::kIdentifierCaption));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  // A form: each line's caption, the set's value beside it and, inside a restore, the
  // current system's value beside that. The first line is the report's heading; a blank
  // line of the report is a gap between groups of lines.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(4);
  // With the current system's values there are two value columns, else one; the heading's span and
  // the column stretches follow this count.
  const int value_columns = report.with_current ? 2 : 1;
  QFont bold = font();
  bold.setBold(true);
  // row numbers the report's lines, blanks included; it names the labels and picks the heading
  // lines, while grid_row counts the grid rows used. For the lines heading, A, blank, B: the
  // heading takes grid row 0, A takes row 1 as lb_Line1, the blank takes an 8-pixel row 2, and B
  // takes row 3 as lb_Line3.
  int row = 0;
  int grid_row = 0;
  for (const backup::TIdentLine& l : report.lines) {
    const int n = row++;
    if (l.blank) {
      grid->setRowMinimumHeight(grid_row++, 8);
      continue;
    }
    // Only the report's first line is the heading: caption and value joined, in bold, across every
    // column. A blank first line is only a gap, and then no heading is drawn.
    if (n == 0) {
      auto* heading = new QLabel(Q(l.caption + l.value), this);
      heading->setObjectName(QString("lb_Line%1").arg(n));
      heading->setFont(bold);
      grid->addWidget(heading, grid_row++, 0, 1, 1 + value_columns);
      continue;
    }
    auto* caption = new QLabel(Q(l.caption), this);
    caption->setObjectName(QString("lb_Caption%1").arg(n));
    grid->addWidget(caption, grid_row, 0);
    auto* value = new TValueLabel(Q(l.value), this);
    value->setObjectName(QString("lb_Line%1").arg(n));
    grid->addWidget(value, grid_row, 1);
    if (report.with_current) {
      auto* current = new TValueLabel(Q(l.current), this);
      current->setObjectName(QString("lb_Current%1").arg(n));
      if (n == 1) current->setFont(bold);  // the current system's column heading
      grid->addWidget(current, grid_row, 2);
    }
    ++grid_row;
  }
  grid->setColumnStretch(1, 1);
  if (report.with_current) grid->setColumnStretch(2, 1);
  layout->addLayout(grid);
  if (!report.question.empty()) {
    // Carriage returns in the question become line breaks before IsolatedRuns is applied, and the
    // label wraps.
    auto* q = new QLabel(IsolatedRuns(Q(report.question).replace('\r', '\n')), this);
    q->setObjectName("lb_Question");
    q->setWordWrap(true);
    layout->addWidget(q);
  }
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Q(texts::kOK), QDialogButtonBox::AcceptRole)->setObjectName("bt_OK");
  // Cancel is offered only with a question; without one the dialog is a report, though Esc still
  // rejects it.
  if (!report.question.empty()) {
    buttons->addButton(Q(texts::kCancel), QDialogButtonBox::RejectRole)->setObjectName("bt_Cancel");
  }
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // The width is fixed by the column count, and the minimum height is 20 pixels per report line
  // plus 100, so 12 lines give 340.
  setFixedWidth(report.with_current ? 640 : 420);
  setMinimumHeight(20 * static_cast<int>(report.lines.size()) + 100);
}

// ---- TBackupParentList ----

TBackupParentList::TBackupParentList(QWidget* parent, const std::vector<backup::TParentRow>& rows,
                                     bool allow_confirm)
    : QDialog(parent) {
  setObjectName("TBackupParentList");
  setWindowTitle(Q(texts::kParentListCaption));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QTableWidget(static_cast<int>(rows.size()), 2, this);
  grid->setObjectName("grd_Parents");
  grid->setHorizontalHeaderLabels({Q(texts::kParentNameColumn), Q(texts::kParentTagColumn)});
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetUpListGrid(grid, {{0}});
  grid->setColumnWidth(1, 110);
  for (size_t i = 0; i < rows.size(); ++i) {
    grid->setItem(static_cast<int>(i), 0, new QTableWidgetItem(Q(rows[i].name)));
    grid->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::number(rows[i].tag)));
  }
  layout->addWidget(grid);
  auto* buttons = new QDialogButtonBox(this);
  auto* confirm = buttons->addButton(Q(texts::kConfirmRestore), QDialogButtonBox::AcceptRole);
  confirm->setObjectName("bt_Confirm");
  // Without allow_confirm only the leave button shows.
  confirm->setVisible(allow_confirm);
  buttons->addButton(Q(texts::kLeave), QDialogButtonBox::RejectRole)->setObjectName("bt_Leave");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(420, 320);
}

bool TRestoreWindows::ShowIdentification(const backup::TIdentification& report) {
  TBackUpIdentifier window(parent_, report);
  return window.exec() == QDialog::Accepted;
}

// True only when the window was accepted and confirming was allowed, so an acceptance without
// allow_confirm still reads as a refusal.
bool TRestoreWindows::ShowParentList(const std::vector<backup::TParentRow>& rows, bool allow_confirm) {
  TBackupParentList window(parent_, rows, allow_confirm);
  return window.exec() == QDialog::Accepted && allow_confirm;
}

// ---- the menu commands ----

void ShowBackupList(QWidget* parent) {
  RequireConnected();
  // The window's exec result is not used; the backups run inside it.
  TBackUpDBs window(parent);
  window.exec();
}

// Reads only the chosen set's signature for the report; once the report closes, a warning names
// whatever else the set lacks.
void ShowIdentification(QWidget* parent) {
  RequireConnected();
  auto dir = ChooseBackupDirectory(parent, Q(texts::kIdentifyCaption));
  if (!dir) return;
  std::string problem;
  auto s = backup::ReadSignatureForIdentification(*dir, problem);
  if (!s) ShowErrorAndAbort(problem);
  TBackUpIdentifier window(parent, backup::BuildIdentification(*s, nullptr));
  window.exec();
  // The signature alone does not make a set: say what else is missing.
  const std::string problems = backup::SetProblemsText(backup::SetProblems(*dir, *s));
  if (!problems.empty()) ShowMessageDlg(problems, TMsgDlgType::mtWarning, mbOK);
}

void VerifyBackup(QWidget* parent) {
  RequireConnected();
  auto dir = ChooseBackupDirectory(parent, Q(texts::kVerifyCaption));
  if (!dir) return;
  TRestoreWindows host(parent);
  // Verifying needs no database: number 0 and an empty path go with the set directory.
  backup::RunRestore({backup::TRestoreMode::kVerify, *dir, 0, ""}, host);
}

void RestoreBackup(QWidget* parent) {
  TRequestDispatcher* d = RequestDispatcher();
  // Quietly does nothing unless a database is open; the restore goes onto that database at its
  // open path, and the picker shows its number.
  if (!d || d->OpenDBID == 0) return;
  auto dir = ChooseBackupDirectory(parent, Q(texts::kRestoreCaption), d->OpenDBID, {});
  if (!dir) return;
  TRestoreWindows host(parent);
  backup::RunRestore({backup::TRestoreMode::kRestore, *dir, d->OpenDBID, d->OpenDBPath}, host);
}

}  // namespace orv
