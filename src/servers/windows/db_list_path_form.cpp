/*
 * Shows a modal dialog with one left-to-right field, prefilled with a candidate folder path, and
 * returns the trimmed text the user confirms. AskServerFolder parents the dialog on the
 * application's active window and runs it with exec(). It returns nullopt on cancel; otherwise it
 * returns Path() as a std::string, which is empty if the user cleared the field.
 */
#include "servers/windows/db_list_path_form.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/windows/dialog_buttons.h"
#include "text/windows/dir_aware_edit.h"

namespace orv {

TDBListPathForm::TDBListPathForm(const QString& candidate, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      path_(new TDirAwareEdit(this)) {
  setObjectName(QStringLiteral("TDBListPathForm"));
  setWindowTitle(QStringLiteral("محل نصب سرور"));
  setLayoutDirection(Qt::RightToLeft);

  auto* label = new QLabel(QStringLiteral("آدرس محل نصب سرور : "), this);
  label->setObjectName(QStringLiteral("lb_Path"));
  // A path reads left to right.
  path_->setObjectName(QStringLiteral("ed_Path"));
  path_->setLayoutDirection(Qt::LeftToRight);
  path_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);
  path_->setMaxLength(255);
  path_->setText(candidate);
  path_->setMinimumWidth(380);
  label->setBuddy(path_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(path_);
  layout->addSpacing(6);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  // Fixing the size to the hint after the layout is filled freezes the window at its computed
  // size, with the field's 380-pixel minimum setting the width.
  setFixedSize(sizeHint());
}

QString TDBListPathForm::Path() const { return path_->text().trimmed(); }

std::optional<std::string> AskServerFolder(const std::string& candidate) {
  TDBListPathForm form(QString::fromStdString(candidate), QApplication::activeWindow());
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Path().toStdString();
}

}  // namespace orv
