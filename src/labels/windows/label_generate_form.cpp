/*
 * Builds the modal generation dialog as a form with one validated line edit per grid field, in
 * LabelGridFields order. The edits are kept in edits_ at the same indexes, so Texts, SetTexts and
 * Field map a field's index straight to its edit. The program-wide instance lives in a QPointer.
 * InstallLabelWindows sets it, LabelGenerateForm creates a dialog on first use when it is empty,
 * and it clears itself when the dialog is destroyed.
 */
#include "labels/windows/label_generate_form.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "labels/label_texts.h"
#include "labels/windows/label_number_edit.h"
#include "shell/windows/dialog_buttons.h"
#include "ui/windows/form_look.h"

namespace orv {
namespace {

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QPointer<TLabelGenerate>& Instance() {
  // QPointer becomes null once the dialog is deleted, which makes LabelGenerateForm build a fresh
  // one.
  static QPointer<TLabelGenerate> form;
  return form;
}

}  // namespace

TLabelGenerate::TLabelGenerate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("TLabelGenerate"));
  setWindowTitle(FromUtf8(labels::kCaptionGenerate));
  setLayoutDirection(Qt::RightToLeft);
  setModal(true);

  auto* form = new QFormLayout;
  SetUpForm(form);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  const auto& fields = LabelGridFields();
  // Assumes LabelGridFields has kLabelGridFieldCount entries, the size of edits_.
  for (size_t i = 0; i < fields.size(); ++i) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(fields[i].name));
    edit->setValidator(new TLabelNumberValidator(fields[i].whole, edit));
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setAlignment(Qt::AlignLeft);
    // Count fields take up to 4 characters and measure fields up to 12.
    edit->setMaxLength(fields[i].whole ? 4 : 12);
    edit->setFixedWidth(90);
    auto* label = new QLabel(FromUtf8(fields[i].caption), this);
    // The label's name replaces the edit's first three characters with "lb_"; for example, an edit
    // named ed_Left gives lb_Left.
    label->setObjectName(QStringLiteral("lb_") + edit->objectName().mid(3));
    label->setBuddy(edit);
    form->addRow(label, edit);
    edits_[i] = edit;
  }
  // The fields start with the texts of a default TLabelGrid.
  SetTexts(LabelGridToTexts(TLabelGrid{}));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addSpacing(6);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تصويب")));
  // The size is fixed only after the layout is complete, so it fits every row.
  setFixedSize(sizeHint());
}

TLabelGridTexts TLabelGenerate::Texts() const {
  TLabelGridTexts texts;
  for (size_t i = 0; i < edits_.size(); ++i) texts[i] = edits_[i]->text().toStdString();
  return texts;
}

void TLabelGenerate::SetTexts(const TLabelGridTexts& texts) {
  for (size_t i = 0; i < edits_.size(); ++i) edits_[i]->setText(QString::fromStdString(texts[i]));
}

QLineEdit* TLabelGenerate::Field(TLabelGridField field) const {
  return edits_[static_cast<size_t>(field)];
}

std::optional<TLabelGridTexts> TLabelGenerate::Ask() {
  // Focusing and selecting the first field lets typing replace its text.
  edits_[0]->setFocus();
  edits_[0]->selectAll();
  // Cancel or closing returns nullopt. In either case the fields keep what was typed, because the
  // dialog is not destroyed.
  if (exec() != QDialog::Accepted) return std::nullopt;
  return Texts();
}

TLabelGenerate* LabelGenerateForm() {
  // Made without a parent.
  if (!Instance()) Instance() = new TLabelGenerate;  // lives until the program ends
  return Instance();
}

void SetLabelGenerateForm(TLabelGenerate* form) { Instance() = form; }

}  // namespace orv
