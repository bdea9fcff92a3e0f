/*
 * Runs the labels window. TLabelPageModel shows the rows of the shared TLabelPages as three
 * read-only columns. TLabelPrn connects toolbar actions, keys and double-clicks to commands that
 * run through RunCommand against pages_. Each list command takes the cursor row, lets pages_
 * change the list and return the row to land on, then calls Show, which resets the model and
 * reselects that row. Editing opens TLabelPrnEdit modally through EditOne, and the preview and PDF
 * commands paint the current row's layout through label_sheet_paint.
 */
#include "labels/windows/label_prn_form.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "labels/label_grid.h"
#include "labels/label_texts.h"
#include "labels/windows/label_generate_form.h"
#include "labels/windows/label_prn_edit_form.h"
#include "labels/windows/label_sheet_paint.h"
#include "servers/windows/db_list_path_form.h"
#include "ui/messages.h"
#include "ui/windows/grid_look.h"
#include "ui/windows/icons.h"

namespace orv {
namespace {

// The size is passed explicitly, so the view need not be null-terminated.
QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

constexpr std::string_view kHintPreview = "پيش نمايش صفحه آزمايشي برچسبهاي فرم تحت مکاننما";
constexpr std::string_view kHintPdf = "ذخيره صفحه آزمايشي برچسبهاي فرم تحت مکاننما در فايل PDF";

}  // namespace

TLabelPageModel::TLabelPageModel(TLabelPages& pages, QObject* parent)
    : QAbstractTableModel(parent), pages_(pages) {
  setObjectName(QStringLiteral("cds_LabelPages"));
}

int TLabelPageModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : pages_.RowCount();
}

int TLabelPageModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TLabelPageModel::data(const QModelIndex& index, int role) const {
  // A row at or beyond RowCount gives nothing, which guards the vector index below.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TLabelRow& row = pages_.Rows()[static_cast<size_t>(index.row())];
  // The name column is right-aligned for its Persian text, and the number columns are
  // left-aligned.
  if (role == Qt::TextAlignmentRole) {
    return index.column() == kName ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kName:
      return FromUtf8(row.lp_Name);
    case kLabelInPage:
      return row.lp_LabelInPage;
    case kPageHeight:
      return FromUtf8(FormatLabelNumber(row.lp_PageHeight));
    default:
      return {};
  }
}

QVariant TLabelPageModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kName:
      return FromUtf8(labels::kColumnName);
    case kLabelInPage:
      return QStringLiteral("تعداد برچسب");
    case kPageHeight:
      return QStringLiteral("ارتفاع صفحه");
    default:
      return {};
  }
}

// The model keeps no copy of the rows and reads pages_ on every call, so an empty reset is enough
// to make the view ask again after pages_ has changed.
void TLabelPageModel::Reload() {
  beginResetModel();
  endResetModel();
}

TLabelPrn::TLabelPrn(TLabelPages& pages, TLabelGenerate* generate, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      pages_(pages),
      generate_(generate),
      model_(new TLabelPageModel(pages, this)),
      grid_(new QTableView(this)),
      tool_bar_(new QToolBar(this)) {
  setObjectName(QStringLiteral("TLabelPrn"));
  setWindowTitle(FromUtf8(labels::kCaptionLabelPrn));
  setLayoutDirection(Qt::RightToLeft);

  // Builds one toolbar action: the hint is both its text and its tooltip, the name is its object
  // name, and triggering it calls the given member.
  auto action = [this](const char* name, std::string_view hint, const char* icon,
                       void (TLabelPrn::*slot)()) {
    QAction* a = tool_bar_->addAction(ProgramIcon(icon), FromUtf8(hint));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(FromUtf8(hint));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  action("tb_Insert", labels::kHintAdd, "list-add", &TLabelPrn::AddLayout);
  action("tb_Edit", labels::kHintEdit, "document-edit", &TLabelPrn::EditLayout);
  action("tb_Delete", labels::kHintDelete, "edit-delete", &TLabelPrn::DeleteLayout);
  action("tb_Copy", labels::kHintCopy, "edit-copy", &TLabelPrn::CopyLayout);
  action("tb_Refresh", labels::kHintReload, "view-refresh", &TLabelPrn::ReloadLayouts);
  tool_bar_->addSeparator();
  action("tb_Preview", kHintPreview, "document-print-preview", &TLabelPrn::PreviewSheet);
  action("tb_Pdf", kHintPdf, "application-pdf", &TLabelPrn::SaveSheet);

  grid_->setObjectName(QStringLiteral("gr_LabelPages"));
  grid_->setModel(model_);
  // The grid is read-only, so layouts change only through the commands.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetUpListGrid(grid_, {{TLabelPageModel::kName}});
  grid_->setColumnWidth(TLabelPageModel::kLabelInPage, 90);
  grid_->setColumnWidth(TLabelPageModel::kPageHeight, 90);
  // Tab leaves the grid instead of moving from cell to cell.
  grid_->setTabKeyNavigation(false);
  connect(grid_, &QTableView::doubleClicked, this, [this] { EditLayout(); });

  auto* close = new QPushButton(QStringLiteral("خروج"), this);
  close->setObjectName(QStringLiteral("bt_Close"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(6, 4, 6, 6);
  bottom->addStretch(1);
  bottom->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addWidget(grid_, 1);
  layout->addLayout(bottom);
  resize(480, 360);
  // Selects the first row, when there is one.
  Show(0);
}

int TLabelPrn::CurrentRow() const {
  QModelIndex i = grid_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

// An out-of-range row leaves the cursor where it is; this covers -1 for no cursor and any row of
// an empty list.
void TLabelPrn::SetCurrentRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  // setCurrentIndex selects the whole row (selectRow may find no column at the viewport's
  // edge in a right-to-left view).
  grid_->setCurrentIndex(model_->index(row, 0));
}

void TLabelPrn::Show(int row) {
  model_->Reload();
  SetCurrentRow(row);
}

bool TLabelPrn::EditOne(TLabelLayout& layout) {
  TLabelPrnEdit editor(layout, generate_, this);
  // Cancelling, or accepting without a saved layout, leaves `layout` untouched and returns false.
  if (editor.exec() != QDialog::Accepted || !editor.Saved()) return false;
  layout = *editor.Saved();
  return true;
}

void TLabelPrn::AddLayout() {
  int row = CurrentRow();
  // EditOne is the callback that pages_.Add uses to edit the new layout. `row` takes the row that
  // Add returns; if the lambda is left early, `row` keeps the cursor row and Show reselects it.
  RunCommand([&] { row = pages_.Add(row, [this](TLabelLayout& l) { return EditOne(l); }); });
  Show(row);
}

void TLabelPrn::EditLayout() {
  int row = CurrentRow();
  RunCommand([&] { row = pages_.Edit(row, [this](TLabelLayout& l) { return EditOne(l); }); });
  Show(row);
}

void TLabelPrn::DeleteLayout() {
  int row = CurrentRow();
  RunCommand([&] { row = pages_.Delete(row); });
  Show(row);
}

void TLabelPrn::CopyLayout() {
  int row = CurrentRow();
  RunCommand([&] { row = pages_.Copy(row); });
  Show(row);
}

void TLabelPrn::ReloadLayouts() {
  // The old row is kept only if it still exists: with the cursor on row 4 and 3 rows after the
  // reload, the cursor goes to row 0.
  const int row = CurrentRow();
  RunCommand([&] { pages_.Reload(); });
  Show(row >= 0 && row < pages_.RowCount() ? row : 0);
}

void TLabelPrn::PreviewSheet() {
  const int row = CurrentRow();
  // Without a current row there is no layout to preview.
  if (row < 0) return;
  RunCommand([&] { PreviewLabelSheet(pages_.Layout(row), this); });
}

void TLabelPrn::SaveSheet() {
  if (CurrentRow() < 0) return;
  const QString path = QFileDialog::getSaveFileName(this, FromUtf8(kHintPdf), QString(),
                                                    QStringLiteral("PDF (*.pdf)"));
  // An empty path means the file dialog was cancelled.
  if (!path.isEmpty()) SaveSheetPdf(path);
}

bool TLabelPrn::SaveSheetPdf(const QString& path) {
  const int row = CurrentRow();
  if (row < 0) return false;
  // `written` turns true only when the lambda runs to its end, so a write that leaves it early
  // returns false.
  bool written = false;
  RunCommand([&] {
    std::string error;
    if (!WriteLabelSheetPdf(pages_.Layout(row), path, error)) ShowErrorAndAbort(error);
    written = true;
  });
  return written;
}

void TLabelPrn::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Insert:
      AddLayout();
      return;
    case Qt::Key_Delete:
      DeleteLayout();
      return;
    // Return and Enter are handled here, so they edit the layout instead of going to QDialog's own
    // handling.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      EditLayout();
      return;
    // Other keys, Escape among them, go to QDialog.
    default:
      QDialog::keyPressEvent(event);
  }
}

void OpenLabelWindow(QWidget* parent, TLabelGenerate* generate) {
  // The window exists only inside the callback and runs modally, so it is gone before
  // RunLabelPages returns.
  RunLabelPages(AskServerFolder, [&](TLabelPages& pages) {
    TLabelPrn window(pages, generate, parent);
    window.exec();
  });
}

}  // namespace orv
