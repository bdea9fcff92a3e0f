#pragma once
// TDirAwareEdit: an edit box that asks for the keyboard layout of its text whenever it
// receives the focus and whenever its setting changes, so that typing starts in the
// field's language: US English for ikb_Left, Persian for ikb_Right, and for ikb_BidiMode
// whichever matches the box's reading direction.

#include <QLineEdit>
#include <cstdint>

namespace orv {

enum class TInititalKeyboardBehavior { ikb_BidiMode, ikb_Left, ikb_Right };

class TDirAwareEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TDirAwareEdit(QWidget* parent = nullptr);

  TInititalKeyboardBehavior InitialKeyboardBehavior() const { return behavior_; }
  // Sets the behaviour and asks for its layout at once.
  void SetInitialKeyboardBehavior(TInititalKeyboardBehavior behavior);
  // The layout the box asks for under its current setting and reading direction.
  uint32_t KeyboardLayout() const;

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  TInititalKeyboardBehavior behavior_ = TInititalKeyboardBehavior::ikb_BidiMode;
};

}  // namespace orv
