// The stand-in server under load: 32 administrator sessions x 10,000 mixed requests (reads of
// every kind, 30% changes of each session's own record) beside a client that sends garbage;
// then the same load killed with SIGKILL in its middle and the server started again.
// Prints the requests, errors, lost updates, time and the server's peak memory.
//
//   bench_load [CLIENTS [REQUESTS]]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "load_driver.h"
#include "platform/diagnostics.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

using namespace orv;
using namespace orv::test;

int main(int argc, char** argv) {
  LoadOptions o;
  o.clients = argc > 1 ? std::atoi(argv[1]) : 32;
  o.requests = argc > 2 ? std::atoi(argv[2]) : 10000;
  o.password = "load-secret";
  if (o.clients < 1 || o.requests < 1) {
    std::fprintf(stderr, "usage: bench_load [CLIENTS [REQUESTS]]\n");
    return 2;
  }
  SetDiagnosticReporter([](std::string_view) {});
  TempDir dir;
  const std::string root = dir / "root";
  auto server = std::make_unique<ServerProcess>();
  if (!server->Start(root, {"--demo", "--admin-password", o.password})) {
    std::fprintf(stderr, "bench_load: the server did not start\n");
    return 1;
  }
  std::string why;
  if (!PrepareLoad(server->port(), o.password, o.clients, &why)) {
    std::fprintf(stderr, "bench_load: %s\n", why.c_str());
    return 1;
  }

  LoadResult r = RunLoad(server->port(), o);
  int lost = CountLostUpdates(server->port(), o.password, r);
  long peak = PeakResidentKb(server->pid());
  std::printf("load: %d clients x %d requests + garbage client\n", o.clients, o.requests);
  std::printf("  requests %llu, errors %llu, changes %llu, lost updates %d\n",
              static_cast<unsigned long long>(r.requests),
              static_cast<unsigned long long>(r.errors),
              static_cast<unsigned long long>(r.changes), lost);
  std::printf("  %.1f s, %.0f requests/s, garbage connections %llu, server peak memory %ld kB\n",
              r.seconds, r.requests / r.seconds,
              static_cast<unsigned long long>(r.garbage_connections), peak);
  if (!r.first_error.empty()) std::printf("  first error: %s\n", r.first_error.c_str());

  // Killed halfway through a second run (by time: half the first run's).
  std::atomic<bool> stop{false};
  LoadResult killed;
  std::thread load([&] { killed = RunLoad(server->port(), o, &stop, true); });
  std::this_thread::sleep_for(std::chrono::duration<double>(r.seconds / 2));
  server->Kill();
  stop = true;
  load.join();
  server = std::make_unique<ServerProcess>();
  if (!server->Start(root, {"--admin-password", o.password})) {
    std::fprintf(stderr, "bench_load: the server did not start again\n");
    return 1;
  }
  int lost_after_kill = CountLostUpdates(server->port(), o.password, killed);
  std::printf("after SIGKILL mid-load: %llu changes acknowledged before the kill, "
              "lost updates after restart %d\n",
              static_cast<unsigned long long>(killed.changes), lost_after_kill);
  return (r.errors == 0 && lost == 0 && lost_after_kill == 0) ? 0 : 1;
}
