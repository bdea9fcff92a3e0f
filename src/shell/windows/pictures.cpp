/*
 * Draws the program's pictures with QPainter and the icon theme. SplashPicture paints a rounded
 * gradient card, three rows of coloured book spines and right-aligned lines of text onto a
 * transparent pixmap of the splash size. The two icon functions render 16-pixel pixmaps from
 * ProgramIcon names.
 */
#include "shell/windows/pictures.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "shell/splash_tiles.h"
#include "ui/windows/icons.h"

namespace orv {

QPixmap SplashPicture() {
  QPixmap pixmap(kSplashWidth, kSplashHeight);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QPainterPath card;
  // The card is inset 4 pixels so the 2-pixel outline and its antialiasing stay inside the pixmap;
  // the corners outside the card stay transparent.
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
    // Shelf lines run at y 78, 130 and 182. Each book stands on its line and is 26 to 39 pixels
    // tall; book 2 on shelf 0 is 26 + 14 % 14 = 26.
    const int base = 78 + shelf * 52;
    p.fillRect(QRect(34, base, 120, 4), QColor(255, 255, 255, 160));
    for (int i = 0; i < 9; ++i) {
      const int h = 26 + (i * 7 + shelf * 5) % 14;
      // Books are 10 wide on a 12-pixel pitch, so nine span x 38 to 144 on the shelf from 34 to
      // 154; the colour index shifts by one per shelf.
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

// The status panel's icons come from the program's icon theme: the connection's state, and
// the database greyed while none is open.
QPixmap ServerIcon(bool connected) {
  return ProgramIcon(connected ? "network-connect" : "network-disconnect").pixmap(16, 16);
}

QPixmap DatabaseIcon(bool active) {
  return ProgramIcon("server-database").pixmap(16, 16, active ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace orv
