#include "servers/windows/get_password_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  password_->setObjectName(QStringLiteral("ed_Password"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(255);
  password_->setLayoutDirection(Qt::LeftToRight);
  password_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);

  auto* ok = new QPushButton(QStringLiteral("تاييد"), this);
  ok->setObjectName(QStringLiteral("bt_OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("لغو"), this);
  cancel->setObjectName(QStringLiteral("bt_Cancel"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(password_);
  layout->addLayout(buttons);
  setFixedWidth(340);
  password_->setFocus();
}

QString TGetPassword::Password() const { return password_->text(); }

std::optional<QString> AskPassword(const QString& prompt, QWidget* parent) {
  TGetPassword dialog(prompt, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Password();
}

}  // namespace orv
