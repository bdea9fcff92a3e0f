#include "shell/windows/app_setup.h"

#include <QApplication>
#include <QFont>

#include "ui/windows/fonts.h"

namespace orv {

void SetupApplication(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("orvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("نرمافزار مديريت پايگاههاي تاويسک"));
  QApplication::setOrganizationName(QStringLiteral("Tavisk"));

  const QStringList families = PreferredFontFamilies();
  if (!families.isEmpty()) {
    QFont font = app.font();
    font.setFamilies(families);
    font.setPointSize(10);
    app.setFont(font);
  }
}

}  // namespace orv
