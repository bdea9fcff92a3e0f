#pragma once
// The program's messages and progress windows as the core sees them.
//
// A workflow never talks to a window directly: it calls ShowMessageDlg and its wrappers, or
// opens a progress window, and these go to the installed TUserInterface. The windows
// module installs the Qt dialogs; tests install a scripted one; a console front end installs
// one that writes to a terminal. Texts are UTF-8.
//
// Abandoning a command: ShowErrorAndAbort shows its message and throws EAbort. Every command
// boundary (a menu command, a console command) catches EAbort and ends the command quietly;
// EAbort never crosses an event loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class TMsgDlgType : int {
  mtWarning = 0,
  mtError = 1,
  mtInformation = 2,
  mtConfirmation = 3,
  mtCustom = 4,
};

// A set of buttons, one bit each (bit 0 is Yes).
using TMsgDlgButtons = uint16_t;
constexpr TMsgDlgButtons mbYes = 1u << 0;
constexpr TMsgDlgButtons mbNo = 1u << 1;
constexpr TMsgDlgButtons mbOK = 1u << 2;
constexpr TMsgDlgButtons mbCancel = 1u << 3;
constexpr TMsgDlgButtons mbAbort = 1u << 4;
constexpr TMsgDlgButtons mbRetry = 1u << 5;
constexpr TMsgDlgButtons mbIgnore = 1u << 6;
constexpr TMsgDlgButtons mbAll = 1u << 7;
constexpr TMsgDlgButtons mbNoToAll = 1u << 8;
constexpr TMsgDlgButtons mbYesToAll = 1u << 9;
constexpr TMsgDlgButtons mbHelp = 1u << 10;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;                  // 3
constexpr TMsgDlgButtons mbOKOnly = mbOK;                         // 4
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;  // 11
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;             // 12

// Results of the buttons; closing the dialog by its close box gives mrCancel.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 8;
constexpr int mrNoToAll = 9;
constexpr int mrYesToAll = 10;

// Dialog style: 0 = by the application's reading order, 1 = the program's own
// right-to-left dialog, 2 = the system's dialog.
constexpr int kStyleByReadingOrder = 0;
constexpr int kStyleProgram = 1;
constexpr int kStyleSystem = 2;

// What a question asks the administrator to agree to. Most questions are ordinary; two kinds
// reach beyond this station and are agreed to only on purpose (a console asks for an option
// of their own and does not count its --yes for them).
enum class TConsent : int {
  kOrdinary = 0,
  kStopOtherWork = 1,  // going on stops what other stations are doing on a database
  kForeignSet = 2,     // restoring a backup set made on another server or information centre
};

struct TMessageRequest {
  std::string text;
  TMsgDlgType kind = TMsgDlgType::mtInformation;
  TMsgDlgButtons buttons = mbOK;
  bool no_focus = false;
  int style = kStyleByReadingOrder;
  std::string help_file;
  int top = -1;
  int left = -1;
  int help_context = 0;
  // Hide a stay-on-top active window while the message is shown.
  bool hide_top_window = false;
  TConsent consent = TConsent::kOrdinary;
};

// A question with buttons of its own (a window of a subsystem that offers other answers
// than the message dialog's, e.g. "go on / cancel / details"). The buttons stand in reading
// order (the first at the right); each answers with its result.
struct TChoiceButton {
  std::string name;     // the button's control name (bt_...)
  std::string caption;  // UTF-8
  int result = mrCancel;
};

struct TChoiceRequest {
  std::string window_name;  // the window's class name, as its control name
  std::string caption;      // the window's title
  std::string text;
  TMsgDlgType kind = TMsgDlgType::mtWarning;
  std::vector<TChoiceButton> buttons;
  int default_result = mrCancel;  // the button Enter presses
  int cancel_result = mrCancel;   // Escape and the close box
  int agree_result = mrNone;      // the answer of a console's --yes; mrNone: none agrees
  TConsent consent = TConsent::kOrdinary;
};

// A progress window for a long loop. The loop advances it, calls ProcessEvents between its
// steps (which lets window messages through) and stops when Running() turns false.
class TProgress {
 public:
  virtual ~TProgress() = default;
  // Animation kinds are the caller's choice of clip (0 = file copy, 1 = search, ...).
  virtual void ShowAnimated(std::string_view text, int animation) = 0;
  virtual void ShowProgress(std::string_view text, bool cancel_enabled) = 0;
  virtual void SetText(std::string_view text) = 0;
  virtual void SetPosition(int percent) = 0;  // 0 to 100
  virtual void ProcessEvents() = 0;
  virtual bool Running() const = 0;
  virtual void Close() = 0;
};

// What the core needs from whoever shows things to the administrator.
class TUserInterface {
 public:
  virtual ~TUserInterface() = default;
  // Shows a message and returns the result of the button pressed.
  virtual int ShowMessage(const TMessageRequest& request) = 0;
  // Shows a question with its own buttons; returns the result of the button pressed.
  // Without an implementation every question is declined.
  virtual int ShowChoice(const TChoiceRequest& request) { return request.cancel_result; }
  // Creates a progress window (not yet shown).
  virtual std::unique_ptr<TProgress> CreateProgress() = 0;
  // Whether the application reads right-to-left (style 0 resolves by it).
  virtual bool RightToLeft() const { return true; }
};

// Installs the user interface; nullptr installs the fallback, which logs each message as a
// diagnostic and answers with the dialog's cancel result. Returns the previous one.
TUserInterface* SetUserInterface(TUserInterface* ui);
TUserInterface& UserInterface();

// Thrown by ShowErrorAndAbort and AbortCommand: the silent abandon of the current command.
struct EAbort {};
[[noreturn]] void AbortCommand();

// Result of the button that answers Escape for a button set: Cancel, else No, else OK.
int CancelResultFor(TMsgDlgButtons buttons);

int ShowMessageDlgPos(std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons,
                      bool no_focus, int style, std::string_view help_file, int top, int left,
                      int help_context);
int ShowMessageDlg(std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons,
                   bool no_focus = false, int style = kStyleByReadingOrder,
                   int help_context = 0);
// As ShowMessageDlg, hiding a stay-on-top active window during the dialog.
int ShowMessageDlgTop(std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons,
                      bool no_focus = false, int style = kStyleByReadingOrder,
                      int help_context = 0);
// A question whose agreement reaches beyond this station (see TConsent).
int ShowQuestion(std::string_view text, TMsgDlgType kind, TMsgDlgButtons buttons,
                 TConsent consent);
int ShowChoice(const TChoiceRequest& request);
void ShowError(std::string_view text);
void ShowSystemError(std::string_view text);
void ShowOutOfMemory();
[[noreturn]] void ShowErrorAndAbort(std::string_view text);
bool ConfirmDelete(std::string_view item);

// A command boundary: runs `command`, ending it quietly when it abandons itself (EAbort).
// Any other exception is reported and ends the command too; nothing crosses into the
// caller (an event loop). Returns true when the command ran to its end.
bool RunCommand(const std::function<void()>& command);

// The dialog titles by kind ("" for custom: the application's title).
std::string_view MessageTitle(TMsgDlgType kind);

}  // namespace orv
