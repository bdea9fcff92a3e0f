/*
 * Connects this subsystem to the main window. It provides the server list and parent table
 * commands, and the session's procedures for selecting, opening and closing a database.
 */
#include "databases/windows/install.h"

#include "databases/active_database.h"
#include "databases/db_common.h"
#include "databases/windows/db_select_form.h"
#include "databases/windows/dbs_define_form.h"
#include "databases/windows/parent_dbs_form.h"
#include "shell/windows/main_form.h"

namespace orv {

void InstallDatabaseWindows(TMainForm& form) {
  // The database list window lives as long as the main window.
  auto* list = new TDBsDefineForm(&form);
  form.SetCommand(QStringLiteral("mi_ServerList"), [list] {
    RequireSessionDBList();
    list->Refill();
    list->show();
    list->raise();
    list->activateWindow();
  });
  // Both lambdas capture the main form by reference, so they rely on it outliving the commands it
  // holds.
  form.SetCommand(QStringLiteral("mi_Parent"), [&form] { ShowParentTable(&form); });

  TSessionProcedures procedures;
  procedures.select_database = [&form] { return SelectDatabase(&form); };
  procedures.open_database = OpenDatabaseForAdmin;
  procedures.close_database = CloseDatabaseForAdmin;
  form.SetSessionProcedures(procedures);
}

}  // namespace orv
