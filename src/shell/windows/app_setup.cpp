#include "shell/windows/app_setup.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QTranslator>

#include <algorithm>

#include "shell/windows/window_behaviour.h"
#include "ui/windows/fonts.h"
#include "ui/windows/icons.h"
#include "platform/keyboard.h"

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

// The platform style with a little more room around a push button's text: Persian captions
// with an icon otherwise run to the button's edge.
class TProgramStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_PushButton) result.rwidth() += 12;
    return result;
  }

  // A right-to-left button with an icon: the icon at the right of the centred pair and the
  // text beside it, as a left-to-right button has them mirrored. (The base style leaves the
  // text at the button's left edge.)
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButtonLabel || !button || button->icon.isNull() ||
        button->text.isEmpty() || button->direction != Qt::RightToLeft) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    const QRect area = button->rect.adjusted(4, 0, -4, 0);
    const QSize icon_size = button->iconSize;
    const int gap = 4;
    const int text_width = button->fontMetrics.horizontalAdvance(button->text);
    const int total = std::min(area.width(), icon_size.width() + gap + text_width);
    const int right = area.center().x() + (total + 1) / 2;
    const QRect icon_rect(right - icon_size.width(), area.center().y() - icon_size.height() / 2,
                          icon_size.width(), icon_size.height());
    const QIcon::Mode mode = (button->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled;
    button->icon.paint(painter, icon_rect, Qt::AlignCenter, mode);
    const QRect text_rect(right - total, area.top(), total - icon_size.width() - gap, area.height());
    drawItemText(painter, text_rect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextShowMnemonic,
                 button->palette, button->state & State_Enabled, button->text,
                 QPalette::ButtonText);
  }
};

}  // namespace

QString ProgramTitle() { return QStringLiteral("نرمافزار مديريت پايگاههاي تاويسک"); }

void SetupApplication(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("orvane"));
  // No display name: the platform would add it to every window's title.
  QApplication::setOrganizationName(QStringLiteral("Tavisk"));
  QApplication::setDesktopFileName(QStringLiteral("orvane"));
  QApplication::setWindowIcon(ProgramIcon());
  QApplication::setStyle(new TProgramStyle);
  UseProgramIcons();
  // Text fields switch the keyboard's layout where the window system lets a program do it.
  platform::SetWindowSystem(QGuiApplication::platformName().toStdString());
  InstallWindowBehaviour(app);

  // Qt's own texts (the file, colour and print dialogs, the preview's tool bar) in the
  // program's language, Persian, whatever the desktop's; and always Qt's own dialogs, which
  // follow the program's right-to-left reading order.
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  }
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

  const QStringList families = PreferredFontFamilies();
  if (!families.isEmpty()) {
    QFont font = app.font();
    font.setFamilies(families);
    font.setPointSize(10);
    app.setFont(font);
  }
}

}  // namespace orv
