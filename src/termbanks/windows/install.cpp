#include "termbanks/windows/install.h"

#include "shell/windows/main_form.h"

namespace orv {

void InstallTermBankWindows(TMainForm&) {}

}  // namespace orv
