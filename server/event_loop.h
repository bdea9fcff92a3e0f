#pragma once
// The server's network side: one thread, non-blocking sockets and epoll. It accepts
// connections, registers each with a 534-byte packet, assembles whole requests from their
// packets, hands them to the core and writes the replies back.
//
// Every connection is bounded: a request may carry at most kMaxRequestBytes, at most
// kInputLimit bytes wait unparsed, and a connection whose replies pile up beyond
// kOutputLimit is not read from until it takes them. A packet that breaks the protocol (a
// packet count that does not fit the length, a length beyond the bound, packets of one
// request that disagree, an index out of range or repeated) closes that connection; a
// request cut off in the middle for longer than the stall time-out closes it too. Nothing
// one connection does holds up the others.
//
// Logging in is bounded too. A connection has a short time to log in, and only so many may
// wait to log in at once: beyond that, one waiting connection of the address that holds most
// of them is closed (one that never had a request answered, else its oldest; never one whose
// login is being answered), so that connections which never log in cannot lock the
// administrators out. A password is checked beside the loop (its derivation is slow on
// purpose), so that the other connections keep being served meanwhile. Failed logins are
// counted per source address and logged with it on standard error; after a few, every
// further login from that address waits first, twice as long each time (up to a limit),
// while logins from other addresses go on at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core.h"

namespace orv::srv {

struct TLoopSettings {
  size_t max_connections = 1000;
  size_t max_waiting_logins = 64;  // connections not logged in
  std::chrono::milliseconds stall_timeout{60000};  // a request or a reply stuck half-way
  std::chrono::milliseconds login_timeout{30000};  // a connection that has not logged in
  int free_login_failures = 3;  // failed logins of one address before its logins wait
  std::chrono::milliseconds first_login_delay{1000};
  std::chrono::milliseconds max_login_delay{60000};
  std::chrono::milliseconds forget_failures{3600000};  // an address quiet this long starts afresh
};

class TServerLoop {
 public:
  static constexpr size_t kMaxRequestBytes = 65535;
  static constexpr size_t kInputLimit = 64 * 1024;
  static constexpr size_t kOutputLimit = 1024 * 1024;

  TServerLoop(TServerCore& core, TLoopSettings settings = {});
  ~TServerLoop();
  TServerLoop(const TServerLoop&) = delete;
  TServerLoop& operator=(const TServerLoop&) = delete;

  // Binds host:port (port 0 picks a free one). False with *error set on failure.
  bool Listen(const std::string& host, uint16_t port, std::string* error);
  uint16_t Port() const { return port_; }

  // A descriptor that ends Run when it becomes readable (a signalfd, for example).
  void AddStopDescriptor(int fd);
  // Serves until Stop is called or a stop descriptor fires; then closes every connection.
  void Run();
  // Ends Run; may be called from any thread.
  void Stop();

  size_t ConnectionCount() const { return conns_.size(); }

 private:
  struct TConn;
  struct TLoginJob {
    int fd = -1;
    uint32_t id = 0;
    TLoginAttempt attempt;
  };
  struct TFailures {
    int count = 0;
    std::chrono::steady_clock::time_point last;
    std::chrono::steady_clock::time_point next_allowed;
  };
  void Accept();
  void OnReadable(TConn& c);
  void OnWritable(TConn& c);
  // Parses what has arrived; false when the connection must close.
  bool ProcessInput(TConn& c);
  bool ProcessPacket(TConn& c, const uint8_t* packet);
  void Answer(TConn& c);
  bool Flush(TConn& c);
  void UpdateInterest(TConn& c);
  void Close(int fd);
  void CheckTimeouts();
  // Sends a reply to the request being answered.
  void SendReply(TConn& c, TReply reply);
  // A login request: parked while its address must wait, else begun (its password checked
  // beside the loop when it has one). `resume`: called from the loop itself (a parked login
  // whose time has come), not while the connection's input is being read.
  void StartLogin(TConn& c, bool resume);
  // Answers a login; with `resume`, then reads on what arrived meanwhile.
  void FinishLogin(TConn& c, TLoginAttempt& attempt, bool malformed, bool resume);
  void LoginsChecked();
  void WakeParked();
  // Closes a connection waiting to log in (not one whose login is being answered) of the
  // address that holds most of them: one that never had a request answered, else the oldest.
  void MakeRoomForLogin(uint32_t new_peer);
  void CountFailure(const TConn& c, const std::string& user);
  std::chrono::milliseconds DelayAfter(int failures) const;
  void StopWorkers();

  TServerCore& core_;
  TLoopSettings settings_;
  int epoll_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::vector<int> stop_fds_;
  uint16_t port_ = 0;
  std::unordered_map<int, std::unique_ptr<TConn>> conns_;
  std::vector<int> doomed_;
  uint32_t shuffle_seed_ = 1;

  // Failed logins by source address (IPv4, in network order).
  std::unordered_map<uint32_t, TFailures> failures_;
  std::chrono::steady_clock::time_point last_eviction_note_;

  // The password checks: a small pool of threads, a queue in and a queue out; done_fd_
  // wakes the loop when a check has ended.
  std::mutex jobs_mutex_;
  std::condition_variable jobs_cv_;
  std::deque<TLoginJob> jobs_;
  std::vector<TLoginJob> done_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
  int done_fd_ = -1;
};

}  // namespace orv::srv
