#pragma once
// What every window of the program does alike, installed once on the application:
//
// - When a dialog closes, the window that opened it (the next modal window, else the
//   dialog's parent, else the main window) becomes the active one again, so that keys go on
//   to where the administrator was: a desktop's window manager does not always pick it when
//   the dialog was closed by a mouse click, or when a question and its window close one
//   right after the other.
// - Grids and lists show their cells with the left-to-right runs isolated (paths, Latin
//   names, numbers with units), by the item delegate of text/windows/bidi_text.h, unless a
//   window gives a view a delegate of its own.

class QApplication;

namespace orv {

void InstallWindowBehaviour(QApplication& app);

}  // namespace orv
