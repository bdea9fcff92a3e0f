/*
 * Bridges QString to the UTF-8 run isolation: text goes to UTF-8, through IsolateLeftToRightRuns
 * and back, and the delegate applies this only to the text a cell draws.
 */
#include "text/windows/bidi_text.h"

#include "text/bidi.h"

namespace orv {

QString IsolatedRuns(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const std::string out =
      IsolateLeftToRightRuns(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

QString IsolatedWhole(const QString& text) {
  if (text.isEmpty()) return text;
  // A left-to-right isolate and its pop directional isolate around the whole text; an empty text
  // gets neither.
  return QChar(0x2066) + text + QChar(0x2069);
}

QString TBidiItemDelegate::displayText(const QVariant& value, const QLocale& locale) const {
  return IsolatedRuns(QStyledItemDelegate::displayText(value, locale));
}

}  // namespace orv
