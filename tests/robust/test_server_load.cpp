// The stand-in server under a bounded load: concurrent administrators with mixed requests and
// a garbage client; no request fails, no acknowledged change is lost, also when the server is
// killed in the middle of the load and started again, and its memory stays bounded. The full
// figure (32 clients x 10,000 requests) is bench_load's.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "load_driver.h"
#include "platform/diagnostics.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

constexpr const char* kPassword = "load-secret";

TEST(ServerLoad, NoErrorsNoLostUpdatesAlsoAcrossAKill) {
  // The killed server's clients report their broken connections; not of interest here.
  SetDiagnosticReporter([](std::string_view) {});
  TempDir dir;
  const std::string root = dir / "root";
  auto server = std::make_unique<ServerProcess>();
  ASSERT_TRUE(server->Start(root, {"--demo", "--admin-password", kPassword}));
  std::string why;
  ASSERT_TRUE(PrepareLoad(server->port(), kPassword, 8, &why)) << why;

  LoadOptions o;
  o.clients = 8;
  o.requests = 400;
  o.password = kPassword;
  LoadResult r = RunLoad(server->port(), o);
  EXPECT_EQ(r.errors, 0u) << r.first_error;
  EXPECT_EQ(r.requests, 8u * 400u);
  EXPECT_GT(r.changes, 0u);
  EXPECT_GT(r.garbage_connections, 0u);
  EXPECT_EQ(CountLostUpdates(server->port(), kPassword, r), 0);
  const long peak_kb = PeakResidentKb(server->pid());
  EXPECT_GT(peak_kb, 0);
  EXPECT_LT(peak_kb, 256 * 1024) << "the server's memory grew past 256 MB";
  std::printf("load: %llu requests, %llu errors, %llu changes, %llu garbage connections, "
              "peak %ld kB\n",
              static_cast<unsigned long long>(r.requests),
              static_cast<unsigned long long>(r.errors),
              static_cast<unsigned long long>(r.changes),
              static_cast<unsigned long long>(r.garbage_connections), peak_kb);

  // Killed in the middle of a second load: whatever the clients were told is done is there
  // when the server comes back.
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> acknowledged{0};
  LoadResult killed;
  std::thread load([&] { killed = RunLoad(server->port(), o, &stop, true, &acknowledged); });
  // Killed once the clients are logged in and changing (their logins take a while: the
  // passwords' derivation is slow on purpose), well before the load could end.
  for (int i = 0; i < 2000 && acknowledged.load() < 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  server->Kill();
  stop = true;
  load.join();
  EXPECT_GT(killed.changes, 0u) << "the kill came before any change";
  server = std::make_unique<ServerProcess>();
  ASSERT_TRUE(server->Start(root, {"--admin-password", kPassword}));
  EXPECT_EQ(CountLostUpdates(server->port(), kPassword, killed), 0);
  // And it serves a full load again.
  LoadResult again = RunLoad(server->port(), o);
  EXPECT_EQ(again.errors, 0u) << again.first_error;
  EXPECT_EQ(CountLostUpdates(server->port(), kPassword, again), 0);
  SetDiagnosticReporter({});
}

}  // namespace
}  // namespace orv::test
