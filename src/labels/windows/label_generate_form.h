#pragma once
// TLabelGenerate: the generation dialog ("توليد برچسبها"): the paper's margins, one label's
// size and inner margins, the labels per row and per column and the gaps between them. It
// lives for the whole run, so its fields keep what was typed last.

#include <QDialog>

#include <array>
#include <optional>

#include "labels/label_grid.h"

class QLineEdit;

namespace orv {

class TLabelGenerate : public QDialog {
  Q_OBJECT

 public:
  explicit TLabelGenerate(QWidget* parent = nullptr);

  // Shows the dialog modally with its fields as they were left; their texts on OK.
  std::optional<TLabelGridTexts> Ask();
  TLabelGridTexts Texts() const;
  void SetTexts(const TLabelGridTexts& texts);
  QLineEdit* Field(TLabelGridField field) const;

 private:
  std::array<QLineEdit*, kLabelGridFieldCount> edits_{};
};

// The program's one generation dialog (made by InstallLabelWindows, or on first use).
TLabelGenerate* LabelGenerateForm();
void SetLabelGenerateForm(TLabelGenerate* form);

}  // namespace orv
