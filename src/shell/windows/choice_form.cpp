/*
 * Builds a modal question window from a TChoiceRequest: an icon picked by the request's kind, the
 * wrapped text, and one button per request button. Each button ends the dialog with its own
 * result. Escape and the close box end it with the cancel result. ShowChoiceForm shows it over the
 * active window and returns what was stored.
 */
#include "shell/windows/choice_form.h"
#include "ui/windows/icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "text/windows/bidi_text.h"

namespace orv {

// result_ starts as the cancel result, so a form that ends without a button press reports cancel.
TChoiceForm::TChoiceForm(const TChoiceRequest& request, QWidget* parent)
    : QDialog(parent), result_(request.cancel_result), cancel_result_(request.cancel_result) {
  setObjectName(QString::fromStdString(request.window_name));
  setWindowTitle(QString::fromStdString(request.caption));
  setLayoutDirection(Qt::RightToLeft);

  auto* icon = new QLabel(this);
  // Warning is the fallback picture for any kind other than error, information or confirmation.
  const char* picture = "dialog-warning";
  if (request.kind == TMsgDlgType::mtError) picture = "dialog-error";
  if (request.kind == TMsgDlgType::mtInformation) picture = "dialog-information";
  if (request.kind == TMsgDlgType::mtConfirmation) picture = "dialog-question";
  icon->setPixmap(ProgramIcon(picture).pixmap(32, 32));
  auto* text = new QLabel(IsolatedRuns(QString::fromStdString(request.text)), this);
  text->setObjectName(QStringLiteral("lb_Text"));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setMinimumWidth(360);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(text, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (const TChoiceButton& b : request.buttons) {
    auto* button = new QPushButton(QString::fromStdString(b.caption), this);
    button->setObjectName(QString::fromStdString(b.name));
    // A button whose result equals default_result takes Enter and the first focus.
    if (b.result == request.default_result) {
      button->setDefault(true);
      button->setFocus();
    }
    const int result = b.result;
    // The result is stored before done(), so Result() and exec()'s return agree.
    connect(button, &QPushButton::clicked, this, [this, result] {
      result_ = result;
      done(result);
    });
    buttons->addWidget(button);
  }
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // Fixing the size to the size hint keeps the laid-out window from being resized.
  setFixedSize(sizeHint());
}

// Escape and the close box both reach reject().
void TChoiceForm::reject() {
  result_ = cancel_result_;
  done(cancel_result_);
}

// The parent is whatever window is active, possibly none; the form lives on the stack only for
// this call.
int ShowChoiceForm(const TChoiceRequest& request) {
  TChoiceForm form(request, QApplication::activeWindow());
  form.exec();
  return form.Result();
}

}  // namespace orv
