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
  // One face that has both Latin and Persian glyphs: the preview replays the pages it was
  // given with the font's first face, and glyphs taken from a fallback face come out as the
  // wrong letters there ("پايگاه" as "بانگاه").
  const QStringList installed = QFontDatabase::families();
  const QStringList families = PreferredFontFamilies();
  if (installed.contains(QStringLiteral("DejaVu Sans"))) {
    font.setFamily(QStringLiteral("DejaVu Sans"));
  } else if (!families.isEmpty()) {
    font.setFamilies(families);
  }
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::PreferAntialias));
  return font;
}

}  // namespace orv
