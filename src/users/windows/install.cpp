#include "users/windows/install.h"

#include "shell/windows/main_form.h"

namespace orv {

void InstallUserWindows(TMainForm&) {}

}  // namespace orv
