#pragma once
// The message interface on a terminal: messages go to standard error as text, with their
// kind as a word; a question is answered by --yes, or at the terminal when there is one,
// and otherwise goes unanswered, which stops the command rather than guess. The questions
// whose agreement reaches beyond this station (TConsent) are not answered by --yes: each
// has an option of its own, and without it the command stops there, naming the option.

#include <cstdio>
#include <functional>
#include <string>

#include "ui/messages.h"

namespace orv::cli {

// The option that agrees to a question of this kind ("" for an ordinary question).
const char* ConsentOption(TConsent consent);

class TConsoleUI final : public TUserInterface {
 public:
  // assume_yes: answer every ordinary question Yes. interactive: ask at the terminal.
  TConsoleUI(bool assume_yes, bool interactive, std::FILE* out = stderr, std::FILE* in = stdin);

  // The kinds of question agreed to beforehand (--force-active, --accept-foreign-set).
  void Consent(TConsent consent) { consented_ |= 1u << static_cast<int>(consent); }
  // Told of every message as it is printed: its kind's word, its text, and whether it tells
  // of a failure (an error, a question left unanswered).
  using TNoteSink = std::function<void(std::string kind, std::string text, bool failure)>;
  void SetNoteSink(TNoteSink sink) { sink_ = std::move(sink); }

  int ShowMessage(const TMessageRequest& request) override;
  int ShowChoice(const TChoiceRequest& request) override;
  std::unique_ptr<TProgress> CreateProgress() override;

  // What the command has been told so far.
  int ErrorsShown() const { return errors_shown_; }
  bool Unanswered() const { return unanswered_; }

 private:
  bool assume_yes_;
  bool interactive_;
  // A question unanswered: says why (and the option that answers it) and stops the command.
  int NotAnswered(const std::string& kind, const std::string& text, TConsent consent,
                  int cancel_result, bool yes_answers = true);
  // Agreed by an option, or by --yes for an ordinary question; the option's name or "".
  const char* AgreedBy(TConsent consent) const;
  void Note(const std::string& kind, const std::string& text, bool failure);

  std::FILE* out_;
  std::FILE* in_;
  int errors_shown_ = 0;
  bool unanswered_ = false;
  unsigned consented_ = 0;
  TNoteSink sink_;
};

// The word for a message's kind ("error", "warning", ...).
const char* KindWord(TMsgDlgType kind);

}  // namespace orv::cli
