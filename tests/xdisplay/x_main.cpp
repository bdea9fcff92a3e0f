// The main of the real-display tests: the X display first, then one QApplication on Qt's xcb
// platform, set up as the program sets itself up. Without a display the tests skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <string>

#include "shell/windows/app_setup.h"
#include "x_display.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  std::string why;
  const bool listing = GTEST_FLAG_GET(list_tests);
  const bool display = !listing && orv::test::StartDisplay(why);
  qputenv("QT_QPA_PLATFORM", display ? "xcb" : "offscreen");
  int rc = 0;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    orv::SetupApplication(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    rc = RUN_ALL_TESTS();
  }
  orv::test::StopDisplay();
  return rc;
}
