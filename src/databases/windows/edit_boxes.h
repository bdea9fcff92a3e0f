#pragma once
// The edit boxes and labels of the subsystem's dialogs: a box for a Persian text (right to
// left, the Persian keyboard), or for a Latin text, a number or a path (left to right, the US
// keyboard), with its control name and its length limit.

#include <QString>

class QLabel;
class QWidget;

namespace orv {

class TDirAwareEdit;

enum class TBoxText { kPersian, kLatin };

TDirAwareEdit* MakeEdit(QWidget* parent, const char* name, TBoxText text, int max_length);
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text);

}  // namespace orv
