#include "databases/windows/install.h"

#include "shell/windows/main_form.h"

namespace orv {

void InstallDatabaseWindows(TMainForm&) {}

}  // namespace orv
