#pragma once
// The program's icons: a few icons of the Breeze theme, bundled with the program as an icon
// theme of its own ("orvane", under :/icons), so that the windows look the same on every
// desktop. They are looked up by their freedesktop names through QIcon::fromTheme; a name
// the bundle lacks comes from the desktop's Breeze theme when it is installed.
//
// Tool bars show each button's caption under its icon where the bar has room for all of
// them, and the icon alone (its tooltip names it) where it has not.

#include <QIcon>
#include <QString>

class QToolBar;

namespace orv {

// Makes the bundled theme the program's icon theme (once; later calls do nothing).
void UseProgramIcons();

// The icon of a freedesktop name ("list-add", "document-print", ...): from the program's
// theme, else the bundled file of that name. A null icon for a name the program does not have.
QIcon ProgramIcon(const char* name);

// A tool button's caption from its hint: the hint without the key it names in parentheses
// ("حذف يک پايگاه(Del)" gives "حذف يک پايگاه").
QString ToolCaption(const QString& hint);

// Gives every action of the bar its caption (ToolCaption of its tooltip or text) and keeps
// the bar showing the captions under the icons whenever its width holds them all.
void FitToolBarText(QToolBar* bar);

}  // namespace orv
