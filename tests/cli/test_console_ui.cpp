// The console's message interface: what it prints and how questions are answered.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/console_ui.h"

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

TEST(ConsoleUI, MessagesCarryTheirKindAsAWord) {
  MemFile out;
  TConsoleUI ui(false, false, out.f, stdin);
  TUserInterface* previous = SetUserInterface(&ui);
  ShowError("خطا در ورود");
  ShowMessageDlg("notice", TMsgDlgType::mtInformation, mbOK);
  SetUserInterface(previous);
  EXPECT_EQ(out.Text(), "error: خطا در ورود\ninformation: notice\n");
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

}  // namespace
}  // namespace orv::cli
