// The console's message interface: what it prints and how questions are answered.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/console_ui.h"
#include "platform/interrupt.h"

namespace orv::cli {
namespace {

// A FILE* over a string, read back after use.
struct MemFile {
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  ~MemFile() {
    if (f) std::fclose(f);
    std::free(buf);
  }
  std::string Text() {
    std::fflush(f);
    return std::string(buf, size);
  }
};

TEST(ConsoleUI, QuestionsAreAnsweredByYesTheTerminalOrNotAtAll) {
  struct Case {
    bool assume_yes;
    bool interactive;
    const char* typed;
    int expected;
    bool unanswered;
  } cases[] = {
      {true, false, "", mrYes, false},
      {false, true, "y\n", mrYes, false},
      {false, true, "n\n", mrNo, false},
      {false, true, "", mrNo, true},  // end of input: no answer
      {false, false, "y\n", mrNo, true},
  };
  for (const Case& c : cases) {
    MemFile out;
    std::FILE* in = std::tmpfile();
    std::fputs(c.typed, in);
    std::rewind(in);
    TConsoleUI ui(c.assume_yes, c.interactive, out.f, in);
    TMessageRequest q;
    q.text = "حذف شود؟";
    q.kind = TMsgDlgType::mtConfirmation;
    q.buttons = mbYesNo;
    EXPECT_EQ(ui.ShowMessage(q), c.expected) << c.typed;
    EXPECT_EQ(ui.Unanswered(), c.unanswered) << c.typed;
    EXPECT_NE(out.Text().find("confirmation: حذف شود؟"), std::string::npos) << out.Text();
    std::fclose(in);
  }
}

// A question whose Yes reaches beyond this station is answered by its own option only:
// --yes stops there, naming the option; a terminal still asks, unless --yes was given.
// OK/Cancel questions are questions too: nobody agrees to them silently.
TEST(ConsoleUI, QuestionsThatReachOtherStationsNeedTheirOwnOption) {
  struct Case {
    const char* what;
    TConsent consent;
    TMsgDlgButtons buttons;
    bool assume_yes, consented, interactive;
    const char* typed;
    int expected;
    const char* says;  // a part of what is printed after the question
  } cases[] = {
      {"activity, --yes only", TConsent::kStopOtherWork, mbOKCancel, true, false, false, "", mrCancel,
       "run again with --force-active to agree (--yes does not answer this question)"},
      {"activity, its option", TConsent::kStopOtherWork, mbOKCancel, false, true, false, "", mrOk,
       "-> ok (--force-active)"},
      {"activity, --yes on a terminal", TConsent::kStopOtherWork, mbYesNo, true, false, true, "y\n",
       mrNo, "--force-active"},
      {"activity, asked at a terminal", TConsent::kStopOtherWork, mbYesNo, false, false, true, "y\n",
       mrYes, "[y/n]"},
      {"foreign set, --yes only", TConsent::kForeignSet, mbYesNo, true, false, false, "", mrNo,
       "run again with --accept-foreign-set to agree"},
      {"foreign set, its option", TConsent::kForeignSet, mbYesNo, false, true, false, "", mrYes,
       "-> yes (--accept-foreign-set)"},
      {"ordinary OK/Cancel, nobody there", TConsent::kOrdinary, mbOKCancel, false, false, false, "",
       mrCancel, "run again with --yes to agree"},
      {"ordinary OK/Cancel, --yes", TConsent::kOrdinary, mbOKCancel, true, false, false, "", mrOk,
       "-> ok (--yes)"},
  };
  for (const Case& c : cases) {
    MemFile out;
    std::FILE* in = std::tmpfile();
    std::fputs(c.typed, in);
    std::rewind(in);
    TConsoleUI ui(c.assume_yes, c.interactive, out.f, in);
    if (c.consented) ui.Consent(c.consent);
    std::vector<std::string> failures;
    ui.SetNoteSink([&](std::string, std::string text, bool failure) {
      if (failure) failures.push_back(text);
    });
    TUserInterface* previous = SetUserInterface(&ui);
    EXPECT_EQ(ShowQuestion("ادامه؟", TMsgDlgType::mtConfirmation, c.buttons, c.consent), c.expected)
        << c.what;
    SetUserInterface(previous);
    const bool stopped = c.expected == mrCancel || c.expected == mrNo;
    EXPECT_EQ(ui.Unanswered(), stopped) << c.what;
    EXPECT_NE(out.Text().find(c.says), std::string::npos) << c.what << ": " << out.Text();
    // What a script is told: the question and why it went unanswered.
    EXPECT_EQ(failures.size(), stopped ? 1u : 0u) << c.what;
    if (stopped && !failures.empty()) {
      EXPECT_EQ(failures[0].rfind("ادامه؟\nnot answered: ", 0), 0u) << failures[0];
    }
    std::fclose(in);
  }

  // The activity window's question (its own buttons) in the same way.
  TChoiceRequest choice;
  choice.text = "پردازهها";
  choice.buttons = {{"bt_OK", "go on", mrOk}, {"bt_Cancel", "cancel", mrCancel}};
  choice.agree_result = mrOk;
  choice.consent = TConsent::kStopOtherWork;
  MemFile out;
  TConsoleUI yes_only(true, false, out.f, stdin);
  EXPECT_EQ(yes_only.ShowChoice(choice), mrCancel);
  EXPECT_TRUE(yes_only.Unanswered());
  EXPECT_NE(out.Text().find("--force-active"), std::string::npos) << out.Text();
  TConsoleUI forced(true, false, out.f, stdin);
  forced.Consent(TConsent::kStopOtherWork);
  EXPECT_EQ(forced.ShowChoice(choice), mrOk);
  EXPECT_FALSE(forced.Unanswered());
}

TEST(ConsoleUI, MessagesCarryTheirKindAsAWord) {
  MemFile out;
  TConsoleUI ui(false, false, out.f, stdin);
  TUserInterface* previous = SetUserInterface(&ui);
  ShowError("خطا در ورود");
  ShowMessageDlg("notice", TMsgDlgType::mtInformation, mbOK);
  // Lines parted by a carriage return alone come out as lines.
  ShowMessageDlg("one\rtwo\r\nthree", TMsgDlgType::mtInformation, mbOK);
  SetUserInterface(previous);
  EXPECT_EQ(out.Text(), "error: خطا در ورود\ninformation: notice\ninformation: one\ntwo\nthree\n");
  EXPECT_EQ(ui.ErrorsShown(), 1);
  EXPECT_FALSE(ui.Unanswered());
}

// Long work: on a terminal one line kept up to date, into a file a line per tenth.
TEST(ConsoleUI, ProgressIsOneLineOnATerminalAndLinesInAFile) {
  auto run = [](std::FILE* out) {
    TConsoleUI ui(false, false, out);
    std::unique_ptr<TProgress> progress = ui.CreateProgress();
    progress->ShowProgress("Copying", true);
    for (int p = 0; p <= 100; p += 5) progress->SetPosition(p);
    progress->Close();
    std::fflush(out);
  };
  MemFile file;
  run(file.f);
  EXPECT_EQ(file.Text(), "Copying\n0%\n10%\n20%\n30%\n40%\n50%\n60%\n70%\n80%\n90%\n100%\n");

  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::FILE* terminal = ::fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  run(terminal);
  std::fclose(terminal);
  std::string seen;
  char buf[4096];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
  ::close(master);
  EXPECT_EQ(seen.find('\n'), seen.size() - 1) << "one line, ended when the work ends: " << seen;
  EXPECT_NE(seen.find("\rCopying  100%  (Ctrl+C: stop)\x1b[K"), std::string::npos) << seen;
}

// Ctrl+C on a terminal: a progress window with a cancel button takes it as its cancel; one
// without lets it wait; once the window has closed, work that must end cleanly (in an
// interrupt scope of its own) still finds it, and only the outermost scope gives SIGINT back
// what it did before.
TEST(ConsoleUI, CtrlCIsTheProgressCancelAndALateOneWaitsForTheWork) {
  MemFile out;
  TConsoleUI ui(false, false, out.f);
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    platform::TInterruptScope work;
    std::unique_ptr<TProgress> cancellable = ui.CreateProgress();
    cancellable->ShowProgress("packing", true);
    std::raise(SIGINT);
    cancellable->ProcessEvents();
    EXPECT_FALSE(cancellable->Running());
    EXPECT_FALSE(platform::InterruptPending());  // taken as the cancel
    cancellable->Close();

    std::unique_ptr<TProgress> fixed = ui.CreateProgress();
    fixed->ShowProgress("moving", false);
    std::raise(SIGINT);
    fixed->ProcessEvents();
    EXPECT_TRUE(fixed->Running());  // no cancel button: the work goes on
    fixed->Close();
    EXPECT_TRUE(platform::InterruptPending());  // and is still there for the work to see

    std::raise(SIGINT);  // after every window closed: the program is not ended
    EXPECT_TRUE(platform::TakeInterrupt());
    EXPECT_FALSE(platform::TakeInterrupt());
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace orv::cli
