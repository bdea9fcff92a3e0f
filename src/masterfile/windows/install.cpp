#include "masterfile/windows/install.h"

#include "shell/windows/main_form.h"

namespace orv {

void InstallMasterFileWindows(TMainForm&) {}

}  // namespace orv
