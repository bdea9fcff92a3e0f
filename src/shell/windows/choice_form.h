#pragma once
// A question with buttons of its own (TChoiceRequest): the window takes the request's name as
// its control name, its caption as title; the buttons stand in reading order with their own
// names; Enter presses the default one, Escape and the close box give the cancel result.

#include <QDialog>

#include "ui/messages.h"

namespace orv {

class TChoiceForm : public QDialog {
  Q_OBJECT

 public:
  explicit TChoiceForm(const TChoiceRequest& request, QWidget* parent = nullptr);
  int Result() const { return result_; }

 protected:
  void reject() override;

 private:
  int result_;
  int cancel_result_;
};

// Shows the question modally and returns the result.
int ShowChoiceForm(const TChoiceRequest& request);

}  // namespace orv
