#pragma once
// orvane_screenshots: what every subsystem's pictures are taken with. main.cpp starts the
// stand-in server (with its demo content), logs in, and then hands this to each subsystem's
// Shoot...Windows function, each in a file of its own here.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

namespace orv {

class TMainForm;

struct TShots {
  QString out;            // the output directory
  QString only;           // when not empty: take only pictures whose file name contains it
  TMainForm* form = nullptr;
  bool connected = false;  // logged in on the stand-in server (slot 1 of the dispatcher)
  uint16_t port = 0;
  std::string password;
  std::string server_root;  // the stand-in server's data directory
  bool check = false;        // look at each window for cut texts and direction
  mutable int findings = 0;

  bool Wanted(const char* name) const;
  // Lets pending events through (layouts, paints).
  static void Settle();
  // Renders the widget into OUT_DIR/name (a .png name) and prints the path.
  void Save(QWidget* w, const char* name) const;
};

void ShootDatabaseWindows(TShots& shots);
void ShootUserWindows(TShots& shots);
void ShootTermBankWindows(TShots& shots);
void ShootBackupWindows(TShots& shots);
void ShootMasterFileWindows(TShots& shots);
void ShootImportWindows(TShots& shots);
void ShootLabelWindows(TShots& shots);
void ShootJournalWindows(TShots& shots);

}  // namespace orv
