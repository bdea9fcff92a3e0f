// The GUI tests' main: one QApplication on the offscreen platform, set up as the program
// sets itself up.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "shell/windows/app_setup.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                   : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  orv::SetupApplication(app);
  // As the main window leaves it at start-up.
  QApplication::setLayoutDirection(Qt::RightToLeft);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
