/*
 * Shows the splash picture by copying it tile by tile onto a canvas that starts transparent and
 * painting that canvas, in the order SplashTileOrder gives for the random source. Animate blocks
 * its caller: it pumps events after each tile, then waits in a local event loop. RunSplash
 * creates, animates and destroys the window only for the -s switch.
 */
#include "shell/windows/splash_form.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

#include "shell/splash_tiles.h"
#include "shell/windows/pictures.h"

namespace orv {

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(SplashPicture()),
      canvas_(picture_.size()) {
  setObjectName(QStringLiteral("SplashForm"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(picture_.size());
  canvas_.fill(Qt::transparent);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
  }
}

void TSplashForm::Animate(int hold_ms, std::function<int()> random) {
  if (!random) {
    random = [] { return QRandomGenerator::global()->bounded(1, kSplashTileColumns + 1); };
  }
  show();
  raise();
  for (const TSplashTile& tile : SplashTileOrder(random)) {
    const QRect r(tile.X(), tile.Y(), kSplashTileWidth, kSplashTileHeight);
    {
      QPainter p(&canvas_);
      // Source composition copies the tile's pixels, transparency included, instead of blending
      // them over the canvas.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawPixmap(r, picture_, r);
    }
    ++tiles_drawn_;
    // repaint paints the tile at once, before processEvents lets other events through.
    repaint(r);
    QCoreApplication::processEvents();
  }
  if (hold_ms > 0) {
    QEventLoop hold;
    QTimer::singleShot(hold_ms, &hold, &QEventLoop::quit);
    hold.exec();
  }
}

void TSplashForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawPixmap(0, 0, canvas_);
}

bool RunSplash(const QStringList& arguments, int hold_ms) {
  // arguments[0] is the program itself; the switch counts only as the first argument.
  if (arguments.size() < 2 || arguments.at(1) != QStringLiteral("-s")) return false;
  TSplashForm splash;
  splash.Animate(hold_ms);
  return true;
}

}  // namespace orv
