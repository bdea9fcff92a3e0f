/*
 * Builds the modal dialog that collects a server address and port, plus a free-standing port
 * parser used both to validate and to read the port. The constructor fills both fields from the
 * caller's values, leaving the port blank when it is zero or less. accept() refuses to close until
 * the address passes ValidIPText and the port text parses. IP() and Port() then read the values
 * back, and because Port() reuses ParsePortText, after a successful accept it returns the same
 * number the check approved.
 */
#include "servers/windows/add_server_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "servers/server_list.h"
#include "servers/slist_file.h"
#include "ui/messages.h"
#include "shell/windows/dialog_buttons.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/windows/form_look.h"

namespace orv {

bool ParsePortText(const QString& text, int* port) {
  const QString t = text.trimmed();
  // At most five characters keeps the digit loop from overflowing an int, since "65535" is the
  // longest valid text.
  if (t.isEmpty() || t.size() > 5) return false;
  int value = 0;
  for (QChar c : t) {
    // Only ASCII digits pass, so signs, inner spaces and digits of other scripts are refused.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    value = value * 10 + (c.unicode() - '0');
  }
  // Five digits can reach 99999, and "0" or "00000" gives zero, so the range is checked after
  // parsing; "70000" parses to 70000 and is refused. *port is left untouched on every failure.
  if (value < 1 || value > 65535) return false;
  *port = value;
  return true;
}

TSListAddServer::TSListAddServer(const QString& title, const QString& ip, int port,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ip_(new TDirAwareEdit(this)),
      port_(new TDirAwareEdit(this)) {
  setObjectName(QStringLiteral("SListAddServer"));
  setWindowTitle(title);
  setLayoutDirection(Qt::RightToLeft);

  // Addresses and ports are typed left to right.
  ip_->setObjectName(QStringLiteral("ed_IP"));
  ip_->setLayoutDirection(Qt::LeftToRight);
  ip_->setMaxLength(static_cast<int>(kIPTextCapacity));
  ip_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);
  ip_->setText(ip);
  port_->setObjectName(QStringLiteral("ed_Port"));
  port_->setLayoutDirection(Qt::LeftToRight);
  port_->setMaxLength(5);
  port_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);
  // A port of zero or less shows an empty field rather than "0".
  port_->setText(port > 0 ? QString::number(port) : QString());

  auto* form = new QFormLayout;

  SetUpForm(form);
  auto* ip_label = new QLabel(QStringLiteral("IP"), this);
  ip_label->setObjectName(QStringLiteral("lb_IP"));
  auto* port_label = new QLabel(QStringLiteral("Port:"), this);
  port_label->setObjectName(QStringLiteral("lb_Port"));
  form->addRow(ip_label, ip_);
  form->addRow(port_label, port_);

  QHBoxLayout* buttons = MakeOkCancelRow(this, QStringLiteral("تصويب"));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  setFixedWidth(300);
  ip_->setFocus();
}

QString TSListAddServer::IP() const { return ip_->text().trimmed(); }

int TSListAddServer::Port() const {
  int port = 0;
  // On text that does not parse, port keeps its initial 0, so Port() returns 0.
  ParsePortText(port_->text(), &port);
  return port;
}

void TSListAddServer::accept() {
  // A refused entry keeps the dialog open on the field to correct.
  if (!ValidIPText(IP().toStdString())) {
    ShowError("IP Address نادرست ميباشد");
    ip_->setFocus();
    return;
  }
  int port = 0;
  if (!ParsePortText(port_->text(), &port)) {
    ShowError("شماره پورت بايد عددي از 1 تا 65535 باشد");
    port_->setFocus();
    return;
  }
  QDialog::accept();
}

}  // namespace orv
