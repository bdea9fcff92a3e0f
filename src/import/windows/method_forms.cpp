/*
 * Provides the editor of one conversion method and the list window that drives the core's method
 * list, where list_ gets *this as its host. The list window copies the grid's row into list_ as a
 * 1-based current index, runs the command through RunCommand, and redraws. When the core needs
 * values, it calls back the EditMethod overload that takes values. That overload opens
 * TImpDefineConvEdit and copies its values back only on OK. The editor builds the tagged-format
 * layout boxes only for the tagged kind, and Values reads them only then.
 */
#include "import/windows/method_forms.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "databases/windows/edit_boxes.h"
#include "databases/windows/table_model.h"
#include "import/fdt_editor.h"
#include "servers/windows/db_list_path_form.h"
#include "shell/windows/dialog_buttons.h"
#include "text/display_text.h"
#include "text/text_helpers.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"
#include "ui/windows/icons.h"
#include "ui/windows/form_look.h"

namespace orv {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QComboBox* MakeCombo(QWidget* parent, const char* name, const std::vector<std::string>& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  for (const std::string& i : items) c->addItem(Q(i));
  return c;
}

}  // namespace

// ---- the editor ----

TImpDefineConvEdit::TImpDefineConvEdit(TMethodKind kind, const TMethodEditValues& v,
                                       uint16_t original, std::vector<uint16_t> numbers,
                                       const std::vector<TImpFDTDirEntry>& tables, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      kind_(kind),
      original_(original),
      numbers_(std::move(numbers)) {
  setObjectName(QStringLiteral("TImpDefineConvEdit"));
  setWindowTitle(Q(MethodEditorCaption(kind)));
  setLayoutDirection(Qt::RightToLeft);
  auto* form = new QFormLayout;
  SetUpForm(form);
  ed_number_ = MakeEdit(this, "ed_Number", TBoxText::kLatin, 5);
  ed_number_->setText(Q(v.number_text));
  ed_persian_ = MakeEdit(this, "ed_PersianName", TBoxText::kPersian, 59);
  ed_persian_->setText(Q(v.persian_name));
  ed_latin_ = MakeEdit(this, "ed_LatinName", TBoxText::kLatin, 60);
  ed_latin_->setText(Q(v.latin_name));
  cb_separator_ = MakeCombo(this, "cb_Separator", SeparatorChoices());
  // The separator index is stored as shown, but standard and direction are stored from 1 and shown
  // from 0. So a stored standard of 1 selects the first entry, and Values adds the 1 back.
  cb_separator_->setCurrentIndex(v.separator);
  cb_separator_->setLayoutDirection(Qt::LeftToRight);
  // Each entry reads left to right, whatever its character.
  for (int i = 0; i < cb_separator_->count(); ++i) {
    // U+202D and U+202C are the Unicode left-to-right override and the pop that ends it, wrapped
    // around each entry.
    cb_separator_->setItemText(i, QChar(0x202D) + cb_separator_->itemText(i) + QChar(0x202C));
  }
  cb_standard_ = MakeCombo(this, "cb_Standard", StandardChoices());
  cb_standard_->setCurrentIndex(v.standard - 1);
  cb_direction_ = MakeCombo(this, "cb_Direction", DirectionChoices());
  cb_direction_->setCurrentIndex(v.direction - 1);
  cb_table_ = new QComboBox(this);
  cb_table_->setObjectName(QStringLiteral("cb_Table"));
  // table_codes_ grows in the same order as the box, so a box index maps to a table code. The
  // entry whose code equals v.table becomes current; if codes repeat, the last match wins.
  for (const TImpFDTDirEntry& t : tables) {
    cb_table_->addItem(Q(NameText(t.name)));
    table_codes_.push_back(t.code);
    if (t.code == v.table) cb_table_->setCurrentIndex(cb_table_->count() - 1);
  }
  // Qt makes the first item it adds current. Without this line, a negative table would still show
  // the first table; a code that matches no table keeps showing it.
  if (v.table < 0) cb_table_->setCurrentIndex(-1);
  form->addRow(MakeLabel(this, "lb_Number", QStringLiteral("شماره :")), ed_number_);
  form->addRow(MakeLabel(this, "lb_PersianName", QStringLiteral("نام (فارسي):")), ed_persian_);
  form->addRow(MakeLabel(this, "lb_LatinName", QStringLiteral("نام (لاتيـن):")), ed_latin_);
  form->addRow(MakeLabel(this, "lb_Separator", QStringLiteral("جداکننده فيلدهاي جزيي :")),
               cb_separator_);
  form->addRow(MakeLabel(this, "lb_Standard", QStringLiteral("استاندارد حروف فارسي :")),
               cb_standard_);
  form->addRow(MakeLabel(this, "lb_Direction", QStringLiteral("جهت محتوي فيلدهاي دوزبانه :")),
               cb_direction_);
  form->addRow(MakeLabel(this, "lb_Table", QStringLiteral("جدول تعريف فيلد :")), cb_table_);
  // The six layout boxes are created only for the tagged kind, and Values reads them under the
  // same condition.
  if (kind == TMethodKind::kTagged) {
    auto number_box = [this](const char* name, const std::string& text) {
      TDirAwareEdit* e = MakeEdit(this, name, TBoxText::kLatin, 5);
      e->setText(Q(text));
      // Each number box is as wide as six zeros plus 16 pixels, room for its 5 characters.
      e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
      return e;
    };
    ed_header_field_ = number_box("ed_HeaderField", v.header_field_text);
    ed_header_lines_ = number_box("ed_HeaderLines", v.header_lines_text);
    ed_tag_column_ = number_box("ed_TagColumn", v.tag_column_text);
    ed_tag_width_ = number_box("ed_TagWidth", v.tag_width_text);
    ed_content_column_ = number_box("ed_ContentColumn", v.content_column_text);
    ed_header_start_ = MakeEdit(this, "ed_HeaderStart", TBoxText::kLatin, 20);
    ed_header_start_->setText(Q(v.header_start));
    form->addRow(MakeLabel(this, "lb_HeaderField", QStringLiteral("شماره فيلد متناظر با متن ابتداي رکورد           : ")),
                 ed_header_field_);
    form->addRow(MakeLabel(this, "lb_HeaderLines", QStringLiteral("تعداد سطرهاي متن ابتداي رکورد                   :")),
                 ed_header_lines_);
    form->addRow(MakeLabel(this, "lb_TagColumn", QStringLiteral("شماره ستون آغاز \"شماره فيلد\" در هر سطر    :")),
                 ed_tag_column_);
    form->addRow(MakeLabel(this, "lb_TagWidth", QStringLiteral("عرض ناحيه \"شماره فيلد\" در هر سطر              :")),
                 ed_tag_width_);
    form->addRow(MakeLabel(this, "lb_ContentColumn", QStringLiteral("شماره ستون آغاز \"محتويات فيلد\" در هر سطر :")),
                 ed_content_column_);
    form->addRow(MakeLabel(this, "lb_HeaderStart", QStringLiteral("عبارت آغازين متن ابتداي رکورد                      :")),
                 ed_header_start_);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  setMinimumWidth(520);
}

TMethodEditValues TImpDefineConvEdit::Values() const {
  TMethodEditValues v;
  v.number_text = S(ed_number_->text());
  v.persian_name = S(ed_persian_->text());
  v.latin_name = S(ed_latin_->text());
  v.separator = cb_separator_->currentIndex();
  v.standard = cb_standard_->currentIndex() + 1;
  v.direction = cb_direction_->currentIndex() + 1;
  const int t = cb_table_->currentIndex();
  // No selection, or an index past table_codes_, gives -1 as the table code.
  v.table = t >= 0 && static_cast<size_t>(t) < table_codes_.size() ? table_codes_[t] : -1;
  if (kind_ == TMethodKind::kTagged) {
    v.header_field_text = S(ed_header_field_->text());
    v.header_lines_text = S(ed_header_lines_->text());
    v.tag_column_text = S(ed_tag_column_->text());
    v.tag_width_text = S(ed_tag_width_->text());
    v.content_column_text = S(ed_content_column_->text());
    v.header_start = S(ed_header_start_->text());
  }
  return v;
}

void TImpDefineConvEdit::accept() {
  // CheckMethodValues gets the number the method had before editing and the numbers in use. If it
  // refuses, the dialog stays open.
  if (!CheckMethodValues(Values(), original_, numbers_)) return;
  QDialog::accept();
}

// ---- the list ----

TImpDefineConv::TImpDefineConv(TMethodKind kind, QWidget* parent)
    : QDialog(parent), list_(kind, *this), grid_(new QTableView(this)) {
  setObjectName(QStringLiteral("TImpDefineConv"));
  setWindowTitle(Q(MethodListCaption(kind)));
  setLayoutDirection(Qt::RightToLeft);
  model_ =
      new TTextTableModel(QStringLiteral("cds_Methods"),
                          {{"ct_ID", "شماره", 60, TReportAlign::kCenter, TReportAlign::kCenter},
                           {"ct_Name", "نام", 320, TReportAlign::kLeft, TReportAlign::kLeft}},
                          this);
  grid_->setModel(model_);
  SetUpGrid(grid_, model_, QStringLiteral("gr_Methods"));
  // Key presses on the grid are caught in eventFilter, which gives Insert, Enter and Delete their
  // commands.
  grid_->installEventFilter(this);
  // A lambda is used because EditMethod is overloaded.
  connect(grid_, &QTableView::doubleClicked, this, [this] { EditMethod(); });
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("tb_Tools"));
  // The slot's type, a member taking no arguments, picks the no-argument EditMethod overload
  // rather than the one that opens the editor.
  auto action = [&](const char* name, const char* hint, const char* icon,
                    void (TImpDefineConv::*slot)()) {
    QAction* a = bar->addAction(ProgramIcon(icon), QString::fromUtf8(hint));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
  };
  action("tb_Insert", "افزودن (Insert)", "list-add",
         &TImpDefineConv::AddMethod);
  action("tb_Edit", "ويرايش (Enter)", "document-edit",
         &TImpDefineConv::EditMethod);
  action("tb_Delete", "حذف (Delete)", "edit-delete", &TImpDefineConv::DeleteMethod);
  QAction* close =
      bar->addAction(ProgramIcon("window-close"), QStringLiteral("خروج"));
  close->setObjectName(QStringLiteral("tb_Close"));
  connect(close, &QAction::triggered, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FitToolBarText(bar);
  layout->addWidget(bar);
  layout->addWidget(grid_, 1);
  resize(460, 340);
}

bool TImpDefineConv::Open() {
  // If the list cannot be opened, nothing is shown, and ShowMethodList skips the dialog.
  if (!list_.Open()) return false;
  ShowList();
  return true;
}

void TImpDefineConv::ShowList() {
  std::vector<std::vector<std::string>> rows;
  for (const TConvMethod& m : list_.Methods()) {
    rows.push_back({std::to_string(m.Number()), MarkedNameText(m.Name())});
  }
  model_->SetRows(std::move(rows));
  // The core's current index counts from 1 and the grid's row from 0, so current 1 selects row 0.
  SetGridRow(grid_, list_.Current() - 1);
}

void TImpDefineConv::Run(const std::function<void()>& command) {
  // The grid's row goes to the core first, so the command acts on the selected method. The
  // ShowList that follows redraws whatever the command changed and reselects the core's current
  // entry.
  list_.SetCurrent(GridRow(grid_) + 1);
  RunCommand(command);
  ShowList();
}

void TImpDefineConv::AddMethod() {
  Run([this] { list_.Add(); });
}
void TImpDefineConv::EditMethod() {
  Run([this] { list_.Edit(); });
}
void TImpDefineConv::DeleteMethod() {
  Run([this] { list_.Delete(); });
}

std::optional<std::string> TImpDefineConv::AskServerFolder(const std::string& candidate) {
  return orv::AskServerFolder(candidate);
}

// Called back by list_. values is overwritten only when the editor is accepted, and the return
// value says whether it was.
bool TImpDefineConv::EditMethod(TMethodEditValues& values, uint16_t original,
                                const std::vector<uint16_t>& numbers,
                                const std::vector<TImpFDTDirEntry>& tables) {
  TImpDefineConvEdit editor(list_.Kind(), values, original, numbers, tables, this);
  if (editor.exec() != QDialog::Accepted) return false;
  values = editor.Values();
  return true;
}

bool TImpDefineConv::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    // Insert adds, Return or Enter edits, Delete deletes. Each handled key is consumed; other keys
    // go on to QDialog.
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Insert:
        AddMethod();
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        EditMethod();
        return true;
      case Qt::Key_Delete:
        DeleteMethod();
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowMethodList(TMethodKind kind, QWidget* parent) {
  TImpDefineConv form(kind, parent);
  // The window opens only once the list has loaded.
  if (!form.Open()) return;
  form.exec();
}

}  // namespace orv
