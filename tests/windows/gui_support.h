#pragma once
// Driving modal windows from a test: a script of steps, each naming the window it expects
// (by objectName) and what a user does there. While the script lives, a timer looks at the
// application's top modal window; a step acts once on its window, and the next step waits
// until another window has come to the top. A window that no step expects, or a step whose
// window never comes, fails the test and is closed, so a test never hangs in exec().

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <deque>
#include <functional>

namespace orv::test {

class ModalScript {
 public:
  using Action = std::function<void(QWidget*)>;

  ModalScript() {
    waited_.start();
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  ~ModalScript() {
    timer_.stop();
    if (!steps_.empty()) {
      ADD_FAILURE() << steps_.size() << " modal step(s) never ran; first expects "
                    << steps_.front().window.toStdString();
    }
  }
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;

  // When the window named `window` is the top modal one, run `action` on it.
  ModalScript& On(const QString& window, Action action) {
    steps_.push_back({window, std::move(action)});
    return *this;
  }
  // When the window named `window` is on top, click its button named `button`.
  ModalScript& Click(const QString& window, const QString& button) {
    return On(window, [button, window](QWidget* w) {
      auto* b = w->findChild<QAbstractButton*>(button);
      if (!b) {
        ADD_FAILURE() << "no button " << button.toStdString() << " in "
                      << window.toStdString();
        Close(w);
        return;
      }
      b->click();
    });
  }
  bool Done() const { return steps_.empty() && !acting_; }
  // Processes events until every step has run (or the time is up).
  bool WaitDone(int timeout_ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < timeout_ms) QTest::qWait(10);
    return Done();
  }

 private:
  struct Step {
    QString window;
    Action action;
  };

  void Poll() {
    QWidget* top = QApplication::activeModalWidget();
    if (top != last_) moved_on_ = true;
    if (!top || !top->isVisible() || acting_) return;
    if (top == last_ && !moved_on_) {
      Expire();
      return;
    }
    if (steps_.empty() || steps_.front().window != top->objectName()) {
      // The expected window may come on top of this one; after the last step, the window
      // under the one just answered may still be finishing its work (a login over a slow
      // loopback) before it closes.
      if (waited_.elapsed() < kPatienceMs) return;
      ADD_FAILURE() << "unexpected modal window " << top->objectName().toStdString()
                    << (steps_.empty() ? "" : ", expected ")
                    << (steps_.empty() ? "" : steps_.front().window.toStdString());
      Close(top);
      return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    last_ = top;
    moved_on_ = false;
    waited_.restart();
    acting_ = true;
    QPointer<QWidget> target(top);
    // Outside the timer's slot: the action may open a nested modal loop.
    QTimer::singleShot(0, [this, step = std::move(step), target] {
      acting_ = false;
      if (target) step.action(target);
    });
  }

  void Expire() {
    if (!steps_.empty() && waited_.elapsed() > kPatienceMs) {
      ADD_FAILURE() << "modal step for " << steps_.front().window.toStdString()
                    << " waited in vain";
      steps_.clear();
      if (QWidget* top = QApplication::activeModalWidget()) Close(top);
    }
  }

  static void Close(QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w)) {
      d->reject();
    } else {
      w->close();
    }
  }

  static constexpr int kPatienceMs = 8000;
  QTimer timer_;
  std::deque<Step> steps_;
  QPointer<QWidget> last_;
  bool moved_on_ = true;
  bool acting_ = false;
  QElapsedTimer waited_;
};

// Types text into a line edit character by character (Persian included).
inline void TypeText(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key(ch.unicode()), QString(ch), Qt::NoModifier);
  }
}

}  // namespace orv::test
