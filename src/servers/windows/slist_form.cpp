/*
 * Presents the server list as a Qt table over the core TServerList and acts as that list's host
 * for prompts, status text and the busy cursor. TServerTableModel stores nothing and reads rows
 * straight from the list on every call. After the list changes, the form must therefore call
 * Reload when the row count changed, or RowChanged when only one row's fields changed. The grid
 * shows the model through a sort/filter proxy, so CurrentRow and SetCurrentRow map between view
 * indices and list indices. Each command body runs through RunCommand and is followed by a model
 * refresh and a button update. Closing goes through done(), which asks the list whether it may
 * close unless a login succeeded, and Finish() runs the list's final step once.
 */
#include "servers/windows/slist_form.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "servers/check_server.h"
#include "servers/windows/add_server_form.h"
#include "servers/windows/get_password_form.h"
#include "ui/messages.h"
#include "ui/windows/grid_look.h"
#include "ui/windows/icons.h"

namespace orv {
namespace {

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string ToUtf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

TServerTableModel::TServerTableModel(TServerList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  setObjectName(QStringLiteral("cds_Servers"));
}

int TServerTableModel::rowCount(const QModelIndex& parent) const {
  // A table model has no child rows, so any valid parent gets zero.
  return parent.isValid() ? 0 : static_cast<int>(list_.Rows().size());
}

int TServerTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TServerTableModel::data(const QModelIndex& index, int role) const {
  // Rows past the end of the list yield an empty QVariant instead of indexing out of range.
  if (!index.isValid() || index.row() < 0 ||
      static_cast<size_t>(index.row()) >= list_.Rows().size()) {
    return {};
  }
  const TServerRow& row = list_.Rows()[static_cast<size_t>(index.row())];
  // The port column is aligned left and every other column right, in a right-to-left window.
  if (role == Qt::TextAlignmentRole) {
    return index.column() == kPort ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  // EditRole returns the same values as DisplayRole; every other role is empty.
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (index.column()) {
    case kServiceKind:
      return FromUtf8(row.sl_ServiceKind);
    case kNameF:
      return FromUtf8(row.sl_NameF);
    case kNameE:
      return FromUtf8(row.sl_NameE);
    case kServerName:
      return FromUtf8(row.sl_ServerName);
    case kIP:
      return FromUtf8(row.sl_IP);
    case kPort:
      return row.sl_Port;
    default:
      return {};
  }
}

QVariant TServerTableModel::headerData(int section, Qt::Orientation orientation,
                                       int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kServiceKind:
      return QStringLiteral("نوع سرويس");
    case kNameF:
      return QStringLiteral("نام مرکز اطلاع رساني (فارسي)");
    case kNameE:
      return QStringLiteral("نام مرکز اطلاع رساني (انگليسي)");
    case kServerName:
      return QStringLiteral("نام سرور");
    case kIP:
      return QStringLiteral("آدرس IP");
    case kPort:
      return QStringLiteral("پورت");
    default:
      return {};
  }
}

// An empty reset makes attached views drop every cached index and query the list again, which is
// needed whenever rows were added or removed.
void TServerTableModel::Reload() {
  beginResetModel();
  endResetModel();
}

void TServerTableModel::RowChanged(int row) {
  // rowCount() here is the list's size, so rows out of range are ignored rather than emitting
  // invalid indices.
  if (row < 0 || row >= rowCount()) return;
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

TSListForm::TSListForm(Mode mode, const std::string& path, QWidget* parent)
    : QDialog(parent),
      mode_(mode),
      list_(path.empty() ? TServerList::DefaultPath() : path),
      model_(new TServerTableModel(list_, this)),
      view_model_(new QSortFilterProxyModel(this)),
      grid_(new QTableView(this)),
      tool_bar_(new QToolBar(this)),
      status_bar_(new QStatusBar(this)),
      bottom_panel_(new QWidget(this)) {
  setObjectName(QStringLiteral("SListForm"));
  setLayoutDirection(Qt::RightToLeft);
  // The list is loaded before the proxy and grid are attached and the first row is selected below.
  list_.Load();

  view_model_->setSourceModel(model_);
  // In connect mode the proxy keeps only rows whose service-kind text equals kServiceTcpIp
  // exactly; the pattern is escaped and anchored at both ends, so it matches neither partially nor
  // as a regex.
  if (mode_ == Mode::kConnect) {
    view_model_->setFilterKeyColumn(TServerTableModel::kServiceKind);
    view_model_->setFilterRegularExpression(
        QRegularExpression(QStringLiteral("^") +
                           QRegularExpression::escape(FromUtf8(kServiceTcpIp)) +
                           QStringLiteral("$")));
  }

  grid_->setObjectName(QStringLiteral("gr_Servers"));
  grid_->setModel(view_model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetUpListGrid(grid_, {{TServerTableModel::kNameF, TServerTableModel::kNameE}});

  // Makes one toolbar action whose text, tooltip and status tip all use the same UTF-8 hint; the
  // object name is Latin-1.
  auto action = [this](const char* name, const char* hint, const char* icon) {
    QAction* a = tool_bar_->addAction(ProgramIcon(icon), QString::fromUtf8(hint));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    a->setStatusTip(QString::fromUtf8(hint));
    return a;
  };
  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  tb_insert_ = action("tb_Insert", "افزودن سرور جديد", "list-add");
  tb_edit_ = action("tb_Edit", "ويرايش سرور تحت مکاننما", "document-edit");
  tb_del_ = action("tb_del", "حذف سرور تحت مکاننما", "edit-delete");
  tb_connect_ = action("tb_Connect", "بازخواني اطلاعات سرور تحت مکاننما", "view-refresh");
  tb_save_ = action("Tb_saveData", "ذخيره ليست", "document-save");
  tb_connect_to_server_ =
      action("tb_ConnectToServer", "اتصال به سرور تحت مکاننما", "network-connect");
  connect(tb_insert_, &QAction::triggered, this, &TSListForm::AddServer);
  connect(tb_edit_, &QAction::triggered, this, &TSListForm::EditServer);
  connect(tb_del_, &QAction::triggered, this, &TSListForm::DeleteServer);
  connect(tb_connect_, &QAction::triggered, this, &TSListForm::RefreshNames);
  connect(tb_save_, &QAction::triggered, this, &TSListForm::SaveList);
  connect(tb_connect_to_server_, &QAction::triggered, this, &TSListForm::ConnectToServer);

  // The Insert key adds a server in both modes.
  auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), this);
  connect(insert, &QShortcut::activated, this, &TSListForm::AddServer);

  status_bar_->setObjectName(QStringLiteral("sb_Status"));
  status_bar_->setSizeGripEnabled(false);

  bottom_panel_->setObjectName(QStringLiteral("pn_Bottom"));
  auto* ok = new QPushButton(QStringLiteral("تصويب"), bottom_panel_);
  ok->setObjectName(QStringLiteral("bt_OK"));
  // With autoDefault off, neither button takes Return; keyPressEvent handles Return instead.
  ok->setAutoDefault(false);
  auto* cancel = new QPushButton(QStringLiteral("لغو"), bottom_panel_);
  cancel->setObjectName(QStringLiteral("bt_Cancel"));
  cancel->setAutoDefault(false);
  // The OK button logs in rather than accepting, so the dialog closes through ConnectToServer's
  // done() only after a successful login.
  connect(ok, &QPushButton::clicked, this, &TSListForm::ConnectToServer);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* bottom = new QHBoxLayout(bottom_panel_);
  bottom->setContentsMargins(6, 4, 6, 4);
  bottom->addStretch(1);
  bottom->addWidget(ok);
  bottom->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addWidget(grid_, 1);
  layout->addWidget(bottom_panel_);
  layout->addWidget(status_bar_);

  // Connect mode is a fixed 500 by 300 dialog that shows only the names, hides the toolbar and
  // status bar, and connects on double-click. Edit mode keeps every column and the toolbar, but
  // hides the login action and the OK and cancel panel.
  if (mode_ == Mode::kConnect) {
    setWindowTitle(QStringLiteral("اتصال به يک سرور تاويسک"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(500, 300);
    grid_->setColumnHidden(TServerTableModel::kServiceKind, true);
    grid_->setColumnHidden(TServerTableModel::kIP, true);
    grid_->setColumnHidden(TServerTableModel::kPort, true);
    tool_bar_->hide();
    status_bar_->hide();
    connect(grid_, &QTableView::doubleClicked, this, &TSListForm::ConnectToServer);
  } else {
    setWindowTitle(QStringLiteral("تدوين ليست سرورهاي تاويسک"));
    tb_connect_to_server_->setVisible(false);
    bottom_panel_->hide();
    resize(760, 380);
  }
  grid_->resizeColumnsToContents();
  // Each column is at least 90 pixels wide, even when its content is narrower.
  for (int c = 0; c < TServerTableModel::kColumnCount; ++c) {
    grid_->setColumnWidth(c, std::max(grid_->columnWidth(c), 90));
  }
  // The button states follow the current cell, and also any model reset seen through the proxy.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TSListForm::UpdateButtons);
  connect(view_model_, &QAbstractItemModel::modelReset, this, &TSListForm::UpdateButtons);
  // The first shown row is mapped back to its list index because SetCurrentRow takes list rows;
  // under the connect-mode filter, that row need not be list row 0.
  if (view_model_->rowCount() > 0) SetCurrentRow(view_model_->mapToSource(view_model_->index(0, 0)).row());
  UpdateButtons();
  grid_->setFocus();
}

TSListForm::~TSListForm() {
  // Finish does nothing if done() already ran it. The loop then pops any override cursors that
  // SetBusy pushed but never restored.
  Finish();
  while (busy_depth_ > 0) SetBusy(false);
}

int TSListForm::CurrentRow() const {
  const QModelIndex current = grid_->currentIndex();
  if (!current.isValid()) return -1;
  // Maps the view's current index to the list's row through the proxy; with the filter active the
  // two can differ.
  return view_model_->mapToSource(current).row();
}

void TSListForm::SetCurrentRow(int row) {
  const QModelIndex source = model_->index(row, 0);
  const QModelIndex shown = view_model_->mapFromSource(source);
  // A row hidden by the connect-mode filter has no view index, so nothing is selected.
  if (!shown.isValid()) return;
  // setCurrentIndex selects the whole row; selectRow would look for a column at the
  // viewport's right edge in a right-to-left view and may find none.
  grid_->setCurrentIndex(shown);
}

void TSListForm::UpdateButtons() {
  const int row = CurrentRow();
  // Edit, refresh and login are offered only for TCP/IP rows, while delete is offered for any
  // current row.
  const bool tcp = row >= 0 && list_.Rows()[static_cast<size_t>(row)].IsTcpIp();
  tb_edit_->setEnabled(tcp);
  tb_connect_->setEnabled(tcp);
  tb_connect_to_server_->setEnabled(tcp);
  tb_del_->setEnabled(!list_.Rows().empty() && row >= 0);
  // The OK button is found by object name because the form keeps no pointer to it; it exists in
  // both modes, though edit mode hides its panel.
  if (auto* ok = bottom_panel_->findChild<QPushButton*>(QStringLiteral("bt_OK"))) {
    ok->setEnabled(tcp);
  }
}

void TSListForm::AddServer() {
  RunCommand([&] {
    // The model is reset whether or not a row was added; the new row, given as a list index, is
    // selected only when AddServer returns one.
    std::optional<size_t> added = list_.AddServer(*this);
    model_->Reload();
    if (added) SetCurrentRow(static_cast<int>(*added));
  });
  UpdateButtons();
}

void TSListForm::EditServer() {
  const int row = CurrentRow();
  if (row < 0 || list_.Rows().empty()) return;
  RunCommand([&] { list_.EditServer(static_cast<size_t>(row), *this); });
  // Editing does not change the row count, so refreshing this one row is enough.
  model_->RowChanged(row);
  UpdateButtons();
}

void TSListForm::DeleteServer() {
  const int row = CurrentRow();
  if (row < 0 || list_.Rows().empty()) return;
  bool deleted = false;
  RunCommand([&] { deleted = list_.DeleteServer(static_cast<size_t>(row)); });
  if (deleted) {
    model_->Reload();
    const int rows = static_cast<int>(list_.Rows().size());
    // The selection stays at the same index, or moves to the new last row; deleting row 4 of 5
    // leaves 4 rows, and min(4, 3) selects row 3.
    if (rows > 0) SetCurrentRow(std::min(row, rows - 1));
  }
  UpdateButtons();
}

void TSListForm::RefreshNames() {
  const int row = CurrentRow();
  if (row < 0) return;
  RunCommand([&] { list_.RefreshNames(static_cast<size_t>(row), *this); });
  // The row is redrawn whatever RunCommand's outcome, since the refresh may have changed some of
  // its names.
  model_->RowChanged(row);
}

void TSListForm::SaveList() {
  RunCommand([&] { list_.Save(true); });
}

void TSListForm::ConnectToServer() {
  const int row = CurrentRow();
  // Both Return and the OK button reach here; with no current row, or a row that is not TCP/IP,
  // nothing happens.
  if (row < 0 || !list_.Rows()[static_cast<size_t>(row)].IsTcpIp()) return;
  bool logged_in = false;
  RunCommand([&] { CheckServer(list_.Rows()[static_cast<size_t>(row)], true, *this, &logged_in); });
  model_->RowChanged(row);
  // logged_in_ is set before done(), so done() skips the close query and closes at once.
  if (logged_in) {
    logged_in_ = true;
    done(QDialog::Accepted);
  }
}

bool TSListForm::AskAddress(std::string_view title, std::string& ip, int& port) {
  // ip and port are written back only when the dialog is accepted, and the dialog's accept has
  // already validated both.
  TSListAddServer dialog(FromUtf8(title), FromUtf8(ip), port, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  ip = ToUtf8(dialog.IP());
  port = dialog.Port();
  return true;
}

std::optional<std::string> TSListForm::AskPassword(std::string_view prompt) {
  // The orv:: qualifier reaches the free dialog function, which this member's own name would
  // otherwise hide.
  std::optional<QString> password = orv::AskPassword(FromUtf8(prompt), this);
  if (!password) return std::nullopt;
  return ToUtf8(*password);
}

void TSListForm::SetStatusText(std::string_view text) {
  if (text.empty()) {
    status_bar_->clearMessage();
  } else {
    status_bar_->showMessage(FromUtf8(text));
  }
  // repaint() draws the message at once, so it shows during a blocking command before the event
  // loop runs again.
  status_bar_->repaint();
}

// Calls nest: each true pushes one override cursor and raises busy_depth_, and each false pops one
// only while the depth is above zero, so an extra false is ignored.
void TSListForm::SetBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busy_depth_;
  } else if (busy_depth_ > 0) {
    QApplication::restoreOverrideCursor();
    --busy_depth_;
  }
}

void TSListForm::done(int result) {
  // After a login the window closes at once; the list is saved as it closes.
  if (!logged_in_) {
    // If CloseQuery returns false, or the command does not complete, may_close stays false and the
    // dialog stays open.
    bool may_close = false;
    RunCommand([&] { may_close = list_.CloseQuery(); });
    if (!may_close) return;
  }
  Finish();
  QDialog::done(result);
}

void TSListForm::Finish() {
  // finished_ makes the list's Finish run once, even though both done() and the destructor call
  // this.
  if (finished_) return;
  finished_ = true;
  RunCommand([&] { list_.Finish(); });
}

void TSListForm::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    // Enter connects in connect mode and does nothing in edit mode.
    if (mode_ == Mode::kConnect) ConnectToServer();
    // Returning here keeps QDialog's own Return handling from running.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void EditServerList(QWidget* parent, const std::string& path) {
  TSListForm form(TSListForm::Mode::kEdit, path, parent);
  form.exec();
}

bool ChooseServerAndLogin(QWidget* parent, const std::string& path) {
  TSListForm form(TSListForm::Mode::kConnect, path, parent);
  // The check uses the whole list, not the filtered view, so a list holding only non-TCP/IP rows
  // still opens with no rows shown.
  if (form.List().Rows().empty()) {
    ShowErrorAndAbort("هنوز هيچ سرور تاويسکي براي اتصال تعريف نشده است.");
  }
  form.exec();
  // True only if ConnectToServer saw a successful login before the window closed.
  return form.LoggedIn();
}

}  // namespace orv
