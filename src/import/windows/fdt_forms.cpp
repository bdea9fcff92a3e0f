/*
 * Qt dialogs for the field-definition tables of incoming files. TImportFDT lists the tables and
 * either edits them through list_ or, when built with a manager, acts as a picker that returns a
 * 1-based row. TImpFDTFields shows editor_'s fields in a grid and drives adding, editing,
 * deleting, sorting, copying from another table and merging a list proposed from a file; it opens
 * the field dialog, which opens the sub-field list and the sub-field dialog, and the dialogs for
 * an incoming file's kind and settings. Each grid sends its Insert, Enter and Delete keys through
 * an event filter to the same slots as the toolbar actions. The edit dialogs close on OK only when
 * their Check function accepts the values. The sub-field list tracks unsaved changes in saved_,
 * and the field editor leaves the decision to close to editor_.CloseQuery.
 */
#include "import/windows/fdt_forms.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "databases/windows/edit_boxes.h"
#include "databases/windows/name_edit_form.h"
#include "databases/windows/table_model.h"
#include "import/method_list.h"
#include "servers/windows/db_list_path_form.h"
#include "shell/windows/dialog_buttons.h"
#include "text/text_helpers.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"
#include "ui/windows/icons.h"
#include "ui/windows/form_look.h"

namespace orv {
namespace {

// Every text passes between the value structures and the widgets through these two helpers, which
// convert as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The same two captions serve as radio-button texts and as the direction column's cell texts. They
// are UTF-8 bytes, so widgets get them through fromUtf8.
const char* kRtl = "راست به چپ";
const char* kLtr = "چپ به راست";

// Items keep the vector's order, so a combo's index is the index into the choice list that the
// value structures store (id_choice, whole_choice, separator).
QComboBox* MakeCombo(QWidget* parent, const char* name, const std::vector<std::string>& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  for (const std::string& i : items) c->addItem(Q(i));
  return c;
}

// A group of two radio buttons for a direction.
QGroupBox* DirectionGroup(QWidget* parent, const QString& title, bool rtl, QRadioButton*& r,
                          QRadioButton*& l) {
  // Both buttons have the group box as parent, so Qt's auto-exclusivity keeps one of them checked.
  // The caller reads the direction back from r alone.
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(QStringLiteral("rg_Dir"));
  r = new QRadioButton(QString::fromUtf8(kRtl), box);
  r->setObjectName(QStringLiteral("rb_RightToLeft"));
  l = new QRadioButton(QString::fromUtf8(kLtr), box);
  l->setObjectName(QStringLiteral("rb_LeftToRight"));
  (rtl ? r : l)->setChecked(true);
  auto* row = new QHBoxLayout(box);
  row->addWidget(r);
  row->addWidget(l);
  return box;
}

// Tab walks the controls in reading order.
void TabChain(std::initializer_list<QWidget*> widgets) {
  // Null entries are skipped, and the chain joins the next widget to the last one kept, so a
  // button that findChild cannot find does not break the order.
  QWidget* previous = nullptr;
  for (QWidget* w : widgets) {
    if (!w) continue;
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

QToolBar* MakeBar(QWidget* parent) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName(QStringLiteral("tb_Tools"));
  return bar;
}

template <typename T>
QAction* AddAction(QToolBar* bar, T* owner, const char* name, const char* hint,
                   const char* icon, void (T::*slot)()) {
  // The action text carries its shortcut in parentheses only as a hint. No shortcut is set on the
  // action; the grids' event filters handle the keys.
  QAction* a = bar->addAction(ProgramIcon(icon), QString::fromUtf8(hint));
  a->setObjectName(QString::fromLatin1(name));
  QObject::connect(a, &QAction::triggered, owner, slot);
  return a;
}

// Any event other than a key press gives 0. No case in the filters' switches matches 0, so such
// events go on to the base filter.
int KeyOf(QEvent* event) {
  return event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
}
// The cast is not checked. The filters call this only after KeyOf has returned Return or Enter,
// which happens only on a key press.
bool CtrlHeld(QEvent* event) {
  return (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier) != 0;
}

// Texts stand at the reading start of their cells (a right-to-left grid mirrors the left).
const TReportAlign kRight = TReportAlign::kLeft;
const TReportAlign kCenter = TReportAlign::kCenter;

}  // namespace

// ---- the sub-field dialog ----

TImpFDTSubFieldsEdit::TImpFDTSubFieldsEdit(const TSubFieldValues& v, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("TImpFDTSubFieldsEdit"));
  setWindowTitle(QStringLiteral("ويرايش فيلد جزئي"));
  setLayoutDirection(Qt::RightToLeft);
  // Values reads back the combo's index into SubFieldChoices(), so id_choice keeps its meaning
  // only while that list keeps its order.
  cb_id_ = MakeCombo(this, "cb_Id", SubFieldChoices());
  cb_id_->setCurrentIndex(v.id_choice);
  ed_persian_ = MakeEdit(this, "ed_PersianName", TBoxText::kPersian, 29);
  ed_persian_->setText(Q(v.persian_name));
  ed_latin_ = MakeEdit(this, "ed_LatinName", TBoxText::kLatin, 30);
  ed_latin_->setText(Q(v.latin_name));
  auto* form = new QFormLayout;
  SetUpForm(form);
  form->addRow(MakeLabel(this, "lb_Id", QStringLiteral("حرف مشخصه")), cb_id_);
  form->addRow(MakeLabel(this, "lb_PersianName", QStringLiteral("نام (فارسي)")), ed_persian_);
  form->addRow(MakeLabel(this, "lb_LatinName", QStringLiteral("نام (لاتين)")), ed_latin_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(
      DirectionGroup(this, QStringLiteral(" جهت محتويات "), v.right_to_left, rb_rtl_, rb_ltr_));
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  setMinimumWidth(380);
}

TSubFieldValues TImpFDTSubFieldsEdit::Values() const {
  TSubFieldValues v;
  // currentIndex is -1 when nothing is selected, and max turns that into the first choice.
  v.id_choice = std::max(0, cb_id_->currentIndex());
  v.persian_name = S(ed_persian_->text());
  v.latin_name = S(ed_latin_->text());
  // Only the right-to-left button is read. The pair is exclusive, so when it is unchecked the
  // direction is left to right.
  v.right_to_left = rb_rtl_->isChecked();
  return v;
}

void TImpFDTSubFieldsEdit::accept() {
  // When CheckSubFieldValues refuses the values, the dialog stays open with the input as typed.
  if (CheckSubFieldValues(Values())) QDialog::accept();
}

// ---- the sub-field list ----

TImpFDTSubFields::TImpFDTSubFields(std::vector<TImportSubFieldEntry> subs, bool field_rtl,
                                   QWidget* parent)
    : QDialog(parent), subs_(std::move(subs)), field_rtl_(field_rtl), grid_(new QTableView(this)) {
  // subs_ is a working copy that was moved in. The caller sees the changes only by reading
  // SubFields() after the dialog is accepted.
  setObjectName(QStringLiteral("TImpFDTSubFields"));
  setWindowTitle(QStringLiteral("فهرست فيلدهاي جزئي"));
  setLayoutDirection(Qt::RightToLeft);
  model_ = new TTextTableModel(QStringLiteral("cds_SubFields"),
                               {{"sf_Char", "D", 40, kCenter, kCenter},
                                {"sf_Name", "نام", 240, kRight, kRight},
                                {"sf_Dir", "جهت", 90, kCenter, kCenter}},
                               this);
  grid_->setModel(model_);
  SetUpGrid(grid_, model_, QStringLiteral("gr_SubFields"));
  // The filter sees the grid's key presses before the grid does, so Insert, Enter and Delete run
  // commands instead of the grid's own key handling.
  grid_->installEventFilter(this);
  connect(grid_, &QTableView::doubleClicked, this, &TImpFDTSubFields::EditSubField);
  QToolBar* bar = MakeBar(this);
  AddAction(bar, this, "tb_Insert", "افزودن (Insert)", "list-add",
            &TImpFDTSubFields::AddSubField);
  AddAction(bar, this, "tb_Edit", "ويرايش (Enter)", "document-edit",
            &TImpFDTSubFields::EditSubField);
  AddAction(bar, this, "tb_Delete", "حذف (Delete)", "edit-delete",
            &TImpFDTSubFields::DeleteSubField);
  auto* save = new QPushButton(QStringLiteral("ذخيره اطلاعات"), this);
  save->setObjectName(QStringLiteral("bt_Save"));
  connect(save, &QPushButton::clicked, this, &TImpFDTSubFields::Save);
  auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
  cancel->setObjectName(QStringLiteral("bt_Cancel"));
  connect(cancel, &QPushButton::clicked, this, &TImpFDTSubFields::reject);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(save);
  row->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  FitToolBarText(bar);
  layout->addWidget(bar);
  layout->addWidget(grid_, 1);
  layout->addLayout(row);
  resize(420, 360);
  // The grid is filled at once with the entries passed in, and the first row is made current.
  ShowList(0);
}

void TImpFDTSubFields::ShowList(int current) {
  std::vector<std::vector<std::string>> rows;
  for (const TImportSubFieldEntry& s : subs_) {
    // The '@' identifier is shown as '*', and any other identifier as its own character. The rows
    // are rebuilt from subs_ in full on every change, so grid row i is subs_[i].
    rows.push_back({s.sf_Char == '@' ? "*" : std::string(1, static_cast<char>(s.sf_Char)),
                    NameText(s.sf_Name), s.sf_Dir ? kRtl : kLtr});
  }
  model_->SetRows(std::move(rows));
  SetGridRow(grid_, current);
}

void TImpFDTSubFields::AddSubField() {
  RunCommand([this] {
    // CanAddSubField is asked before the dialog opens, so no dialog is shown when another entry is
    // refused. A new entry starts with the field's direction.
    if (!CanAddSubField(subs_)) return;
    TSubFieldValues v;
    v.right_to_left = field_rtl_;
    TImpFDTSubFieldsEdit dialog(v, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The new entry goes after the current row. With rows 0 to 2 and row 1 current, at is 2. With
    // no current row, GridRow gives -1, max makes it 0 and at is 1. On an empty list at is 0. min
    // keeps the insert position inside the vector.
    const int at = subs_.empty() ? 0 : std::max(0, GridRow(grid_)) + 1;
    subs_.insert(subs_.begin() + std::min<int>(at, static_cast<int>(subs_.size())),
                 SubFieldFromValues(dialog.Values()));
    // Clearing saved_ makes reject ask before the dialog closes.
    saved_ = false;
    ShowList(at);
  });
}

void TImpFDTSubFields::EditSubField() {
  const int row = GridRow(grid_);
  // The bounds check turns Enter or a double-click on an empty grid into nothing.
  if (row < 0 || static_cast<size_t>(row) >= subs_.size()) return;
  TImpFDTSubFieldsEdit dialog(ValuesFromSubField(subs_[row]), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The entry is replaced as a whole from the dialog's values, and the same row stays current.
  subs_[row] = SubFieldFromValues(dialog.Values());
  saved_ = false;
  ShowList(row);
}

void TImpFDTSubFields::DeleteSubField() {
  const int row = GridRow(grid_);
  // The orv:: prefix calls the free function that removes the entry, not this member of the same
  // name. When that function returns false nothing was removed, so saved_ and the grid are left as
  // they are.
  if (row < 0 || !orv::DeleteSubField(subs_, static_cast<size_t>(row))) return;
  saved_ = false;
  ShowList(row);
}

void TImpFDTSubFields::Save() {
  // A list whose order fails the check keeps the dialog open and leaves saved_ unchanged.
  if (!CheckSubFieldOrder(subs_)) return;
  saved_ = true;
  QDialog::accept();
}

void TImpFDTSubFields::reject() {
  // Cancel, Escape and the close box all arrive here. With unsaved changes, a list whose order
  // fails the check stays open. Otherwise Yes saves and closes through Save, No discards and
  // closes, and any other answer keeps the dialog open.
  if (!saved_) {
    if (!CheckSubFieldOrder(subs_)) return;
    const int answer =
        ShowMessageDlg("تغييرات انجام شده ذخيره نشده تاييد ذخيره تغييرات پيش از خروج",
                       TMsgDlgType::mtConfirmation, mbYesNoCancel);
    if (answer == mrYes) return Save();
    if (answer != mrNo) return;
  }
  QDialog::reject();
}

bool TImpFDTSubFields::eventFilter(QObject* watched, QEvent* event) {
  // A handled key returns true so the grid never gets it. Here plain Enter edits, unlike the field
  // editor's grid, which needs Ctrl.
  if (watched == grid_) {
    switch (KeyOf(event)) {
      case Qt::Key_Insert:
        AddSubField();
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        EditSubField();
        return true;
      case Qt::Key_Delete:
        DeleteSubField();
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---- the field dialog ----

TImpFDTFieldsEdit::TImpFDTFieldsEdit(const TFieldValues& v, const TImpFieldTable& table,
                                     int editing, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      table_(table),
      editing_(editing),
      subs_(v.sub_fields) {
  // table_ and editing_ (-1 for a new field) are used only by CheckFieldValues in accept. subs_ is
  // the working copy of the sub-fields that EditSubFields changes.
  setObjectName(QStringLiteral("TImpFDTFieldsEdit"));
  setWindowTitle(QStringLiteral("ويرايش فيلد"));
  setLayoutDirection(Qt::RightToLeft);
  ed_tag_ = MakeEdit(this, "ed_Tag", TBoxText::kLatin, 5);
  ed_tag_->setText(Q(v.tag_text));
  ed_persian_ = MakeEdit(this, "ed_PersianName", TBoxText::kPersian, 29);
  ed_persian_->setText(Q(v.persian_name));
  ed_latin_ = MakeEdit(this, "ed_LatinName", TBoxText::kLatin, 30);
  ed_latin_->setText(Q(v.latin_name));
  // Builds a named check box with its first state. The dialog is its parent, so Qt deletes it with
  // the dialog.
  auto check = [this](const char* name, const char* text, bool on) {
    auto* c = new QCheckBox(QString::fromUtf8(text), this);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    return c;
  };
  cb_repeatable_ = check("cb_Repeatable", "فيلد تکرارپذير است", v.repeatable);
  cb_merge_ = check("cb_Merge", "فيلدهاي جزيي تکراري در هم ادغام شوند", v.merge_repeated);
  cb_9_as_a_ = check("cb_9AsA", "فيلد جزيي 9 مشابه فيلد جزيي A فرض شود", v.nine_as_a);
  cb_4_as_o_ = check("cb_4AsO", "فيلد جزيي 4 مشابه فيلد جزيي O فرض شود", v.four_as_o);
  cb_whole_ = check("cb_Whole", "کل محتويات فيلد بصورت يکپارچه در يک فيلد جزيي درج شوند", v.whole);
  cb_whole_id_ = MakeCombo(this, "cb_WholeId", WholeChoices());
  cb_whole_id_->setCurrentIndex(v.whole_choice);
  // The whole-field choice is enabled only while cb_whole_ is checked, both at the start and,
  // through the connection below, on every toggle.
  cb_whole_id_->setEnabled(v.whole);
  connect(cb_whole_, &QCheckBox::toggled, cb_whole_id_, &QWidget::setEnabled);
  auto* subs = new QPushButton(QStringLiteral("فيلدهاي جزيي"), this);
  subs->setObjectName(QStringLiteral("bt_SubFields"));
  // Back from the sub-field list the focus rests here; Enter still confirms the dialog.
  subs->setAutoDefault(false);
  connect(subs, &QPushButton::clicked, this, &TImpFDTFieldsEdit::EditSubFields);
  auto* form = new QFormLayout;
  SetUpForm(form);
  form->addRow(MakeLabel(this, "lb_Tag", QStringLiteral("شماره")), ed_tag_);
  form->addRow(MakeLabel(this, "lb_PersianName", QStringLiteral("نام (فارسي)")), ed_persian_);
  form->addRow(MakeLabel(this, "lb_LatinName", QStringLiteral("نام (لاتين)")), ed_latin_);
  auto* whole_row = new QHBoxLayout;
  whole_row->addWidget(cb_whole_, 1);
  whole_row->addWidget(cb_whole_id_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(cb_repeatable_);
  layout->addWidget(
      DirectionGroup(this, QStringLiteral(" جهت محتويات "), v.right_to_left, rb_rtl_, rb_ltr_));
  layout->addWidget(cb_merge_);
  layout->addWidget(cb_9_as_a_);
  layout->addWidget(cb_4_as_o_);
  layout->addLayout(whole_row);
  QHBoxLayout* buttons = MakeOkCancelRow(this, QStringLiteral("تاييد"));
  // The sub-field button is put ahead of the buttons that MakeOkCancelRow placed in the row.
  buttons->insertWidget(0, subs);
  layout->addLayout(buttons);
  // The chain follows the on-screen order because creation order differs: the check boxes and the
  // sub-field button are created before the direction group. OK and Cancel are found by the object
  // names bt_OK and bt_Cancel.
  TabChain({ed_tag_, ed_persian_, ed_latin_, cb_repeatable_, rb_rtl_, rb_ltr_, cb_merge_,
            cb_9_as_a_, cb_4_as_o_, cb_whole_, cb_whole_id_, subs,
            findChild<QPushButton*>(QStringLiteral("bt_OK")),
            findChild<QPushButton*>(QStringLiteral("bt_Cancel"))});
  setMinimumWidth(460);
}

TFieldValues TImpFDTFieldsEdit::Values() const {
  TFieldValues v;
  // Only the tag text is trimmed; the names are taken as typed.
  v.tag_text = S(ed_tag_->text().trimmed());
  v.persian_name = S(ed_persian_->text());
  v.latin_name = S(ed_latin_->text());
  v.repeatable = cb_repeatable_->isChecked();
  v.right_to_left = rb_rtl_->isChecked();
  v.merge_repeated = cb_merge_->isChecked();
  v.nine_as_a = cb_9_as_a_->isChecked();
  v.four_as_o = cb_4_as_o_->isChecked();
  v.whole = cb_whole_->isChecked();
  // whole_choice is read even while the combo is disabled, so the last index chosen is kept.
  v.whole_choice = cb_whole_id_->currentIndex();
  // sub_fields is the latest list saved through EditSubFields, or the list the field was opened
  // with if none was saved.
  v.sub_fields = subs_;
  return v;
}

void TImpFDTFieldsEdit::EditSubFields() {
  // The list gets a copy of subs_ and the direction chosen now in this dialog, not the one the
  // field was opened with, and new sub-fields start with that direction. subs_ changes only when
  // the list was accepted.
  TImpFDTSubFields list(subs_, rb_rtl_->isChecked(), this);
  if (list.exec() == QDialog::Accepted) subs_ = list.SubFields();
}

void TImpFDTFieldsEdit::accept() {
  // The dialog closes only when CheckFieldValues accepts the values against the table, with the
  // edited index.
  if (CheckFieldValues(Values(), table_, editing_)) QDialog::accept();
}

// ---- the kind and the file of a proposed field list ----

TImpFilesType::TImpFilesType(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("TImpFilesType"));
  setWindowTitle(QStringLiteral("انتخاب نوع فايل وارده"));
  setLayoutDirection(Qt::RightToLeft);
  auto* box = new QGroupBox(this);
  box->setObjectName(QStringLiteral("rg_FileType"));
  auto* col = new QVBoxLayout(box);
  int i = 0;
  // There is one radio button for each entry of IncomingKindChoices(), in that order, so a
  // button's position is the TIncomingKind value that Kind returns.
  for (const std::string& c : IncomingKindChoices()) {
    auto* b = new QRadioButton(Q(c), box);
    b->setObjectName(QStringLiteral("rb_Kind%1").arg(i++));
    col->addWidget(b);
    buttons_.push_back(b);
  }
  // The first kind is checked from the start, so a kind is chosen before the user picks one.
  buttons_[0]->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  setMinimumWidth(260);
}

TIncomingKind TImpFilesType::Kind() const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // The checked button's index is cast to the enum, which holds only while IncomingKindChoices
    // lists the kinds in enum order. kExchange is the answer only when no button is checked.
    if (buttons_[i]->isChecked()) return static_cast<TIncomingKind>(i);
  }
  return TIncomingKind::kExchange;
}

TimpFileSelect::TimpFileSelect(TIncomingKind kind, const TFileSelectValues& v, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      kind_(kind),
      values_(v) {
  // values_ keeps the fields this dialog does not show, and Read starts from it.
  setObjectName(QStringLiteral("TimpFileSelect"));
  setWindowTitle(QStringLiteral("انتخاب فايل وارده"));
  setLayoutDirection(Qt::RightToLeft);
  ed_file_ = MakeEdit(this, "ed_FileName", TBoxText::kLatin, 255);
  ed_file_->setText(Q(v.path));
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName(QStringLiteral("bt_Browse"));
  browse->setFixedWidth(32);
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, [this] {
    // The filter follows the kind: ISO and DBF each get their own extension in both cases, and
    // every other kind lists all files. The file dialog starts from the edit's text, and a cancel
    // leaves the edit as it was.
    const QString filter = kind_ == TIncomingKind::kIso ? QStringLiteral("ISO Files (*.ISO *.iso)")
                           : kind_ == TIncomingKind::kDbf
                               ? QStringLiteral("DBF Files (*.DBF *.dbf)")
                               : QStringLiteral("Text Files (*)");
    const QString path =
        QFileDialog::getOpenFileName(this, windowTitle(), ed_file_->text(), filter);
    if (!path.isEmpty()) ed_file_->setText(path);
  });
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(ed_file_, 1);
  file_row->addWidget(browse);
  auto* identify = new QGroupBox(QStringLiteral(" شناسايي "), this);
  identify->setObjectName(QStringLiteral("rg_Identify"));
  rb_main_ = new QRadioButton(QStringLiteral("فقط فيلدهاي اصلي شناسايي شوند"), identify);
  rb_main_->setObjectName(QStringLiteral("rb_MainOnly"));
  rb_sub_ =
      new QRadioButton(QStringLiteral("فيلدهاي اصلي و جزئي (اجزاء فيلد) شناسايي شوند"), identify);
  rb_sub_->setObjectName(QStringLiteral("rb_WithSubFields"));
  (v.main_fields_only ? rb_main_ : rb_sub_)->setChecked(true);
  auto* col = new QVBoxLayout(identify);
  col->addWidget(rb_main_);
  col->addWidget(rb_sub_);
  cb_separator_ = MakeCombo(this, "cb_Separator", SeparatorChoices());
  cb_separator_->setCurrentIndex(v.separator);
  cb_separator_->setLayoutDirection(Qt::LeftToRight);
  // Each entry reads left to right, whatever its character.
  for (int i = 0; i < cb_separator_->count(); ++i) {
    // U+202D is the left-to-right override and U+202C ends it. Wrapping each item's text keeps the
    // override inside that item.
    cb_separator_->setItemText(i, QChar(0x202D) + cb_separator_->itemText(i) + QChar(0x202C));
  }
  auto* form = new QFormLayout;
  SetUpForm(form);
  form->addRow(MakeLabel(this, "lb_FileName", QStringLiteral("فايل وارده")), file_row);
  form->addRow(MakeLabel(this, "lb_Separator", QStringLiteral("جداکننده فيلدهاي جزيي :")),
               cb_separator_);
  // The six boxes for the tagged format are built only for the tagged kind. For any other kind
  // tagged_ stays empty, and Read checks that to decide whether to read them.
  if (kind == TIncomingKind::kTagged) {
    // Each row gives a box's object name, its label, the TFileSelectValues string it starts from
    // and the length passed to MakeEdit. Read takes the boxes back by their index in this table, 0
    // to 5.
    const struct {
      const char* name;
      const char* label;
      const std::string* text;
      int length;
    } boxes[] = {
        {"ed_HeaderField", "شماره فيلد متناظر با متن ابتداي رکورد", &v.header_field_text, 5},
        {"ed_HeaderLines", "تعداد سطرهاي متن ابتداي رکورد", &v.header_lines_text, 3},
        {"ed_TagColumn", "شماره ستون آغاز \"شماره فيلد\" در هر سطر", &v.tag_column_text, 3},
        {"ed_TagWidth", "عرض ناحيه \"شماره فيلد\" در هر سطر", &v.tag_width_text, 3},
        {"ed_ContentColumn", "شماره ستون آغاز \"محتويات فيلد\" در هر سطر", &v.content_column_text,
         3},
        {"ed_HeaderStart", "عبارت آغازين متن ابتداي رکورد", &v.start_text, 20},
    };
    for (const auto& b : boxes) {
      TDirAwareEdit* e = MakeEdit(this, b.name, TBoxText::kLatin, b.length);
      e->setText(Q(*b.text));
      form->addRow(new QLabel(QString::fromUtf8(b.label), this), e);
      tagged_.push_back(e);
    }
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(identify);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  // The tab order runs: file, browse, separator, the tagged boxes when there are any, the two
  // radio buttons, then OK and Cancel.
  std::vector<QWidget*> order = {ed_file_, browse, cb_separator_};
  order.insert(order.end(), tagged_.begin(), tagged_.end());
  for (QWidget* w : {static_cast<QWidget*>(rb_main_), static_cast<QWidget*>(rb_sub_),
                     static_cast<QWidget*>(findChild<QPushButton*>(QStringLiteral("bt_OK"))),
                     static_cast<QWidget*>(findChild<QPushButton*>(QStringLiteral("bt_Cancel")))}) {
    order.push_back(w);
  }
  // Consecutive widgets are joined in pairs, so the tab goes from order[i-1] to order[i].
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  setMinimumWidth(520);
}

TFileSelectValues TimpFileSelect::Read() const {
  // Starting from values_ carries through whatever the dialog does not edit. The path is trimmed,
  // but the tagged texts are taken as typed.
  TFileSelectValues v = values_;
  v.path = S(ed_file_->text().trimmed());
  v.main_fields_only = rb_main_->isChecked();
  // An index of -1, meaning nothing is selected, becomes the first separator.
  v.separator = std::max(0, cb_separator_->currentIndex());
  if (tagged_.size() == 6) {
    v.header_field_text = S(tagged_[0]->text());
    v.header_lines_text = S(tagged_[1]->text());
    v.tag_column_text = S(tagged_[2]->text());
    v.tag_width_text = S(tagged_[3]->text());
    v.content_column_text = S(tagged_[4]->text());
    v.start_text = S(tagged_[5]->text());
  }
  return v;
}

void TimpFileSelect::accept() {
  TFileSelectValues v = Read();
  // values_ changes only when CheckFileSelectValues accepts, so a refused attempt keeps the last
  // accepted or initial values.
  if (!CheckFileSelectValues(v)) return;
  values_ = v;
  QDialog::accept();
}

// ---- the field editor ----

TImpFDTFields::TImpFDTFields(TImpFDTMngr& mngr, int position, QWidget* parent)
    : QDialog(parent), mngr_(mngr), editor_(mngr, position), grid_(new QTableView(this)) {
  // The grid stays empty until Load succeeds. EditFields calls Load and runs the dialog only when
  // Load succeeds.
  setObjectName(QStringLiteral("TImpFDTFields"));
  setWindowTitle(QStringLiteral("جدول تعريف فيلد"));
  setLayoutDirection(Qt::RightToLeft);
  model_ = new TTextTableModel(QStringLiteral("cds_Fields"),
                               {{"fld_Tag", "شماره", 60, kCenter, kCenter},
                                {"fld_Name", "نام", 220, kRight, kRight},
                                {"fld_Dir", "جهت", 90, kCenter, kCenter},
                                {"fld_Repeatable", "تکرار پذير", 70, kCenter, kCenter},
                                {"fld_SubFieldCount", "فيلدهاي جزيي", 80, kCenter, kCenter},
                                {"fld_SubFieldSet", "", 180, kRight, kRight},
                                {"fld_Encoding", "استاندارد حروف", 140, kRight, kRight}},
                               this);
  grid_->setModel(model_);
  SetUpGrid(grid_, model_, QStringLiteral("gr_Fields"));
  // The encoding column starts hidden, and ShowList shows it only while editor_ has an encoding
  // report.
  grid_->setColumnHidden(kEncodingColumn, true);
  grid_->installEventFilter(this);
  connect(grid_, &QTableView::doubleClicked, this, &TImpFDTFields::EditField);
  QToolBar* bar = MakeBar(this);
  AddAction(bar, this, "tb_Insert", "افزودن (Insert)", "list-add",
            &TImpFDTFields::AddField);
  // This grid edits on Ctrl+Enter. Plain Enter passes through the filter to the grid's own
  // handling.
  AddAction(bar, this, "tb_Edit", "ويرايش (Ctrl+Enter)", "document-edit",
            &TImpFDTFields::EditField);
  AddAction(bar, this, "tb_Delete", "حذف (Delete)", "edit-delete",
            &TImpFDTFields::DeleteField);
  bar->addSeparator();
  AddAction(bar, this, "tb_Sort", "مرتب سازي فهرست بر حسب شماره فيلد", "view-sort-ascending",
            &TImpFDTFields::SortFields);
  AddAction(bar, this, "tb_CopyTable", "فراخواني فهرست فيلدها از يک جدول ديگر ",
            "edit-copy", &TImpFDTFields::CopyFromTable);
  AddAction(bar, this, "tb_ImportFile", "فراخواني فهرست فيلدها از يک فايل وارده",
            "document-import", &TImpFDTFields::ImportFromFile);
  lb_name_ = new QLabel(this);
  lb_name_->setObjectName(QStringLiteral("lb_TableName"));
  lb_count_ = new QLabel(this);
  lb_count_->setObjectName(QStringLiteral("lb_Count"));
  auto* save = new QPushButton(QStringLiteral("ذخيره تغييرات"), this);
  save->setObjectName(QStringLiteral("bt_Save"));
  connect(save, &QPushButton::clicked, this, &TImpFDTFields::Save);
  auto* close = new QPushButton(QStringLiteral("خروج"), this);
  close->setObjectName(QStringLiteral("bt_Close"));
  connect(close, &QPushButton::clicked, this, &TImpFDTFields::reject);
  auto* top = new QHBoxLayout;
  top->addWidget(lb_name_, 1);
  top->addWidget(lb_count_);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(save);
  bottom->addWidget(close);
  lb_encoding_ = new QLabel(this);
  lb_encoding_->setObjectName(QStringLiteral("lb_Encoding"));
  // Plain text keeps the report notes from being read as rich text. The label stays hidden until
  // there is a report.
  lb_encoding_->setTextFormat(Qt::PlainText);
  lb_encoding_->setWordWrap(true);
  lb_encoding_->hide();
  auto* layout = new QVBoxLayout(this);
  FitToolBarText(bar);
  layout->addWidget(bar);
  layout->addLayout(top);
  layout->addWidget(grid_, 1);
  layout->addWidget(lb_encoding_);
  layout->addLayout(bottom);
  resize(780, 440);
}

bool TImpFDTFields::Load() {
  if (!editor_.Load()) return false;
  // When loading fails, nothing is shown and the caller does not run the dialog.
  lb_name_->setText(Q(NameText(editor_.Entry().name)));
  ShowList(0);
  return true;
}

void TImpFDTFields::ShowList(int current) {
  const std::optional<TEncodingReport>& encoding = editor_.Encoding();
  std::vector<std::vector<std::string>> rows;
  for (const TImportFieldEntry& f : editor_.Fields()) {
    // Each field's verdict is looked up by its tag, and only when there is a report. A field the
    // report does not know gets an empty cell.
    const TFieldEncoding* e = encoding ? encoding->Field(f.fld_Tag) : nullptr;
    rows.push_back({std::to_string(f.fld_Tag), NameText(f.fld_Name), f.fld_Dir ? kRtl : kLtr,
                    f.fld_Repeatable ? "بله" : "خير", std::to_string(f.SubFields.size()),
                    // The identifiers read left to right.
                    "\u202D" + SubFieldSetText(f) + "\u202C",
                    e ? VerdictCaption(e->verdict) : std::string()});
  }
  model_->SetRows(std::move(rows));
  grid_->setColumnHidden(kEncodingColumn, !encoding);
  // Room for the standards beside the sub-fields' identifiers.
  grid_->setColumnWidth(kEncodingColumn - 1, encoding ? 100 : model_->Columns()[kEncodingColumn - 1].width);
  if (encoding) {
    std::string notes;
    for (const std::string& line : ReportNotes(*encoding)) {
      // The notes are joined with newlines between them, with no newline before the first one.
      notes += (notes.empty() ? "" : "\n") + line;
    }
    lb_encoding_->setText(Q(notes));
  }
  lb_encoding_->setVisible(encoding.has_value());
  // The label shows the field count.
  lb_count_->setText(QStringLiteral("تعداد فيلدها : %1").arg(editor_.Fields().size()));
  SetGridRow(grid_, current);
}

void TImpFDTFields::OpenFieldDialog(int index) {
  const TImpFieldTable& fields = editor_.Fields();
  // An index inside the table edits that field. Any other index, such as AddField's -1, adds a
  // field.
  const bool editing = index >= 0 && static_cast<size_t>(index) < fields.size();
  TFieldValues values = editing ? ValuesFromField(fields[index]) : TFieldValues{};
  TImpFDTFieldsEdit dialog(values, fields, editing ? index : -1, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // fields refers to editor_'s table. Its size is read as the argument before PutField grows it,
  // so a new field goes in at the end, and afterwards the new last row becomes current.
  editor_.PutField(editing ? index : static_cast<int>(fields.size()),
                   FieldFromValues(dialog.Values()));
  ShowList(editing ? index : static_cast<int>(editor_.Fields().size()) - 1);
}

void TImpFDTFields::AddField() {
  RunCommand([this] { OpenFieldDialog(-1); });
}
void TImpFDTFields::EditField() {
  RunCommand([this] {
    const int row = GridRow(grid_);
    // With no current row there is nothing to edit.
    if (row >= 0) OpenFieldDialog(row);
  });
}
void TImpFDTFields::DeleteField() {
  RunCommand([this] {
    const int row = GridRow(grid_);
    editor_.DeleteField(row);
    // After deletion the same index is current again in the rebuilt list.
    ShowList(row);
  });
}
void TImpFDTFields::SortFields() {
  editor_.Sort();
  // Sorting reorders the whole list, so the first row is made current.
  ShowList(0);
}

void TImpFDTFields::CopyFromTable() {
  RunCommand([this] {
    TImportFDT picker(mngr_, this);
    // Built with the manager, the picker lists tables to choose from rather than to edit. Picked
    // is a 1-based row, so a value below 1 means nothing was chosen. The grid is redrawn only when
    // CopyFrom reports success.
    if (!picker.Open() || picker.exec() != QDialog::Accepted || picker.Picked() < 1) return;
    if (editor_.CopyFrom(picker.Picked())) ShowList(0);
  });
}

void TImpFDTFields::ImportFromFile() {
  RunCommand([this] {
    std::optional<TProposedFields> proposed = ProposeFieldList(*this);
    // A nullopt result leaves the list as it is.
    if (proposed) MergeProposed(*proposed);
  });
}

void TImpFDTFields::MergeProposed(const TProposedFields& proposed) {
  editor_.Merge(proposed);
  ShowList(0);
}

void TImpFDTFields::Save() {
  RunCommand([this] { editor_.Save(); });
}

void TImpFDTFields::reject() {
  bool close = false;
  // close starts false, so the dialog closes only when the lambda ran and CloseQuery returned
  // true.
  RunCommand([&] { close = editor_.CloseQuery(); });
  if (close) QDialog::reject();
}

std::optional<TIncomingKind> TImpFDTFields::AskIncomingKind() {
  TImpFilesType dialog(this);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Kind();
}

std::optional<std::string> TImpFDTFields::AskExchangeFile() {
  // The dialog is not the native one, so it has a Qt layout that the preview pane can be added to.
  QFileDialog dialog(this, QStringLiteral("Timu-2"), QString(),
                     QStringLiteral("XMF Files (*.XMF)"));
  dialog.setObjectName(QStringLiteral("dl_OpenXMF"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The header of the file under the cursor, beside the list.
  auto* pane = new QPlainTextEdit(&dialog);
  pane->setObjectName(QStringLiteral("mm_Preview"));
  pane->setReadOnly(true);
  pane->setMinimumWidth(260);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    // The pane goes into a new column after the existing ones and spans every row. It is added
    // only when the layout is a QGridLayout.
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  }
  connect(&dialog, &QFileDialog::currentChanged, pane, [pane](const QString& path) {
    // The preview is shown only for names that end in .XMF in any letter case. Any other entry
    // clears the pane.
    pane->setPlainText(path.endsWith(QStringLiteral(".XMF"), Qt::CaseInsensitive)
                           ? Q(ExchangeFilePreview(S(path)))
                           : QString());
  });
  // A cancel, or no file selected, gives nullopt. Otherwise the result is the first selected file.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return S(dialog.selectedFiles().first());
}

bool TImpFDTFields::AskFileSelect(TIncomingKind kind, TFileSelectValues& values) {
  TimpFileSelect dialog(kind, values, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  // values is overwritten only on OK.
  values = dialog.Values();
  return true;
}

bool TImpFDTFields::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_) {
    switch (KeyOf(event)) {
      case Qt::Key_Insert:
        AddField();
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Without Ctrl the key is passed on to the grid.
        if (CtrlHeld(event)) {
          EditField();
          return true;
        }
        break;
      case Qt::Key_Delete:
        DeleteField();
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---- the list of tables ----

TImportFDT::TImportFDT(QWidget* parent) : QDialog(parent), list_(*this) { Build(); }

TImportFDT::TImportFDT(TImpFDTMngr& mngr, QWidget* parent)
    : QDialog(parent), list_(*this), picking_(&mngr) {
  Build();
}

// Both constructors share Build. picking_ is set only by the manager constructor and selects
// either a picker with Choose and Cancel buttons or an editor with a toolbar.
void TImportFDT::Build() {
  setObjectName(QStringLiteral("TImportFDT"));
  setWindowTitle(QStringLiteral("جدولهاي تعريف فيلد فايلهاي وارده"));
  setLayoutDirection(Qt::RightToLeft);
  grid_ = new QTableView(this);
  model_ = new TTextTableModel(
      QStringLiteral("cds_Tables"),
      {{"imp_Code", "شماره", 70, kCenter, kCenter}, {"imp_Name", "نام", 320, kRight, kRight}},
      this);
  grid_->setModel(model_);
  SetUpGrid(grid_, model_, QStringLiteral("gr_Tables"));
  grid_->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  // The grid has no margins around it.
  layout->setContentsMargins(0, 0, 0, 0);
  if (picking_) {
    connect(grid_, &QTableView::doubleClicked, this, &TImportFDT::Choose);
    layout->addWidget(grid_, 1);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("انتخاب"), this);
    ok->setObjectName(QStringLiteral("bt_OK"));
    connect(ok, &QPushButton::clicked, this, &TImportFDT::Choose);
    auto* cancel = new QPushButton(QStringLiteral("لغو"), this);
    cancel->setObjectName(QStringLiteral("bt_Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
  } else {
    connect(grid_, &QTableView::doubleClicked, this, &TImportFDT::EditTable);
    QToolBar* bar = MakeBar(this);
    AddAction(bar, this, "tb_Insert", "افزودن (Insert)", "list-add",
              &TImportFDT::AddTable);
    AddAction(bar, this, "tb_Edit", "ويرايش (Enter)", "document-edit",
              &TImportFDT::EditTable);
    AddAction(bar, this, "tb_Delete", "حذف (Delete)", "edit-delete",
              &TImportFDT::DeleteTable);
    QAction* close =
        bar->addAction(ProgramIcon("window-close"), QStringLiteral("خروج"));
    close->setObjectName(QStringLiteral("tb_Close"));
    // Closing through the toolbar accepts the dialog.
    connect(close, &QAction::triggered, this, &QDialog::accept);
    FitToolBarText(bar);
    layout->addWidget(bar);
    layout->addWidget(grid_, 1);
  }
  resize(460, 340);
}

bool TImportFDT::Open() {
  if (picking_) {
    // The picker reads the directory again from the manager each time it opens. The editing list
    // opens through list_, and a failure there means the dialog is not shown.
    pick_rows_ = picking_->ReadDirectory();
    ShowList();
    return true;
  }
  if (!list_.Open()) return false;
  ShowList();
  return true;
}

void TImportFDT::ShowList() {
  const std::vector<TImpFDTDirEntry>& rows = picking_ ? pick_rows_ : list_.Rows();
  std::vector<std::vector<std::string>> cells;
  for (const TImpFDTDirEntry& e : rows) {
    cells.push_back({std::to_string(e.code), MarkedNameText(e.name)});
  }
  model_->SetRows(std::move(cells));
  // The picker starts at the first row. The editor shows list_'s current entry, which counts from
  // 1, hence the -1.
  SetGridRow(grid_, picking_ ? 0 : list_.Current() - 1);
}

void TImportFDT::Choose() {
  const int row = GridRow(grid_);
  if (row < 0) return;
  // picked_ counts from 1, matching the numbering list_ uses.
  picked_ = row + 1;
  QDialog::accept();
}

void TImportFDT::AddTable() {
  // list_ counts from 1 and grid rows from 0, so with no current row list_ gets 0. The grid is
  // rebuilt after each command, because the list may have changed.
  list_.SetCurrent(GridRow(grid_) + 1);
  RunCommand([this] { list_.Add(); });
  ShowList();
}
void TImportFDT::EditTable() {
  list_.SetCurrent(GridRow(grid_) + 1);
  RunCommand([this] { list_.Edit(); });
  ShowList();
}
void TImportFDT::DeleteTable() {
  list_.SetCurrent(GridRow(grid_) + 1);
  RunCommand([this] { list_.Delete(); });
  ShowList();
}

std::optional<std::string> TImportFDT::AskServerFolder(const std::string& candidate) {
  // The call goes to the free function of the same name.
  return orv::AskServerFolder(candidate);
}

bool TImportFDT::AskTableName(TTableNameValues& values, bool lock_number,
                              const std::function<bool(const std::string&)>& check) {
  // The values are copied into the name dialog and back only on OK, so a cancel leaves them as
  // they were. lock_number and the check callback are passed through unchanged.
  TNameFields fields{values.number, values.persian_name, values.latin_name};
  TNameEditOptions options;
  options.caption = QStringLiteral("تدوين يک جدول تعريف فيلد");
  options.persian_label = QStringLiteral("نام فارسي");
  options.latin_label = QStringLiteral("نام لاتين");
  options.persian_capacity = 59;
  options.latin_capacity = 60;
  options.lock_number = lock_number;
  options.check = check;
  if (!AskNameDialog(this, fields, options)) return false;
  values = {fields.number, fields.name_fa, fields.name_en};
  return true;
}

void TImportFDT::EditFields(TImpFDTMngr& mngr, int position) {
  TImpFDTFields editor(mngr, position, this);
  // When loading fails the field editor is never shown.
  if (!editor.Load()) return;
  editor.exec();
}

bool TImportFDT::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_) {
    const int key = KeyOf(event);
    // In the picker, Enter chooses the current row, and the other keys go to the grid as usual.
    if (picking_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      Choose();
      return true;
    }
    if (!picking_) {
      switch (key) {
        case Qt::Key_Insert:
          AddTable();
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
          EditTable();
          return true;
        case Qt::Key_Delete:
          DeleteTable();
          return true;
        default:
          break;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowFieldDefinitionTables(QWidget* parent) {
  TImportFDT form(parent);
  // The list is opened for editing, and it is not shown when Open fails.
  if (!form.Open()) return;
  form.exec();
}

}  // namespace orv
