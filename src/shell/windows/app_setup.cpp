#include "shell/windows/app_setup.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "ui/windows/fonts.h"

namespace orv {
namespace {

// The program's icon, drawn as the one installed for desktop menus: books on a shelf.
QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    p.setPen(Qt::NoPen);
    auto box = [&p](qreal x, qreal y, qreal w, qreal h, qreal r, const char* color) {
      p.setBrush(QColor(color));
      p.drawRoundedRect(QRectF(x, y, w, h), r, r);
    };
    box(8, 8, 240, 240, 40, "#1f6f78");
    box(48, 196, 160, 12, 4, "#e8e2d0");
    box(56, 64, 30, 128, 4, "#f4f1e8");
    box(92, 48, 30, 144, 4, "#f2b84b");
    box(128, 72, 30, 120, 4, "#f4f1e8");
    p.save();
    p.translate(175, 192);
    p.rotate(-14);
    box(-15, -106, 30, 112, 4, "#d9603b");
    p.restore();
    box(62, 80, 18, 6, 0, "#1f6f78");
    box(98, 64, 18, 6, 0, "#1f6f78");
    box(134, 88, 18, 6, 0, "#1f6f78");
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

void SetupApplication(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("orvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("نرمافزار مديريت پايگاههاي تاويسک"));
  QApplication::setOrganizationName(QStringLiteral("Tavisk"));
  QApplication::setDesktopFileName(QStringLiteral("orvane"));
  QApplication::setWindowIcon(ProgramIcon());

  const QStringList families = PreferredFontFamilies();
  if (!families.isEmpty()) {
    QFont font = app.font();
    font.setFamilies(families);
    font.setPointSize(10);
    app.setFont(font);
  }
}

}  // namespace orv
