/*
 * Wires the main form's import commands to their windows: copying the import definitions to a
 * server, the field definition tables, and then the method list and the conversion run for each of
 * ISO 2709, tagged and DBF. Every handler except the copy captures the form by reference, so the
 * form must outlive its commands.
 */
#include "import/windows/install.h"

#include "import/copy_defs.h"
#include "import/windows/copy_dest_select.h"
#include "import/windows/fdt_forms.h"
#include "import/windows/get_files_form.h"
#include "import/windows/method_forms.h"
#include "servers/windows/db_list_path_form.h"
#include "shell/windows/main_form.h"

namespace orv {

void InstallImportWindows(TMainForm& form) {
  form.SetCommand(QStringLiteral("mi_CopyFDT"), [] {
    // The copy is given two prompt functions rather than a window.
    CopyImportDefsToServer({AskImportDefsSource, AskServerFolder});
  });
  form.SetCommand(QStringLiteral("mi_FDTFiles"), [&form] { ShowFieldDefinitionTables(&form); });
  // The conversion methods of each kind, and the conversion runs.
  form.SetCommand(QStringLiteral("ISO27091"),
                  [&form] { ShowMethodList(TMethodKind::kIso, &form); });
  form.SetCommand(QStringLiteral("TaggedFormat1"),
                  [&form] { ShowMethodList(TMethodKind::kTagged, &form); });
  // The command names do not always match the kind they open (this one opens the DBF list), so go
  // by the kind passed here.
  form.SetCommand(QStringLiteral("ISO27092"),
                  [&form] { ShowMethodList(TMethodKind::kDbf, &form); });
  form.SetCommand(QStringLiteral("ISO2709Timu2"),
                  [&form] { RunConversionCommand(TMethodKind::kIso, &form); });
  form.SetCommand(QStringLiteral("miTag2Timu"),
                  [&form] { RunConversionCommand(TMethodKind::kTagged, &form); });
  form.SetCommand(QStringLiteral("DBFTimu2"),
                  [&form] { RunConversionCommand(TMethodKind::kDbf, &form); });
}

}  // namespace orv
