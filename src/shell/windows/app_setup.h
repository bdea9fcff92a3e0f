#pragma once
// The application's look: its names, a font with Persian glyphs when one is installed, and
// the right-to-left reading order.

#include <QString>

class QApplication;

namespace orv {

// Sets the application's names and its font. The reading order is switched by the main
// window as it is created.
void SetupApplication(QApplication& app);

// The program's title, which the main window's caption and the custom message dialogs carry.
// The other windows' titles are their own: the program's name is not added to them.
QString ProgramTitle();

}  // namespace orv
