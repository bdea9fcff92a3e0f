#include "backup/windows/install.h"

#include "shell/windows/main_form.h"

namespace orv {

void InstallBackupWindows(TMainForm&) {}

}  // namespace orv
