/*
 * Binds the two master-file menu commands, check and reorganize, to the maintenance routines, each
 * run on the directory of the database open in the request dispatcher.
 */
#include "masterfile/windows/install.h"

#include "masterfile/maintenance.h"
#include "requests/dispatcher.h"
#include "shell/windows/main_form.h"
#include "ui/messages.h"

namespace orv {
namespace {

// The active database's directory (its definition path), or the command ends quietly.
std::string ActiveDirectory() {
  const TRequestDispatcher* d = RequestDispatcher();
  // A missing dispatcher, an open database id of 0 or an empty path each end the command.
  if (!d || d->OpenDBID == 0 || d->OpenDBPath.empty()) AbortCommand();
  return d->OpenDBPath;
}

}  // namespace

void InstallMasterFileWindows(TMainForm& form) {
  form.SetCommand(QStringLiteral("mi_CheckMstr"), [] {
    // Each run gets fresh default settings with only the directory filled in.
    master::TMaintenanceSettings s;
    s.dir = ActiveDirectory();
    master::CheckMasterFile(s);
  });
  form.SetCommand(QStringLiteral("mi_ReorgMstr"), [] {
    master::TMaintenanceSettings s;
    s.dir = ActiveDirectory();
    master::ReorganizeMasterFile(s);
  });
}

}  // namespace orv
