#include "shell/windows/pictures.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "shell/splash_tiles.h"

namespace orv {

QPixmap SplashPicture() {
  QPixmap pixmap(kSplashWidth, kSplashHeight);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QPainterPath card;
  card.addRoundedRect(QRectF(4, 4, kSplashWidth - 8, kSplashHeight - 8), 22, 22);
  QLinearGradient fill(0, 0, kSplashWidth, kSplashHeight);
  fill.setColorAt(0.0, QColor(0x0B, 0x3C, 0x5D));
  fill.setColorAt(1.0, QColor(0x12, 0x7A, 0x7A));
  p.fillPath(card, fill);
  p.setPen(QPen(QColor(255, 255, 255, 90), 2));
  p.drawPath(card);

  // Shelves of books on the left.
  const QColor spines[] = {QColor(0xF2, 0xB1, 0x34), QColor(0xED, 0x55, 0x3B),
                           QColor(0xF6, 0xF1, 0xE9), QColor(0x47, 0xAB, 0x6C)};
  for (int shelf = 0; shelf < 3; ++shelf) {
    const int base = 78 + shelf * 52;
    p.fillRect(QRect(34, base, 120, 4), QColor(255, 255, 255, 160));
    for (int i = 0; i < 9; ++i) {
      const int h = 26 + (i * 7 + shelf * 5) % 14;
      p.fillRect(QRect(38 + i * 12, base - h, 10, h), spines[(i + shelf) % 4]);
    }
  }

  QFont title = QApplication::font();
  title.setPixelSize(58);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.setLayoutDirection(Qt::RightToLeft);
  p.drawText(QRect(170, 30, 300, 90), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("تاويسک"));

  QFont sub = QApplication::font();
  sub.setPixelSize(17);
  p.setFont(sub);
  p.setPen(QColor(255, 255, 255, 230));
  p.drawText(QRect(170, 120, 300, 40), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("نرمافزار مديريت پايگاههاي تاويسک"));
  sub.setPixelSize(14);
  p.setFont(sub);
  p.setPen(QColor(255, 255, 255, 170));
  p.drawText(QRect(170, 160, 300, 30), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("(Admin)"));
  return pixmap;
}

namespace {

QPixmap Icon(const QColor& body, bool cylinder, bool on) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(body);
  if (cylinder) {
    p.drawRect(QRectF(2.5, 3.5, 9, 10));
    p.drawEllipse(QRectF(2.5, 1.5, 9, 4));
    p.drawEllipse(QRectF(2.5, 11.5, 9, 4));
  } else {
    p.drawRect(QRectF(2.5, 1.5, 9, 13));
    p.drawLine(QPointF(4, 5), QPointF(10, 5));
    p.drawLine(QPointF(4, 8), QPointF(10, 8));
  }
  p.setBrush(on ? QColor(0x2E, 0xB8, 0x4B) : QColor(0xD3, 0x2F, 0x2F));
  p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
  return pixmap;
}

}  // namespace

QPixmap ServerIcon(bool connected) {
  return Icon(QColor(0xB0, 0xBE, 0xC5), false, connected);
}

QPixmap DatabaseIcon(bool active) { return Icon(QColor(0xF2, 0xB1, 0x34), true, active); }

}  // namespace orv
