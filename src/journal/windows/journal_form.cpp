/*
 * Shows the journal in a modal right-to-left dialog. Load reads every entry, and the problems of
 * any file that could not be read, into read_; ShowRows rebuilds the grid from read_ under the
 * current filters and keeps the matching entries in shown_. Each filter control (server text, free
 * text, the since checkbox and its date) calls ShowRows when it changes, so filtering never
 * rereads the files; only Load, reached from the reload action and from OpenJournalWindow, does.
 */
#include "journal/windows/journal_form.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "databases/windows/table_model.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"

namespace orv {

namespace {

// Uses the view's size rather than a terminator, so a string_view that is not NUL-terminated
// converts correctly.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr std::string_view kCaption = "دفتر کارهاي مدير سيستم";

// The outcome as the grid shows it.
std::string OutcomeText(const journal::TEntry& e) {
  // An outcome word other than the three known ones falls through and is shown as stored.
  if (e.outcome == journal::kDone) return "انجام شد";
  if (e.outcome == journal::kRefused) return "رد شد";
  if (e.outcome == journal::kFailed) return "ناموفق";
  return e.outcome;
}

// A text on one line of the grid.
std::string OneLine(std::string s) {
  // CR, LF and tab each become one space, so a multi-line refusal text stays on one grid row and
  // keeps its length.
  for (char& c : s) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return s;
}

QLabel* MakeLabel(QWidget* parent, const char* name, std::string_view text) {
  auto* l = new QLabel(Q(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  // Plain text, so a label's text is never read as rich text.
  l->setTextFormat(Qt::PlainText);
  return l;
}

QLineEdit* MakeFilter(QWidget* parent, const char* name) {
  auto* e = new TDirAwareEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  // Clearing a filter with this button empties it and fires textChanged, which shows all rows
  // again.
  e->setClearButtonEnabled(true);
  return e;
}

}  // namespace

// Builds the widgets only; the journal is not read here, so the grid stays empty until Load is
// called.
TJournalForm::TJournalForm(QWidget* parent, std::string directory)
    : QDialog(parent),
      directory_(std::move(directory)),
      server_filter_(MakeFilter(this, "ed_Server")),
      text_filter_(MakeFilter(this, "ed_Text")),
      since_on_(new QCheckBox(QStringLiteral("از تاريخ"), this)),
      since_(new QDateEdit(this)),
      grid_(new QTableView(this)),
      count_(new QLabel(this)) {
  setObjectName(QStringLiteral("JournalForm"));
  setWindowTitle(Q(kCaption));
  setLayoutDirection(Qt::RightToLeft);

  auto* tools = new QToolBar(this);
  tools->setObjectName(QStringLiteral("tb_Tools"));
  tools->setIconSize(QSize(20, 20));
  QAction* reload = tools->addAction(QIcon::fromTheme(QStringLiteral("view-refresh")),
                                     QStringLiteral("بازخواني دفتر"));
  reload->setObjectName(QStringLiteral("tb_Reload"));
  // Reload rereads all files and reports their problems again.
  connect(reload, &QAction::triggered, this, [this] { Load(); });

  since_on_->setObjectName(QStringLiteral("cb_Since"));
  since_->setObjectName(QStringLiteral("de_Since"));
  since_->setCalendarPopup(true);
  since_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  // The date and enabled state are set before the connects below, so no signal reaches ShowRows
  // before model_ exists.
  since_->setDate(QDate::currentDate());
  since_->setEnabled(false);
  connect(server_filter_, &QLineEdit::textChanged, this, &TJournalForm::SetServerFilter);
  connect(text_filter_, &QLineEdit::textChanged, this, &TJournalForm::SetTextFilter);
  connect(since_on_, &QCheckBox::toggled, this, [this](bool on) {
    since_->setEnabled(on);
    ShowRows();
  });
  connect(since_, &QDateEdit::dateChanged, this, [this] { ShowRows(); });

  auto* filters = new QHBoxLayout;
  filters->setContentsMargins(6, 4, 6, 4);
  filters->addWidget(MakeLabel(this, "lb_Server", "سرور"));
  filters->addWidget(server_filter_, 1);
  filters->addSpacing(12);
  filters->addWidget(MakeLabel(this, "lb_Text", "متن"));
  filters->addWidget(text_filter_, 1);
  filters->addSpacing(12);
  filters->addWidget(since_on_);
  filters->addWidget(since_);

  // The column order must match the order of the row vectors built in ShowRows: time, server,
  // action, object, outcome, text, station, admin.
  std::vector<TReportColumn> columns = {
      {"jr_Time", "زمان", 140, TReportAlign::kLeft, TReportAlign::kLeft, true},
      {"jr_Server", "سرور", 210, TReportAlign::kLeft, TReportAlign::kLeft, true},
      {"jr_Action", "کار", 120, TReportAlign::kLeft, TReportAlign::kLeft, true},
      {"jr_Object", "موضوع", 150, TReportAlign::kLeft, TReportAlign::kLeft, true},
      {"jr_Outcome", "نتيجه", 70, TReportAlign::kCenter, TReportAlign::kCenter, true},
      {"jr_Text", "توضيح", 220, TReportAlign::kLeft, TReportAlign::kLeft, true},
      {"jr_Station", "ايستگاه", 100, TReportAlign::kLeft, TReportAlign::kLeft, true},
      {"jr_Admin", "مدير", 110, TReportAlign::kLeft, TReportAlign::kLeft, true},
  };
  model_ = new TTextTableModel(QStringLiteral("cds_Journal"), std::move(columns), this);
  grid_->setModel(model_);
  SetUpGrid(grid_, model_, QStringLiteral("gr_Journal"));
  count_->setObjectName(QStringLiteral("lb_Count"));

  auto* close = new QPushButton(QStringLiteral("خروج"), this);
  close->setObjectName(QStringLiteral("bt_Close"));
  // Without auto-default, pressing Enter in a filter field does not trigger Close.
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(6, 4, 6, 6);
  bottom->addWidget(count_, 1);
  bottom->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tools);
  layout->addLayout(filters);
  layout->addWidget(grid_, 1);
  layout->addLayout(bottom);
  setTabOrder(server_filter_, text_filter_);
  setTabOrder(text_filter_, since_on_);
  setTabOrder(since_on_, since_);
  setTabOrder(since_, grid_);
  setTabOrder(grid_, close);
  resize(1040, 520);
}

// read_ is replaced as a whole; each file problem is shown as its own error before the grid is
// refreshed.
void TJournalForm::Load() {
  read_ = journal::ReadJournal(directory_);
  for (const std::string& problem : read_.problems) ShowError(problem);
  ShowRows();
}

void TJournalForm::SetServerFilter(const QString&) { ShowRows(); }
void TJournalForm::SetTextFilter(const QString&) { ShowRows(); }

// Signals are blocked so the toggled and dateChanged handlers do not each run ShowRows; one
// ShowRows follows once the block ends. An invalid date unchecks and disables the filter but
// leaves the shown date unchanged.
void TJournalForm::SetSinceFilter(const QDate& day) {
  {
    const QSignalBlocker block_on(since_on_);
    const QSignalBlocker block_day(since_);
    since_on_->setChecked(day.isValid());
    since_->setEnabled(day.isValid());
    if (day.isValid()) since_->setDate(day);
  }
  ShowRows();
}

void TJournalForm::ShowRows() {
  journal::TJournalFilter filter;
  filter.server = server_filter_->text().trimmed().toStdString();
  filter.text = text_filter_->text().trimmed().toStdString();
  // The date goes to ParseTime as "YYYY-MM-DD", the bare-date form it reads in local time; if it
  // fails to parse, since stays empty and no date filter applies.
  if (since_on_->isChecked()) {
    filter.since = journal::ParseTime(since_->date().toString(Qt::ISODate).toStdString());
  }
  shown_.clear();
  std::vector<std::vector<std::string>> rows;
  // The reader returns entries oldest first, so walking them in reverse puts the newest at the
  // top.
  for (auto it = read_.entries.rbegin(); it != read_.entries.rend(); ++it) {
    const journal::TEntry& e = *it;
    if (!journal::Matches(e, filter)) continue;
    shown_.push_back(e);
    std::string server = e.server;
    // Shown as "NAME (HOST:PORT)" when the entry has a name, otherwise as the address alone.
    if (!e.server_name.empty()) server = e.server_name + " (" + e.server + ")";
    rows.push_back({journal::LocalTime(e), server, e.action, e.object, OutcomeText(e),
                    OneLine(e.text), e.station, e.admin});
  }
  model_->SetRows(std::move(rows));
  // The second number is every entry read; the damaged-line count is appended only when it is not
  // zero.
  QString count = QStringLiteral("تعداد: %1 از %2").arg(shown_.size()).arg(read_.entries.size());
  if (read_.damaged != 0) {
    count += QStringLiteral("؛ سطرهاي خراب کنار گذاشته شده: %1").arg(read_.damaged);
  }
  count_->setText(count);
}

void OpenJournalWindow(QWidget* parent) {
  TJournalForm form(parent);
  form.Load();
  form.exec();
}

}  // namespace orv
