/*
 * Implements the window over one word list, chosen by `kind`, and its word dialog. TWordDB owns
 * the editor built from `kind` and shows its words in a grid whose only filled column is the
 * display text. Its Add, Edit and Delete commands start from the tool bar, double-clicks and the
 * Insert, Delete and Enter keys; each runs through RunCommand and is followed by ShowWords, which
 * reloads the grid and reselects a row. As the editor's host, it answers AskWord with a TWordDBAdd
 * dialog, which checks both words before it closes. Closing by accept or reject passes through
 * done, which asks the editor's CloseQuery first.
 */
#include "termbanks/windows/word_db_form.h"

#include <QAction>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "shell/windows/dialog_buttons.h"
#include "termbanks/windows/list_model.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"
#include "ui/windows/grid_report.h"
#include "ui/windows/icons.h"
#include "ui/windows/form_look.h"

namespace orv {
namespace {

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string ToUtf8(const QString& s) { return s.toStdString(); }

// Print width given to the description column, which the grid hides on screen.
constexpr int kDescriptionPrintWidth = 260;

}  // namespace

// Fills in both words; the Persian edit keeps the dialog's right-to-left layout, while the Latin
// one is switched to left to right.
TWordDBAdd::TWordDBAdd(const QString& persian, const QString& latin, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      persian_(new TDirAwareEdit(this)),
      latin_(new TDirAwareEdit(this)) {
  setObjectName(QStringLiteral("WordDBAdd"));
  setWindowTitle(QStringLiteral("تدوين يک واژه"));
  setLayoutDirection(Qt::RightToLeft);
  persian_->setObjectName(QStringLiteral("ed_WordF"));
  persian_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Right);
  persian_->setText(persian);
  latin_->setObjectName(QStringLiteral("ed_WordE"));
  latin_->setLayoutDirection(Qt::LeftToRight);
  latin_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);
  latin_->setText(latin);
  // A word holds 255 bytes: a Persian one leaves one of them to its "~".
  persian_->setMaxLength(254);
  latin_->setMaxLength(255);
  auto* form = new QFormLayout;
  SetUpForm(form);
  auto* persian_label = new QLabel(QStringLiteral("واژه فارسي"), this);
  persian_label->setObjectName(QStringLiteral("lb_WordF"));
  auto* latin_label = new QLabel(QStringLiteral("واژه لاتين"), this);
  latin_label->setObjectName(QStringLiteral("lb_WordE"));
  form->addRow(persian_label, persian_);
  form->addRow(latin_label, latin_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  setFixedWidth(340);
  persian_->setFocus();
}

// Both words are trimmed, so what is validated and returned never has leading or trailing spaces.
QString TWordDBAdd::Persian() const { return persian_->text().trimmed(); }
QString TWordDBAdd::Latin() const { return latin_->text().trimmed(); }

// Overrides accept so that OK closes the dialog only when ValidateWord accepts the words;
// otherwise focus goes back to the Persian word and the dialog stays open.
void TWordDBAdd::accept() {
  if (!ValidateWord(ToUtf8(Persian()), ToUtf8(Latin()))) {
    persian_->setFocus();
    return;
  }
  QDialog::accept();
}

TWordDB::TWordDB(uint16_t kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      editor_(kind),
      grid_(new QTableView(this)),
      tool_bar_(new QToolBar(this)) {
  setObjectName(QStringLiteral("WordDB"));
  setWindowTitle(FromUtf8(WordListTitle(kind)));
  setLayoutDirection(Qt::RightToLeft);
  // Three columns, but only the word text is filled; the ID and description columns are hidden and
  // their cells stay empty.
  model_ = new TListModel(
      QStringLiteral("cds_Words"),
      {{"tb_ID", "", 40, Qt::AlignCenter, false},
       {"tb_Text", "واژه", 300, Qt::AlignLeading | Qt::AlignVCenter},
       {"tb_Desc", "توضيحات", 100, Qt::AlignLeading | Qt::AlignVCenter, false}},
      [this](int row, int column) {
        // The text comes from DisplayWord for the row, not straight from Words().
        return column == 1 ? FromUtf8(editor_.DisplayWord(static_cast<size_t>(row))) : QString();
      },
      [this] { return static_cast<int>(editor_.Words().size()); }, this);
  grid_->setObjectName(QStringLiteral("gr_Words"));
  grid_->setModel(model_);
  model_->SetUpView(*grid_);
  grid_->installEventFilter(this);
  connect(grid_, &QTableView::doubleClicked, this, &TWordDB::EditWord);

  tool_bar_->setObjectName(QStringLiteral("tb_Tools"));
  tool_bar_->setIconSize(QSize(20, 20));
  auto action = [this](const char* name, const char* hint, const char* icon,
                       void (TWordDB::*slot)()) {
    QAction* a = tool_bar_->addAction(ProgramIcon(icon), QString::fromUtf8(hint));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    connect(a, &QAction::triggered, this, slot);
  };
  action("tb_Insert", "افزودن يک واژه(Insert)", "list-add", &TWordDB::AddWord);
  action("tb_Edit", "ويرايش واژه تحت مکاننما(Enter)", "document-edit",
         &TWordDB::EditWord);
  action("tb_Delete", "حذف واژه تحت مکاننما(Delete)", "edit-delete", &TWordDB::DeleteWord);
  tool_bar_->addSeparator();
  action("tb_Print", "چاپ فهرست", "document-print", &TWordDB::Print);
  action("tb_Save", "ذخيره ليست واژه ها", "document-save", &TWordDB::SaveList);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FitToolBarText(tool_bar_);
  layout->addWidget(tool_bar_);
  layout->addWidget(grid_, 1);
  resize(420, 460);
  grid_->setFocus();
}

bool TWordDB::LoadList() {
  bool loaded = false;
  // The current row is taken before loading; on the first load it is -1, and SetCurrentRowOf
  // clamps it into the list.
  const int row = CurrentRowOf(*grid_);
  RunCommand([&] { loaded = editor_.Load(); });
  ShowWords(row);
  return loaded;
}

void TWordDB::ShowWords(int row) {
  model_->Reload();
  SetCurrentRowOf(*grid_, row);
}

void TWordDB::AddWord() {
  int row = -1;
  RunCommand([&] { row = editor_.Add(*this); });
  // When Add gives no row (-1), the row that is current now is kept.
  ShowWords(row >= 0 ? row : CurrentRowOf(*grid_));
}

void TWordDB::EditWord() {
  const int current = CurrentRowOf(*grid_);
  if (current < 0) return;
  int row = -1;
  RunCommand([&] { row = editor_.Edit(*this, current); });
  // Edit gets the 0-based current row; a result of -1 keeps that row.
  ShowWords(row >= 0 ? row : current);
}

void TWordDB::DeleteWord() {
  const int current = CurrentRowOf(*grid_);
  if (current < 0) return;
  RunCommand([&] { editor_.Delete(current); });
  // Reselects the same index: deleting the last of 10 words asks for row 9 when only 9 rows
  // remain, and that is clamped to row 8.
  ShowWords(current);
}

void TWordDB::SaveList() {
  // Saving changes no rows, so the grid is not reloaded.
  RunCommand([&] { editor_.Save(); });
}

TReportBasicParams TWordDB::PrintParams() const {
  TReportBasicParams params = ReportParamsFromView(*grid_);
  // The report is titled with the window title, which WordListTitle gave for this kind.
  params.title = ToUtf8(windowTitle());
  params.margin = 30;
  // The description column is printed, though hidden on screen.
  for (TReportColumn& c : params.columns) {
    // The column is matched by its field or by its title.
    if (c.field == "tb_Desc" || c.title == "توضيحات") {
      c.visible = true;
      c.width = kDescriptionPrintWidth;
    }
  }
  return params;
}

void TWordDB::Print() { PreviewReport(TReportKind::kPlain, PrintParams(), this); }

bool TWordDB::AskWord(std::string& persian, std::string& latin) {
  TWordDBAdd dialog(FromUtf8(persian), FromUtf8(latin), this);
  if (dialog.exec() != QDialog::Accepted) return false;
  persian = ToUtf8(dialog.Persian());
  latin = ToUtf8(dialog.Latin());
  return true;
}

// accept, reject and closing the window all end here, so CloseQuery runs for each of them; if
// may_close is still false after RunCommand, the window stays open.
void TWordDB::done(int result) {
  bool may_close = false;
  RunCommand([&] { may_close = editor_.CloseQuery(); });
  if (!may_close) return;
  QDialog::done(result);
}

bool TWordDB::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // These keys act whatever modifiers are held, unlike in the bank list.
    if (key->key() == Qt::Key_Insert) {
      AddWord();
      return true;
    }
    if (key->key() == Qt::Key_Delete) {
      DeleteWord();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      EditWord();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowWordList(uint16_t kind, QWidget* parent) {
  TWordDB window(kind, parent);
  // Loads before showing; if loading fails, AbortCommand is called before exec.
  if (!window.LoadList()) AbortCommand();
  window.exec();
}

}  // namespace orv
