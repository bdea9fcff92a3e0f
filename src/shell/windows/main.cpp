// orvane: the administration client of Tavisk.

#include <QApplication>
#include <clocale>

#include "shell/windows/app_setup.h"
#include "shell/windows/main_form.h"
#include "shell/windows/program.h"
#include "shell/windows/qt_ui.h"
#include "shell/windows/splash_form.h"

// Takes the C locale from the environment, sets up the application, builds the main form and its
// subsystem windows, runs the splash, then shows the form and enters the event loop.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  orv::SetupApplication(app);
  orv::TQtUserInterface ui;

  orv::TMainForm main_form;
  orv::InstallSubsystemWindows(main_form);
  orv::RunSplash(QApplication::arguments());
  main_form.show();
  return QApplication::exec();
}
