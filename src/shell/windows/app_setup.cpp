#include "shell/windows/app_setup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace orv {

void SetupApplication(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("orvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("نرمافزار مديريت پايگاههاي تاويسک"));
  QApplication::setOrganizationName(QStringLiteral("Tavisk"));

  // Latin text in a plain sans face, Persian in a face drawn for it; both are preferred
  // over whatever the desktop picks, which may lack Persian glyphs or join them poorly.
  const QStringList installed = QFontDatabase::families();
  QStringList families;
  for (const char* name : {"Noto Sans", "Noto Sans Arabic", "Noto Naskh Arabic", "DejaVu Sans"}) {
    if (installed.contains(QString::fromLatin1(name))) families << QString::fromLatin1(name);
  }
  if (!families.isEmpty()) {
    QFont font = app.font();
    font.setFamilies(families);
    font.setPointSize(10);
    app.setFont(font);
  }
}

}  // namespace orv
