/*
 * A dialog that lists the server's databases and lets the user pick one, narrowing the list as
 * they type. A text change in an edit box records in filter_ which field is searched and its text.
 * ApplyFilter then adds the from-start checkbox and the kind group and asks TFilterProxy to run
 * MatchesDBFilter over rows_ again. The proxy holds references to the form's own rows_ and
 * filter_. Accepting needs a visible, chosen row, and SelectDatabase runs the dialog modally and
 * returns that choice.
 */
#include "databases/windows/db_select_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "databases/db_common.h"
#include "databases/windows/edit_boxes.h"
#include "databases/windows/table_model.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/windows/form_look.h"

namespace orv {
namespace {

// The rows that pass the dialog's filter.
class TFilterProxy : public QSortFilterProxyModel {
 public:
  // Source row numbers serve directly as indexes into rows_, because the model's rows are built
  // from rows_ in the same order.
  TFilterProxy(const std::vector<TDatabaseRow>& rows, const TDbSelectFilter& filter,
               QObject* parent)
      : QSortFilterProxyModel(parent), rows_(rows), filter_(filter) {}
  void Refilter() { invalidateRowsFilter(); }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex&) const override {
    return row >= 0 && static_cast<size_t>(row) < rows_.size() &&
           MatchesDBFilter(rows_[static_cast<size_t>(row)], filter_);
  }

 private:
  const std::vector<TDatabaseRow>& rows_;
  const TDbSelectFilter& filter_;
};

}  // namespace

TDBSelectForm::TDBSelectForm(std::vector<TDatabaseRow> rows, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      rows_(std::move(rows)),
      ed_name_fa_(MakeEdit(this, "ed_FName", TBoxText::kPersian, 60)),
      ed_name_en_(MakeEdit(this, "ed_EName", TBoxText::kLatin, 60)),
      ed_id_(MakeEdit(this, "ed_ID", TBoxText::kLatin, 5)),
      cb_from_start_(new QCheckBox(QStringLiteral("جستجو از ابتداي  عبارات"), this)),
      kinds_(new QButtonGroup(this)),
      grid_(new QTableView(this)) {
  setObjectName(QStringLiteral("TDBSelect"));
  setWindowTitle(QStringLiteral("انتخاب پايگاه فعال"));
  setLayoutDirection(Qt::RightToLeft);

  // Digits as any keyboard gives them: ASCII, Persian or Arabic-Indic.
  ed_id_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9\u06F0-\u06F9\u0660-\u0669]*")), ed_id_));
  cb_from_start_->setObjectName(QStringLiteral("cb_FromStart"));
  // Typing in a box makes that box's text the whole search; the last box typed in wins, and text
  // left in the other boxes is ignored.
  connect(ed_name_fa_, &QLineEdit::textChanged, this, [this] { Typed(TDbSearchField::kPersian); });
  connect(ed_name_en_, &QLineEdit::textChanged, this, [this] { Typed(TDbSearchField::kLatin); });
  connect(ed_id_, &QLineEdit::textChanged, this, [this] { Typed(TDbSearchField::kId); });
  connect(cb_from_start_, &QCheckBox::toggled, this, &TDBSelectForm::ApplyFilter);

  auto* kind_box = new QGroupBox(QStringLiteral(" جستجو در : "), this);
  kind_box->setObjectName(QStringLiteral("rg_Kind"));
  auto* kind_layout = new QHBoxLayout(kind_box);
  const std::pair<const char*, const char*> kinds[] = {{"rb_All", "همه پايگاهها"},
                                                       {"rb_Parents", "پايگاههاي پدر"},
                                                       {"rb_Children", "پايگاههاي فرزند"}};
  // Button ids 0..2 are later cast to TDbKindFilter, so their order must match that enum.
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(kinds[i].second), kind_box);
    b->setObjectName(QString::fromLatin1(kinds[i].first));
    kinds_->addButton(b, i);
    kind_layout->addWidget(b);
  }
  // All databases is checked at the start. ApplyFilter still turns a checkedId of -1 into 0.
  kinds_->button(0)->setChecked(true);
  connect(kinds_, &QButtonGroup::idClicked, this, &TDBSelectForm::ApplyFilter);

  using A = TReportAlign;
  auto* model = new TTextTableModel(QStringLiteral("cds_DBs"),
                                    {{"DBID", "شماره", 60, A::kCenter, A::kCenter},
                                     {"FDBName", "نام پايگاه", 200, A::kLeft, A::kCenter},
                                     {"EDBName", "نام لاتين پايگاه", 200, A::kLeft, A::kCenter}},
                                    this);
  // One text row per database, in the order of rows_, which is what lets the proxy index rows_ by
  // source row.
  std::vector<std::vector<std::string>> texts;
  for (const TDatabaseRow& r : rows_)
    texts.push_back({std::to_string(r.DBID), r.FDBName, r.EDBName});
  model->SetRows(std::move(texts));
  shown_ = new TFilterProxy(rows_, filter_, this);
  shown_->setSourceModel(model);
  grid_->setModel(shown_);
  SetUpGrid(grid_, model, QStringLiteral("gr_DBs"));
  // The event filter lets Return or Enter on the grid accept the dialog.
  grid_->installEventFilter(this);
  connect(grid_, &QTableView::doubleClicked, this, &QDialog::accept);

  auto* search = new QFormLayout;

  SetUpForm(search);
  search->addRow(MakeLabel(this, "lb_FName", QStringLiteral("نام فارسي")), ed_name_fa_);
  search->addRow(MakeLabel(this, "lb_EName", QStringLiteral("نام لاتين")), ed_name_en_);
  search->addRow(MakeLabel(this, "lb_ID", QStringLiteral("شماره در سرور")), ed_id_);

  auto* select = new QPushButton(QStringLiteral("انتخاب"), this);
  select->setObjectName(QStringLiteral("bt_Select"));
  select->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("لغو"), this);
  cancel->setObjectName(QStringLiteral("bt_Cancel"));
  connect(select, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(select);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(search);
  layout->addWidget(cb_from_start_);
  layout->addWidget(kind_box);
  layout->addWidget(grid_, 1);
  layout->addLayout(buttons);
  resize(540, 460);
  // Tab follows the window down: the search fields, where to search, the list, the buttons.
  QWidget* order[] = {ed_name_fa_, ed_name_en_, ed_id_, cb_from_start_, kinds_->button(0),
                      kinds_->button(1), kinds_->button(2), grid_, select, cancel};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  if (!rows_.empty()) SetGridRow(grid_, 0);
}

// Id text is cut down to its digits with DigitsOnly before matching.
void TDBSelectForm::Typed(TDbSearchField field) {
  filter_.field = field;
  QLineEdit* box = field == TDbSearchField::kPersian ? ed_name_fa_
                   : field == TDbSearchField::kLatin ? ed_name_en_
                                                     : ed_id_;
  filter_.text = box->text().toStdString();
  if (field == TDbSearchField::kId) filter_.text = DigitsOnly(filter_.text);
  ApplyFilter();
}

// If refiltering leaves no valid current index while rows remain visible, the first visible row
// becomes current, so Chosen has a row to return.
void TDBSelectForm::ApplyFilter() {
  filter_.from_start = cb_from_start_->isChecked();
  filter_.kind = static_cast<TDbKindFilter>(std::max(0, kinds_->checkedId()));
  static_cast<TFilterProxy*>(shown_)->Refilter();
  if (!grid_->currentIndex().isValid() && shown_->rowCount() > 0) {
    grid_->setCurrentIndex(shown_->index(0, 0));
  }
}

int TDBSelectForm::VisibleRows() const { return shown_->rowCount(); }

// GridRow's index is used as an index into rows_. The result is nullopt when no row is current or
// the index is out of range.
std::optional<TDBInfo> TDBSelectForm::Chosen() const {
  const int row = GridRow(grid_);
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return std::nullopt;
  const TDatabaseRow& r = rows_[static_cast<size_t>(row)];
  TDBInfo info;
  info.ID = r.DBID;
  info.NameF = r.FDBName;
  info.NameE = r.EDBName;
  info.Path = r.DosPath;
  info.IsParent = r.DBIsParent;
  return info;
}

// Select, a double-click and Enter all pass through here. When the filter hides every row or no
// row is chosen, nothing happens and the dialog stays open.
void TDBSelectForm::accept() {
  if (VisibleRows() == 0 || !Chosen()) return;
  QDialog::accept();
}

bool TDBSelectForm::eventFilter(QObject* watched, QEvent* event) {
  // Return and Enter on the grid are consumed here, so the grid never sees them; other keys and
  // objects pass on.
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// RequireSessionDBList runs before the rows are read. Cancelling or closing the dialog gives
// nullopt.
std::optional<TDBInfo> SelectDatabase(QWidget* parent) {
  RequireSessionDBList();
  TDBSelectForm form(ReadDatabaseRows(), parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Chosen();
}

}  // namespace orv
