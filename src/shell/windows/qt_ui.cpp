#include "shell/windows/qt_ui.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "shell/windows/choice_form.h"
#include "shell/windows/message_form.h"
#include "shell/windows/wait_form.h"
#include "ui/io_error.h"

namespace orv {
namespace {

// The active window when it stays on top of the others (a progress window), else null.
QWidget* ActiveStayOnTopWindow() {
  for (QWidget* w : {QApplication::activeWindow(), QApplication::activeModalWidget()}) {
    if (w && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) return w;
  }
  return nullptr;
}

}  // namespace

TQtUserInterface::TQtUserInterface()
    : previous_(SetUserInterface(this)), persian_texts_before_(PersianSystemTexts()) {
  // The windows speak Persian, the system's error texts included.
  SetPersianSystemTexts(true);
}

TQtUserInterface::~TQtUserInterface() {
  SetPersianSystemTexts(persian_texts_before_);
  SetUserInterface(previous_);
}

bool TQtUserInterface::RightToLeft() const {
  return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

int TQtUserInterface::ShowMessage(const TMessageRequest& request) {
  // A stay-on-top window would cover the message: it steps aside for the time of it.
  QPointer<QWidget> on_top = request.hide_top_window ? ActiveStayOnTopWindow() : nullptr;
  if (on_top) on_top->hide();
  int result = request.style == kStyleSystem ? ShowSystemMessageBox(request)
                                             : ShowMessageForm(request);
  if (on_top) on_top->show();
  return result;
}

int TQtUserInterface::ShowChoice(const TChoiceRequest& request) {
  return ShowChoiceForm(request);
}

std::unique_ptr<TProgress> TQtUserInterface::CreateProgress() {
  return std::make_unique<TWaitFrm>();
}

}  // namespace orv
