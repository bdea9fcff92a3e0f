// The stand-in server under load: 32 concurrent clients over loopback, each logged in and
// sending small requests one after another (the database list and the user names,
// alternately) through the client's own transport. Reported: requests per second and the
// 99th-percentile latency of one request.
//
// Beside it, the same 32 clients and the same number of round trips against a plain
// server: a thread per connection that answers every 534-byte packet with a canned one,
// doing nothing else. That is the most the transfer alone allows on this machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core.h"
#include "event_loop.h"
#include "platform/socket.h"
#include "requests/packet.h"
#include "requests/password.h"
#include "requests/request_codes.h"
#include "requests/request_rec.h"
#include "requests/transport.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kClients = 32;
constexpr int kRequestsPerClient = 1000;

// The real server in this process, on its own thread, with the demo content.
class InProcessServer {
 public:
  InProcessServer() {
    root_ = std::filesystem::temp_directory_path() / ("bench-server-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    srv::TCoreConfig config;
    config.root = root_.string();
    config.demo = true;
    std::string error;
    core_ = srv::TServerCore::Open(config, &error);
    if (!core_) std::abort();
    loop_ = std::make_unique<srv::TServerLoop>(*core_);
    if (!loop_->Listen("127.0.0.1", 0, &error)) std::abort();
    thread_ = std::thread([this] { loop_->Run(); });
  }
  ~InProcessServer() {
    loop_->Stop();
    thread_.join();
    loop_.reset();
    core_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  uint16_t port() const { return loop_->Port(); }

 private:
  std::filesystem::path root_;
  std::unique_ptr<srv::TServerCore> core_;
  std::unique_ptr<srv::TServerLoop> loop_;
  std::thread thread_;
};

// The plain peer: every packet in is answered with one canned packet out.
class PlainServer {
 public:
  PlainServer() {
    std::error_code ec;
    listener_.Reset(platform::TcpListen("127.0.0.1", 0, 64, &port_, ec));
    thread_ = std::thread([this] {
      for (;;) {
        std::error_code e;
        int fd = platform::TcpAccept(listener_.Get(), e);
        if (fd == platform::kNoSocket) return;
        std::thread([fd] {
          platform::SocketHandle s(fd);
          std::error_code err;
          platform::SetNoDelay(fd, err);
          uint8_t p[kPacketSize] = {};
          TPacketHeader h;
          h.LongParam = 1;
          h.r_ReplyCode = 1;
          h.PacketCount = 1;
          h.EncodeTo(p);
          platform::SendAll(fd, p, sizeof p, err);
          while (platform::RecvAll(fd, p, sizeof p, err) == platform::RecvStatus::kOk) {
            // Echo the code back, as a reply must, with no data.
            PutU32(p + 4, 0);
            PutU16(p + 18, 1);
            PutU16(p + 20, 0);
            PutU16(p + 22, 0);
            if (!platform::SendAll(fd, p, sizeof p, err)) break;
          }
        }).detach();
      }
    });
  }
  ~PlainServer() {
    platform::ShutdownSocket(listener_.Get());
    thread_.join();
  }
  uint16_t port() const { return port_; }

 private:
  platform::SocketHandle listener_;
  uint16_t port_ = 0;
  std::thread thread_;
};

struct Session {
  TConnection conn;
  uint16_t version = 0;
};

bool Call(Session& s, TRequestRec& rec) {
  rec.r_ReplyCode = s.version;
  return Transact(s.conn.socket, s.conn.connection_id, rec, nullptr);
}

bool Login(Session& s, uint16_t port, bool real_server) {
  if (!ConnectToServer({127, 0, 0, 1}, port, s.conn)) return false;
  if (!real_server) return true;
  TRequestRec id;
  id.RequestCode = rq::kIdentity;
  id.Param = static_cast<uint16_t>((s.conn.connection_id & 0xFFFF) ^ 0x0702);
  if (!Transact(s.conn.socket, s.conn.connection_id, id, nullptr) || id.Refused()) return false;
  TRequestRec login;
  login.RequestCode = rq::kLogin;
  TPayloadWriter w;
  w.ShortStr("ADMINISTRATOR").ShortStr(ScramblePassword(""));
  auto payload = TRequestData::Make(w.Take());
  if (!Transact(s.conn.socket, s.conn.connection_id, login, payload.get())) return false;
  if ((login.Param & 0xFF) == 0) return false;
  TRequestRec list;
  list.RequestCode = rq::kDBList;
  if (!Transact(s.conn.socket, s.conn.connection_id, list, nullptr)) return false;
  s.version = list.LongLo();
  return true;
}

// Runs the load once; returns false when a request failed.
bool RunLoad(uint16_t port, bool real_server, double* seconds, std::vector<double>* latencies_us) {
  std::vector<Session> sessions(kClients);
  for (int i = 0; i < kClients; ++i) {
    if (!Login(sessions[static_cast<size_t>(i)], port, real_server)) return false;
    if (real_server && i == 0) {
      // Every client logs in as the administrator: allow it from several stations.
      TRequestRec allow;
      allow.RequestCode = rq::kSetAdminConcurrent;
      allow.Param = 1;
      if (!Call(sessions[0], allow) || allow.Refused()) return false;
    }
  }
  std::vector<std::vector<double>> per_thread(kClients);
  std::atomic<bool> failed{false};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      Session& s = sessions[static_cast<size_t>(i)];
      std::vector<double>& lat = per_thread[static_cast<size_t>(i)];
      lat.reserve(kRequestsPerClient);
      ++ready;
      while (!go) std::this_thread::yield();
      for (int k = 0; k < kRequestsPerClient && !failed; ++k) {
        TRequestRec rec;
        if (k % 2) {
          rec.RequestCode = rq::kGetUserNames;
          rec.Param = 1;
          rec.LongParam = 10;
        } else {
          rec.RequestCode = rq::kDBList;
        }
        auto t0 = Clock::now();
        bool ok = Call(s, rec) && !rec.Refused();
        auto t1 = Clock::now();
        if (!ok) failed = true;
        lat.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      }
    });
  }
  while (ready < kClients) std::this_thread::yield();
  auto start = Clock::now();
  go = true;
  for (auto& t : threads) t.join();
  *seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (Session& s : sessions) CloseConnection(s.conn.socket);
  for (auto& v : per_thread) latencies_us->insert(latencies_us->end(), v.begin(), v.end());
  return !failed;
}

void Report(benchmark::State& state, double seconds, std::vector<double>& lat) {
  std::sort(lat.begin(), lat.end());
  double p99 = lat.empty() ? 0 : lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
  state.counters["requests_per_s"] = benchmark::Counter(static_cast<double>(lat.size()) / seconds);
  state.counters["p99_latency_us"] = p99;
  state.counters["p50_latency_us"] = lat.empty() ? 0 : lat[lat.size() / 2];
}

void BM_Server32Clients(benchmark::State& state) {
  InProcessServer server;
  std::vector<double> all;
  double total = 0;
  for (auto _ : state) {
    double seconds = 0;
    std::vector<double> lat;
    if (!RunLoad(server.port(), true, &seconds, &lat)) {
      state.SkipWithError("a request failed");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
    all.insert(all.end(), lat.begin(), lat.end());
  }
  Report(state, total, all);
}
BENCHMARK(BM_Server32Clients)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PlainPeer32Clients(benchmark::State& state) {
  PlainServer server;
  std::vector<double> all;
  double total = 0;
  for (auto _ : state) {
    double seconds = 0;
    std::vector<double> lat;
    if (!RunLoad(server.port(), false, &seconds, &lat)) {
      state.SkipWithError("a request failed");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
    all.insert(all.end(), lat.begin(), lat.end());
  }
  Report(state, total, all);
}
BENCHMARK(BM_PlainPeer32Clients)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
