/*
 * Calls each subsystem's install function in turn on the same main window so each can attach its
 * commands and procedures; items that no install call provides keep their disabled state.
 */
#include "shell/windows/program.h"

#include "backup/windows/install.h"
#include "databases/windows/install.h"
#include "import/windows/install.h"
#include "journal/windows/install.h"
#include "labels/windows/install.h"
#include "masterfile/windows/install.h"
#include "shell/windows/main_form.h"
#include "termbanks/windows/install.h"
#include "users/windows/install.h"

namespace orv {

void InstallSubsystemWindows(TMainForm& form) {
  InstallDatabaseWindows(form);
  InstallUserWindows(form);
  InstallTermBankWindows(form);
  InstallBackupWindows(form);
  InstallMasterFileWindows(form);
  InstallImportWindows(form);
  InstallLabelWindows(form);
  InstallJournalWindows(form);
}

}  // namespace orv
