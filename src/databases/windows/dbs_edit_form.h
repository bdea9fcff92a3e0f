#pragma once
// TDbsEdit: the database edit dialog, in two pages. The first offers the radio group of
// what to change (id, names, child to parent, definition path) with "تاييد" and "لغو"; the
// second holds only the chosen item's boxes with OK and Cancel. Child to parent closes the
// dialog from the first page.

#include <QDialog>

#include "databases/database_list.h"

class QButtonGroup;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace orv {

class TDirAwareEdit;

class TDbsEditForm : public QDialog {
  Q_OBJECT

 public:
  TDbsEditForm(const TEditFields& fields, bool second_page, QWidget* parent = nullptr);
  TEditFields Fields() const;
  // The item chosen on the first page.
  TEditChoice Choice() const;
  bool OnSecondPage() const;

 private:
  void ChoiceClicked(int id);
  void Confirm();
  void ShowSecondPage();

  bool is_parent_;
  QStackedWidget* pages_;
  QButtonGroup* choices_;
  QWidget* pn_id_;
  QWidget* pn_name_;
  QWidget* pn_path_;
  TDirAwareEdit* ed_new_id_;
  TDirAwareEdit* ed_name_fa_;
  TDirAwareEdit* ed_name_en_;
  TDirAwareEdit* ed_path_;
  QPushButton* confirm_ = nullptr;  // page one's "تاييد"
  QPushButton* ok_ = nullptr;       // page two's OK
};

// Shows the dialog modally; `fields` receives what was entered (the choice only on OK).
bool AskEditDialog(QWidget* parent, bool second_page, TEditFields& fields);

}  // namespace orv
