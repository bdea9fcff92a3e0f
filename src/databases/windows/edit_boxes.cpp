/*
 * Builds the subsystem's edit boxes and labels, each with a control name. A Latin box is laid out
 * left to right and starts with the left keyboard behaviour; any other box starts with the right
 * one.
 */
#include "databases/windows/edit_boxes.h"

#include <QLabel>

#include "text/windows/dir_aware_edit.h"

namespace orv {

TDirAwareEdit* MakeEdit(QWidget* parent, const char* name, TBoxText text, int max_length) {
  auto* e = new TDirAwareEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMaxLength(max_length);
  if (text == TBoxText::kLatin) {
    e->setLayoutDirection(Qt::LeftToRight);
    e->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);
  } else {
    e->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Right);
  }
  return e;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace orv
