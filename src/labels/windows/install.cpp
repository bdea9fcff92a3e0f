#include "labels/windows/install.h"

#include "shell/windows/main_form.h"

namespace orv {

void InstallLabelWindows(TMainForm&) {}

}  // namespace orv
