/*
 * Routes every message, question and progress window of the core to one installed TUserInterface,
 * held in a file-level pointer that starts at a silent fallback. SetUserInterface swaps that
 * pointer. The ShowMessage* functions build a TMessageRequest, resolve style 0 through the
 * installed interface's RightToLeft, and hand it on; the small wrappers only fix a kind and
 * buttons. ShowErrorAndAbort and AbortCommand throw EAbort, which RunCommand catches at a command
 * boundary along with any other exception, so its caller only ever sees true or false.
 */
#include "ui/messages.h"

#include <new>
#include <stdexcept>

#include "platform/diagnostics.h"
#include "ui/silent_progress.h"

namespace orv {
namespace {

// Used before any interface is installed: nothing is shown, nothing is agreed to.
class FallbackInterface final : public TUserInterface {
 public:
  // Answers as Escape would, so a question asked before any interface is installed is never taken
  // as agreed: mbYesNo gives mrNo.
  int ShowMessage(const TMessageRequest& request) override {
    ReportDiagnostic("message: " + request.text);
    return CancelResultFor(request.buttons);
  }
  // The request's own cancel result, never its agree_result.
  int ShowChoice(const TChoiceRequest& request) override {
    ReportDiagnostic("question: " + request.text);
    return request.cancel_result;
  }
  // A silent progress still turns Running() true once shown, so a loop that checks it runs to its
  // end.
  std::unique_ptr<TProgress> CreateProgress() override {
    return std::make_unique<TSilentProgress>();
  }
};

FallbackInterface g_fallback;
// Never null: SetUserInterface puts the fallback back whenever it is given nullptr.
TUserInterface* g_ui = &g_fallback;

}  // namespace

TUserInterface* SetUserInterface(TUserInterface* ui) {
  // The fallback is handed back as nullptr, so a caller that reinstalls what it got reinstalls the
  // fallback through that same nullptr branch.
  TUserInterface* previous = g_ui == &g_fallback ? nullptr : g_ui;
  g_ui = ui ? ui : &g_fallback;
  return previous;
}

TUserInterface& UserInterface() { return *g_ui; }

void AbortCommand() { throw EAbort{}; }

// Order matters: mbYesNoCancel (11) gives mrCancel, mbYesNo (3) gives mrNo, mbOK gives mrOk; a set
// with none of these, such as mbAbort | mbRetry, still gives mrCancel.
int CancelResultFor(TMsgDlgButtons buttons) {
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  if (buttons & mbOK) return mrOk;
  return mrCancel;
}

std::string_view MessageTitle(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::mtWarning:
      return "اخطار";
    case TMsgDlgType::mtError:
      return "خطا";
    case TMsgDlgType::mtInformation:
      return "آگاهي";
    case TMsgDlgType::mtConfirmation:
      return "تاييد";
    case TMsgDlgType::mtCustom:
      break;
  }
  // Reached for mtCustom and for any value outside the enum.
  return "";
}

int ShowMessageDlgPos(std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons,
                      bool no_focus, int style, std::string_view help_file, int top, int left,
                      int help_context) {
  TMessageRequest req;
  req.text = std::string(text);
  req.kind = kind;
  req.buttons = buttons;
  req.no_focus = no_focus;
  // Resolved on each call from the interface installed now: RightToLeft true gives kStyleProgram
  // (1), false gives kStyleSystem (2); styles 1 and 2 pass through unchanged.
  if (style == kStyleByReadingOrder) {
    style = g_ui->RightToLeft() ? kStyleProgram : kStyleSystem;
  }
  req.style = style;
  req.help_file = std::string(help_file);
  req.top = top;
  req.left = left;
  req.help_context = help_context;
  return g_ui->ShowMessage(req);
}

int ShowMessageDlg(std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons,
                   bool no_focus, int style, int help_context) {
  return ShowMessageDlgPos(text, kind, buttons, no_focus, style, "", -1, -1, help_context);
}

int ShowMessageDlgTop(std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons,
                      bool no_focus, int style, int help_context) {
  // Builds its own request rather than calling ShowMessageDlgPos, because it must set
  // hide_top_window; the help file and position keep their defaults.
  TMessageRequest req;
  req.text = std::string(text);
  req.kind = kind;
  req.buttons = buttons;
  req.no_focus = no_focus;
  req.style = style == kStyleByReadingOrder ? (g_ui->RightToLeft() ? kStyleProgram : kStyleSystem)
                                            : style;
  req.help_context = help_context;
  req.hide_top_window = true;
  return g_ui->ShowMessage(req);
}

int ShowQuestion(std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons,
                 TConsent consent) {
  TMessageRequest req;
  req.text = std::string(text);
  req.kind = kind;
  req.buttons = buttons;
  // No style parameter: a question always follows the reading order.
  req.style = g_ui->RightToLeft() ? kStyleProgram : kStyleSystem;
  req.consent = consent;
  return g_ui->ShowMessage(req);
}

int ShowChoice(const TChoiceRequest& request) { return UserInterface().ShowChoice(request); }

void ShowError(std::string_view text) {
  ShowMessageDlg(text, TMsgDlgType::mtError, mbOK);
}

void ShowSystemError(std::string_view text) {
  // The system's dialog is asked for whatever the reading order.
  ShowMessageDlg(text, TMsgDlgType::mtError, mbOK, false, kStyleSystem);
}

void ShowOutOfMemory() { ShowSystemError("Out of Memory."); }

void ShowErrorAndAbort(std::string_view text) {
  ShowMessageDlgTop(text, TMsgDlgType::mtError, mbOK);
  // Thrown after the dialog closes, so the message is seen before the command is abandoned.
  AbortCommand();
}

bool ConfirmDelete(std::string_view item) {
  std::string text = "تاييد حذف ";
  text += item;
  text += " تحت مکاننما.";
  // Only mrYes agrees; the close box, or the fallback's mrNo, declines.
  return ShowMessageDlg(text, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

bool RunCommand(const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const EAbort&) {
  } catch (const std::bad_alloc&) {
    ShowOutOfMemory();
  } catch (const std::exception& e) {
    // Only logged as a diagnostic; no dialog is shown for it.
    ReportDiagnostic(std::string("command ended by an exception: ") + e.what());
  } catch (...) {
    ReportDiagnostic("command ended by an unknown exception");
  }
  // Every caught path ends here.
  return false;
}

}  // namespace orv
