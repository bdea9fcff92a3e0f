/*
 * Runs a load test against a running server with many logged-in clients at once, then checks that
 * no acknowledged change was lost. PrepareLoad must run first: it logs in once, allows concurrent
 * administrators and adds one user per client (LOAD1, LOAD2, ...). RunLoad starts one thread per
 * client that sends a random mix of reads and repository-info changes for its own user, and can
 * add a thread that opens noise connections. For each client it records the last change value the
 * server acknowledged. CountLostUpdates reads each user back and counts those whose stored value
 * is below that figure, and PeakResidentKb reports a process's peak resident memory.
 */
#include "load_driver.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "platform/socket.h"
#include "requests/packet.h"
#include "requests/operation_records.h"
#include "requests/request_codes.h"
#include "requests/request_rec.h"
#include "support/server_process.h"

namespace orv::test {
namespace {

// Client k is user k+1, so the first client's user is LOAD1.
std::string UserName(int k) { return "LOAD" + std::to_string(k + 1); }

// Appends s with a one-byte length prefix, so s must stay under 256 bytes. The vector is taken and
// returned by value so calls chain, as in Str(Str({}, a), b).
std::vector<uint8_t> Str(std::vector<uint8_t> out, const std::string& s) {
  out.push_back(static_cast<uint8_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// A request counts as done only when the reply echoes the expected code and is not refused;
// RequestCode 0 is taken below to mean no reply.
bool Ok(const TRequestRec& r, uint16_t code) { return r.RequestCode == code && !r.Refused(); }

// Sends bytes that are no request: random lengths of noise, and headers that announce
// absurd lengths or counts, on connection after connection.
uint64_t Garbage(uint16_t port, const std::atomic<bool>& done) {
  // A fixed seed, so every run sends the same noise.
  std::mt19937 rng(4711);
  uint64_t connections = 0;
  std::vector<uint8_t> buf;
  while (!done.load()) {
    std::error_code ec;
    platform::SocketHandle s(platform::TcpConnect({127, 0, 0, 1}, port, 2000, ec));
    // The server may be busy or down; wait briefly and retry rather than count a connection.
    if (s.Get() == platform::kNoSocket) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    ++connections;
    switch (rng() % 3) {
      case 0:
        buf.resize(rng() % 3000);
        for (auto& b : buf) b = static_cast<uint8_t>(rng());
        break;
      case 1: {  // a header promising a payload of 65535 packets, then a little of it
        TPacketHeader h;
        h.RequestCode = static_cast<uint16_t>(rng());
        h.TotalLength = 0xFFFFFFFFu;
        h.PacketCount = 0xFFFF;
        h.PacketIndex = static_cast<uint16_t>(rng());
        buf.assign(kPacketSize, 0);
        h.EncodeTo(buf.data());
        break;
      }
      default: {  // a request cut in the middle of its first packet
        TPacketHeader h;
        h.RequestCode = rq::kDBList;
        h.PacketCount = 1;
        buf.assign(kPacketSize / 2, 0);
        h.EncodeTo(buf.data());
        break;
      }
    }
    // The send result is ignored; s goes out of scope at the end of each pass, before the next
    // connection.
    platform::SendAll(s.Get(), buf.data(), buf.size(), ec);
  }
  return connections;
}

}  // namespace

bool PrepareLoad(uint16_t port, const std::string& password, int clients, std::string* why) {
  Client c;
  if (!c.Open(port, password)) {
    *why = "cannot log in";
    return false;
  }
  if (!Ok(c.Call(rq::kSetAdminConcurrent, 1), rq::kSetAdminConcurrent)) {
    *why = "concurrent administrators refused";
    return false;
  }
  if (!Ok(c.Call(rq::kBeginUsersEdit), rq::kBeginUsersEdit)) {
    *why = "users edit refused";
    return false;
  }
  for (int k = 0; k < clients; ++k) {
    std::vector<uint8_t> p = Str({}, UserName(k));
    // The second string is the scrambled form of the password "load".
    p = Str(std::move(p), std::string(TScrambledPassword::From("load").Bytes()));
    TRequestRec r = c.Call(rq::kAddUser, 0, 0, std::move(p));
    // A user made by an earlier run is there already (84).
    if (!Ok(r, rq::kAddUser) && !(r.RequestCode == rq::kAddUser && r.Param == 84)) {
      *why = "adding " + UserName(k) + " refused with " + std::to_string(r.Param);
      return false;
    }
  }
  // The result of ending the edit is not checked.
  c.Call(rq::kEndUsersEdit);
  return true;
}

LoadResult RunLoad(uint16_t port, const LoadOptions& o, std::atomic<bool>* stop,
                   bool stop_on_error, std::atomic<uint64_t>* acknowledged) {
  LoadResult result;
  result.acknowledged.assign(o.clients, 0);
  // Counters are atomics shared by all threads; mutex guards first_error and the acknowledged
  // slots.
  std::atomic<uint64_t> requests{0}, errors{0}, changes{0};
  std::mutex mutex;
  std::atomic<bool> done{false};
  // stop may be null, which means run every request.
  auto stopped = [stop] { return stop && stop->load(); };

  auto start = std::chrono::steady_clock::now();
  std::thread garbage;
  uint64_t garbage_connections = 0;
  // The noise thread runs until done is set, after all client threads have joined.
  if (o.garbage) garbage = std::thread([&] { garbage_connections = Garbage(port, done); });

  std::vector<std::thread> threads;
  for (int k = 0; k < o.clients; ++k) {
    threads.emplace_back([&, k] {
      // Every failure is counted, but only the first message is kept.
      auto fail = [&](const std::string& what) {
        ++errors;
        std::lock_guard lock(mutex);
        if (result.first_error.empty()) result.first_error = what;
      };
      Client c;
      if (!c.Open(port, o.password)) {
        fail("client " + std::to_string(k) + " could not log in");
        return;
      }
      // A per-client seed, so each client's mix of requests repeats from run to run.
      std::mt19937 rng(static_cast<uint32_t>(k + 1));
      const std::string me = UserName(k);
      // counter is the last value the server acknowledged. Each change sends counter+1 and
      // advances counter only on success, so an unacknowledged change is resent with the same
      // value.
      uint32_t counter = 0;
      for (int i = 0; i < o.requests && !stopped(); ++i) {
        ++requests;
        TRequestRec r;
        uint16_t code;
        if (static_cast<int>(rng() % 100) < o.change_percent) {
          code = rq::kSetUserRepositoryInf;
          uint32_t next = counter + 1;
          std::vector<uint8_t> p = Str(Str({}, me), "v" + std::to_string(next));
          r = c.Call(code, 0, 0, Str(std::move(p), "c" + std::to_string(k)));
          if (Ok(r, code)) {
            counter = next;
            ++changes;
            // Advanced only for acknowledged changes, so the caller can watch progress while the
            // run is still going.
            if (acknowledged) ++*acknowledged;
          }
        } else {
          static const uint16_t kReads[] = {rq::kGetAccessSchemes, rq::kGetWordList,
                                            rq::kGetUserRepositoryInf, rq::kGetWebAccess,
                                            rq::kGetTextBankList, rq::kGetCircServerList,
                                            rq::kGetAdminConcurrent, rq::kDBList};
          // Each of the eight reads is picked with equal chance; kDBList goes through ReadList,
          // the rest through Call.
          code = kReads[rng() % 8];
          if (code == rq::kDBList) {
            r = c.ReadList();
          } else {
            r = c.Call(code, 0, 0, code == rq::kGetUserRepositoryInf ? Str({}, me)
                                                                      : std::vector<uint8_t>{});
          }
        }
        if (!Ok(r, code)) {
          fail("client " + std::to_string(k) + " request " + std::to_string(i) + " (" +
               std::to_string(code) + "): " +
               (r.RequestCode == 0 ? std::string("no reply") : "refused " + std::to_string(r.Param)));
          // No reply means the connection is gone, so the client stops; a refusal only stops it
          // when stop_on_error is set.
          if (stop_on_error || r.RequestCode == 0) break;
        }
      }
      std::lock_guard lock(mutex);
      // Written under the mutex, since all client threads write into the same result.
      result.acknowledged[k] = counter;
    });
  }
  for (auto& t : threads) t.join();
  done = true;
  if (garbage.joinable()) garbage.join();
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.requests = requests;
  result.errors = errors;
  result.changes = changes;
  result.garbage_connections = garbage_connections;
  return result;
}

// Returns -1 when it cannot log in or read a user back.
int CountLostUpdates(uint16_t port, const std::string& password, const LoadResult& result) {
  Client c;
  if (!c.Open(port, password)) return -1;
  int lost = 0;
  for (size_t k = 0; k < result.acknowledged.size(); ++k) {
    TRequestRec r = c.Call(rq::kGetUserRepositoryInf, 0, 0, Str({}, UserName(static_cast<int>(k))));
    if (!Ok(r, rq::kGetUserRepositoryInf)) return -1;
    std::vector<uint8_t> d = DataOf(r);
    uint32_t stored = 0;
    // d[0] is the length of the stored string, which must be whole, at least 2 long and start with
    // 'v'. For d = {3, 'v', '1', '2'}, the digits in d[2..3] give 12.
    if (!d.empty() && d[0] >= 2 && d.size() >= size_t{1} + d[0] && d[1] == 'v') {
      stored = static_cast<uint32_t>(std::stoul(std::string(d.begin() + 2, d.begin() + 1 + d[0])));
    }
    // A change sent but not acknowledged (the server went down under it) may be there too.
    if (stored < result.acknowledged[k]) ++lost;
  }
  return lost;
}

// Reads the VmHWM line from /proc/<pid>/status, given in kB; stol skips the leading spaces and
// stops at " kB". Returns -1 when the file or line is missing.
long PeakResidentKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace orv::test
