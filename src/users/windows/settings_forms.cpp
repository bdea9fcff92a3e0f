/*
 * Dialogs for server-wide settings opened from the main menu: the administrator's password and
 * concurrent access, web access, the centre's names and kind, the digital resources service and
 * the circulation servers. Each Edit function reads the current values, builds its dialog from
 * them and runs it; accept rebuilds the fields from the widgets and passes them to an Apply
 * function through ApplyStep, closing only when that step does not ask to stay open. TCircSrvs
 * edits its list in the grid: the model writes each cell through the list, a new row stays pending
 * until stored, and each command first commits the open cell editor.
 */
#include "users/windows/settings_forms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "requests/password.h"
#include "shell/windows/dialog_buttons.h"
#include "users/server_users.h"
#include "users/windows/users_form.h"
#include "users/windows/window_support.h"
#include "ui/windows/grid_look.h"
#include "ui/windows/icons.h"
#include "ui/windows/form_look.h"

namespace orv {

using users_ui::Q;
using users_ui::U;

namespace {

// Runs an OK's step; true when the dialog is to close. `done` tells whether it was done.
bool ApplyStep(const std::function<TApplyResult()>& step, bool* done = nullptr) {
  // kStayOpen is the starting value, so a step that never returns a result keeps the dialog open.
  TApplyResult result = TApplyResult::kStayOpen;
  users_ui::RunInWindow([&] { result = step(); });
  // Only kDone sets done; any other result that is not kStayOpen still closes, and the caller
  // tells the two apart.
  if (done) *done = result == TApplyResult::kDone;
  return result != TApplyResult::kStayOpen;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& name, std::string_view text, bool on) {
  // A check box named by object name, so it can be found by that name later.
  auto* c = new QCheckBox(Q(text), parent);
  c->setObjectName(name);
  c->setChecked(on);
  return c;
}

// A table view whose open cell editor can be made to hand its text to the model.
// The cells of the circulation servers hold what a server entry holds: the editor's own
// length limit, as every text box has. Installed before the grid's setup, which keeps it.
class TLimitedCells : public TCellDelegate {
 public:
  TLimitedCells(int max_length, QObject* parent) : TCellDelegate(parent), max_length_(max_length) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = TCellDelegate::createEditor(parent, option, index);
    // Only line editors get the limit; any other editor the base delegate makes is returned
    // unchanged.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(max_length_);
    return editor;
  }

 private:
  int max_length_;
};

class TEditGrid : public QTableView {
 public:
  using QTableView::QTableView;
  void CommitEditor() {
    // Does nothing unless a cell is being edited.
    if (state() != QAbstractItemView::EditingState) return;
    // The editor is taken to be the focused widget, and only one inside the viewport counts, so
    // nothing happens once focus has left the grid.
    QWidget* editor = QApplication::focusWidget();
    if (!editor || !viewport()->isAncestorOf(editor)) return;
    // commitData hands the text to the model's setData before the editor closes; without it, text
    // typed into a cell would miss an Add, Delete, Save or close that follows.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
};

}  // namespace

// ---- TEdtAdminPass ----

TEdtAdminPass::TEdtAdminPass(QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      password_(users_ui::MakeEdit(this, "ed_Password", true, kPasswordCapacity)),
      repeat_(users_ui::MakeEdit(this, "ed_Repeat", true, kPasswordCapacity)) {
  setObjectName(QStringLiteral("EdtAdminPass"));
  setWindowTitle(QStringLiteral("اصلاح کلمه عبور مدير سيستم (Administrator)"));
  setLayoutDirection(Qt::RightToLeft);
  password_->setEchoMode(QLineEdit::Password);
  repeat_->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout;
  SetUpForm(form);
  form->addRow(users_ui::MakeLabel(this, "lb_Password", "کلمه عبور"), password_);
  form->addRow(users_ui::MakeLabel(this, "lb_Repeat", "تکرار کلمه عبور"), repeat_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  setFixedWidth(380);
  password_->setFocus();
}

void TEdtAdminPass::accept() {
  bool done = false;
  const std::string password = U(password_->text());
  const std::string repeat = U(repeat_->text());
  // Both texts go to ApplyAdminPassword; kStayOpen keeps the dialog, kDone accepts it and any
  // other result rejects it.
  if (!ApplyStep([&] { return ApplyAdminPassword(password, repeat); }, &done)) return;
  done ? QDialog::accept() : QDialog::reject();
}

// ---- TEdtAdminConCurrent ----

TEdtAdminConCurrent::TEdtAdminConCurrent(bool allowed, QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      allowed_(MakeCheck(this, QStringLiteral("cb_Concurrent"),
                         "مدير سيستم (Administrator) امکان دسترسي همزمان از چند ايستگاه را دارد",
                         allowed)) {
  setObjectName(QStringLiteral("EdtAdminConCurrent"));
  setWindowTitle(QStringLiteral("اصلاح دسترسي همزمان مدير سيستم (Administrator)"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(allowed_);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  setFixedWidth(440);
}

void TEdtAdminConCurrent::accept() {
  const bool allowed = allowed_->isChecked();
  // The box's state goes to the server; the dialog closes unless the step asks to stay open.
  if (ApplyStep([&] { return ApplyAdminConcurrent(allowed); })) QDialog::accept();
}

// ---- TEdtWebAccess ----

TEdtWebAccess::TEdtWebAccess(const TWebAccessFields& fields, QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      fields_(fields),
      needs_password_(MakeCheck(
          this, QStringLiteral("cb_NeedsPassword"),
          "استفاده کنندگان از طريق شبکه جهاني Web احتياج به کلمه عبور دارند.", fields.needs_password)),
      persian_(users_ui::MakeEdit(this, "ed_PersianHelp", false, kTextCapacity)),
      english_(users_ui::MakeEdit(this, "ed_EnglishHelp", true, kTextCapacity)) {
  setObjectName(QStringLiteral("EdtWebAccess"));
  setWindowTitle(QStringLiteral("اصلاح دسترسي از طريق شبکه جهاني WEB"));
  setLayoutDirection(Qt::RightToLeft);
  persian_->setText(Q(fields.persian));
  english_->setText(Q(fields.english));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(needs_password_);
  layout->addWidget(users_ui::MakeLabel(this, "lb_PersianHelp", "راهنماي اتصال به سرور (فارسي)"));
  layout->addWidget(persian_);
  layout->addWidget(users_ui::MakeLabel(this, "lb_EnglishHelp", "راهنماي اتصال به سرور(انگليسي)"));
  layout->addWidget(english_);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  setFixedWidth(480);
}

TWebAccessFields TEdtWebAccess::Fields() const {
  // Starting from the fields as read keeps any member this dialog does not show.
  TWebAccessFields f = fields_;
  f.needs_password = needs_password_->isChecked();
  f.persian = U(persian_->text());
  f.english = U(english_->text());
  return f;
}

void TEdtWebAccess::accept() {
  const TWebAccessFields f = Fields();
  if (ApplyStep([&] { return ApplyWebAccess(f); })) QDialog::accept();
}

// ---- TEdtCenterName ----

TEdtCenterName::TEdtCenterName(const TCentreNames& names, QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      names_(names),
      persian_(users_ui::MakeEdit(this, "ed_PersianName", false, kCenterNameCapacity)),
      latin_(users_ui::MakeEdit(this, "ed_LatinName", true, kCenterNameCapacity)) {
  setObjectName(QStringLiteral("EdtCenterName"));
  setWindowTitle(QStringLiteral("اصلاح نام مرکز اطلاع رساني"));
  setLayoutDirection(Qt::RightToLeft);
  persian_->setText(Q(names.persian));
  latin_->setText(Q(names.latin));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(users_ui::MakeLabel(this, "lb_PersianName", "نام مرکز اطلاع رساني (فارسي)"));
  layout->addWidget(persian_);
  layout->addWidget(users_ui::MakeLabel(this, "lb_LatinName", "نام مرکز اطلاع رساني (لاتيـن)"));
  layout->addWidget(latin_);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  setFixedWidth(440);
}

TCentreNames TEdtCenterName::Names() const {
  // As with the web fields, members not shown here keep the values read.
  TCentreNames n = names_;
  n.persian = U(persian_->text());
  n.latin = U(latin_->text());
  return n;
}

void TEdtCenterName::accept() {
  const TCentreNames n = Names();
  if (ApplyStep([&] { return ApplyCentreNames(n); })) QDialog::accept();
}

// ---- TEdtCenterKind ----

TEdtCenterKind::TEdtCenterKind(uint8_t kind, QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags), kind_(new QButtonGroup(this)) {
  setObjectName(QStringLiteral("EdtCenterKind"));
  setWindowTitle(QStringLiteral("اصلاح نوع مرکز اطلاع رساني"));
  setLayoutDirection(Qt::RightToLeft);
  auto* group = new QGroupBox(QStringLiteral(" نوع مرکز اطلاع رساني "), this);
  group->setObjectName(QStringLiteral("rg_CenterKind"));
  auto* items = new QVBoxLayout(group);
  for (size_t i = 0; i < kCentreKindCount; ++i) {
    auto* b = new QRadioButton(Q(kCentreKindNames[i]), group);
    b->setObjectName(QStringLiteral("rb_Kind%1").arg(i));
    // A button's id is its index in kCentreKindNames, so checkedId gives the kind number directly.
    kind_->addButton(b, static_cast<int>(i));
    items->addWidget(b);
  }
  // A stored kind outside the known range leaves every button unchecked.
  if (kind < kCentreKindCount) kind_->button(kind)->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  setFixedWidth(340);
}

void TEdtCenterKind::accept() {
  const int kind = kind_->checkedId();
  // checkedId is -1 while no button is checked, and OK then leaves the dialog open.
  if (kind < 0) return;
  if (ApplyStep([&] { return ApplyCentreKind(static_cast<uint8_t>(kind)); })) QDialog::accept();
}

// ---- TElectronicResourcesDlg ----

TElectronicResourcesDlg::TElectronicResourcesDlg(const TDigitalResourcesFields& fields,
                                                 QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      fields_(fields),
      active_(MakeCheck(this, QStringLiteral("cb_Active"), "سرويس ويژه منابع ديحيتال فعال است",
                        fields.active)) {
  setObjectName(QStringLiteral("ElectronicResourcesDlg"));
  setWindowTitle(QStringLiteral("مشخصات سرويس ويژه منابع ديجيتال"));
  setLayoutDirection(Qt::RightToLeft);

  auto* pages = new QTabWidget(this);
  pages->setObjectName(QStringLiteral("pc_Pages"));

  auto* general = new QWidget(pages);
  general->setObjectName(QStringLiteral("ts_General"));
  // Index order is fixed: 0 guest URL, 1 member URL, 2 broker user, 3 broker password; the lines
  // below and Fields read them by the same indexes.
  texts_ = {users_ui::MakeEdit(general, "ed_GuestURL", true, kURLCapacity),
            users_ui::MakeEdit(general, "ed_MemberURL", true, kURLCapacity),
            users_ui::MakeEdit(general, "ed_BrokerUser", true, kShortNameCapacity),
            users_ui::MakeEdit(general, "ed_BrokerPassword", true, kShortNameCapacity)};
  texts_[0]->setText(Q(fields.guest_url));
  texts_[1]->setText(Q(fields.member_url));
  texts_[2]->setText(Q(fields.broker_user));
  texts_[3]->setText(Q(fields.broker_password));
  texts_[3]->setEchoMode(QLineEdit::Password);
  auto* general_layout = new QFormLayout(general);
  SetUpForm(general_layout);
  general_layout->addRow(active_);
  general_layout->addRow(users_ui::MakeLabel(general, "lb_GuestURL", "مسير عمومي"), texts_[0]);
  general_layout->addRow(users_ui::MakeLabel(general, "lb_MemberURL", "مسير اختصاصي"), texts_[1]);
  general_layout->addRow(users_ui::MakeLabel(general, "lb_BrokerUser", "نام کاربر Broker"),
                         texts_[2]);
  general_layout->addRow(
      users_ui::MakeLabel(general, "lb_BrokerPassword", "کلمه عبور کاربر Broker"), texts_[3]);
  pages->addTab(general, QStringLiteral("عمومي"));

  auto* search = new QWidget(pages);
  search->setObjectName(QStringLiteral("ts_Search"));
  auto* search_layout = new QVBoxLayout(search);
  for (size_t i = 0; i < kSearchFlagCount; ++i) {
    // Object names count from 1 while the flags count from 0, e.g. flag 0 is cb_Search1.
    search_[i] = MakeCheck(search, QStringLiteral("cb_Search%1").arg(i + 1), kSearchFlagNames[i],
                           fields.search[i]);
    search_layout->addWidget(search_[i]);
  }
  search_layout->addStretch(1);
  pages->addTab(search, QStringLiteral("جستجو"));

  auto* display = new QWidget(pages);
  display->setObjectName(QStringLiteral("ts_Display"));
  auto* display_layout = new QVBoxLayout(display);
  for (size_t i = 0; i < kDisplayFlagCount; ++i) {
    display_[i] = MakeCheck(display, QStringLiteral("cb_Display%1").arg(i + 1),
                            kDisplayFlagNames[i], fields.display[i]);
    display_layout->addWidget(display_[i]);
  }
  display_layout->addStretch(1);
  pages->addTab(display, QStringLiteral("نمايش"));

  connect(active_, &QCheckBox::toggled, this, [this] { EnableTexts(); });
  // Called once by hand so the texts start disabled when the service is off, before any toggle.
  EnableTexts();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  QList<QWidget*> order = {pages, active_};
  for (TDirAwareEdit* e : texts_) order << e;
  for (QCheckBox* c : search_) order << c;
  for (QCheckBox* c : display_) order << c;
  // OK and Cancel are looked up by object name; either may come back null.
  order << findChild<QPushButton*>(QStringLiteral("bt_OK"))
        << findChild<QPushButton*>(QStringLiteral("bt_Cancel"));
  for (qsizetype i = 1; i < order.size(); ++i) {
    // Pairs with a null end are skipped; e.g. without bt_OK, the last display box is not linked to
    // it and Cancel is not linked to anything before it.
    if (order[i - 1] && order[i]) setTabOrder(order[i - 1], order[i]);
  }
  setFixedWidth(500);
}

void TElectronicResourcesDlg::EnableTexts() {
  // Only the four texts follow the active box; the search and display boxes stay enabled.
  for (TDirAwareEdit* e : texts_) e->setEnabled(active_->isChecked());
}

TDigitalResourcesFields TElectronicResourcesDlg::Fields() const {
  TDigitalResourcesFields f = fields_;
  f.active = active_->isChecked();
  f.guest_url = U(texts_[0]->text());
  f.member_url = U(texts_[1]->text());
  f.broker_user = U(texts_[2]->text());
  f.broker_password = U(texts_[3]->text());
  for (size_t i = 0; i < kSearchFlagCount; ++i) f.search[i] = search_[i]->isChecked();
  for (size_t i = 0; i < kDisplayFlagCount; ++i) f.display[i] = display_[i]->isChecked();
  return f;
}

void TElectronicResourcesDlg::accept() {
  const TDigitalResourcesFields f = Fields();
  if (ApplyStep([&] { return ApplyDigitalResources(f); })) QDialog::accept();
}

// ---- cds_CircSrvs ----

TCircServersModel::TCircServersModel(TCircServers& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  setObjectName(QStringLiteral("cds_CircSrvs"));
}

int TCircServersModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(list_.Rows().size());
}

int TCircServersModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TCircServersModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= list_.Rows().size()) return {};
  // EditRole is answered too, so a cell editor opens with the current text.
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  const TCircServerRow& row = list_.Rows()[static_cast<size_t>(index.row())];
  // Any column other than kName shows the path.
  return Q(index.column() == kName ? row.cs_Name : row.cs_Path);
}

bool TCircServersModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  const size_t r = static_cast<size_t>(index.row());
  if (r >= list_.Rows().size()) return false;
  // Works on a copy of the row: only the edited column changes, both texts go to the list's Edit,
  // and what the model shows changes only if the list takes them.
  TCircServerRow row = list_.Rows()[r];
  (index.column() == kName ? row.cs_Name : row.cs_Path) = U(value.toString());
  bool edited = false;
  users_ui::RunInWindow([&] { edited = list_.Edit(r, row.cs_Name, row.cs_Path); });
  // dataChanged is emitted only when the list accepted the edit; returning false tells the view
  // the value was not set.
  if (edited) emit dataChanged(index, index);
  return edited;
}

Qt::ItemFlags TCircServersModel::flags(const QModelIndex& index) const {
  // Every cell is editable.
  return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant TCircServersModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kName) return QStringLiteral("نام سرور امانت");
  if (section == kPath) return QStringLiteral("HTTP مسير");
  return {};
}

void TCircServersModel::Reload() {
  beginResetModel();
  endResetModel();
}

// ---- TCircSrvs ----

TCircSrvs::TCircSrvs(QWidget* parent)
    : QDialog(parent),
      model_(new TCircServersModel(list_, this)),
      tool_bar_(new QToolBar(this)),
      grid_(new TEditGrid(this)) {
  setObjectName(QStringLiteral("CircSrvs"));
  setWindowTitle(QStringLiteral("سرورهاي امانت"));
  setLayoutDirection(Qt::RightToLeft);

  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  using users_ui::MakeTool;
  connect(MakeTool(tool_bar_, "tb_Add", "افزودن", "list-add"),
          &QAction::triggered, this, &TCircSrvs::Add);
  connect(MakeTool(tool_bar_, "tb_Delete", "حذف", "edit-delete"), &QAction::triggered,
          this, &TCircSrvs::Delete);
  connect(MakeTool(tool_bar_, "tb_Save", "ذخيره", "document-save"),
          &QAction::triggered, this, &TCircSrvs::Save);

  grid_->setObjectName(QStringLiteral("gr_CircSrvs"));
  grid_->setModel(model_);
  // Each cell editor takes kCircTextCapacity as its length limit.
  grid_->setItemDelegate(new TLimitedCells(static_cast<int>(kCircTextCapacity), grid_));
  // Editing starts on a double click, the edit key or any typed key.
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  SetUpListGrid(grid_, {{TCircServersModel::kName}});
  grid_->setColumnWidth(TCircServersModel::kName, 200);
  // Each move to another row goes to CurrentRowChanged, which stores a pending new row before the
  // cursor may leave it.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { CurrentRowChanged(current.row()); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addWidget(grid_, 1);
  resize(520, 340);
}

void TCircSrvs::Load() {
  list_.Load();
  Refresh(0);
}

int TCircSrvs::CurrentRow() const {
  const QModelIndex i = grid_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TCircSrvs::SetCurrentRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  grid_->setCurrentIndex(model_->index(row, 0));
}

void TCircSrvs::Refresh(int current) {
  // moving_back_ stays set while the model resets and the cursor is placed, so these moves do not
  // try to store the pending row.
  moving_back_ = true;
  model_->Reload();
  // Same clamping as the schemes window; e.g. 3 rows and a wanted row of 7 gives row 2.
  if (model_->rowCount() > 0) SetCurrentRow(std::min(std::max(current, 0), model_->rowCount() - 1));
  moving_back_ = false;
}

void TCircSrvs::CurrentRowChanged(int row) {
  if (moving_back_) return;
  auto pending = list_.Pending();
  // Nothing to do when no row is pending or the cursor is still on it.
  if (!pending || static_cast<int>(*pending) == row) return;
  bool stored = false;
  // Leaving a pending row stores it first; when that fails, the cursor is sent back to it.
  users_ui::RunInWindow([&] { stored = list_.StorePending(); });
  if (!stored) {
    // Back to the row that still needs its name.
    QMetaObject::invokeMethod(this, [this, back = static_cast<int>(*pending)] {
      moving_back_ = true;
      SetCurrentRow(back);
      moving_back_ = false;
    }, Qt::QueuedConnection);
  }
}

void TCircSrvs::Add() {
  // The open cell is committed first so its text is in the list before the insert.
  static_cast<TEditGrid*>(grid_)->CommitEditor();
  const int current = CurrentRow();
  std::optional<size_t> row;
  users_ui::RunInWindow([&] {
    // The new row goes at the cursor, or at the end when there is none; e.g. with 3 rows and no
    // current row it goes to index 3.
    row = list_.Insert(current >= 0 ? static_cast<size_t>(current) : list_.Rows().size());
  });
  if (!row) {
    // No row was inserted: the table is still reset and the cursor kept where it was.
    Refresh(current);
    return;
  }
  Refresh(static_cast<int>(*row));
  // Opens the editor on the new row's name cell at once.
  grid_->edit(model_->index(static_cast<int>(*row), TCircServersModel::kName));
}

void TCircSrvs::Delete() {
  static_cast<TEditGrid*>(grid_)->CommitEditor();
  const int row = CurrentRow();
  if (row < 0) return;
  users_ui::RunInWindow([&] { list_.Delete(static_cast<size_t>(row)); });
  // Keeping the row number puts the cursor on the next server, or on the last one when the last
  // row was deleted.
  Refresh(row);
}

void TCircSrvs::Save() {
  static_cast<TEditGrid*>(grid_)->CommitEditor();
  const int row = CurrentRow();
  users_ui::RunInWindow([&] { list_.Save(); });
  // The cursor keeps its row number across the reset that follows the save.
  Refresh(row);
}

void TCircSrvs::done(int result) {
  // The open cell is committed before CloseQuery so the list judges the latest text.
  static_cast<TEditGrid*>(grid_)->CommitEditor();
  bool close = false;
  users_ui::RunInWindow([&] { close = list_.CloseQuery(); });
  if (close) QDialog::done(result);
}

void TCircSrvs::keyPressEvent(QKeyEvent* event) {
  // Insert and Delete run the toolbar commands; every other key goes to the dialog as usual.
  if (event->key() == Qt::Key_Insert) {
    Add();
    return;
  }
  if (event->key() == Qt::Key_Delete) {
    Delete();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---- the main menu's commands ----

void EditAdminPassword(QWidget* parent) {
  TEdtAdminPass dialog(parent);
  dialog.exec();
}

void EditAdminConcurrent(QWidget* parent) {
  // The current setting is read first so the box starts as the server has it.
  const bool allowed = ReadAdminConcurrent();
  TEdtAdminConCurrent dialog(allowed, parent);
  dialog.exec();
}

void EditWebAccess(QWidget* parent) {
  const TWebAccessFields fields = ReadWebAccess();
  TEdtWebAccess dialog(fields, parent);
  dialog.exec();
}

void EditCentreNames(QWidget* parent) {
  TEdtCenterName dialog(ReadCentreNames(), parent);
  dialog.exec();
}

void EditCentreKind(QWidget* parent) {
  // A kind outside the known range opens the dialog with no button checked.
  TEdtCenterKind dialog(ReadCentreKind(), parent);
  dialog.exec();
}

void EditDigitalResources(QWidget* parent) {
  const TDigitalResourcesFields fields = ReadDigitalResources();
  TElectronicResourcesDlg dialog(fields, parent);
  dialog.exec();
}

void EditCircServers(QWidget* parent) {
  TCircSrvs window(parent);
  // The list is read before the window runs, and Load puts the cursor on the first server.
  window.Load();
  window.exec();
}

void EditAdministratorRepositoryUser(QWidget* parent) {
  TRepositoryUserWindows windows(parent);
  // kAdministratorName is passed as both names, with true as the last argument.
  EditRepositoryUser(windows, kAdministratorName, kAdministratorName, true);
}

}  // namespace orv
