// The import subsystem's pictures:
//
//   import-copy-source.png   the source folder of the copy of the conversion definitions
//   import-copy-report.png   the copy's outcome when some files could not be copied
#include <QLineEdit>

#include "import/windows/copy_dest_select.h"
#include "screenshots/shots.h"
#include "shell/windows/message_form.h"

namespace orv {

void ShootImportWindows(TShots& shots) {
  {
    TImpFileCopyDestSelect dialog;
    dialog.findChild<QLineEdit*>(QStringLiteral("ed_Path"))
        ->setText(QStringLiteral("/home/admin/defs"));
    dialog.show();
    shots.Save(&dialog, "import-copy-source.png");
  }
  {
    TMessageForm message(QStringLiteral("کپي اين فايلها انجام نشد:\n"
                                        "TAGTEXT.DEF : I/O error 21 (Is a directory)\n"
                                        "اين موارد فايل نيستند و کپي نشدند:\nOLD"),
                         TMsgDlgType::mtError, mbOK, false);
    message.show();
    shots.Save(&message, "import-copy-report.png");
  }
}

}  // namespace orv
