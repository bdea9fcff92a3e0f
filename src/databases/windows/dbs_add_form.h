#pragma once
// TDBsAdd: the database definition dialog of the database list, for adding a new database
// ("افزودن يک پايگاه جديد") or introducing an existing one ("معرفي يک پايگاه موجود"): id, the
// two names, the server path, the definition path (hidden on a personal-library server)
// and the parent box.

#include <QDialog>
#include <exception>
#include <optional>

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
  // Fills the boxes, and puts the focus in the box of `field` (the first box for none).
  void ShowFields(const TDefinitionFields& fields);
  void FocusField(TDefinitionBox field);

  // With an attempt, OK runs it on what the boxes hold while the dialog stays open: a
  // refusal keeps the dialog (and what was typed) with the focus on the box at fault;
  // success or the command's end closes it.
  void SetAttempt(TDefinitionAttempt attempt) { attempt_ = std::move(attempt); }
  std::optional<TAttempt> LastAttempt() const { return last_; }
  const TDefinitionFields& AttemptedFields() const { return attempted_; }
  // An exception the attempt threw, to be thrown again once the dialog is closed.
  std::exception_ptr Failure() const { return failure_; }
  void accept() override;

 private:
  TDefinitionAttempt attempt_;
  std::optional<TAttempt> last_;
  TDefinitionFields attempted_;
  std::exception_ptr failure_;
  bool attempting_ = false;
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
// The same with the attempt on each OK (TDBsDefineHost::AskDefinitionUntil).
std::optional<TAttempt> AskDefinitionDialog(QWidget* parent, bool introduce, bool personal_server,
                                            TDefinitionFields& fields,
                                            const TDefinitionAttempt& attempt);

}  // namespace orv
