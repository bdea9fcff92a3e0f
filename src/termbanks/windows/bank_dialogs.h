#pragma once
// The term bank list's dialogs: TWordBankAdd, a bank's definition (new, or with its number
// locked when it is redefined), and TWordBankNameEdit, its two names.

#include <QDialog>

#include "termbanks/bank_list.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace orv {

class TDirAwareEdit;

class TWordBankAdd : public QDialog {
  Q_OBJECT

 public:
  TWordBankAdd(const TBankDefinition& definition, bool editing, QWidget* parent = nullptr);

  TBankDefinition Definition() const;
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MethodChanged();

  bool editing_;
  TDirAwareEdit* name_f_;
  TDirAwareEdit* name_e_;
  TDirAwareEdit* id_;
  QRadioButton* methods_[5];
  TDirAwareEdit* separator_;
  TDirAwareEdit* precision_;
  QCheckBox* unique_;
  QRadioButton* right_to_left_;
  QRadioButton* left_to_right_;
};

class TWordBankNameEdit : public QDialog {
  Q_OBJECT

 public:
  explicit TWordBankNameEdit(const TBankNames& names, QWidget* parent = nullptr);

  TBankNames Names() const;
  void accept() override;

 private:
  QLineEdit* id_;
  TDirAwareEdit* name_f_;
  TDirAwareEdit* name_e_;
};

}  // namespace orv
