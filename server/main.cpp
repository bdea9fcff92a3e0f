// tavisk-server: the stand-in Tavisk server. See options.h for the command line and core.h
// for what it keeps under its root.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core.h"
#include "event_loop.h"
#include "options.h"
#include "text/wire_paths.h"

int main(int argc, char** argv) {
  using namespace orv::srv;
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
  config.admin_password = options.admin_password;
  config.demo = options.demo;
  std::unique_ptr<TServerCore> core = TServerCore::Open(config, &error);
  if (!core) {
    std::fprintf(stderr, "tavisk-server: %s\n", error.c_str());
    return 1;
  }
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
  std::printf("listening on %s:%u\n", options.host.c_str(), static_cast<unsigned>(loop.Port()));
  std::fflush(stdout);
  loop.Run();
  if (signal_fd >= 0) close(signal_fd);
  return 0;
}
