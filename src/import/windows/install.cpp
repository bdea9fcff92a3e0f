#include "import/windows/install.h"

#include "shell/windows/main_form.h"

namespace orv {

void InstallImportWindows(TMainForm&) {}

}  // namespace orv
