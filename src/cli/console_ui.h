#pragma once
// The message interface on a terminal: messages go to standard error as text, with their
// kind as a word; a question is answered by --yes, or at the terminal when there is one,
// and otherwise goes unanswered, which stops the command rather than guess.

#include <cstdio>
#include <string>

#include "ui/messages.h"

namespace orv::cli {

class TConsoleUI final : public TUserInterface {
 public:
  // assume_yes: answer every question Yes. interactive: ask at the terminal.
  TConsoleUI(bool assume_yes, bool interactive, std::FILE* out = stderr, std::FILE* in = stdin);

  int ShowMessage(const TMessageRequest& request) override;
  int ShowChoice(const TChoiceRequest& request) override;
  std::unique_ptr<TProgress> CreateProgress() override;

  // What the command has been told so far.
  int ErrorsShown() const { return errors_shown_; }
  bool Unanswered() const { return unanswered_; }

 private:
  bool assume_yes_;
  bool interactive_;
  std::FILE* out_;
  std::FILE* in_;
  int errors_shown_ = 0;
  bool unanswered_ = false;
};

// The word for a message's kind ("error", "warning", ...).
const char* KindWord(TMsgDlgType kind);

}  // namespace orv::cli
