#pragma once
// TDBsAdd: the database definition dialog of the database list, for adding a new database
// ("افزودن يک پايگاه جديد") or introducing an existing one ("معرفي يک پايگاه موجود"): id, the
// two names, the server path, the definition path (hidden on a personal-library server)
// and the parent box.

#include <QDialog>

#include "databases/database_list.h"

class QCheckBox;
class QLabel;

namespace orv {

class TDirAwareEdit;

class TDBsAddForm : public QDialog {
  Q_OBJECT

 public:
  TDBsAddForm(bool introduce, bool personal_server, const TDefinitionFields& fields,
              QWidget* parent = nullptr);
  // What the boxes hold.
  TDefinitionFields Fields() const;

 private:
  TDirAwareEdit* ed_id_;
  TDirAwareEdit* ed_name_fa_;
  TDirAwareEdit* ed_name_en_;
  TDirAwareEdit* ed_server_path_;
  TDirAwareEdit* ed_dos_path_;
  QCheckBox* cb_parent_;
};

// Shows the dialog modally; `fields` receives what was entered (also when cancelled). True
// on OK.
bool AskDefinitionDialog(QWidget* parent, bool introduce, bool personal_server,
                         TDefinitionFields& fields);

}  // namespace orv
