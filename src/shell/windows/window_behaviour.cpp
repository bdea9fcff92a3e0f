/*
 * Installs one application-wide event filter that sees every object's events and never consumes
 * any, so each widget still handles them itself. On a Polish event it gives item views the bidi
 * item delegate in place of the stock one. On a non-spontaneous hide of a top-level dialog, a
 * zero-delay timer later chooses which window to activate next.
 */
#include "shell/windows/window_behaviour.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include "text/windows/bidi_text.h"

namespace orv {
namespace {

class TWindowBehaviour final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) {
      // Polish reaches a widget before it is first shown, so the delegate is swapped before any
      // cell is painted.
      if (auto* view = qobject_cast<QAbstractItemView*>(watched)) GiveBidiDelegate(view);
    } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      // isWindow leaves out dialogs embedded as child widgets. Hides coming from the window
      // system, such as minimising, are already excluded by the spontaneous test.
      if (dialog && dialog->isWindow()) DialogClosed(dialog);
    }
    return false;
  }

 private:
  static void GiveBidiDelegate(QAbstractItemView* view) {
    QAbstractItemDelegate* current = view->itemDelegate();
    // Only the plain delegate every view starts with; a window's own one stays.
    if (!current || current->metaObject() != &QStyledItemDelegate::staticMetaObject) return;
    view->setItemDelegate(new TBidiItemDelegate(view));
    // The replaced delegate is deleted only when the view owns it, and then later rather than at
    // once.
    if (current->parent() == view) current->deleteLater();
  }

  static void DialogClosed(QDialog* dialog) {
    QPointer<QWidget> parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QPointer<QDialog> closed(dialog);
    // Once the dialog is gone from the screen and from the modal windows.
    QTimer::singleShot(0, qApp, [parent, closed] {
      QWidget* active = QApplication::activeWindow();
      // A window that already took the focus and is visible is left alone.
      if (active && active != closed && active->isVisible()) return;
      QWidget* next = QApplication::activeModalWidget();
      if (next == closed || (next && !next->isVisible())) next = nullptr;
      if (!next && parent && parent->isVisible()) next = parent;
      if (!next) {
        // When several main windows are visible, the last one in the top-level list wins.
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (qobject_cast<QMainWindow*>(w) && w->isVisible()) next = w;
        }
      }
      if (next && next != closed) next->activateWindow();
    });
  }
};

}  // namespace

void InstallWindowBehaviour(QApplication& app) {
  app.installEventFilter(new TWindowBehaviour(&app));
}

}  // namespace orv
