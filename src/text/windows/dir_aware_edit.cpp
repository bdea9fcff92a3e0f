/*
 * Works out a keyboard layout from the box's setting and activates it when the setting changes and
 * each time focus arrives. For ikb_BidiMode the layout follows the widget's layout direction.
 */
#include "text/windows/dir_aware_edit.h"

#include "platform/keyboard.h"

namespace orv {

TDirAwareEdit::TDirAwareEdit(QWidget* parent) : QLineEdit(parent) {}

void TDirAwareEdit::SetInitialKeyboardBehavior(TInititalKeyboardBehavior behavior) {
  behavior_ = behavior;
  platform::ActivateKeyboardLayout(KeyboardLayout());
}

uint32_t TDirAwareEdit::KeyboardLayout() const {
  switch (behavior_) {
    case TInititalKeyboardBehavior::ikb_Left:
      return platform::kLayoutUSEnglish;
    case TInititalKeyboardBehavior::ikb_Right:
      return platform::kLayoutPersian;
    case TInititalKeyboardBehavior::ikb_BidiMode:
      break;
  }
  // Reached for ikb_BidiMode: a left-to-right widget gets US English, and any other direction gets
  // Persian.
  return layoutDirection() == Qt::LeftToRight ? platform::kLayoutUSEnglish
                                              : platform::kLayoutPersian;
}

void TDirAwareEdit::focusInEvent(QFocusEvent* event) {
  // The base handler runs first, so the layout switch comes after Qt's own focus handling.
  QLineEdit::focusInEvent(event);
  platform::ActivateKeyboardLayout(KeyboardLayout());
}

}  // namespace orv
