#pragma once
// The application's look: its names, a font with Persian glyphs when one is installed, and
// the right-to-left reading order.

class QApplication;

namespace orv {

// Sets the application's names and its font. The reading order is switched by the main
// window as it is created.
void SetupApplication(QApplication& app);

}  // namespace orv
