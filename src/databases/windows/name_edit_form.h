#pragma once
// TNameEdit: a number and a name in either script ("تدوين پايگاه پدر": the parent table's
// entries). Other tables use it with a caption, labels and a check of their own: the check
// receives the number when the dialog is about to close with OK and may keep it open (after
// its own message).

#include <QDialog>
#include <functional>
#include <string>

#include "databases/parent_dbs.h"

namespace orv {

class TDirAwareEdit;

struct TNameEditOptions {
  QString caption = QStringLiteral("تدوين پايگاه پدر");
  QString number_label = QStringLiteral("شماره");
  QString persian_label = QStringLiteral("نام فارسي پايگاه");
  QString latin_label = QStringLiteral("نام لاتين پايگاه");
  int persian_capacity = static_cast<int>(kParentPersianNameCapacity);
  int latin_capacity = static_cast<int>(kParentLatinNameCapacity);
  bool lock_number = false;
  // True when the number (as typed) may be taken; by default a parent number (1 to 65535),
  // else "شماره مناسبي وارد نشده است.".
  std::function<bool(const std::string& number)> check;
};

class TNameEditForm : public QDialog {
  Q_OBJECT

 public:
  TNameEditForm(const TNameFields& fields, TNameEditOptions options, QWidget* parent = nullptr);
  TNameFields Fields() const;

  void accept() override;

 private:
  TNameEditOptions options_;
  TDirAwareEdit* ed_number_;
  TDirAwareEdit* ed_name_fa_;
  TDirAwareEdit* ed_name_en_;
};

// Shows the dialog modally; `fields` receives what was entered on OK.
bool AskNameDialog(QWidget* parent, TNameFields& fields, TNameEditOptions options = {});

}  // namespace orv
