#include "import/windows/install.h"

#include "import/copy_defs.h"
#include "import/windows/copy_dest_select.h"
#include "servers/windows/db_list_path_form.h"
#include "shell/windows/main_form.h"

namespace orv {

void InstallImportWindows(TMainForm& form) {
  form.SetCommand(QStringLiteral("mi_CopyFDT"), [] {
    CopyImportDefsToServer({AskImportDefsSource, AskServerFolder});
  });
}

}  // namespace orv
