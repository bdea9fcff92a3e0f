/*
 * Builds the Qt windows for server users: a list window over the TServerUsers core, a user-details
 * dialog, a password dialog, a per-user rights grid with its multi-add picker, and a dialog for
 * the matching archive user. Toolbar actions and keys in the list window all go through Run, which
 * copies the highlighted row into the core, runs one core command through users_ui::RunInWindow
 * and then redraws the names. EditUser and EditRepositoryUser open a modal dialog and write back
 * only when it is accepted, and AskNewPassword gives back a password only then. The rights window
 * reads its rows live from a TUserRights object, so every change to it is followed by Refresh.
 * Dialogs that check their input stay open on a problem by returning from accept before
 * QDialog::accept is reached.
 */
#include "users/windows/users_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "requests/password.h"
#include "shell/windows/dialog_buttons.h"
#include "users/windows/effective_form.h"
#include "users/windows/window_support.h"
#include "ui/windows/grid_look.h"
#include "ui/windows/icons.h"
#include "ui/windows/form_look.h"

namespace orv {

using users_ui::Q;
using users_ui::U;

// Function-local static: built on first call and then shared by every rights window for the rest
// of the program, so lookups loaded once are reused.
TLookUps& SharedLookUps() {
  static TLookUps lookups;
  return lookups;
}

// ---- TSrvUsrsEdit ----

TSrvUsrsEdit::TSrvUsrsEdit(uint16_t user_count, QWidget* parent)
    : QDialog(parent),
      users_(*this, user_count),
      tool_bar_(new QToolBar(this)),
      list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("SrvUsrsEdit"));
  setWindowTitle(QStringLiteral("کابران سرور"));
  setLayoutDirection(Qt::RightToLeft);

  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  using users_ui::MakeTool;
  connect(MakeTool(tool_bar_, "tb_Add", "افزودن يک استفادهکننده", "list-add"),
          &QAction::triggered, this, &TSrvUsrsEdit::Add);
  connect(MakeTool(tool_bar_, "tb_Edit", "ويرايش اطلاعات استفادهکننده",
                   "document-edit"),
          &QAction::triggered, this, &TSrvUsrsEdit::Edit);
  connect(MakeTool(tool_bar_, "tb_Rights", "تعيين اختيارات", "user-properties"),
          &QAction::triggered, this, &TSrvUsrsEdit::Rights);
  connect(MakeTool(tool_bar_, "tb_Delete", "حذف استفادهکننده", "edit-delete"),
          &QAction::triggered, this, &TSrvUsrsEdit::Delete);
  connect(MakeTool(tool_bar_, "tb_Copy", "کپي استفادهکننده", "edit-copy"),
          &QAction::triggered, this, &TSrvUsrsEdit::Copy);
  connect(MakeTool(tool_bar_, "tb_Repository", "تعيين کاربر متناظر در آرشيو",
                   "user-identity"),
          &QAction::triggered, this, &TSrvUsrsEdit::RepositoryUser);
  connect(MakeTool(tool_bar_, "tb_Reload", "بازخواني اطلاعات استفادهکنندگان",
                   "view-refresh"),
          &QAction::triggered, this, &TSrvUsrsEdit::Reload);
  connect(MakeTool(tool_bar_, "tb_Effective", "اختيارات موثر استفادهکنندگان", "view-grid"),
          &QAction::triggered, this, [this] { ShowEffectiveRights(this); });

  list_->setObjectName(QStringLiteral("lb_Users"));
  // Keeps the core's selection in step with the list as the user moves through it.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { users_.Select(row); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Edit(); });

  auto* ok = new QPushButton(QStringLiteral("تاييد"), this);
  ok->setObjectName(QStringLiteral("bt_OK"));
  ok->setAutoDefault(false);
  auto* cancel = new QPushButton(QStringLiteral("لغو"), this);
  cancel->setObjectName(QStringLiteral("bt_Cancel"));
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(6, 4, 6, 6);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(380, 420);
}

void TSrvUsrsEdit::Fill() {
  users_.Fill();
  ShowNames();
}

void TSrvUsrsEdit::ShowNames() {
  // Without the blocker, clear() and the refill would emit currentRowChanged and call
  // users_.Select with -1 and other rows, overwriting the core's selection before setCurrentRow
  // below puts it back.
  const QSignalBlocker block(list_);
  list_->clear();
  for (const TKeptText& name : users_.Names()) list_->addItem(Q(name.shown));
  // The highlight comes from the core, so after Delete or Reload the list shows whatever row the
  // core chose.
  list_->setCurrentRow(users_.Selected());
}

// Takes a pointer to a TServerUsers member, so all seven toolbar commands share one path: sync the
// row, run the command, redraw.
void TSrvUsrsEdit::Run(void (TServerUsers::*command)()) {
  // Selecting again before the command makes it act on the row the user sees, even if no
  // row-change signal has fired since the last redraw.
  users_.Select(list_->currentRow());
  users_ui::RunInWindow([&] { (users_.*command)(); });
  ShowNames();
}

void TSrvUsrsEdit::Add() { Run(&TServerUsers::Add); }
void TSrvUsrsEdit::Edit() { Run(&TServerUsers::Edit); }
void TSrvUsrsEdit::Rights() { Run(&TServerUsers::Rights); }
void TSrvUsrsEdit::Delete() { Run(&TServerUsers::Delete); }
void TSrvUsrsEdit::Copy() { Run(&TServerUsers::Copy); }
void TSrvUsrsEdit::RepositoryUser() { Run(&TServerUsers::RepositoryUser); }
void TSrvUsrsEdit::Reload() { Run(&TServerUsers::Reload); }

// On cancel returns false and leaves fields untouched; on OK replaces them with the dialog's
// values, whose rights callback is always cleared by TSrvUsrAdd::Fields.
bool TSrvUsrsEdit::EditUser(TUserFields& fields) {
  TSrvUsrAdd dialog(fields, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  fields = dialog.Fields();
  return true;
}

std::optional<std::vector<TUserRight>> TSrvUsrsEdit::EditRights(uint16_t user_number) {
  // Over the window that asked for it (this one, or the user dialog).
  QWidget* over = QApplication::activeModalWidget();
  TSrvUserFascs window(SharedLookUps(), user_number, over ? over : this);
  window.Open();
  // The exec result is ignored: the outcome is read from Rights().Saved() whichever way the window
  // closed.
  window.exec();
  return window.Rights().Saved();
}

bool TSrvUsrsEdit::EditRepositoryUser(std::string_view user_name, TRepositoryUser& user) {
  return TRepositoryUserWindows(this).EditRepositoryUser(user_name, user);
}

// Insert adds, Enter edits and Delete deletes the highlighted user. Enter is consumed here, so it
// never triggers a default button, and OK and Cancel are set not to auto-default. Other keys,
// Escape included, go on to QDialog.
void TSrvUsrsEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Insert:
      Add();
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

void ShowServerUsers(QWidget* parent) {
  // The claim is released when this returns, whichever way it does.
  TUsersEditClaim claim;
  // The user count comes from the claim, which is declared first and so is destroyed after the
  // window.
  TSrvUsrsEdit window(claim.UserCount(), parent);
  // Fill must come before exec, or the list opens empty.
  window.Fill();
  window.exec();
}

// ---- TSrvUsrAdd ----

TSrvUsrAdd::TSrvUsrAdd(const TUserFields& fields, QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      fields_(fields),
      name_(users_ui::MakeEdit(this, "ed_Name", false, kUserNameCapacity)),
      password_(users_ui::MakeEdit(this, "ed_Password", true, 0)),
      level_(new QButtonGroup(this)),
      multiple_(new QCheckBox(QStringLiteral("امکان دسترسي همزمان از چند ايستگاه"), this)),
      web_(new QCheckBox(QStringLiteral("امکان ورود اطلاعات از طريق اينترنت"), this)) {
  setObjectName(QStringLiteral("SrvUsrAdd"));
  setWindowTitle(QStringLiteral("تعريف يک کاربر سرور"));
  setLayoutDirection(Qt::RightToLeft);

  name_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_BidiMode);
  name_->setText(Q(fields.name));
  password_->setEchoMode(QLineEdit::Password);
  ShowAsReadOnly(password_);  // set through "..." only
  password_->setText(Q(fields.password));
  auto* set_password = new QPushButton(QStringLiteral("..."), this);
  set_password->setObjectName(QStringLiteral("bt_Password"));
  set_password->setToolTip(QStringLiteral("تعيين کلمه عبور"));
  set_password->setAutoDefault(false);
  set_password->setFixedWidth(32);
  connect(set_password, &QPushButton::clicked, this, &TSrvUsrAdd::AskPassword);
  auto* password_row = new QHBoxLayout;
  password_row->addWidget(password_, 1);
  password_row->addWidget(set_password);

  auto* levels = new QGroupBox(QStringLiteral(" سطح دسترسي "), this);
  levels->setObjectName(QStringLiteral("rg_Level"));
  auto* levels_layout = new QHBoxLayout(levels);
  for (size_t i = 0; i < kLevelCount; ++i) {
    auto* b = new QRadioButton(Q(kLevelNames[i]), levels);
    b->setObjectName(QStringLiteral("rb_Level%1").arg(i));
    level_->addButton(b, static_cast<int>(i));
    levels_layout->addWidget(b);
  }
  // std::min keeps the index inside the button group: with three levels, a stored level of 5
  // checks button 2, so button() is not asked for an id that was never added.
  level_->button(static_cast<int>(std::min(fields.level, kLevelCount - 1)))->setChecked(true);

  multiple_->setObjectName(QStringLiteral("cb_MultiStation"));
  multiple_->setChecked(fields.multiple_stations);
  // The check box keeps its stored value but can be changed only when the fields allow multiple
  // stations.
  multiple_->setEnabled(fields.multiple_stations_enabled);
  web_->setObjectName(QStringLiteral("cb_WebEntry"));
  web_->setChecked(fields.web_entry);

  auto* form = new QFormLayout;

  SetUpForm(form);
  form->addRow(users_ui::MakeLabel(this, "lb_Name", "نام کاربر"), name_);
  form->addRow(users_ui::MakeLabel(this, "lb_Password", "کلمه عبور"), password_row);

  auto* rights = new QPushButton(QStringLiteral("دسترسي"), this);
  rights->setObjectName(QStringLiteral("bt_Rights"));
  rights->setAutoDefault(false);
  // The rights button is hidden when the fields carry no rights callback, and the click handler
  // checks the callback again before running it.
  rights->setVisible(static_cast<bool>(fields.rights));
  connect(rights, &QPushButton::clicked, this, [this] {
    if (fields_.rights) users_ui::RunInWindow(fields_.rights);
  });
  QHBoxLayout* buttons = MakeOkCancelRow(this, QStringLiteral("تاييد"));
  // Inserting at index 0 puts the rights button at the start of the OK/Cancel row.
  buttons->insertWidget(0, rights);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(levels);
  layout->addWidget(multiple_);
  layout->addWidget(web_);
  layout->addLayout(buttons);
  setFixedWidth(430);
  // Tab order runs name, password, "...", each level button, the two check boxes, rights, OK,
  // Cancel.
  QList<QWidget*> order = {name_, password_, set_password};
  for (QAbstractButton* b : level_->buttons()) order << b;
  order << multiple_ << web_ << rights << findChild<QPushButton*>(QStringLiteral("bt_OK"))
        << findChild<QPushButton*>(QStringLiteral("bt_Cancel"));
  for (qsizetype i = 1; i < order.size(); ++i) {
    // A null entry, such as an OK or Cancel button not found by name, skips both pairs it belongs
    // to, so the chain breaks there instead of passing a null to setTabOrder.
    if (order[i - 1] && order[i]) setTabOrder(order[i - 1], order[i]);
  }
  name_->setFocus();
}

// On cancel nothing changes. On OK the field, the stored password and password_changed are all
// set, so the caller can tell the password was replaced.
void TSrvUsrAdd::AskPassword() {
  if (auto password = AskNewPassword(kUserPasswordRules, this)) {
    password_->setText(Q(*password));
    fields_.password = *password;
    fields_.password_changed = true;
  }
}

TUserFields TSrvUsrAdd::Fields() const {
  // Starting from the stored copy carries over values the dialog does not edit, such as the
  // password set through "...".
  TUserFields f = fields_;
  f.name = U(name_->text());
  // checkedId is -1 when no button is checked, which is clamped to level 0.
  f.level = static_cast<size_t>(std::max(level_->checkedId(), 0));
  f.multiple_stations = multiple_->isChecked();
  f.web_entry = web_->isChecked();
  // Cleared so the returned fields never carry the callback back out of the dialog.
  f.rights = nullptr;
  return f;
}

void TSrvUsrAdd::accept() {
  // The check runs on the same values Fields() would return. On a problem the dialog stays open
  // and focus goes to the name, whatever field the problem concerns.
  if (auto problem = CheckUserFields(Fields())) {
    ShowError(*problem);
    name_->setFocus();
    return;
  }
  QDialog::accept();
}

// ---- TChangePass ----

TChangePass::TChangePass(const TPasswordRules& rules, QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      rules_(rules),
      password_(users_ui::MakeEdit(this, "ed_Password", true, kPasswordCapacity)),
      repeat_(users_ui::MakeEdit(this, "ed_Repeat", true, kPasswordCapacity)) {
  setObjectName(QStringLiteral("ChangePass"));
  setWindowTitle(QStringLiteral("تعويض کلمه عبور"));
  setLayoutDirection(Qt::RightToLeft);
  password_->setEchoMode(QLineEdit::Password);
  repeat_->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout;
  SetUpForm(form);
  form->addRow(users_ui::MakeLabel(this, "lb_Password", "کلمه عبور"), password_);
  form->addRow(users_ui::MakeLabel(this, "lb_Repeat", "تکرار کلمه عبور"), repeat_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  setFixedWidth(340);
  password_->setFocus();
}

void TChangePass::accept() {
  // The pair is checked against the rules given at construction; on a problem the dialog stays
  // open with focus on the first edit.
  if (auto problem = CheckPasswordPair(U(password_->text()), U(repeat_->text()), rules_, result_)) {
    ShowError(*problem);
    password_->setFocus();
    return;
  }
  QDialog::accept();
}

// Returns nullopt on cancel, and otherwise the dialog's Password() after an accepted check.
std::optional<std::string> AskNewPassword(const TPasswordRules& rules, QWidget* parent) {
  TChangePass dialog(rules, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Password();
}

// ---- cds_UserFascs ----

TRightsModel::TRightsModel(const TUserRights& rights, QObject* parent)
    : QAbstractTableModel(parent), rights_(rights) {
  setObjectName(QStringLiteral("cds_UserFascs"));
}

int TRightsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows, one per entry of rights_.Rows().
  return parent.isValid() ? 0 : static_cast<int>(rights_.Rows().size());
}

int TRightsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TRightsModel::data(const QModelIndex& index, int role) const {
  // Rows are read live, so an index past the current row count yields an empty value instead of
  // reading out of range.
  if (!index.isValid() || static_cast<size_t>(index.row()) >= rights_.Rows().size()) return {};
  const TRightRow& row = rights_.Rows()[static_cast<size_t>(index.row())];
  if (role == Qt::UserRole) {
    // UserRole returns the raw id: the database id for the database column and the scheme id for
    // any other column.
    return index.column() == kDBName ? row.fsc_DBID : row.fsc_SchemeID;
  }
  if (role != Qt::DisplayRole) return {};
  if (index.column() == kDBName) {
    std::string name = rights_.LookUps().DBName(row.fsc_DBID);
    // Falls back to the number when the lookup has no name, e.g. database id 12 with no known name
    // shows as "12".
    return Q(name.empty() ? std::to_string(row.fsc_DBID) : name);
  }
  if (index.column() == kSchemeName) {
    std::string name = rights_.LookUps().SchemeName(row.fsc_SchemeID);
    return Q(name.empty() ? std::to_string(row.fsc_SchemeID) : name);
  }
  return {};
}

QVariant TRightsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kDBName) return QStringLiteral("پايگاه");
  if (section == kSchemeName) return QStringLiteral("نوع دستيابي");
  return {};
}

// The model holds no copy of its own, so a reset with nothing between the calls is enough to make
// views ask for all rows again; it must follow every change to rights_.
void TRightsModel::Reload() {
  beginResetModel();
  endResetModel();
}

// ---- TSrvUserFascs ----

TSrvUserFascs::TSrvUserFascs(TLookUps& lookups, uint16_t user_number, QWidget* parent)
    : QDialog(parent),
      rights_(lookups, user_number),
      model_(new TRightsModel(rights_, this)),
      tool_bar_(new QToolBar(this)),
      grid_(new QTableView(this)),
      title_(new QLabel(this)) {
  setObjectName(QStringLiteral("SrvUserFascs"));
  setWindowTitle(QStringLiteral("تعيين اختيارات استفاده کننده"));
  setLayoutDirection(Qt::RightToLeft);

  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  using users_ui::MakeTool;
  connect(MakeTool(tool_bar_, "tb_Add", "افزودن اختيارات", "list-add"),
          &QAction::triggered, this, &TSrvUserFascs::AddMulti);
  connect(MakeTool(tool_bar_, "tb_Delete", "حذف اختيار تحت مکاننما(Delete)", "edit-delete"),
          &QAction::triggered, this, &TSrvUserFascs::Delete);
  connect(MakeTool(tool_bar_, "tb_Save", "ذخيره", "document-save"),
          &QAction::triggered, this, [this] { Save(); });

  title_->setObjectName(QStringLiteral("lb_UserName"));
  title_->setTextFormat(Qt::PlainText);
  title_->setContentsMargins(8, 4, 8, 4);

  grid_->setObjectName(QStringLiteral("gr_Rights"));
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetUpListGrid(grid_, {{TRightsModel::kDBName, TRightsModel::kSchemeName}});

  auto* buttons = MakeOkCancelRow(this, QStringLiteral("تاييد"));
  buttons->setContentsMargins(6, 4, 6, 6);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addWidget(title_);
  layout->addWidget(grid_, 1);
  layout->addLayout(buttons);
  resize(480, 360);
}

// Must run before exec: it loads the rights, shows the user's name and selects the first row.
void TSrvUserFascs::Open() {
  rights_.Open();
  title_->setText(Q(rights_.UserName().shown));
  Refresh(0);
}

int TSrvUserFascs::CurrentRow() const {
  const QModelIndex i = grid_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TSrvUserFascs::Refresh(int current) {
  model_->Reload();
  if (model_->rowCount() > 0) {
    // Clamps into the valid rows: with 3 rows, current 5 selects row 2 and current -1 selects row
    // 0. With no rows, nothing is selected.
    const int row = std::min(std::max(current, 0), model_->rowCount() - 1);
    grid_->setCurrentIndex(model_->index(row, 0));
  }
}

void TSrvUserFascs::AddMulti() {
  users_ui::RunInWindow([this] { rights_.AddMulti(*this); });
  // rowCount already reads the new row count, so after clamping the cursor lands on the last row.
  Refresh(model_->rowCount());
}

void TSrvUserFascs::Delete() {
  const int row = CurrentRow();
  if (row < 0) return;
  users_ui::RunInWindow([&] { rights_.Delete(static_cast<size_t>(row)); });
  // Keeps the cursor at the same position, now on the row that followed the deleted one, or on the
  // new last row if the last row was deleted.
  Refresh(row);
}

bool TSrvUserFascs::Save() {
  bool saved = false;
  users_ui::RunInWindow([&] { saved = rights_.Save(); });
  return saved;
}

// The window closes only when saving succeeds; otherwise it stays open with the edits in place.
void TSrvUserFascs::accept() {
  if (Save()) QDialog::accept();
}

void TSrvUserFascs::reject() {
  // Escape, "لغو" and the close box: rights deleted or added here are not given up unasked.
  bool close = false;
  // The core decides whether unsaved changes may be dropped; while close stays false the window
  // remains open.
  users_ui::RunInWindow([&] { close = rights_.CloseQuery(); });
  if (close) QDialog::reject();
}

// choice is written only when the picker is accepted; on cancel it keeps its old value and false
// is returned.
bool TSrvUserFascs::AskMultiAdd(const TLookUps& lookups, TMultiAddChoice& choice) {
  TSrvUsrFascsAddMulty dialog(lookups, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  choice = dialog.Choice();
  return true;
}

void TSrvUserFascs::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Insert:
      AddMulti();
      return;
    case Qt::Key_Delete:
      Delete();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// ---- TSrvUsrFascsAddMulty ----

TSrvUsrFascsAddMulty::TSrvUsrFascsAddMulty(const TLookUps& lookups, QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      lookups_(lookups),
      schemes_(new QComboBox(this)),
      databases_(new QListWidget(this)) {
  setObjectName(QStringLiteral("SrvUsrFascsAddMulty"));
  setWindowTitle(QStringLiteral("تدوين دسترسي استفاده کننده در پايگاه(ها)"));
  setLayoutDirection(Qt::RightToLeft);

  schemes_->setObjectName(QStringLiteral("cb_Schemes"));
  for (const TSchemeRow& s : lookups.Schemes()) schemes_->addItem(Q(SchemeCaption(s)), s.sch_Key);
  // No scheme is preselected, so the user must choose one; until then Choice leaves scheme_key at
  // its default.
  schemes_->setCurrentIndex(-1);
  databases_->setObjectName(QStringLiteral("clb_Databases"));
  for (const TDatabaseRow& db : lookups.Databases()) {
    auto* item = new QListWidgetItem(Q(TLookUps::DatabaseItem(db)), databases_);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    // The database id rides on each item so Choice can read it back without matching the text.
    item->setData(Qt::UserRole, db.DBID);
  }

  auto* scheme_row = new QHBoxLayout;
  scheme_row->addWidget(users_ui::MakeLabel(this, "lb_Scheme", "نوع دستيابي :"));
  scheme_row->addWidget(schemes_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(scheme_row);
  layout->addWidget(databases_, 1);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  setFixedSize(400, 380);
}

TMultiAddChoice TSrvUsrFascsAddMulty::Choice() const {
  TMultiAddChoice choice;
  if (schemes_->currentIndex() >= 0) {
    // The stored key is read back as unsigned and narrowed to 16 bits.
    choice.scheme_key = static_cast<uint16_t>(schemes_->currentData().toUInt());
  }
  for (int i = 0; i < databases_->count(); ++i) {
    const QListWidgetItem* item = databases_->item(i);
    if (item->checkState() == Qt::Checked) {
      // Only checked items are collected, in list order; if none are checked the vector stays
      // empty.
      choice.databases.push_back(static_cast<uint16_t>(item->data(Qt::UserRole).toUInt()));
    }
  }
  return choice;
}

void TSrvUsrFascsAddMulty::accept() {
  // The check gets only whether a scheme is chosen and how many databases are checked, and the
  // dialog stays open if it reports a problem.
  if (auto problem = CheckMultiAdd(schemes_->currentIndex() >= 0, Choice().databases.size())) {
    ShowError(*problem);
    return;
  }
  QDialog::accept();
}

// ---- TRepositoryInfDlg ----

TRepositoryInfDlg::TRepositoryInfDlg(std::string_view user_name, const TRepositoryUser& user,
                                     QWidget* parent)
    : QDialog(parent, users_ui::kDialogFlags),
      name_(users_ui::MakeEdit(this, "ed_Name", true, 30)),
      password_(users_ui::MakeEdit(this, "ed_Password", true, 0)) {
  setObjectName(QStringLiteral("RepositoryInfDlg"));
  setWindowTitle(QStringLiteral("مشخصات کاربر متناظر در سيستم آرشيو منابع ديجيتال"));
  setLayoutDirection(Qt::RightToLeft);

  auto* user_label = users_ui::MakeLabel(this, "lb_UserName", "نام کاربر: ");
  user_label->setText(user_label->text() + Q(user_name));
  name_->setText(Q(user.Name));
  password_->setEchoMode(QLineEdit::Password);
  ShowAsReadOnly(password_);  // set through "..." only
  password_->setText(Q(user.Password));
  auto* set_password = new QPushButton(QStringLiteral("..."), this);
  set_password->setObjectName(QStringLiteral("bt_Password"));
  set_password->setAutoDefault(false);
  set_password->setFixedWidth(32);
  connect(set_password, &QPushButton::clicked, this, [this] {
    // Uses the archive's password rules; only the edit's text changes, and User() reads that text,
    // so a new password is handed back only if the dialog is then accepted.
    if (auto password = AskNewPassword(kArchivePasswordRules, this)) {
      password_->setText(Q(*password));
    }
  });
  auto* password_row = new QHBoxLayout;
  password_row->addWidget(password_, 1);
  password_row->addWidget(set_password);

  auto* group = new QGroupBox(QStringLiteral("کاربر متناظر در آرشيو:"), this);
  group->setObjectName(QStringLiteral("gb_Archive"));
  auto* form = new QFormLayout(group);
  SetUpForm(form);
  form->addRow(users_ui::MakeLabel(this, "lb_Name", "نام"), name_);
  form->addRow(users_ui::MakeLabel(this, "lb_Password", "کلمه عبور"), password_row);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(user_label);
  layout->addWidget(group);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  setFixedWidth(400);
  name_->setFocus();
}

TRepositoryUser TRepositoryInfDlg::User() const {
  // Both values are taken from the edits at the time of the call, not from the user passed to the
  // constructor.
  return {U(name_->text()), U(password_->text())};
}

// On cancel user is left as it was and false is returned; on OK it is replaced by the dialog's
// name and password.
bool TRepositoryUserWindows::EditRepositoryUser(std::string_view user_name,
                                                TRepositoryUser& user) {
  TRepositoryInfDlg dialog(user_name, user, parent_);
  if (dialog.exec() != QDialog::Accepted) return false;
  user = dialog.User();
  return true;
}

}  // namespace orv
