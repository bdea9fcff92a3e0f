/*
 * A modal dialog for a number and its Persian and Latin names; the caption, labels, capacities and
 * the number's check come from TNameEditOptions. AskNameDialog builds the dialog, runs it and
 * copies the boxes back only when it is accepted. accept runs the check first and closes only when
 * the check returns true.
 */
#include "databases/windows/name_edit_form.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "databases/windows/edit_boxes.h"
#include "shell/windows/dialog_buttons.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"
#include "ui/windows/form_look.h"

namespace orv {

TNameEditForm::TNameEditForm(const TNameFields& fields, TNameEditOptions options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      options_(std::move(options)),
      ed_number_(MakeEdit(this, "ed_Number", TBoxText::kLatin, 11)),
      ed_name_fa_(MakeEdit(this, "ed_FName", TBoxText::kPersian, options_.persian_capacity)),
      ed_name_en_(MakeEdit(this, "ed_EName", TBoxText::kLatin, options_.latin_capacity)) {
  setObjectName(QStringLiteral("TNameEdit"));
  setWindowTitle(options_.caption);
  setLayoutDirection(Qt::RightToLeft);
  // When the caller gives no check, the number must parse as a parent number. Otherwise an error
  // is shown and the dialog stays open.
  if (!options_.check) {
    options_.check = [](const std::string& number) {
      if (ParseParentNumber(number)) return true;
      ShowError("شماره مناسبي وارد نشده است.");
      return false;
    };
  }
  ed_number_->setMaximumWidth(90);
  // With lock_number set, the number is shown but cannot be typed over, and focus goes to the
  // Persian name instead.
  ed_number_->setReadOnly(options_.lock_number);
  ed_number_->setText(QString::fromStdString(fields.number));
  ed_name_fa_->setText(QString::fromStdString(fields.name_fa));
  ed_name_en_->setText(QString::fromStdString(fields.name_en));

  auto* form = new QFormLayout;

  SetUpForm(form);
  form->addRow(MakeLabel(this, "lb_Number", options_.number_label), ed_number_);
  form->addRow(MakeLabel(this, "lb_FName", options_.persian_label), ed_name_fa_);
  form->addRow(MakeLabel(this, "lb_EName", options_.latin_label), ed_name_en_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addSpacing(6);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  setMinimumWidth(420);
  (options_.lock_number ? ed_name_fa_ : ed_number_)->setFocus();
}

TNameFields TNameEditForm::Fields() const {
  // Only the number is trimmed, so " 12 " becomes "12"; the names are returned exactly as typed.
  return {ed_number_->text().trimmed().toStdString(), ed_name_fa_->text().toStdString(),
          ed_name_en_->text().toStdString()};
}

void TNameEditForm::accept() {
  bool may_close = false;
  // may_close is set only when the check returns inside RunCommand, so any other outcome leaves
  // the dialog open.
  RunCommand([&] { may_close = options_.check(ed_number_->text().trimmed().toStdString()); });
  if (may_close) QDialog::accept();
}

bool AskNameDialog(QWidget* parent, TNameFields& fields, TNameEditOptions options) {
  TNameEditForm form(fields, std::move(options), parent);
  // Cancel or closing the window leaves the caller's fields untouched.
  if (form.exec() != QDialog::Accepted) return false;
  fields = form.Fields();
  return true;
}

}  // namespace orv
