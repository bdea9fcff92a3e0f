/*
 * A two-page edit dialog built on a QStackedWidget. Page one chooses what to change with four
 * radio buttons whose group ids are the TEditChoice values 0 to 3. Page two shows only the panel
 * of boxes for that choice. Confirm accepts at once for kToParent and otherwise moves to page two.
 * AskEditDialog runs the dialog modally and merges the result back, keeping is_parent and
 * restoring the caller's choice on cancel.
 */
#include "databases/windows/dbs_edit_form.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "databases/windows/edit_boxes.h"
#include "shell/windows/dialog_buttons.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"
#include "ui/windows/form_look.h"

namespace orv {
namespace {

// The panel's form layout is returned through `form`, so the caller can add rows to it. Its
// margins are zero so the panels line up on page two.
QWidget* Panel(QWidget* parent, const char* name, QFormLayout*& form) {
  auto* w = new QWidget(parent);
  w->setObjectName(QString::fromLatin1(name));
  form = new QFormLayout(w);
  SetUpForm(form);
  form->setContentsMargins(0, 0, 0, 0);
  return w;
}

}  // namespace

TDbsEditForm::TDbsEditForm(const TEditFields& fields, bool second_page, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      is_parent_(fields.is_parent),
      pages_(new QStackedWidget(this)),
      choices_(new QButtonGroup(this)),
      ed_new_id_(MakeEdit(this, "ed_NewID", TBoxText::kLatin, 11)),
      ed_name_fa_(MakeEdit(this, "ed_FName", TBoxText::kPersian, 60)),
      ed_name_en_(MakeEdit(this, "ed_EName", TBoxText::kLatin, 60)),
      ed_path_(MakeEdit(this, "ed_Path", TBoxText::kLatin, 255)) {
  setObjectName(QStringLiteral("TDbsEdit"));
  setWindowTitle(QStringLiteral("تدوين پايگاه"));
  setLayoutDirection(Qt::RightToLeft);
  pages_->setObjectName(QStringLiteral("pc_Pages"));

  // Page one: what to change.
  auto* first = new QWidget(pages_);
  first->setObjectName(QStringLiteral("ts_Choice"));
  auto* group = new QGroupBox(QStringLiteral(" مشخصات قابل ويرايش پايگاه  "), first);
  group->setObjectName(QStringLiteral("rg_Items"));
  auto* group_layout = new QVBoxLayout(group);
  const std::pair<const char*, const char*> items[] = {
      {"rb_ID", "شماره مشخصه"},
      {"rb_Name", "نام"},
      {"rb_ToParent", "تبديل از فرزند به  پدر"},
      {"rb_Path", "محل نصب در هنگام تعريف"},
  };
  // The button id is the item's index, and it is compared with and cast to TEditChoice elsewhere,
  // so the order of `items` must match the enum.
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(items[i].second), group);
    b->setObjectName(QString::fromLatin1(items[i].first));
    choices_->addButton(b, i);
    group_layout->addWidget(b);
  }
  // The caller's choice preselects its radio button.
  choices_->button(static_cast<int>(fields.choice))->setChecked(true);
  connect(choices_, &QButtonGroup::idClicked, this, &TDbsEditForm::ChoiceClicked);
  auto* confirm = new QPushButton(QStringLiteral("تاييد"), first);
  confirm->setObjectName(QStringLiteral("bt_Confirm"));
  confirm->setDefault(true);
  auto* cancel_first = new QPushButton(QStringLiteral("لغو"), first);
  cancel_first->setObjectName(QStringLiteral("bt_Cancel1"));
  connect(confirm, &QPushButton::clicked, this, &TDbsEditForm::Confirm);
  connect(cancel_first, &QPushButton::clicked, this, &QDialog::reject);
  auto* first_buttons = new QHBoxLayout;
  first_buttons->addStretch(1);
  first_buttons->addWidget(confirm);
  first_buttons->addWidget(cancel_first);
  auto* first_layout = new QVBoxLayout(first);
  first_layout->addWidget(group);
  first_layout->addStretch(1);
  first_layout->addLayout(first_buttons);

  // Page two: the chosen item's boxes.
  auto* second = new QWidget(pages_);
  second->setObjectName(QStringLiteral("ts_Edit"));
  QFormLayout* form = nullptr;
  pn_id_ = Panel(second, "pn_ID", form);
  form->addRow(new QLabel(QStringLiteral("شماره مشخصه جديد: "), pn_id_), ed_new_id_);
  pn_name_ = Panel(second, "pn_Name", form);
  form->addRow(new QLabel(QStringLiteral("نام فارسي پايگاه :"), pn_name_), ed_name_fa_);
  form->addRow(new QLabel(QStringLiteral("نام لاتين پايگاه :"), pn_name_), ed_name_en_);
  pn_path_ = Panel(second, "pn_Path", form);
  form->addRow(new QLabel(QStringLiteral("مسير پايگاه در هنگام نصب :"), pn_path_), ed_path_);
  auto* second_layout = new QVBoxLayout(second);
  second_layout->addWidget(pn_id_);
  second_layout->addWidget(pn_name_);
  second_layout->addWidget(pn_path_);
  second_layout->addStretch(1);
  second_layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  pages_->addWidget(first);
  pages_->addWidget(second);
  ed_new_id_->setText(QString::fromStdString(fields.id));
  ed_name_fa_->setText(QString::fromStdString(fields.name_fa));
  ed_name_en_->setText(QString::fromStdString(fields.name_en));
  ed_path_->setText(QString::fromStdString(fields.definition_path));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  setMinimumWidth(460);
  // Enter presses the default button of the page that is shown: "تاييد" on page one.
  confirm_ = confirm;
  // ok_ is found by the object name bt_OK among the buttons MakeOkCancelRow added.
  ok_ = findChild<QPushButton*>(QStringLiteral("bt_OK"));
  // This is set again after the OK row was added, so the confirm button is page one's default.
  confirm_->setDefault(true);
  // With second_page set, the dialog opens straight on the boxes for the given choice.
  if (second_page) ShowSecondPage();
}

// A database that is already a parent cannot be turned into one. The check snaps back to button 0,
// the id item, and reports the error.
void TDbsEditForm::ChoiceClicked(int id) {
  if (id == static_cast<int>(TEditChoice::kToParent) && is_parent_) {
    choices_->button(0)->setChecked(true);
    ShowError("اين پايگاه در حال حاضر يک پايگاه پدر ميباشد");
  }
}

void TDbsEditForm::Confirm() {
  // kToParent has no boxes to fill, so choosing it accepts the dialog without page two.
  if (Choice() == TEditChoice::kToParent) {
    accept();
    return;
  }
  ShowSecondPage();
}

void TDbsEditForm::ShowSecondPage() {
  const TEditChoice c = Choice();
  // For kId, kName and kPath exactly one panel is shown; for kToParent none is.
  pn_id_->setVisible(c == TEditChoice::kId);
  pn_name_->setVisible(c == TEditChoice::kName);
  pn_path_->setVisible(c == TEditChoice::kPath);
  pages_->setCurrentIndex(1);
  // The window fits the page it shows: the choice page's height leaves no empty half.
  pages_->widget(0)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  pages_->widget(1)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  pages_->adjustSize();
  adjustSize();
  if (c == TEditChoice::kId) ed_new_id_->setFocus();
  if (c == TEditChoice::kName) ed_name_fa_->setFocus();
  if (c == TEditChoice::kPath) ed_path_->setFocus();
  // The dialog's default from now on. (OK may have been made default for a moment when the
  // focus passed over it as page one was hidden; set anew, it stays the default.)
  ok_->setDefault(false);
  ok_->setDefault(true);
}

// With no button checked, checkedId gives -1, which maps to 0, the first item.
TEditChoice TDbsEditForm::Choice() const {
  const int id = choices_->checkedId();
  return static_cast<TEditChoice>(id < 0 ? 0 : id);
}

bool TDbsEditForm::OnSecondPage() const { return pages_->currentIndex() == 1; }

// is_parent is not filled in here; AskEditDialog copies it from the caller's fields.
TEditFields TDbsEditForm::Fields() const {
  TEditFields f;
  f.choice = Choice();
  f.id = ed_new_id_->text().toStdString();
  f.name_fa = ed_name_fa_->text().toStdString();
  f.name_en = ed_name_en_->text().toStdString();
  f.definition_path = ed_path_->text().toStdString();
  return f;
}

bool AskEditDialog(QWidget* parent, bool second_page, TEditFields& fields) {
  TDbsEditForm form(fields, second_page, parent);
  const bool ok = form.exec() == QDialog::Accepted;
  TEditFields got = form.Fields();
  got.is_parent = fields.is_parent;
  // On cancel the box texts still come back, but the choice reverts to the one passed in.
  if (!ok) got.choice = fields.choice;
  fields = got;
  return ok;
}

}  // namespace orv
