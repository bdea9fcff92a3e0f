/*
 * The layout editor dialog: a form for the two names and the page height, command buttons, and a
 * table of the layout's rectangles. TLabelRectModel keeps no rectangles of its own; it reads
 * editor_.Rects() on every call and writes edits back through SetRectValue. After any change to
 * the rectangle list, Reload must reset the model before rows are used again. Field edits go
 * straight into editor_, and each button runs its action through RunCommand. Only Save, or a close
 * answered with saving, stores the result in saved_ and accepts.
 */
#include "labels/windows/label_prn_edit_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <charconv>

#include "labels/label_texts.h"
#include "labels/windows/label_generate_form.h"
#include "labels/windows/label_number_edit.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"
#include "ui/windows/icons.h"
#include "ui/windows/form_look.h"
#include "ui/windows/grid_look.h"

namespace orv {
namespace {

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string ToUtf8(const QString& s) { return s.toUtf8().toStdString(); }

// The shortest text that reads back as the same float (what a cell's editor starts with).
QString FullText(float v) {
  char buf[64];
  // to_chars on a float without a precision gives the shortest text that reads back to the same
  // value; for example, 0.1f gives "0.1", not 0.100000001.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf));
}

float Field(const TLabelRect& r, int column) {
  switch (column) {
    case kRectStartX: return r.StartX;
    case kRectStartY: return r.StartY;
    case kRectWidth: return r.Width;
    // Any column other than the first three, including one out of range, reads Height.
    default: return r.Height;
  }
}

// The cells' editors accept what the number fields accept.
class TMeasureDelegate : public TCellDelegate {
 public:
  using TCellDelegate::TCellDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    // The validator is added only when the base delegate's editor is a QLineEdit.
    QWidget* w = TCellDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // The measure rule, with the same 12-character limit as the page-height field.
      edit->setValidator(new TLabelNumberValidator(false, edit));
      edit->setLayoutDirection(Qt::LeftToRight);
      edit->setMaxLength(12);
    }
    return w;
  }
};

QPushButton* MakeButton(QWidget* parent, const char* name, std::string_view caption,
                        const char* icon) {
  auto* b = new QPushButton(ProgramIcon(icon), FromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  // Not an auto-default button, so Enter does not press it.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TLabelRectModel::TLabelRectModel(TLabelEditor& editor, QObject* parent)
    : QAbstractTableModel(parent), editor_(editor) {
  setObjectName(QStringLiteral("cds_Labels"));
}

int TLabelRectModel::rowCount(const QModelIndex& parent) const {
  // The row count is read from the editor on every call. The table is flat, so a child index has
  // no rows.
  return parent.isValid() ? 0 : static_cast<int>(editor_.Rects().size());
}

int TLabelRectModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kRectColumnCount;
}

QVariant TLabelRectModel::data(const QModelIndex& index, int role) const {
  // A row beyond the editor's current list returns nothing; this guards views that ask before a
  // Reload.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const float v = Field(editor_.Rects()[static_cast<size_t>(index.row())], index.column());
  switch (role) {
    case Qt::DisplayRole:
      // Display shows the formatted number, while EditRole gives the exact text, so an edit starts
      // from the full value.
      return FromUtf8(FormatLabelNumber(v));
    case Qt::EditRole:
      return FullText(v);
    case Qt::TextAlignmentRole:
      return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

bool TLabelRectModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  // Text that SetRectValue rejects leaves the cell unchanged, and nothing is emitted.
  if (!editor_.SetRectValue(index.row(), index.column(), ToUtf8(value.toString()))) return false;
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags TLabelRectModel::flags(const QModelIndex& index) const {
  // Every cell is editable.
  return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant TLabelRectModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // The vertical header numbers rows from 1.
  if (orientation == Qt::Vertical) return section + 1;
  static const char* const kTitles[] = {"X", "Y", "Width", "Height"};
  return section >= 0 && section < kRectColumnCount ? QString::fromLatin1(kTitles[section])
                                                    : QVariant();
}

// Nothing happens between begin and end because the data lives in editor_; the reset only makes
// views read the row count and cells again.
void TLabelRectModel::Reload() {
  beginResetModel();
  endResetModel();
}

TLabelPrnEdit::TLabelPrnEdit(const TLabelLayout& layout, TLabelGenerate* generate,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      editor_(layout),
      generate_(generate),
      name_f_(new TDirAwareEdit(this)),
      name_e_(new TDirAwareEdit(this)),
      page_height_(new QLineEdit(this)),
      model_(new TLabelRectModel(editor_, this)),
      grid_(new QTableView(this)) {
  setObjectName(QStringLiteral("TLabelPrnEdit"));
  setWindowTitle(FromUtf8(labels::kCaptionEditor));
  setLayoutDirection(Qt::RightToLeft);

  name_f_->setObjectName(QStringLiteral("ed_NameF"));
  name_f_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Right);
  name_f_->setMaxLength(static_cast<int>(kLabelNameCapacity) - 1);
  name_f_->setText(FromUtf8(editor_.NameF()));
  name_e_->setObjectName(QStringLiteral("ed_NameE"));
  name_e_->setLayoutDirection(Qt::LeftToRight);
  name_e_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);
  name_e_->setMaxLength(static_cast<int>(kLabelNameCapacity));
  name_e_->setText(FromUtf8(editor_.NameE()));
  page_height_->setObjectName(QStringLiteral("ed_PageHeight"));
  page_height_->setValidator(new TLabelNumberValidator(false, page_height_));
  page_height_->setLayoutDirection(Qt::LeftToRight);
  page_height_->setMaxLength(12);
  page_height_->setFixedWidth(90);
  page_height_->setText(FromUtf8(editor_.PageHeightText()));
  // Connected after the initial setText calls, so filling the fields does not feed their texts
  // back into editor_.
  connect(name_f_, &QLineEdit::textChanged, this,
          [this](const QString& t) { editor_.SetNameF(ToUtf8(t)); });
  connect(name_e_, &QLineEdit::textChanged, this,
          [this](const QString& t) { editor_.SetNameE(ToUtf8(t)); });
  connect(page_height_, &QLineEdit::textChanged, this,
          [this](const QString& t) { editor_.SetPageHeightText(ToUtf8(t)); });

  auto* fields = new QFormLayout;
  SetUpForm(fields);
  auto add_row = [&](const char* name, std::string_view caption, QWidget* field) {
    auto* label = new QLabel(FromUtf8(caption), this);
    label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(field);
    fields->addRow(label, field);
  };
  add_row("lb_NameF", labels::kLabelNameF, name_f_);
  add_row("lb_NameE", labels::kLabelNameE, name_e_);
  add_row("lb_PageHeight", labels::kLabelPageHeight, page_height_);

  auto* add = MakeButton(this, "bt_Add", labels::kEditAddRect, "list-add");
  auto* del = MakeButton(this, "bt_Delete", labels::kEditDeleteRect, "edit-delete");
  auto* gen = MakeButton(this, "bt_Generate", labels::kEditGenerate,
                         "view-grid");
  auto* save = MakeButton(this, "bt_Save", labels::kEditSave, "document-save");
  // Cancel goes to the reject override, so CloseQuery decides whether the dialog closes.
  auto* cancel = MakeButton(this, "bt_Cancel", "لغو", "dialog-cancel");
  connect(add, &QPushButton::clicked, this, &TLabelPrnEdit::AddRect);
  connect(del, &QPushButton::clicked, this, &TLabelPrnEdit::DeleteRect);
  connect(gen, &QPushButton::clicked, this, &TLabelPrnEdit::GenerateRects);
  connect(save, &QPushButton::clicked, this, &TLabelPrnEdit::SaveLayout);
  connect(cancel, &QPushButton::clicked, this, &TLabelPrnEdit::reject);
  auto* commands = new QHBoxLayout;
  for (QPushButton* b : {add, del, gen}) commands->addWidget(b);
  commands->addStretch(1);

  grid_->setObjectName(QStringLiteral("gr_Labels"));
  grid_->setModel(model_);
  grid_->setItemDelegate(new TMeasureDelegate(grid_));
  // AnyKeyPressed makes typing on a cell start editing it.
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  // The labels' numbers beside their rows: the order in which they are printed.
  SetUpListGrid(grid_, {{kRectStartX, kRectStartY, kRectWidth, kRectHeight}, true});
  grid_->setMinimumSize(420, 260);
  // The first row is selected only when there is one.
  if (model_->rowCount() > 0) SetCurrentRow(0);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(save);
  bottom->addWidget(cancel);

  auto* layout_box = new QVBoxLayout(this);
  layout_box->addLayout(fields);
  layout_box->addLayout(commands);
  layout_box->addWidget(grid_, 1);
  layout_box->addLayout(bottom);
  QWidget* order[] = {name_f_, name_e_, page_height_, add, del, gen, grid_, save, cancel};
  // Each widget tabs to the next in the order of the array.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  resize(520, 520);
}

int TLabelPrnEdit::CurrentRow() const {
  QModelIndex i = grid_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TLabelPrnEdit::SetCurrentRow(int row) {
  // An out-of-range row is ignored. The current column is kept, or column 0 when there is none.
  if (row < 0 || row >= model_->rowCount()) return;
  const int column = std::max(0, grid_->currentIndex().column());
  grid_->setCurrentIndex(model_->index(row, column));
}

void TLabelPrnEdit::AddRect() {
  RunCommand([this] {
    // InsertRect receives -1 when no row is current. A negative result keeps the current row.
    const int row = editor_.InsertRect(CurrentRow());
    model_->Reload();
    // The reload must come first, because SetCurrentRow checks the model's row count.
    SetCurrentRow(row >= 0 ? row : CurrentRow());
    grid_->setFocus();
  });
}

void TLabelPrnEdit::DeleteRect() {
  RunCommand([this] {
    const int row = CurrentRow();
    // When nothing is removed, there is no reset.
    if (!editor_.DeleteRect(row)) return;
    model_->Reload();
    // Deleting the last row moves to the new last one; for example, deleting row 4 of 5 selects
    // row 3. An emptied list gives -1, which SetCurrentRow ignores.
    SetCurrentRow(std::min(row, model_->rowCount() - 1));
  });
}

void TLabelPrnEdit::GenerateRects() {
  RunCommand([this] {
    // The rows are reset and the first one is selected only when Generate reports success.
    if (editor_.Generate(*this)) {
      model_->Reload();
      SetCurrentRow(0);
    }
  });
}

void TLabelPrnEdit::SaveLayout() {
  RunCommand([this] {
    // When Save returns nullopt, the dialog stays open.
    if (std::optional<TLabelLayout> layout = editor_.Save()) {
      saved_ = std::move(layout);
      QDialog::accept();
    }
  });
}

std::optional<TLabelGridTexts> TLabelPrnEdit::AskGrid() {
  // A null generate_ falls back to the program-wide dialog.
  return (generate_ ? generate_ : LabelGenerateForm())->Ask();
}

// Reached from the cancel button, and through QDialog from Escape and the window's close.
void TLabelPrnEdit::reject() {
  RunCommand([this] {
    TLabelLayout layout;
    // layout is filled in only for the kSaved answer. kStay leaves the dialog open.
    switch (editor_.CloseQuery(layout)) {
      case TLabelEditor::TCloseAnswer::kClose:
        QDialog::reject();
        break;
      case TLabelEditor::TCloseAnswer::kSaved:
        saved_ = std::move(layout);
        QDialog::accept();
        break;
      case TLabelEditor::TCloseAnswer::kStay:
        break;
    }
  });
}

void TLabelPrnEdit::keyPressEvent(QKeyEvent* event) {
  // A cell being edited has the focus itself (and keeps its Delete key).
  const bool in_grid = grid_->hasFocus();
  // Insert adds a rectangle wherever in the dialog the key arrives.
  if (event->key() == Qt::Key_Insert) {
    AddRect();
    return;
  }
  // Delete removes a row only when the table itself has focus, so the text fields keep their
  // Delete key.
  if (event->key() == Qt::Key_Delete && in_grid) {
    DeleteRect();
    return;
  }
  // Enter does not close the editor: saving is its own command.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

bool EditLabelLayout(TLabelLayout& layout, QWidget* parent) {
  TLabelPrnEdit editor(layout, LabelGenerateForm(), parent);
  // Both acceptance and a stored result are required. When false is returned, the caller's layout
  // is left untouched.
  if (editor.exec() != QDialog::Accepted || !editor.Saved()) return false;
  layout = *editor.Saved();
  return true;
}

}  // namespace orv
