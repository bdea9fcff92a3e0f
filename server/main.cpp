// tavisk-server: the stand-in Tavisk server. See options.h for the command line and core.h
// for what it keeps under its root.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core.h"
#include "event_loop.h"
#include "journal/journal.h"
#include "options.h"
#include "text/wire_paths.h"
#include "platform/safe_dir.h"
#include "requests/password.h"

namespace {

// The administrator's password from the first source given: the file (its owner's only),
// the environment, the command line (with a warning: every user of the machine can read a
// command line).
bool AdminPassword(const orv::srv::TOptions& options, orv::srv::TCoreConfig& config,
                   std::string* error) {
  std::string password;
  bool given = true;
  if (!options.admin_password_file.empty()) {
    std::error_code ec;
    std::optional<std::string> text =
        orv::platform::ReadPrivateFile(options.admin_password_file, 64 * 1024, ec);
    if (!text) {
      *error = "the administrator password file " + options.admin_password_file + ": " + ec.message();
      return false;
    }
    password = text->substr(0, text->find('\n'));
    if (!password.empty() && password.back() == '\r') password.pop_back();
  } else if (const char* env = std::getenv("TAVISK_ADMIN_PASSWORD")) {
    password = env;
    ::unsetenv("TAVISK_ADMIN_PASSWORD");
  } else if (options.admin_password_given) {
    password = options.admin_password;
    std::fprintf(stderr,
                 "tavisk-server: warning: a password on the command line can be read by every "
                 "user of this machine; use --admin-password-file or TAVISK_ADMIN_PASSWORD\n");
  } else {
    given = false;
  }
  if (given && password.size() > orv::kPasswordCapacity) {
    *error = "the administrator password has " + std::to_string(password.size()) +
             " characters; a client sends at most " + std::to_string(orv::kPasswordCapacity);
    return false;
  }
  if (options.change_admin_password && !given) {
    *error = "--change-admin-password needs the new password (--admin-password-file FILE or "
             "TAVISK_ADMIN_PASSWORD)";
    return false;
  }
  config.admin_password = password;
  config.admin_password_given = given;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orv::srv;
  // The server writes its demo content with the client's own file code; that is no
  // administrator's action on this station.
  orv::journal::SetEnabled(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  TOptions options;
  std::string error;
  if (!ParseOptions(args, options, &error)) {
    std::fprintf(stderr, "tavisk-server: %s\n%s", error.c_str(), Usage());
    return 2;
  }
  if (options.help) {
    std::fputs(Usage(), stdout);
    return 0;
  }

  // SIGTERM and SIGINT end the loop through a descriptor, so a stop always happens between
  // two requests with everything written.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  int signal_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);

  TCoreConfig config;
  config.root = options.root;
  config.min_client_version = options.min_client_version;
  config.test_hooks = options.test_hooks;
  config.demo = options.demo;
  config.change_admin_password = options.change_admin_password;
  if (!AdminPassword(options, config, &error)) {
    std::fprintf(stderr, "tavisk-server: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<TServerCore> core = TServerCore::Open(config, &error);
  if (!core) {
    std::fprintf(stderr, "tavisk-server: %s\n", error.c_str());
    return 1;
  }
  if (!core->Notice().empty()) std::fprintf(stderr, "tavisk-server: %s\n", core->Notice().c_str());
  TServerLoop loop(*core);
  if (!loop.Listen(options.host, options.port, &error)) {
    std::fprintf(stderr, "tavisk-server: %s\n", error.c_str());
    return 1;
  }
  if (signal_fd >= 0) loop.AddStopDescriptor(signal_fd);
  // Paths travel to the clients in code page 1256: a root it cannot write cannot be named.
  std::error_code ec;
  std::string lacking;
  if (!orv::LocalPathToWire(std::filesystem::absolute(options.root, ec).string(), &lacking)) {
    std::fprintf(stderr,
                 "tavisk-server: warning: the root's path holds \"%s\", which code page 1256 "
                 "cannot write; clients cannot name its directories\n",
                 lacking.c_str());
  }
  if (core->AdminPasswordEmpty() && options.host.rfind("127.", 0) != 0) {
    std::fprintf(stderr,
                 "tavisk-server: warning: there is no administrator password and the server "
                 "listens on %s, beyond this machine: anyone who reaches it may administer it "
                 "(set one with --admin-password-file FILE --change-admin-password)\n",
                 options.host.c_str());
  }
  std::printf("listening on %s:%u\n", options.host.c_str(), static_cast<unsigned>(loop.Port()));
  std::fflush(stdout);
  loop.Run();
  if (signal_fd >= 0) close(signal_fd);
  return 0;
}
