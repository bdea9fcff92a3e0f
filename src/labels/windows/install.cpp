#include "labels/windows/install.h"

#include "labels/windows/label_generate_form.h"
#include "labels/windows/label_prn_form.h"
#include "shell/windows/main_form.h"

namespace orv {

void InstallLabelWindows(TMainForm& form) {
  // The generation dialog lives for the whole run (its fields keep what was typed last).
  auto* generate = new TLabelGenerate(&form);
  SetLabelGenerateForm(generate);
  form.SetCommand(QStringLiteral("mi_Label"), [&form, generate] { OpenLabelWindow(&form, generate); });
}

}  // namespace orv
