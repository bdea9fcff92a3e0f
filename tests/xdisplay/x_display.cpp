/*
 * Brings up a private X server and window manager for the tests and drives the UI through that
 * server. StartDisplay checks that Xvfb, openbox and xdotool are on the path, spawns Xvfb, reads
 * back the display number it picks, exports DISPLAY, then starts openbox and polls until it has a
 * window. The pids and the ready flag are shared by the start and stop calls. The input helpers
 * run xdotool against the display that DISPLAY now names, and WaitUntil keeps the Qt event loop
 * turning while a test waits for their effects.
 */
#include "x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest/QTest>

#include <cstdlib>
#include <vector>

namespace orv::test {
namespace {

// Both pids are -1 while nothing runs; End puts them back to -1, so calling StopDisplay twice does
// nothing the second time.
pid_t g_xvfb = -1;
pid_t g_wm = -1;
bool g_ready = false;
std::string g_reason = "the display was not started";

// Asks the shell's `command -v` whether the program can be found; exit status 0 means it can.
bool OnPath(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts a program with its output thrown away; `keep_fd` stays open in the child.
pid_t Spawn(const std::vector<std::string>& argv, int keep_fd = -1) {
  // The parent gets the child's pid, or -1 when fork fails; only the child goes on below.
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  // Descriptors 3 to 1023 are closed so the child inherits none of the test process's files,
  // except `keep_fd` (the pipe Xvfb must write to).
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keep_fd) ::close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// Asks politely first and polls for up to 200 × 10 ms, about two seconds, before SIGKILL and a
// blocking wait, so the child is always reaped.
void End(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  pid = -1;
}

// Runs a program to its end (before the application object exists); true when it exits 0.
bool RunQuietly(const std::vector<std::string>& argv) {
  // A failed fork gives -1, which makes the whole check false.
  const pid_t pid = Spawn(argv);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

bool StartDisplay(std::string& why) {
  for (const char* program : {"Xvfb", "openbox", "xdotool"}) {
    if (!OnPath(program)) {
      why = std::string(program) + " is not installed";
      g_reason = why;
      return false;
    }
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    why = "no pipe";
    return false;
  }
  // Xvfb picks a free display and writes its number once it accepts clients.
  g_xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                  "-nolisten", "tcp", "-noreset"},
                 fds[1]);
  ::close(fds[1]);
  // Xvfb writes a number such as "99\n"; characters are gathered until the newline, EOF or 20 s
  // without data, and DISPLAY becomes ":99".
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 20000) > 0) {
    char c = 0;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  // The parent's write end was closed above, so a dying Xvfb gives EOF here at once instead of a
  // 20 s wait.
  if (number.empty()) {
    End(g_xvfb);
    why = g_reason = "Xvfb did not start";
    return false;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  g_wm = Spawn({"openbox", "--sm-disable"});
  // The window manager is there once its own window is.
  bool managed = false;
  // Up to 200 tries 50 ms apart, about 10 s plus xdotool's own run time.
  for (int i = 0; i < 200 && !managed; ++i) {
    managed = RunQuietly({"xdotool", "search", "--class", "openbox"});
    if (!managed) ::usleep(50000);
  }
  if (!managed) {
    // Ends both openbox and Xvfb, so a failed start leaves no process behind.
    StopDisplay();
    why = g_reason = "openbox did not start";
    return false;
  }
  g_ready = true;
  return true;
}

void StopDisplay() {
  End(g_wm);
  End(g_xvfb);
  g_ready = false;
}

bool HaveDisplay() { return g_ready; }
const std::string& NoDisplayReason() { return g_reason; }

void SendInput(const QStringList& args) {
  // Not waited for, so input may still be arriving when the call returns; WaitUntil is how callers
  // see its effect.
  QProcess::startDetached(QStringLiteral("xdotool"), args);
}

void SendInputAndWait(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  // Gives xdotool at most 20 s; its exit status is not looked at.
  p.waitForFinished(20000);
}

void PressKeys(const QString& keys) {
  SendInput({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

void TypeKeys(const QString& text) {
  // 30 ms between keystrokes.
  SendInput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void ClickOn(const QWidget* widget) {
  // xdotool takes screen coordinates, so the widget's centre is mapped to global ones first.
  const QPoint at = widget->mapToGlobal(widget->rect().center());
  SendInput({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

// `done` is checked before any waiting, so a condition already true returns at once; otherwise
// events are processed in 10 ms steps until it holds or the time is past.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeout_ms) return false;
    QTest::qWait(10);
  }
  return true;
}

}  // namespace orv::test
