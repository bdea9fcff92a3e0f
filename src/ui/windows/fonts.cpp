#include "ui/windows/fonts.h"

#include <QFontDatabase>

namespace orv {

QStringList PreferredFontFamilies() {
  const QStringList installed = QFontDatabase::families();
  QStringList families;
  for (const char* name : {"Noto Sans", "Noto Sans Arabic", "Noto Naskh Arabic", "DejaVu Sans"}) {
    if (installed.contains(QString::fromLatin1(name))) families << QString::fromLatin1(name);
  }
  return families;
}

QFont PrintFont() {
  QFont font;
  const QStringList families = PreferredFontFamilies();
  if (!families.isEmpty()) font.setFamilies(families);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::PreferAntialias));
  return font;
}

}  // namespace orv
