#pragma once
// What the label windows' number fields accept: digits (Persian digits too) and one
// decimal separator for the measures ("/" typed becomes "."), digits only for the counts.

#include <QValidator>

namespace orv {

class TLabelNumberValidator : public QValidator {
  Q_OBJECT

 public:
  // whole: a count (digits only); else a measure.
  explicit TLabelNumberValidator(bool whole, QObject* parent = nullptr)
      : QValidator(parent), whole_(whole) {}
  State validate(QString& input, int& pos) const override;

 private:
  bool whole_;
};

}  // namespace orv
