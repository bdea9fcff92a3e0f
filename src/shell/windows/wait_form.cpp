/*
 * Provides a stay-on-top, application-modal progress window with a text and either an animation
 * (ShowAnimated) or a progress bar with a cancel button (ShowProgress). ShowModeless returns right
 * after showing, so the caller keeps working and then calls SetText, SetPosition and
 * ProcessEvents, and finally Close. running_ marks a shown operation, and while it is set the
 * window refuses to close. Escape, the close box and the cancel button all lead to CancelPressed,
 * which asks for confirmation.
 */
#include "shell/windows/wait_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "text/windows/bidi_text.h"

namespace orv {
namespace {

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

constexpr int kFrameMs = 80;
// At 80 ms per frame the 24 frames make one cycle of 1.92 seconds.
constexpr int kFrames = 24;

}  // namespace

TAnimationArea::TAnimationArea(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("an_Animation"));
  setFixedSize(64, 40);
  timer_->setInterval(kFrameMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    // Frame 23 wraps back to 0.
    frame_ = (frame_ + 1) % kFrames;
    update();
  });
}

// Each Play starts again at frame 0. Values 0 and 1 choose a drawing; any other value gives the
// dot ring.
void TAnimationArea::Play(int animation) {
  animation_ = animation;
  frame_ = 0;
  timer_->start();
  show();
}

void TAnimationArea::Stop() {
  timer_->stop();
  hide();
}

bool TAnimationArea::Playing() const { return timer_->isActive(); }

void TAnimationArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = palette().color(QPalette::WindowText);
  const QColor accent = palette().color(QPalette::Highlight);
  // t runs from 0 to 23/24 and never reaches 1.
  const double t = static_cast<double>(frame_) / kFrames;
  if (animation_ == 0) {
    // A sheet travelling from one folder to the other.
    auto folder = [&](double x) {
      p.setPen(ink);
      p.setBrush(QColor(0xE8, 0xC0, 0x50));
      p.drawRect(QRectF(x, 18, 16, 12));
      p.drawRect(QRectF(x, 15, 7, 3));
    };
    folder(2);
    folder(46);
    const double x = 8 + t * 38;
    // The sheet follows a half sine. At t = 0 it sits at 8, 20 beside the first folder, and at t =
    // 0.5 (frame 12) it is at 27, 4, its highest point.
    const double y = 20 - std::sin(t * M_PI) * 16;
    p.setBrush(Qt::white);
    p.drawRect(QRectF(x, y, 9, 11));
  } else if (animation_ == 1) {
    // A magnifier circling over a page.
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(20, 4, 24, 32));
    const double a = t * 2 * M_PI;
    const QPointF c(32 + std::cos(a) * 7, 18 + std::sin(a) * 7);
    p.setPen(QPen(accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 6, 6);
    p.drawLine(c + QPointF(4.5, 4.5), c + QPointF(10, 10));
  } else {
    const QPointF c(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
      const double a = (i / 12.0 + t) * 2 * M_PI;
      QColor dot = accent;
      // Alpha rises from 0.15 for dot 0 to 1.0 for dot 11. Adding t to every angle turns the ring
      // one full round per cycle.
      dot.setAlphaF(0.15 + 0.85 * i / 11.0);
      p.setPen(Qt::NoPen);
      p.setBrush(dot);
      p.drawEllipse(c + QPointF(std::cos(a) * 13, std::sin(a) * 13), 2.5, 2.5);
    }
  }
}

TWaitFrm::TWaitFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::CustomizeWindowHint),
      label_(new QLabel(this)),
      cancel_(new QPushButton(QStringLiteral("لغو عمليات"), this)),
      bar_(new QProgressBar(this)),
      animation_(new TAnimationArea(this)) {
  setObjectName(QStringLiteral("WaitFrm"));
  setWindowTitle(QStringLiteral("Please Wait"));
  setLayoutDirection(Qt::RightToLeft);
  setFixedSize(324, 113);
  // While the window is shown, the rest of the program takes no input.
  setWindowModality(Qt::ApplicationModal);

  label_->setObjectName(QStringLiteral("lb_Text"));
  label_->setWordWrap(true);
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);  // the reading start: the right
  cancel_->setObjectName(QStringLiteral("bt_Cancel"));
  cancel_->setAutoDefault(false);
  bar_->setObjectName(QStringLiteral("pb_Progress"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(true);
  animation_->hide();

  auto* top = new QHBoxLayout;
  top->addWidget(label_, 1);
  top->addWidget(animation_);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);
  layout->addLayout(top, 1);
  layout->addWidget(bar_);
  layout->addLayout(bottom);

  connect(cancel_, &QPushButton::clicked, this, &TWaitFrm::CancelPressed);
}

TWaitFrm::~TWaitFrm() = default;

void TWaitFrm::ShowModeless() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  activateWindow();
  // One pass of events paints the window before the caller's work takes over the thread.
  QCoreApplication::processEvents();
}

void TWaitFrm::ShowAnimated(std::string_view text, int animation) {
  running_ = true;
  label_->setText(IsolatedRuns(FromUtf8(text)));
  // With the cancel button hidden, CancelPressed ignores Escape and the close box while an
  // animation runs.
  cancel_->hide();
  bar_->hide();
  animation_->Play(animation);
  ShowModeless();
}

void TWaitFrm::ShowProgress(std::string_view text, bool cancel_enabled) {
  running_ = true;
  label_->setText(IsolatedRuns(FromUtf8(text)));
  animation_->Stop();
  cancel_->show();
  cancel_->setEnabled(cancel_enabled);
  // The bar starts again at 0 for each operation.
  bar_->setValue(0);
  bar_->show();
  ShowModeless();
}

void TWaitFrm::SetText(std::string_view text) { label_->setText(IsolatedRuns(FromUtf8(text))); }

// Out-of-range values are clamped: 150 shows 100 and −5 shows 0.
void TWaitFrm::SetPosition(int percent) { bar_->setValue(std::clamp(percent, 0, 100)); }

void TWaitFrm::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TWaitFrm::Close() {
  running_ = false;
  animation_->Stop();
  hide();
}

void TWaitFrm::CancelPressed() {
  // asking_ prevents a second confirmation while one is open; a hidden or disabled cancel button
  // means the operation cannot be cancelled.
  if (asking_ || !running_ || !cancel_->isVisible() || !cancel_->isEnabled()) return;
  asking_ = true;
  // The window hides during the question so its stay-on-top frame does not cover the message, and
  // it comes back whatever the answer.
  hide();
  const int answer = ShowMessageDlg("تاييد لغو عمليات", TMsgDlgType::mtConfirmation, mbYesNo);
  asking_ = false;
  show();
  // Only Yes closes the window; No leaves the operation running.
  if (answer == mrYes) {
    running_ = false;
    Close();
  }
}

void TWaitFrm::reject() {
  // Escape is the cancel button when there is one to press; otherwise it does nothing.
  CancelPressed();
}

void TWaitFrm::closeEvent(QCloseEvent* event) {
  if (running_) {
    // While an operation runs, the close is refused and treated as a cancel request.
    event->ignore();
    CancelPressed();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace orv
