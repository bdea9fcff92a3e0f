#include "backup/windows/install.h"

#include <signal.h>

#include "backup/windows/backup_forms.h"
#include "shell/windows/main_form.h"

namespace orv {

void InstallBackupWindows(TMainForm& form) {
  // A write beyond a file-size limit fails with an error to report instead of ending us.
  signal(SIGXFSZ, SIG_IGN);
  form.SetCommand(QStringLiteral("mi_Backup"), [&form] { ShowBackupList(&form); });
  form.SetCommand(QStringLiteral("mi_Identify"), [&form] { ShowIdentification(&form); });
  form.SetCommand(QStringLiteral("mi_Control"), [&form] { VerifyBackup(&form); });
  form.SetCommand(QStringLiteral("mi_Restore"), [&form] { RestoreBackup(&form); });
}

}  // namespace orv
