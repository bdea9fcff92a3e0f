/*
 * Builds the two dialogs of the term bank list. TWordBankAdd shows a TBankDefinition: the two
 * names, the number (locked when a bank is redefined), five comparison methods whose last two
 * enable a one-character separator, the comparison length, uniqueness and direction. Definition
 * reads the boxes back, trimmed, and accept runs ValidateBankDefinition over them and, rather than
 * closing, moves focus to whatever field it names. An event filter on the length box reports an
 * out-of-range number as soon as the box is left. TWordBankNameEdit shows the number read-only
 * with the two names and closes only when ValidateBankNames passes.
 */
#include "termbanks/windows/bank_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/windows/dialog_buttons.h"
#include "termbanks/bank_texts.h"
#include "text/digits.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"
#include "ui/windows/form_look.h"

namespace orv {
namespace {

// Both dialogs pass text to and from their callers as UTF-8 std::string.
QString FromUtf8(const std::string& s) { return QString::fromStdString(s); }
std::string ToUtf8(const QString& s) { return s.toStdString(); }

// A fixed-size dialog with a title and a close button only.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Direction, starting keyboard and length limit all follow `persian`, so both dialogs build their
// name boxes identically.
TDirAwareEdit* NameEdit(QWidget* parent, const char* name, bool persian, const QString& text) {
  auto* e = new TDirAwareEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
  e->SetInitialKeyboardBehavior(persian ? TInititalKeyboardBehavior::ikb_Right
                                        : TInititalKeyboardBehavior::ikb_Left);
  // The stored name holds 40 bytes: a Persian name leaves one of them to its "~".
  e->setMaxLength(static_cast<int>(persian ? kBankNameMax - 1 : kBankNameMax));
  e->setText(text);
  return e;
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

TWordBankAdd::TWordBankAdd(const TBankDefinition& d, bool editing, QWidget* parent)
    : QDialog(parent, kDialogFlags), editing_(editing) {
  setObjectName(QStringLiteral("WordBankAdd"));
  setWindowTitle(QStringLiteral("تعريف يک بانک واژه"));
  setLayoutDirection(Qt::RightToLeft);

  name_f_ = NameEdit(this, "ed_NameF", true, FromUtf8(d.persian_name));
  name_e_ = NameEdit(this, "ed_NameE", false, FromUtf8(d.latin_name));
  id_ = new TDirAwareEdit(this);
  id_->setObjectName(QStringLiteral("ed_ID"));
  id_->setMaxLength(4);
  id_->setLayoutDirection(Qt::LeftToRight);
  id_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);
  id_->setText(FromUtf8(d.id_text));
  // When redefining, the number can neither be typed into nor focused, yet Definition still reads
  // it, so validation sees the existing number.
  id_->setReadOnly(editing);
  id_->setEnabled(!editing);

  auto* form = new QFormLayout;

  SetUpForm(form);
  form->addRow(Label(this, "lb_NameF", "نام فارسي"), name_f_);
  form->addRow(Label(this, "lb_NameE", "نام لاتين"), name_e_);
  form->addRow(Label(this, "lb_ID", "شماره مشخصه"), id_);

  auto* methods = new QGroupBox(QStringLiteral(" شيوه سنجش عبارتها "), this);
  methods->setObjectName(QStringLiteral("rg_EvalType"));
  auto* method_group = new QButtonGroup(this);
  auto* method_layout = new QVBoxLayout(methods);
  const char* method_names[] = {"ساده", "حرف به حرف", "کلمه به کلمه", "حرف به حرف با جداکننده",
                                "کلمه به کلمه با جداکننده"};
  // Each button's id is its index in methods_, which is the method number Definition reads back.
  for (int i = 0; i < 5; ++i) {
    methods_[i] = new QRadioButton(QString::fromUtf8(method_names[i]), methods);
    methods_[i]->setObjectName(QStringLiteral("rb_EvalType%1").arg(i));
    method_group->addButton(methods_[i], i);
    method_layout->addWidget(methods_[i]);
  }
  // A stored method outside 0 to 4 checks the nearest end button: 7 checks the last, -1 the first.
  methods_[std::clamp(d.method, 0, 4)]->setChecked(true);
  separator_ = new TDirAwareEdit(this);
  separator_->setObjectName(QStringLiteral("ed_Separator"));
  separator_->setMaxLength(1);
  separator_->setFixedWidth(40);
  separator_->setText(FromUtf8(d.separator));
  auto* separator_row = new QHBoxLayout;
  separator_row->addWidget(Label(this, "lb_Separator", "جداکننده :"));
  separator_row->addWidget(separator_);
  separator_row->addStretch(1);
  method_layout->addLayout(separator_row);
  // idClicked fires only on clicks, so the initial state comes from the MethodChanged call at the
  // end of the constructor.
  connect(method_group, &QButtonGroup::idClicked, this, &TWordBankAdd::MethodChanged);

  precision_ = new TDirAwareEdit(this);
  precision_->setObjectName(QStringLiteral("ed_Precious"));
  precision_->setMaxLength(3);
  precision_->setFixedWidth(60);
  precision_->setLayoutDirection(Qt::LeftToRight);
  precision_->setText(FromUtf8(d.precision_text));
  // The dialog's eventFilter watches this box for the moment focus leaves it.
  precision_->installEventFilter(this);
  auto* precision_row = new QHBoxLayout;
  precision_row->addWidget(Label(this, "lb_Precious", "دقت سنجش عبارتها (حرف)"));
  precision_row->addWidget(precision_);
  precision_row->addStretch(1);

  unique_ = new QCheckBox(QStringLiteral("عبارتهاي بانک نبايد تکراري باشند"), this);
  unique_->setObjectName(QStringLiteral("cb_Unique"));
  unique_->setChecked(d.unique);

  auto* direction = new QGroupBox(QStringLiteral(" جهت عبارتها "), this);
  direction->setObjectName(QStringLiteral("rg_Dir"));
  right_to_left_ = new QRadioButton(QStringLiteral("راست به چپ"), direction);
  right_to_left_->setObjectName(QStringLiteral("rb_RightToLeft"));
  left_to_right_ = new QRadioButton(QStringLiteral("چپ به راست"), direction);
  left_to_right_->setObjectName(QStringLiteral("rb_LeftToRight"));
  (d.right_to_left ? right_to_left_ : left_to_right_)->setChecked(true);
  auto* direction_layout = new QHBoxLayout(direction);
  direction_layout->addWidget(right_to_left_);
  direction_layout->addWidget(left_to_right_);
  direction_layout->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(methods);
  layout->addLayout(precision_row);
  layout->addWidget(unique_);
  layout->addWidget(direction);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  setFixedWidth(380);
  // Sets the separator box for the initial method; a separator given with a method that uses none
  // is cleared here.
  MethodChanged();
  // Typing starts in the first box, the Persian name (the number is proposed already).
  name_f_->setFocus();
}

void TWordBankAdd::MethodChanged() {
  // Methods 3 and 4 are the two with a separator; choosing any other clears the box, so Definition
  // then gives an empty separator.
  const bool separated = methods_[3]->isChecked() || methods_[4]->isChecked();
  separator_->setEnabled(separated);
  if (!separated) separator_->clear();
}

TBankDefinition TWordBankAdd::Definition() const {
  TBankDefinition d;
  d.id_text = ToUtf8(id_->text().trimmed());
  d.persian_name = ToUtf8(name_f_->text().trimmed());
  d.latin_name = ToUtf8(name_e_->text().trimmed());
  for (int i = 0; i < 5; ++i) {
    // The buttons share one exclusive group, so at most one is checked and its index is the
    // method.
    if (methods_[i]->isChecked()) d.method = i;
  }
  // The separator is at most one character.
  d.separator = ToUtf8(separator_->text().left(1));
  d.precision_text = ToUtf8(precision_->text().trimmed());
  d.unique = unique_->isChecked();
  d.right_to_left = right_to_left_->isChecked();
  return d;
}

void TWordBankAdd::accept() {
  // The dialog stays open and focus goes to the field ValidateBankDefinition returns; it closes
  // only on kNone.
  switch (ValidateBankDefinition(Definition(), editing_)) {
    case TDefinitionField::kId:
      id_->setFocus();
      id_->selectAll();
      return;
    case TDefinitionField::kPrecision:
      precision_->setFocus();
      precision_->selectAll();
      return;
    case TDefinitionField::kName:
      (name_e_->text().isEmpty() || !name_f_->text().isEmpty() ? name_f_ : name_e_)->setFocus();
      return;
    case TDefinitionField::kSeparator:
      separator_->setFocus();
      separator_->selectAll();
      return;
    case TDefinitionField::kLatinName:
      name_e_->setFocus();
      name_e_->selectAll();
      return;
    case TDefinitionField::kNone:
      break;
  }
  QDialog::accept();
}

bool TWordBankAdd::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the comparison length with a number outside its range is reported at once
  // (not when the dialog is being cancelled).
  if (watched == precision_ && event->type() == QEvent::FocusOut && precision_->isModified()) {
    QWidget* next = QApplication::focusWidget();
    // Focus moving onto the widget named bt_Cancel means the dialog is being cancelled, and then
    // nothing is reported.
    const bool cancelling = next && next->objectName() == QLatin1String("bt_Cancel");
    bool number = false;
    // Text that does not parse as a number is not reported here; only a number outside 10 to 250
    // is, so 5 and 300 are reported while 10 and 250 pass.
    const std::string typed = AsciiDigits(precision_->text().trimmed().toStdString());
    const int value = QString::fromStdString(typed).toInt(&number);
    if (!cancelling && number && (value < 10 || value > 250)) {
      // Clearing the modified flag keeps the message from coming back when the box is left again
      // without a new edit.
      precision_->setModified(false);
      ShowError(bank_text::PrecisionRangeText());
      precision_->setFocus();
      precision_->selectAll();
    }
  }
  // The event is always passed on, so the focus change goes ahead as usual.
  return QDialog::eventFilter(watched, event);
}

TWordBankNameEdit::TWordBankNameEdit(const TBankNames& names, QWidget* parent)
    : QDialog(parent, kDialogFlags) {
  setObjectName(QStringLiteral("WordBankNameEdit"));
  setWindowTitle(QStringLiteral("تدوين نام بانک عبارت"));
  setLayoutDirection(Qt::RightToLeft);
  // The number is shown in a plain read-only box and returned by Names as it stands, untrimmed.
  id_ = new QLineEdit(FromUtf8(names.id_text), this);
  id_->setObjectName(QStringLiteral("ed_ID"));
  ShowAsReadOnly(id_);
  id_->setLayoutDirection(Qt::LeftToRight);
  name_f_ = NameEdit(this, "ed_NameF", true, FromUtf8(names.persian_name));
  name_e_ = NameEdit(this, "ed_NameE", false, FromUtf8(names.latin_name));
  auto* form = new QFormLayout;
  SetUpForm(form);
  form->addRow(Label(this, "lb_ID", "شماره مشخصه"), id_);
  form->addRow(Label(this, "lb_NameF", "نام فارسي"), name_f_);
  form->addRow(Label(this, "lb_NameE", "نام لاتين"), name_e_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  setFixedWidth(360);
  name_f_->setFocus();
}

TBankNames TWordBankNameEdit::Names() const {
  TBankNames n;
  n.id_text = ToUtf8(id_->text());
  n.persian_name = ToUtf8(name_f_->text().trimmed());
  n.latin_name = ToUtf8(name_e_->text().trimmed());
  return n;
}

void TWordBankNameEdit::accept() {
  const TBankNames names = Names();
  if (!ValidateBankNames(names)) {
    // Back to the box to correct: the Latin one when it was the one to be dropped.
    (names.persian_name.empty() || names.latin_name.empty() ? name_f_ : name_e_)->setFocus();
    return;
  }
  QDialog::accept();
}

}  // namespace orv
