/*
 * Puts the message interface on text streams. Messages are printed with their kind's word, and
 * questions are answered by consent options, by --yes, by a line read at the terminal, or left
 * unanswered. A question left unanswered prints why, sets the flag that RunCommand reads and
 * returns the cancel result. Printed messages are also passed to the optional note sink, marked as
 * failures for errors and unanswered questions. CreateProgress makes progress objects that write
 * to the same output stream.
 */
#include "cli/console_ui.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/interrupt.h"

namespace orv::cli {
namespace {

// Long work on a terminal keeps one line up to date ("text  42%"); into a file or a pipe
// it writes the text and every tenth of the way on lines of their own, for logs.
class TConsoleProgress final : public TProgress {
 public:
  // terminal_ is decided once from the stream and chooses between redrawing one line and writing
  // log lines.
  explicit TConsoleProgress(std::FILE* out) : out_(out), terminal_(::isatty(::fileno(out)) == 1) {}
  ~TConsoleProgress() override { Close(); }

  void ShowAnimated(std::string_view text, int) override { Start(text); }
  void ShowProgress(std::string_view text, bool cancel_enabled) override {
    // Only progress shown as cancellable lets Ctrl+C stop it.
    cancellable_ = cancel_enabled;
    Start(text);
  }
  void SetText(std::string_view text) override {
    text_.assign(text);
    if (terminal_) {
      Redraw();
    } else {
      // Off a terminal, each text becomes a line of its own.
      std::fprintf(out_, "%s\n", text_.c_str());
    }
  }
  void SetPosition(int percent) override {
    percent = std::clamp(percent, 0, 100);
    if (terminal_) {
      // An unchanged percentage does not redraw.
      if (percent == percent_) return;
      percent_ = percent;
      Redraw();
    } else if (percent / 10 != last_tenth_) {
      last_tenth_ = percent / 10;
      std::fprintf(out_, "%d%%\n", percent);
    }
  }
  // Ctrl+C during a long operation cancels it instead of ending the program.
  void ProcessEvents() override {
    // A taken interrupt turns Running() false; interrupts are not taken when the work cannot be
    // cancelled.
    if (cancellable_ && platform::TakeInterrupt()) running_ = false;
  }
  bool Running() const override { return running_; }
  void Close() override {
    // Drops the interrupt scope and, if a line was drawn, ends it with a newline so later output
    // starts on a fresh line. The destructor also calls this, and a second call writes nothing
    // more.
    interrupts_.reset();
    if (terminal_ && drawn_) {
      std::fputs("\n", out_);
      std::fflush(out_);
      drawn_ = false;
    }
    running_ = false;
  }

 private:
  void Start(std::string_view text) {
    running_ = true;
    SetText(text);
    // The scope is made once and kept across later Start calls until Close.
    if (!interrupts_) interrupts_ = std::make_unique<platform::TInterruptScope>();
  }

  void Redraw() {
    // The carriage return moves back to the start of the line. The percentage appears only after
    // SetPosition, since percent_ starts at -1, and the final escape erases what a longer earlier
    // line left, as in "Reading  42%  (Ctrl+C: stop)".
    std::string line = "\r" + text_;
    if (percent_ >= 0) line += "  " + std::to_string(percent_) + "%";
    if (cancellable_) line += "  (Ctrl+C: stop)";
    line += "\x1b[K";
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
    drawn_ = true;
  }

  std::FILE* out_;
  bool terminal_;
  std::string text_;
  bool running_ = false;
  bool cancellable_ = false;
  std::unique_ptr<platform::TInterruptScope> interrupts_;
  bool drawn_ = false;
  int percent_ = -1;
  int last_tenth_ = -1;
};

}  // namespace

// mtCustom and any unlisted value give "message".
const char* KindWord(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::mtWarning:
      return "warning";
    case TMsgDlgType::mtError:
      return "error";
    case TMsgDlgType::mtInformation:
      return "information";
    case TMsgDlgType::mtConfirmation:
      return "confirmation";
    case TMsgDlgType::mtCustom:
      break;
  }
  return "message";
}

// kOrdinary has no option of its own and gives "".
const char* ConsentOption(TConsent consent) {
  switch (consent) {
    case TConsent::kStopOtherWork:
      return "--force-active";
    case TConsent::kForeignSet:
      return "--accept-foreign-set";
    case TConsent::kOrdinary:
      break;
  }
  return "";
}

TConsoleUI::TConsoleUI(bool assume_yes, bool interactive, std::FILE* out, std::FILE* in)
    : assume_yes_(assume_yes), interactive_(interactive), out_(out), in_(in) {}

void TConsoleUI::Note(const std::string& kind, const std::string& text, bool failure) {
  if (sink_) sink_(kind, text, failure);
}

// --yes agrees to ordinary questions. Each other kind is agreed only by its own bit in consented_,
// set through Consent, so --yes alone never answers them.
const char* TConsoleUI::AgreedBy(TConsent consent) const {
  if (consent == TConsent::kOrdinary) return assume_yes_ ? "--yes" : nullptr;
  return (consented_ & (1u << static_cast<int>(consent))) ? ConsentOption(consent) : nullptr;
}

int TConsoleUI::NotAnswered(const std::string& kind, const std::string& text, TConsent consent,
                            int cancel_result, bool yes_answers) {
  std::string why;
  if (!yes_answers) {
    why = "not answered: this question is answered only at a terminal";
  } else if (consent == TConsent::kOrdinary) {
    why = "not answered: run again with --yes to agree";
  } else {
    why = std::string("not answered: run again with ") + ConsentOption(consent) +
          " to agree (--yes does not answer this question)";
  }
  std::fprintf(out_, "  -> %s\n", why.c_str());
  std::fflush(out_);
  // unanswered_ stays set for the rest of the run; because of it, RunCommand turns a success into
  // kExitRefused.
  unanswered_ = true;
  Note(kind, text + "\n" + why, true);
  return cancel_result;
}

int TConsoleUI::ShowMessage(const TMessageRequest& request) {
  // Errors are counted whether or not the message is a question.
  if (request.kind == TMsgDlgType::mtError) ++errors_shown_;
  // A carriage return alone parts lines in a message; on a terminal it would overwrite.
  std::string text = request.text;
  // "a\r\nb" becomes "a\nb", and "a\rb" also becomes "a\nb".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      text.erase(i, 1);
    } else {
      text[i] = '\n';
    }
  }
  const std::string kind = KindWord(request.kind);
  std::fprintf(out_, "%s: %s\n", kind.c_str(), text.c_str());
  std::fflush(out_);
  // A question offers a choice: Yes/No, or OK beside Cancel.
  const bool question = (request.buttons & (mbYes | mbNo | mbCancel)) != 0;
  if (!question) {
    Note(kind, text, request.kind == TMsgDlgType::mtError);
    // A plain message returns OK when it has an OK button, and otherwise whatever CancelResultFor
    // gives for its buttons.
    return (request.buttons & mbOK) ? mrOk : CancelResultFor(request.buttons);
  }
  // Yes takes precedence over OK as the agreeing answer. With neither, as in a question of only No
  // or Cancel, there is nothing to agree to, and the question is left unanswered even at a
  // terminal.
  const int agree = (request.buttons & mbYes) ? mrYes : (request.buttons & mbOK) ? mrOk : mrNone;
  const int decline = CancelResultFor(request.buttons);
  if (agree == mrNone) return NotAnswered(kind, text, request.consent, decline, false);
  if (const char* by = AgreedBy(request.consent)) {
    std::fprintf(out_, "  -> %s (%s)\n", agree == mrYes ? "yes" : "ok", by);
    std::fflush(out_);
    Note(kind, text, false);
    return agree;
  }
  // --yes given: a question it does not answer stops the command rather than ask.
  if (interactive_ && !(assume_yes_ && request.consent != TConsent::kOrdinary)) {
    std::fprintf(out_, "  [y/n] ");
    std::fflush(out_);
    char line[64];
    if (std::fgets(line, sizeof line, in_)) {
      Note(kind, text, false);
      // Only an answer starting with y or Y agrees. Anything else, including an empty line, gives
      // No when it is offered, and otherwise the cancel result.
      if (line[0] == 'y' || line[0] == 'Y') return agree;
      return (request.buttons & mbNo) ? mrNo : decline;
    }
  }
  // End of input at the prompt, or no terminal, leaves the question unanswered.
  return NotAnswered(kind, text, request.consent, decline);
}

int TConsoleUI::ShowChoice(const TChoiceRequest& request) {
  const std::string kind = KindWord(request.kind);
  std::fprintf(out_, "%s: %s\n", kind.c_str(), request.text.c_str());
  // When the choice is agreed, the caption of each button carrying the agree result is printed.
  if (request.agree_result != mrNone) {
    if (const char* by = AgreedBy(request.consent)) {
      for (const TChoiceButton& b : request.buttons) {
        if (b.result == request.agree_result) {
          std::fprintf(out_, "  -> %s (%s)\n", b.caption.c_str(), by);
        }
      }
      std::fflush(out_);
      Note(kind, request.text, false);
      return request.agree_result;
    }
  }
  if (interactive_ && !(assume_yes_ && request.consent != TConsent::kOrdinary)) {
    for (size_t i = 0; i < request.buttons.size(); ++i) {
      std::fprintf(out_, "  [%zu] %s\n", i + 1, request.buttons[i].caption.c_str());
    }
    std::fprintf(out_, "  ? ");
    std::fflush(out_);
    char line[64];
    if (std::fgets(line, sizeof line, in_)) {
      Note(kind, request.text, false);
      char* end = nullptr;
      // The answer is a 1-based button number: with three buttons, "2" picks the second, while
      // "0", "9" or text that is not a number gives the cancel result.
      long n = std::strtol(line, &end, 10);
      if (end != line && n >= 1 && static_cast<size_t>(n) <= request.buttons.size()) {
        return request.buttons[static_cast<size_t>(n) - 1].result;
      }
      return request.cancel_result;
    }
  }
  // With no agreeing result, --yes could not have answered, so the reason says only a terminal
  // could.
  return NotAnswered(kind, request.text, request.consent, request.cancel_result,
                     request.agree_result != mrNone);
}

std::unique_ptr<TProgress> TConsoleUI::CreateProgress() {
  return std::make_unique<TConsoleProgress>(out_);
}

}  // namespace orv::cli
