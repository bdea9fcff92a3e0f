// The console's message interface: what it prints and how questions are answered.
#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace
}  // namespace orv::cli
