#pragma once
// Pieces the users and settings windows share: UTF-8 <-> QString, a labelled edit box, a
// tool-bar command, and the run of a command inside a window.

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QStyle>
#include <QToolBar>

#include <functional>
#include <string>
#include <string_view>

#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"
#include "ui/windows/icons.h"

namespace orv::users_ui {

inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string U(const QString& s) { return s.toUtf8().toStdString(); }

// The fixed-size dialog frame of the settings dialogs.
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// An edit box: `latin` boxes read left to right and start with the US layout, the others
// with the Persian one.
inline TDirAwareEdit* MakeEdit(QWidget* parent, const char* name, bool latin, int max_length) {
  auto* e = new TDirAwareEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  if (latin) {
    e->setLayoutDirection(Qt::LeftToRight);
    e->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);
  } else {
    e->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Right);
  }
  if (max_length > 0) e->setMaxLength(max_length);
  return e;
}

inline QLabel* MakeLabel(QWidget* parent, const char* name, std::string_view text) {
  auto* l = new QLabel(Q(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A tool-bar command with its hint.
inline QAction* MakeTool(QToolBar* bar, const char* name, std::string_view hint,
                         const char* icon) {
  QAction* a = bar->addAction(ProgramIcon(icon), Q(hint));
  a->setObjectName(QString::fromLatin1(name));
  a->setToolTip(Q(hint));
  a->setStatusTip(Q(hint));
  return a;
}

// Runs a command of a window: its EAbort ends only the command, the window stays.
inline void RunInWindow(const std::function<void()>& command) { RunCommand(command); }

}  // namespace orv::users_ui
