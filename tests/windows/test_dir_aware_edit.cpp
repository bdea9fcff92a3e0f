// The direction-aware edit box asks for its keyboard layout on focus and on every change of
// its setting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

#include "platform/keyboard.h"
#include "text/windows/dir_aware_edit.h"

namespace orv::test {
namespace {

TEST(DirAwareEdit, AsksForTheLayoutOfItsText) {
  struct Case {
    TInititalKeyboardBehavior behavior;
    Qt::LayoutDirection direction;
    uint32_t layout;
  };
  const Case cases[] = {
      {TInititalKeyboardBehavior::ikb_Left, Qt::RightToLeft, platform::kLayoutUSEnglish},
      {TInititalKeyboardBehavior::ikb_Right, Qt::LeftToRight, platform::kLayoutPersian},
      {TInititalKeyboardBehavior::ikb_BidiMode, Qt::RightToLeft, platform::kLayoutPersian},
      {TInititalKeyboardBehavior::ikb_BidiMode, Qt::LeftToRight, platform::kLayoutUSEnglish},
  };
  for (const Case& c : cases) {
    QWidget window;
    window.setLayoutDirection(c.direction);
    TDirAwareEdit edit(&window);
    platform::ResetKeyboardLayoutRequests();

    // Setting the behaviour asks at once.
    edit.SetInitialKeyboardBehavior(c.behavior);
    EXPECT_EQ(platform::KeyboardLayoutRequestCount(), 1);
    EXPECT_EQ(platform::LastKeyboardLayoutRequest(), c.layout);

    // So does every focus.
    platform::ActivateKeyboardLayout(0);
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &focus);
    EXPECT_EQ(platform::LastKeyboardLayoutRequest(), c.layout);
    EXPECT_EQ(platform::KeyboardLayoutRequestCount(), 3);
  }
}

}  // namespace
}  // namespace orv::test
