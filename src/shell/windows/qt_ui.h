#pragma once
// The message interface of the core, shown with the program's own windows: the message
// dialog, the system's message box and the progress window.

#include "ui/messages.h"

namespace orv {

class TQtUserInterface final : public TUserInterface {
 public:
  // Installs itself as the program's user interface; the destructor puts back the previous.
  TQtUserInterface();
  ~TQtUserInterface() override;
  TQtUserInterface(const TQtUserInterface&) = delete;
  TQtUserInterface& operator=(const TQtUserInterface&) = delete;

  int ShowMessage(const TMessageRequest& request) override;
  int ShowChoice(const TChoiceRequest& request) override;
  std::unique_ptr<TProgress> CreateProgress() override;
  bool RightToLeft() const override;

 private:
  TUserInterface* previous_;
  bool persian_texts_before_;
};

}  // namespace orv
