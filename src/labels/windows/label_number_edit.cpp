/*
 * Validates number fields and normalises them in place. Persian and Arabic-Indic digits are
 * rewritten as ASCII digits. For measures, '.', '/' or U+066B becomes '.', and only one is
 * allowed. An empty field is Intermediate.
 */
#include "labels/windows/label_number_edit.h"

namespace orv {

QValidator::State TLabelNumberValidator::validate(QString& input, int&) const {
  int separators = 0;
  for (QChar& c : input) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') continue;
    if ((u >= 0x06F0 && u <= 0x06F9) || (u >= 0x0660 && u <= 0x0669)) {
      c = QChar(u'0' + (u >= 0x06F0 ? u - 0x06F0 : u - 0x0660));
      continue;
    }
    if (!whole_ && (u == u'.' || u == u'/' || u == 0x066B)) {
      c = QLatin1Char('.');
      if (++separators > 1) return Invalid;
      continue;
    }
    return Invalid;
  }
  return input.isEmpty() ? Intermediate : Acceptable;
}

}  // namespace orv
