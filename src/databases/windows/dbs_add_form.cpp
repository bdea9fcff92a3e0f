/*
 * Builds and runs the database definition dialog. The constructor fills five edit boxes and the
 * parent check box from a TDefinitionFields, lays them out right to left and puts the focus on the
 * box named by fields.fault. Fields reads the boxes back and ShowFields writes them, so a field
 * set passes through the dialog unchanged. Without an attempt, OK just closes the dialog; with one
 * set by SetAttempt, accept runs it on the boxes and closes or stays open by its result. The two
 * AskDefinitionDialog overloads wrap exec and copy the outcome back into the caller's fields.
 */
#include "databases/windows/dbs_add_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "databases/windows/edit_boxes.h"
#include "shell/windows/dialog_buttons.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/windows/form_look.h"

namespace orv {
namespace {

// TDefinitionFields holds UTF-8 text, and these two convert at the boundary of the boxes in both
// directions.
QString FromUtf8(const std::string& s) { return QString::fromStdString(s); }
std::string ToUtf8(const QString& s) { return s.toStdString(); }

}  // namespace

// `introduce` only picks the title, and `personal_server` only hides the definition-path row. The
// boxes are filled before FocusField runs, so its selectAll selects the text that was given.
TDBsAddForm::TDBsAddForm(bool introduce, bool personal_server, const TDefinitionFields& fields,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ed_id_(MakeEdit(this, "ed_ID", TBoxText::kLatin, 11)),
      ed_name_fa_(MakeEdit(this, "ed_FName", TBoxText::kPersian, 60)),
      ed_name_en_(MakeEdit(this, "ed_EName", TBoxText::kLatin, 60)),
      ed_server_path_(MakeEdit(this, "ed_ServerPath", TBoxText::kLatin, 255)),
      ed_dos_path_(MakeEdit(this, "ed_DosPath", TBoxText::kLatin, 255)),
      cb_parent_(new QCheckBox(
          QStringLiteral(
              "پايگاه داراي فرزند ميباشد(از اين پايگاه در پايگاههاي ديگر استفاده ميشود)"),
          this)) {
  setObjectName(QStringLiteral("TDBsAdd"));
  setWindowTitle(introduce ? QStringLiteral("معرفي يک پايگاه موجود")
                           : QStringLiteral("افزودن يک پايگاه جديد"));
  setLayoutDirection(Qt::RightToLeft);
  cb_parent_->setObjectName(QStringLiteral("cb_Parent"));

  ShowFields(fields);
  ed_id_->setMaximumWidth(90);

  auto* form = new QFormLayout;

  SetUpForm(form);
  form->addRow(MakeLabel(this, "lb_ID", QStringLiteral("شماره مشخصه پايگاه:")), ed_id_);
  form->addRow(MakeLabel(this, "lb_FName", QStringLiteral("نام پايگاه (فارسي):")), ed_name_fa_);
  form->addRow(MakeLabel(this, "lb_EName", QStringLiteral("نام پايگاه (لاتيـن):")), ed_name_en_);
  form->addRow(MakeLabel(this, "lb_ServerPath", QStringLiteral("محل نصب از ديد سرور:")),
               ed_server_path_);
  QLabel* dos_label = MakeLabel(this, "lb_DosPath", QStringLiteral("محل نصب هنگام تعريف"));
  form->addRow(dos_label, ed_dos_path_);
  // On a personal-library server the one path is both.
  dos_label->setVisible(!personal_server);
  ed_dos_path_->setVisible(!personal_server);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(cb_parent_);
  layout->addSpacing(6);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  setMinimumWidth(520);
  FocusField(fields.fault);
}

void TDBsAddForm::ShowFields(const TDefinitionFields& fields) {
  ed_id_->setText(FromUtf8(fields.id));
  ed_name_fa_->setText(FromUtf8(fields.name_fa));
  ed_name_en_->setText(FromUtf8(fields.name_en));
  ed_server_path_->setText(FromUtf8(fields.server_path));
  ed_dos_path_->setText(FromUtf8(fields.definition_path));
  cb_parent_->setChecked(fields.parent);
}

// kNone and kId both land on the id box. kParent returns early because a check box has no text to
// select.
void TDBsAddForm::FocusField(TDefinitionBox field) {
  TDirAwareEdit* box = nullptr;
  switch (field) {
    case TDefinitionBox::kNone:
    case TDefinitionBox::kId:
      box = ed_id_;
      break;
    case TDefinitionBox::kNames:
      box = ed_name_fa_;
      break;
    case TDefinitionBox::kServerPath:
      box = ed_server_path_;
      break;
    case TDefinitionBox::kDefinitionPath:
      // Hidden on a personal-library server: the one path typed is the server path's box.
      box = ed_dos_path_->isHidden() ? ed_server_path_ : ed_dos_path_;
      break;
    case TDefinitionBox::kParent:
      cb_parent_->setFocus(Qt::OtherFocusReason);
      return;
  }
  // The text is selected so that typing replaces the value at fault instead of adding to it.
  box->setFocus(Qt::OtherFocusReason);
  box->selectAll();
}

// With no attempt set, OK behaves like a plain QDialog. `attempting_` makes an OK that comes while
// an attempt is still running do nothing.
void TDBsAddForm::accept() {
  if (!attempt_) {
    QDialog::accept();
    return;
  }
  if (attempting_) return;
  attempting_ = true;
  // These are the exact values the attempt runs on, and they are kept in attempted_ after it
  // returns.
  TDefinitionFields fields = Fields();
  try {
    last_ = attempt_(fields);
  } catch (...) {
    // Nothing may unwind through the dialog's event loop: thrown again after it.
    failure_ = std::current_exception();
    attempting_ = false;
    QDialog::reject();
    return;
  }
  attempting_ = false;
  attempted_ = fields;
  // On kAgain the dialog stays open, showing `fields` and focusing fields.fault. Fields() never
  // sets fault, so the focus moves off the id box only when the attempt wrote into `fields`.
  switch (*last_) {
    case TAttempt::kAgain:
      ShowFields(fields);
      FocusField(fields.fault);
      break;
    case TAttempt::kDone:
      QDialog::accept();
      break;
    case TAttempt::kEnd:
      QDialog::reject();
      break;
  }
}

// `fault` keeps its default value, because the boxes carry no such information.
TDefinitionFields TDBsAddForm::Fields() const {
  TDefinitionFields f;
  f.id = ToUtf8(ed_id_->text());
  f.name_fa = ToUtf8(ed_name_fa_->text());
  f.name_en = ToUtf8(ed_name_en_->text());
  f.server_path = ToUtf8(ed_server_path_->text());
  f.definition_path = ToUtf8(ed_dos_path_->text());
  f.parent = cb_parent_->isChecked();
  return f;
}

// `fields` is overwritten with the contents of the boxes even when the dialog is cancelled.
bool AskDefinitionDialog(QWidget* parent, bool introduce, bool personal_server,
                         TDefinitionFields& fields) {
  TDBsAddForm form(introduce, personal_server, fields, parent);
  const bool ok = form.exec() == QDialog::Accepted;
  fields = form.Fields();
  return ok;
}

// If the dialog was closed without a finished attempt (no attempt ran, or the last one said
// kAgain), the result is nullopt and `fields` keeps what was typed. Otherwise `fields` gets the
// values the attempt accepted, not later edits. For example, if "12" is refused and "13" then
// returns kDone, `fields` holds the "13" set.
std::optional<TAttempt> AskDefinitionDialog(QWidget* parent, bool introduce, bool personal_server,
                                            TDefinitionFields& fields,
                                            const TDefinitionAttempt& attempt) {
  TDBsAddForm form(introduce, personal_server, fields, parent);
  form.SetAttempt(attempt);
  form.exec();
  // The stored failure is thrown again here, outside the dialog's event loop.
  if (form.Failure()) std::rethrow_exception(form.Failure());
  if (!form.LastAttempt() || *form.LastAttempt() == TAttempt::kAgain) {
    // Cancelled: what the boxes hold is kept for the next time the dialog opens.
    fields = form.Fields();
    return std::nullopt;
  }
  fields = form.AttemptedFields();
  return form.LastAttempt();
}

}  // namespace orv
