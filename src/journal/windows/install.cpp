/*
 * Binds the main window's mi_Journal command to opening the modal journal window.
 */
#include "journal/windows/install.h"

#include "journal/windows/journal_form.h"
#include "shell/windows/main_form.h"

namespace orv {

void InstallJournalWindows(TMainForm& form) {
  form.SetCommand(QStringLiteral("mi_Journal"), [&form] { OpenJournalWindow(&form); });
}

}  // namespace orv
