/*
 * Builds the terms editor of one bank and its two dialogs. TTextBank shows the rows of a
 * TTermEditor in a one-column grid. Its tool bar actions, double-clicks and the Insert, Delete and
 * Enter keys on the grid start the editor's Add, Edit, Delete and Import commands, each run
 * through RunCommand and followed by ShowTerms, which reloads the grid and picks a row. As the
 * editor's TTermEditorHost, it answers AskTerm with a TMemoEdit and AskImport with a
 * TTextBankImport; both run modally, and their values are copied back only when accepted. Terms
 * are numbered from 1 in the editor and rows from 0 in the grid, and CurrentTerm and ShowTerms
 * convert between the two.
 */
#include "termbanks/windows/text_bank_form.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "shell/windows/dialog_buttons.h"
#include "termbanks/bank_texts.h"
#include "termbanks/windows/list_model.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"
#include "ui/windows/icons.h"
#include "ui/windows/form_look.h"

namespace orv {
namespace {

QString FromUtf8(std::string_view s) {
  // The size is taken from the view, so the bytes need no terminating null.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
// QString::toStdString encodes as UTF-8, which makes this the inverse of FromUtf8.
std::string ToUtf8(const QString& s) { return s.toStdString(); }

// The window hints shared by this file's dialogs; the import dialog and the terms editor each add
// one more hint of their own.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Return is the main keyboard key and Enter is the keypad one; both count as Enter here.
bool IsEnter(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Builds a named line edit from UTF-8 text. `persian` sets both its layout direction and the
// keyboard side it starts with; every call in this file passes false, so these edits are left to
// right.
TDirAwareEdit* Edit(QWidget* parent, const char* name, bool persian, const std::string& text,
                    int max_length) {
  auto* e = new TDirAwareEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
  e->SetInitialKeyboardBehavior(persian ? TInititalKeyboardBehavior::ikb_Right
                                        : TInititalKeyboardBehavior::ikb_Left);
  e->setMaxLength(max_length);
  e->setText(FromUtf8(text));
  return e;
}

QLabel* Label(QWidget* parent, const char* name, std::string_view text) {
  auto* l = new QLabel(FromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

// ---- the term dialog ----

TMemoEdit::TMemoEdit(const QString& text, bool right_to_left, QWidget* parent)
    : QDialog(parent, kDialogFlags), memo_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("MemoEdit"));
  setWindowTitle(QStringLiteral("تدوين عبارت"));
  setLayoutDirection(Qt::RightToLeft);
  memo_->setObjectName(QStringLiteral("me_Text"));
  // The window is always right to left, but the text box follows the bank's direction, so Latin
  // terms are typed left to right.
  SetTextBoxDirection(memo_, right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
  memo_->setPlainText(text);
  // The filter lets eventFilter catch Enter before the text box turns it into a new line.
  memo_->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_, 1);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  resize(460, 200);
  memo_->setFocus();
  // Puts the cursor after the existing text, so typing extends the term instead of starting in
  // front of it.
  memo_->moveCursor(QTextCursor::End);
}

QString TMemoEdit::Text() const { return memo_->toPlainText(); }

bool TMemoEdit::eventFilter(QObject* watched, QEvent* event) {
  // Enter does not start a new line: it confirms the dialog.
  if (watched == memo_ && event->type() == QEvent::KeyPress &&
      IsEnter(static_cast<QKeyEvent*>(event))) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- the import dialog ----

TTextBankImport::TTextBankImport(const TImportDialogValues& v, bool advanced, QWidget* parent)
    : QDialog(parent, kDialogFlags | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("TextBankImport"));
  setWindowTitle(QStringLiteral("فراخواني فايل متني"));
  setLayoutDirection(Qt::RightToLeft);

  // The file edit allows 1024 characters; the path is trimmed only when Values reads it back.
  file_ = Edit(this, "ed_FileName", false, v.file, 1024);
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName(QStringLiteral("bt_Browse"));
  browse->setAutoDefault(false);
  browse->setFixedWidth(30);
  connect(browse, &QPushButton::clicked, this, &TTextBankImport::Browse);
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(Label(this, "lb_FileName", "فايل متن : "));
  file_row->addWidget(file_, 1);
  file_row->addWidget(browse);

  auto* direction = new QGroupBox(QStringLiteral("جهت فايل متن"), this);
  direction->setObjectName(QStringLiteral("rg_FileDir"));
  // The two radio buttons share the group box as parent, so Qt's auto-exclusivity lets only one be
  // checked; lines_ and whole_ in the mode box work the same way.
  file_rtl_ = new QRadioButton(QStringLiteral("راست به چپ (فارسي)"), direction);
  file_rtl_->setObjectName(QStringLiteral("rb_FileRightToLeft"));
  file_ltr_ = new QRadioButton(QStringLiteral("چپ به راست (لاتين)"), direction);
  file_ltr_->setObjectName(QStringLiteral("rb_FileLeftToRight"));
  (v.file_right_to_left ? file_rtl_ : file_ltr_)->setChecked(true);
  auto* direction_layout = new QHBoxLayout(direction);
  direction_layout->addWidget(file_rtl_);
  direction_layout->addWidget(file_ltr_);
  direction_layout->addStretch(1);

  // All the start and end phrase options sit in one panel, so the simple import can hide them
  // together.
  auto* phrases = new QWidget(this);
  phrases->setObjectName(QStringLiteral("pn_Advanced"));
  start_ = Edit(phrases, "ed_StartPhrase", false, v.start_phrase, 40);
  end_ = Edit(phrases, "ed_EndPhrase", false, v.end_phrase, 40);
  keep_start_ =
      new QCheckBox(QStringLiteral("عبارت شروع درمتن باقي بماند و فراخواني شود"), phrases);
  keep_start_->setObjectName(QStringLiteral("cb_KeepStart"));
  keep_start_->setChecked(v.keep_start);
  keep_end_ = new QCheckBox(QStringLiteral("عبارت خاتمه درمتن باقي بماند و فراخواني شود"), phrases);
  keep_end_->setObjectName(QStringLiteral("cb_KeepEnd"));
  keep_end_->setChecked(v.keep_end);
  case_sensitive_ =
      new QCheckBox(QStringLiteral("حروف بزرگ و کوچک لاتين متفاوت فرض شوند"), phrases);
  case_sensitive_->setObjectName(QStringLiteral("cb_CaseSensitive"));
  case_sensitive_->setChecked(v.case_sensitive);
  auto* mode = new QGroupBox(QStringLiteral(" نحوه تشخيص عبارت "), phrases);
  mode->setObjectName(QStringLiteral("rg_TermMode"));
  lines_ = new QRadioButton(QStringLiteral("هر سطر يک عبارت جداگانه فرض شود"), mode);
  lines_->setObjectName(QStringLiteral("rb_Lines"));
  whole_ =
      new QRadioButton(QStringLiteral("کل متن (مابين عبارت شروع و خاتمه) يک عبارت فرض شود"), mode);
  whole_->setObjectName(QStringLiteral("rb_WholeText"));
  (v.whole_text ? whole_ : lines_)->setChecked(true);
  auto* mode_layout = new QVBoxLayout(mode);
  mode_layout->addWidget(lines_);
  mode_layout->addWidget(whole_);
  auto* phrase_form = new QFormLayout;
  SetUpForm(phrase_form);
  phrase_form->addRow(Label(phrases, "lb_StartPhrase", "عبارت شروع :"), start_);
  phrase_form->addRow(Label(phrases, "lb_EndPhrase", "عبارت خاتمه : "), end_);
  auto* phrases_layout = new QVBoxLayout(phrases);
  phrases_layout->setContentsMargins(0, 0, 0, 0);
  phrases_layout->addLayout(phrase_form);
  phrases_layout->addWidget(keep_start_);
  phrases_layout->addWidget(keep_end_);
  phrases_layout->addWidget(case_sensitive_);
  phrases_layout->addWidget(mode);
  // The panel is hidden in the simple import, yet its widgets still hold the values they were
  // given, and Values returns those unchanged.
  phrases->setVisible(advanced);

  // Five characters are enough for the largest value SetFile writes, 32000.
  from_ = Edit(this, "ed_MinLength", false, v.from_text, 5);
  to_ = Edit(this, "ed_MaxLength", false, v.to_text, 5);
  from_->setFixedWidth(60);
  to_->setFixedWidth(60);
  auto* range = new QHBoxLayout;
  range->addWidget(Label(this, "lb_MinLength", "محدوده طول عبارتها از :"));
  range->addWidget(from_);
  range->addWidget(Label(this, "lb_MaxLength", "تا : "));
  range->addWidget(to_);
  range->addStretch(1);

  // The explanation differs by mode and wraps to the fixed width set below.
  QLabel* description =
      Label(this, "lb_Description",
            advanced ? bank_text::kAdvancedDescription : bank_text::kSimpleDescription);
  description->setWordWrap(true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(file_row);
  layout->addWidget(direction);
  layout->addWidget(phrases);
  layout->addLayout(range);
  layout->addWidget(description);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  // Only the width is fixed; the height comes from the layout.
  setFixedWidth(480);
  file_->setFocus();
}

void TTextBankImport::Browse() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("فايل متن : "), file_->text());
  // An empty path means the file dialog was cancelled, so the file and the range stay as they
  // were.
  if (!path.isEmpty()) SetFile(path);
}

void TTextBankImport::SetFile(const QString& path) {
  file_->setText(path);
  // Choosing a file always resets the length range to 1..32000, whatever it held before.
  from_->setText(QStringLiteral("1"));
  to_->setText(QStringLiteral("32000"));
}

TImportDialogValues TTextBankImport::Values() const {
  TImportDialogValues v;
  // Only the file name is trimmed; the phrases and range texts pass on as typed, and the check
  // states are read even from the hidden advanced panel.
  v.file = ToUtf8(file_->text().trimmed());
  v.file_right_to_left = file_rtl_->isChecked();
  v.start_phrase = ToUtf8(start_->text());
  v.end_phrase = ToUtf8(end_->text());
  v.keep_start = keep_start_->isChecked();
  v.keep_end = keep_end_->isChecked();
  v.case_sensitive = case_sensitive_->isChecked();
  v.whole_text = whole_->isChecked();
  v.from_text = ToUtf8(from_->text());
  v.to_text = ToUtf8(to_->text());
  return v;
}

// ---- the terms editor ----

TTextBank::TTextBank(TTermEditor& editor, QWidget* parent)
    : QDialog(parent, kDialogFlags | Qt::WindowMaximizeButtonHint),
      editor_(editor),
      grid_(new QTableView(this)),
      tool_bar_(new QToolBar(this)) {
  setObjectName(QStringLiteral("TextBank"));
  setWindowTitle(QStringLiteral("فهرست بانکهاي عبارت"));
  setLayoutDirection(Qt::RightToLeft);
  // The window itself stays right to left; only the grid takes the bank's direction.
  const Qt::LayoutDirection terms_direction =
      editor_.RightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;

  // One column whose cell is the editor's row text. Both callbacks read editor_.Rows() each time
  // the model asks, so after a command changes the rows it is Reload that brings the grid up to
  // date.
  model_ = new TListModel(
      QStringLiteral("cds_Terms"), {{"tb_Text", "عبارت", 400, Qt::AlignLeading | Qt::AlignVCenter}},
      [this](int row, int) { return FromUtf8(editor_.Rows()[static_cast<size_t>(row)]); },
      [this] { return static_cast<int>(editor_.Rows().size()); }, this);
  grid_->setObjectName(QStringLiteral("gr_Terms"));
  grid_->setModel(model_);
  model_->SetUpView(*grid_);
  grid_->setLayoutDirection(terms_direction);
  // Lets eventFilter turn Insert, Delete and Enter on the grid into commands before the view
  // handles them.
  grid_->installEventFilter(this);
  // The signal's index is not used; EditTerm acts on the grid's current row.
  connect(grid_, &QTableView::doubleClicked, this, &TTextBank::EditTerm);

  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  // Adds a named tool bar action whose hint is both its text and its tooltip, and connects it to a
  // slot of this window.
  auto action = [this](const char* name, const char* hint, const char* icon,
                       void (TTextBank::*slot)()) {
    QAction* a = tool_bar_->addAction(ProgramIcon(icon), QString::fromUtf8(hint));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // In a right-to-left window the first term is at the right: the arrows point that way.
  action("tb_First", "اولين عبارت", "go-top", &TTextBank::First);
  action("tb_Prior", "عبارت قبلي", "go-up", &TTextBank::Prior);
  action("tb_Next", "عبارت بعدي", "go-down", &TTextBank::Next);
  action("tb_Last", "آخرين عبارت", "go-bottom", &TTextBank::Last);
  tool_bar_->addSeparator();
  action("tb_Insert", "افزودن يک عبارت", "list-add", &TTextBank::AddTerm);
  action("tb_Edit", "ويرايش عبارت تحت مکاننما", "document-edit",
         &TTextBank::EditTerm);
  action("tb_Delete", "حذف عبارت تحت مکاننما", "edit-delete", &TTextBank::DeleteTerm);
  // Import is offered only for banks whose terms run left to right.
  if (!editor_.RightToLeft()) {
    tool_bar_->addSeparator();
    action("tb_ImportSimple", "فراخواني عبارتها از يک فايل متن (ساده)", "document-import",
           &TTextBank::ImportSimple);
    action("tb_ImportAdvanced", "فراخواني عبارتها از يک فايل متن (پيشرفته)",
           "tools-wizard", &TTextBank::ImportAdvanced);
  }
  tool_bar_->addSeparator();
  QAction* close = tool_bar_->addAction(ProgramIcon("window-close"),
                                        QStringLiteral("خروج"));
  close->setObjectName(QStringLiteral("tb_Close"));
  // Closing from the tool bar accepts the dialog.
  connect(close, &QAction::triggered, this, &QDialog::accept);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("pn_Top"));
  name_ = Label(top, "lb_BankName", editor_.Name());
  // Left empty here; ShowTerms fills it with the editor's count.
  count_ = Label(top, "lb_Count", "");
  auto* top_layout = new QHBoxLayout(top);
  top_layout->addWidget(Label(top, "lb_BankNameTitle", "نام بانک :"));
  top_layout->addWidget(name_);
  top_layout->addStretch(1);
  top_layout->addWidget(Label(top, "lb_CountTitle", "تعداد :"));
  top_layout->addWidget(count_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addWidget(top);
  layout->addWidget(grid_, 1);
  resize(640, 420);
  // Loads the rows and makes the first term current; on an empty bank SetCurrentRowOf does
  // nothing, so no row is current.
  ShowTerms(1);
  grid_->setFocus();
}

// Turns the grid's 0-based row into the editor's 1-based term number, with 0 meaning no current
// row; for example, row 4 gives term 5.
size_t TTextBank::CurrentTerm() const {
  const int row = CurrentRowOf(*grid_);
  return row < 0 ? 0 : static_cast<size_t>(row) + 1;
}

void TTextBank::ShowTerms(size_t row) {
  // The current term is read before Reload, so it refers to the row shown before the refresh.
  const size_t keep = row != 0 ? row : CurrentTerm();
  model_->Reload();
  count_->setText(QString::number(editor_.Count()));
  // Term 3 becomes grid row 2. SetCurrentRowOf clamps a term past the end to the last row and does
  // nothing on an empty model.
  if (keep > 0) SetCurrentRowOf(*grid_, static_cast<int>(keep) - 1);
}

void TTextBank::First() { SetCurrentRowOf(*grid_, 0); }
// Prior and Next rely on SetCurrentRowOf clamping: Prior on row 0 asks for -1 and stays at 0, and
// with no current row Next asks for row 0.
void TTextBank::Prior() { SetCurrentRowOf(*grid_, CurrentRowOf(*grid_) - 1); }
void TTextBank::Next() { SetCurrentRowOf(*grid_, CurrentRowOf(*grid_) + 1); }
// On an empty model this asks for row -1, and SetCurrentRowOf does nothing for an empty model.
void TTextBank::Last() { SetCurrentRowOf(*grid_, model_->rowCount() - 1); }

void TTextBank::AddTerm() {
  // If the command leaves row at 0, ShowTerms keeps the term that was current.
  size_t row = 0;
  RunCommand([&] { row = editor_.Add(*this); });
  ShowTerms(row);
}

void TTextBank::EditTerm() {
  size_t row = 0;
  // Edit receives the 1-based current term, or 0 when none is current; a result left at 0 keeps
  // the current row.
  RunCommand([&] { row = editor_.Edit(*this, CurrentTerm()); });
  ShowTerms(row);
}

void TTextBank::DeleteTerm() {
  const size_t current = CurrentTerm();
  // With no current term there is nothing to delete, so neither the command nor a refresh runs.
  if (current == 0) return;
  RunCommand([&] { editor_.Delete(current); });
  // Selects the same position clamped to the new count: deleting term 5 of 5 leaves 4 terms and
  // selects term 4. When the bank becomes empty, the 0 passed keeps the old term, and
  // SetCurrentRowOf does nothing on the empty model.
  ShowTerms(std::min(current, editor_.Count()));
}

void TTextBank::ImportSimple() {
  RunCommand([&] { editor_.Import(*this, false); });
  // Moves to the last term after an import; with no terms, the 0 passed keeps the current row.
  ShowTerms(editor_.Count());
}

void TTextBank::ImportAdvanced() {
  RunCommand([&] { editor_.Import(*this, true); });
  ShowTerms(editor_.Count());
}

// Answers the editor's request for a term's text; `text` is replaced only when the dialog is
// accepted, and false leaves it unchanged.
bool TTextBank::AskTerm(std::string& text) {
  TMemoEdit dialog(FromUtf8(text), editor_.RightToLeft(), this);
  if (dialog.exec() != QDialog::Accepted) return false;
  text = ToUtf8(dialog.Text());
  return true;
}

// Shows the simple or advanced import dialog filled from `values`, and copies its fields back only
// when the dialog is accepted.
bool TTextBank::AskImport(TImportDialogValues& values, bool advanced) {
  TTextBankImport dialog(values, advanced, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  values = dialog.Values();
  return true;
}

bool TTextBank::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on the grid are taken, and returning true keeps the view from acting on them
  // itself. Modifiers are not checked, so Shift+Delete also deletes.
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Insert) {
      AddTerm();
      return true;
    }
    if (key->key() == Qt::Key_Delete) {
      DeleteTerm();
      return true;
    }
    if (IsEnter(key)) {
      EditTerm();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace orv
