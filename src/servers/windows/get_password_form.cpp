/*
 * Shows a modal password dialog: a word-wrapped plain-text prompt above a masked, left-to-right
 * field of up to 255 characters, with a confirm and cancel row. AskPassword runs it with exec()
 * and returns nullopt on cancel, otherwise the field text; an accepted empty field gives an empty
 * string, not nullopt.
 */
#include "servers/windows/get_password_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/windows/dialog_buttons.h"
#include "text/windows/dir_aware_edit.h"

namespace orv {

TGetPassword::TGetPassword(const QString& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      password_(new TDirAwareEdit(this)) {
  setObjectName(QStringLiteral("GetPassword"));
  setWindowTitle(QStringLiteral("کلمه عبور"));
  setLayoutDirection(Qt::RightToLeft);

  auto* label = new QLabel(prompt, this);
  label->setObjectName(QStringLiteral("lb_Prompt"));
  // Plain text keeps markup-like characters in the caller's prompt from being rendered as rich
  // text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  password_->setObjectName(QStringLiteral("ed_Password"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(255);
  password_->setLayoutDirection(Qt::LeftToRight);
  password_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);

  QHBoxLayout* buttons = MakeOkCancelRow(this, QStringLiteral("تاييد"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(password_);
  layout->addLayout(buttons);
  setFixedWidth(340);
  password_->setFocus();
}

// Not trimmed, unlike the address and path dialogs, so leading or trailing spaces stay part of the
// password.
QString TGetPassword::Password() const { return password_->text(); }

std::optional<QString> AskPassword(const QString& prompt, QWidget* parent) {
  TGetPassword dialog(prompt, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Password();
}

}  // namespace orv
