/*
 * Shows the server's access schemes in a table and hands every command to TSchemeList, which holds
 * the rows. TSchemesModel only reads the list by reference and is reset after each command;
 * TUserSchems is the list's host, opening TUserSchemsAdd for a scheme's names and key and
 * TUsersOptions for its option checks when the list asks. Refresh puts the cursor back on a valid
 * row after each reset. Closing asks the list's CloseQuery first and stays open when it refuses.
 */
#include "users/windows/schemes_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "shell/windows/dialog_buttons.h"
#include "users/windows/window_support.h"
#include "ui/windows/grid_look.h"
#include "ui/windows/icons.h"
#include "ui/windows/form_look.h"

namespace orv {

using users_ui::Q;
using users_ui::U;

// ---- cds_Schems ----

TSchemesModel::TSchemesModel(const TSchemeList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  setObjectName(QStringLiteral("cds_Schems"));
}

int TSchemesModel::rowCount(const QModelIndex& parent) const {
  // Rows are counted straight from the list on every call, so the model keeps no copy and must be
  // reset whenever the list changes.
  return parent.isValid() ? 0 : static_cast<int>(list_.Rows().size());
}

int TSchemesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TSchemesModel::data(const QModelIndex& index, int role) const {
  // The bound check also covers a view asking for a row after the list shrank but before the
  // reset.
  if (!index.isValid() || static_cast<size_t>(index.row()) >= list_.Rows().size()) return {};
  const TSchemeRow& row = list_.Rows()[static_cast<size_t>(index.row())];
  if (role == Qt::TextAlignmentRole) {
    // The Latin name reads left to right; the number and the Persian name align right.
    return index.column() == kEName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                    : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kKey:
      return row.sch_Key;
    case kName:
      return Q(row.sch_Name);
    case kEName:
      return Q(row.sch_EName);
    default:
      return {};
  }
}

QVariant TSchemesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kKey:
      return QStringLiteral("شماره");
    case kName:
      return QStringLiteral("نام");
    case kEName:
      return QStringLiteral("نام لاتين");
    default:
      return {};
  }
}

void TSchemesModel::Reload() {
  // Begin and end come back to back because the list has already changed by the time this runs; a
  // full reset is how the view learns of it.
  beginResetModel();
  endResetModel();
}

// ---- TUserSchems ----

TUserSchems::TUserSchems(QWidget* parent)
    : QDialog(parent),
      model_(new TSchemesModel(list_, this)),
      grid_(new QTableView(this)),
      tool_bar_(new QToolBar(this)) {
  // list_ is declared before model_, so it is built before the model's initializer takes its
  // reference.
  setObjectName(QStringLiteral("UserSchems"));
  setWindowTitle(QStringLiteral("انواع دسترسي استفاده کنندگان"));
  setLayoutDirection(Qt::RightToLeft);

  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  using users_ui::MakeTool;
  connect(MakeTool(tool_bar_, "tb_Insert", "افزودن(Insert)", "list-add"),
          &QAction::triggered, this, &TUserSchems::Insert);
  connect(MakeTool(tool_bar_, "tb_Edit", "اصلاح (Enter)", "document-edit"),
          &QAction::triggered, this, &TUserSchems::Edit);
  connect(MakeTool(tool_bar_, "tb_Options", "تدوين اختيارات", "configure"),
          &QAction::triggered, this, &TUserSchems::Options);
  connect(MakeTool(tool_bar_, "tb_Delete", "حذف(Delete)", "edit-delete"),
          &QAction::triggered, this, &TUserSchems::Delete);
  connect(MakeTool(tool_bar_, "tb_Reload", "بازخواني", "view-refresh"),
          &QAction::triggered, this, &TUserSchems::Reload);
  connect(MakeTool(tool_bar_, "tb_Save", "ذخيره", "document-save"),
          &QAction::triggered, this, &TUserSchems::Save);

  grid_->setObjectName(QStringLiteral("gr_Schems"));
  grid_->setModel(model_);
  // Cells are never edited in place; a double click or Enter opens the scheme dialog instead.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetUpListGrid(grid_, {{TSchemesModel::kName, TSchemesModel::kEName}});
  grid_->setColumnWidth(TSchemesModel::kKey, 70);
  grid_->setColumnWidth(TSchemesModel::kName, 220);
  connect(grid_, &QTableView::doubleClicked, this, [this] { Edit(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addWidget(grid_, 1);
  resize(560, 380);
}

void TUserSchems::Load() {
  list_.Load();
  // Puts the cursor on the first scheme when there is one.
  Refresh(0);
}

int TUserSchems::CurrentRow() const {
  const QModelIndex i = grid_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TUserSchems::SetCurrentRow(int row) {
  // Rows out of range, including -1 for no cursor, are ignored.
  if (row < 0 || row >= model_->rowCount()) return;
  grid_->setCurrentIndex(model_->index(row, 0));
}

void TUserSchems::Refresh(int current) {
  model_->Reload();
  if (model_->rowCount() > 0) {
    // The wanted row is clamped into 0..rowCount-1; e.g. after deleting row 4 of 5, the cursor
    // lands on row 3. An empty list leaves no cursor.
    SetCurrentRow(std::min(std::max(current, 0), model_->rowCount() - 1));
  }
}

void TUserSchems::Insert() {
  users_ui::RunInWindow([this] {
    const int current = CurrentRow();
    // The list calls back EditScheme on this window; when it returns a row the cursor goes to that
    // scheme, otherwise it stays on the row it had.
    auto row = list_.Insert(*this);
    Refresh(row ? static_cast<int>(*row) : current);
  });
}

void TUserSchems::Edit() {
  const int row = CurrentRow();
  if (row < 0) return;
  users_ui::RunInWindow([&] { list_.Edit(static_cast<size_t>(row), *this); });
  // Refresh runs whether or not the edit went through, so the table always matches the list.
  Refresh(row);
}

void TUserSchems::Options() {
  const int row = CurrentRow();
  if (row < 0) return;
  // No Refresh here: the options do not appear in the table.
  users_ui::RunInWindow([&] { list_.EditOptions(static_cast<size_t>(row), *this); });
}

void TUserSchems::Delete() {
  const int row = CurrentRow();
  if (row < 0) return;
  users_ui::RunInWindow([&] { list_.Delete(static_cast<size_t>(row)); });
  // The same row number is kept, clamped, so the cursor lands on the next scheme, or on the
  // previous one when the last was deleted.
  Refresh(row);
}

void TUserSchems::Reload() {
  const int row = CurrentRow();
  users_ui::RunInWindow([&] { list_.Reload(); });
  Refresh(row);
}

void TUserSchems::Save() {
  // Saving changes no row shown here, so the table is not reset.
  users_ui::RunInWindow([&] { list_.Save(); });
}

// The dialog starts from the given fields and writes them back only on OK; a cancel leaves them as
// they were.
bool TUserSchems::EditScheme(TSchemeFields& fields) {
  TUserSchemsAdd dialog(fields, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  fields = dialog.Fields();
  return true;
}

bool TUserSchems::EditOptions(TOptionChecks& checks) {
  TUsersOptions dialog(checks, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  // As with EditScheme, the checks are written back only when the dialog is accepted.
  checks = dialog.Checks();
  return true;
}

void TUserSchems::done(int result) {
  bool close = false;
  // OK, Escape and the window's close button all end in done, so every way of closing passes the
  // list's CloseQuery; when it refuses, the window stays.
  users_ui::RunInWindow([&] { close = list_.CloseQuery(); });
  if (close) QDialog::done(result);
}

void TUserSchems::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Insert, Enter and Delete run the toolbar's commands and are not passed on, so Enter opens
    // the editor instead of pressing a default button.
    case Qt::Key_Insert:
      Insert();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Edit();
      return;
    case Qt::Key_Delete:
      Delete();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// ---- TUserSchemsAdd ----

TUserSchemsAdd::TUserSchemsAdd(const TSchemeFields& fields, QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      name_(users_ui::MakeEdit(this, "ed_Name", false, kSchemeNameCapacity - 1)),
      ename_(users_ui::MakeEdit(this, "ed_EName", true, kSchemeNameCapacity)),
      key_(users_ui::MakeEdit(this, "ed_Key", true, 6)) {
  setObjectName(QStringLiteral("UserSchemsAdd"));
  setWindowTitle(QStringLiteral("تعريف يک دسترسي استفاده کنندگان"));
  setLayoutDirection(Qt::RightToLeft);
  name_->setText(Q(fields.persian));
  ename_->setText(Q(fields.latin));
  key_->setText(Q(fields.key));
  key_->setFixedWidth(80);

  auto* form = new QFormLayout;

  SetUpForm(form);
  form->addRow(users_ui::MakeLabel(this, "lb_Name", "نام فارسي"), name_);
  form->addRow(users_ui::MakeLabel(this, "lb_EName", "نام لاتين"), ename_);
  form->addRow(users_ui::MakeLabel(this, "lb_Key", "کد :"), key_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  setFixedWidth(380);
  name_->setFocus();
}

TSchemeFields TUserSchemsAdd::Fields() const {
  // The texts go back in the order persian, latin, key, the order in which TSchemeFields is filled
  // here and read in the constructor.
  return {U(name_->text()), U(ename_->text()), U(key_->text())};
}

// ---- TUsersOptions ----

TUsersOptions::TUsersOptions(const TOptionChecks& checks, QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      options_(new QListWidget(this)),
      presets_(new QListWidget(this)) {
  setObjectName(QStringLiteral("UsersOptions"));
  setWindowTitle(QStringLiteral("تعيين اختيارات"));
  setLayoutDirection(Qt::RightToLeft);

  options_->setObjectName(QStringLiteral("clb_Options"));
  // One checkable item per option in kSchemeOptions order, so list row i is option i; Checks and
  // PresetChosen rely on that.
  for (size_t i = 0; i < kSchemeOptionCount; ++i) {
    auto* item = new QListWidgetItem(Q(kSchemeOptions[i].text), options_);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
  }
  presets_->setObjectName(QStringLiteral("lb_Presets"));
  for (const TSchemePreset& p : kSchemePresets) presets_->addItem(Q(p.name));
  presets_->setFixedHeight(140);
  connect(presets_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { PresetChosen(presets_->row(item)); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(users_ui::MakeLabel(this, "lb_Options", "فهرست اختيارات"));
  layout->addWidget(options_, 1);
  layout->addWidget(users_ui::MakeLabel(this, "lb_Presets", "انتخاب کلي اختيارات :"));
  layout->addWidget(presets_);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  resize(420, 620);
}

void TUsersOptions::PresetChosen(int row) {
  if (row < 0) return;
  // The preset starts from the boxes as they are checked now, so ConfirmPreset works on what is on
  // screen.
  TOptionChecks checks = Checks();
  bool applied = false;
  users_ui::RunInWindow([&] { applied = ConfirmPreset(static_cast<size_t>(row), checks); });
  if (!applied) {
    // When the preset is not applied the preset list loses its selection, so no preset looks
    // chosen and the option boxes keep their states.
    presets_->clearSelection();
    presets_->setCurrentRow(-1);
    return;
  }
  for (size_t i = 0; i < kSchemeOptionCount; ++i) {
    // An applied preset replaces the state of every option box.
    options_->item(static_cast<int>(i))->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
  }
}

TOptionChecks TUsersOptions::Checks() const {
  // Value-initialised, so any entry not set by the loop stays false.
  TOptionChecks checks{};
  for (size_t i = 0; i < kSchemeOptionCount; ++i) {
    checks[i] = options_->item(static_cast<int>(i))->checkState() == Qt::Checked;
  }
  return checks;
}

void ShowAccessSchemes(QWidget* parent) {
  TUserSchems window(parent);
  // Load runs outside RunInWindow; when it cannot read the list the command ends and the window
  // never shows.
  window.Load();
  window.exec();
}

}  // namespace orv
