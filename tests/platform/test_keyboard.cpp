// Keyboard layouts: the XKB groups read from the X server's rules or its keymap's symbols,
// and the switch between them on a real X server (Xvfb, with the layouts set by
// setxkbmap as a user's session sets them); where switching cannot be done, nothing
// changes and one diagnostic says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/keyboard.h"
#include "support/child_process.h"
#include "support/diagnostics_capture.h"

namespace orv::platform {
namespace {

constexpr uint32_t kUS = kLayoutUSEnglish;
constexpr uint32_t kFa = kLayoutPersian;

TEST(KeyboardGroups, ReadFromTheRulesAndFromTheSymbols) {
  EXPECT_EQ(LayoutsOfXkbGroups("us,ir", ","), (std::vector<uint32_t>{kUS, kFa}));
  EXPECT_EQ(LayoutsOfXkbGroups("ir,us", "pes_keypad,"), (std::vector<uint32_t>{kFa, kUS}));
  EXPECT_EQ(LayoutsOfXkbGroups("de,ir,us", ""), (std::vector<uint32_t>{0, kFa, kUS}));
  EXPECT_EQ(LayoutsOfXkbGroups("us", ""), (std::vector<uint32_t>{kUS}));
  struct Case {
    const char* symbols;
    std::vector<uint32_t> groups;
  };
  const Case cases[] = {
      {"pc+us+ir:2+inet(evdev)+group(alt_shift_toggle)", {kUS, kFa}},
      {"pc+ir(pes_keypad)+us:2+inet(evdev)", {kFa, kUS}},
      {"pc+us+inet(evdev)", {kUS}},
      {"pc+de+us:3+ir:2", {0, kFa, kUS}},
      {"pc+us+ir:9", {kUS}},  // a group the keyboard cannot have
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(LayoutsOfXkbSymbols(c.symbols), c.groups) << c.symbols;
}

TEST(KeyboardSwitch, WaylandAndOtherSystemsOnlyRecordTheRequest) {
  test::DiagnosticsCapture log;
  SetWindowSystem("offscreen");
  ActivateKeyboardLayout(kFa);
  EXPECT_EQ(LastKeyboardLayoutRequest(), kFa);
  EXPECT_TRUE(log.Lines().empty());
  SetWindowSystem("wayland");
  ActivateKeyboardLayout(kFa);
  ActivateKeyboardLayout(kUS);
  ASSERT_EQ(log.Lines().size(), 1u);  // said once
  EXPECT_NE(log.Lines()[0].find("Wayland"), std::string::npos);
  SetWindowSystem("offscreen");
}

// An X server of the test's own, on a display it picks itself.
class Xvfb {
 public:
  bool Start() {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::fcntl(fds[1], F_SETFD, 0);
      const std::string fd = std::to_string(fds[1]);
      // -noreset: the server keeps the layouts when setxkbmap, its only other client, leaves.
      ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
              "-screen", "0", "640x480x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return false;
    }
    // The server writes its display number when it is ready.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool SetLayouts(const std::string& display, const std::string& layouts) {
  return test::RunChild("/usr/bin/setxkbmap", {"-display", display, "-layout", layouts}, "/")
             .exit_code == 0;
}

TEST(KeyboardSwitch, SwitchesTheXkbGroupAmongTheUsersLayouts) {
  if (::access("/usr/bin/setxkbmap", X_OK) != 0) GTEST_SKIP() << "setxkbmap is not installed";
  Xvfb x;
  if (!x.Start()) GTEST_SKIP() << "no X server could be started (Xvfb)";
  ASSERT_TRUE(SetLayouts(x.Display(), "us,ir"));
  ::setenv("DISPLAY", x.Display().c_str(), 1);
  SetWindowSystem("xcb");
  test::DiagnosticsCapture log;

  ActivateKeyboardLayout(kFa);
  EXPECT_EQ(ActiveKeyboardLayout(), kFa);
  ActivateKeyboardLayout(kUS);
  EXPECT_EQ(ActiveKeyboardLayout(), kUS);
  ActivateKeyboardLayout(kFa);
  EXPECT_EQ(ActiveKeyboardLayout(), kFa);
  EXPECT_TRUE(log.Lines().empty()) << (log.Lines().empty() ? "" : log.Lines()[0]);

  // The user's layouts in the other order: the group that holds Persian is found again.
  ASSERT_TRUE(SetLayouts(x.Display(), "ir,us"));
  ActivateKeyboardLayout(kUS);
  EXPECT_EQ(ActiveKeyboardLayout(), kUS);

  // A single layout: nothing is switched and nothing is added; said once.
  ASSERT_TRUE(SetLayouts(x.Display(), "us"));
  const uint32_t before = ActiveKeyboardLayout();
  ActivateKeyboardLayout(kFa);
  ActivateKeyboardLayout(kFa);
  EXPECT_EQ(ActiveKeyboardLayout(), before);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("single layout"), std::string::npos);
  EXPECT_EQ(test::RunChild("/usr/bin/setxkbmap", {"-display", x.Display(), "-query"}, "/")
                .out.find("layout:     us\n") != std::string::npos,
            true);
  SetWindowSystem("offscreen");
}

}  // namespace
}  // namespace orv::platform
