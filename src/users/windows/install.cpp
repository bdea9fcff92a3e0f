/*
 * Binds main-menu command names to the functions that open the users, schemes and settings
 * windows; each handler keeps the form's pointer and passes it as the window's parent, so the form
 * has to outlive its commands.
 */
#include "users/windows/install.h"

#include "shell/windows/main_form.h"
#include "users/windows/schemes_form.h"
#include "users/windows/settings_forms.h"
#include "users/windows/users_form.h"

namespace orv {

void InstallUserWindows(TMainForm& form) {
  TMainForm* f = &form;
  form.SetCommand("mi_UsrSec", [f] { ShowAccessSchemes(f); });
  form.SetCommand("mi_DefUser", [f] { ShowServerUsers(f); });
  form.SetCommand("mi_AdminPas", [f] { EditAdminPassword(f); });
  form.SetCommand("mi_Sync", [f] { EditAdminConcurrent(f); });
  form.SetCommand("mi_Web", [f] { EditWebAccess(f); });
  form.SetCommand("mi_EdtName", [f] { EditCentreNames(f); });
  form.SetCommand("mi_EditCenterKind", [f] { EditCentreKind(f); });
  form.SetCommand("mi_ERSpec", [f] { EditDigitalResources(f); });
  form.SetCommand("mi_CircSrvs", [f] { EditCircServers(f); });
  form.SetCommand("mi_AdminRepositoryInf", [f] { EditAdministratorRepositoryUser(f); });
}

}  // namespace orv
