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

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core.h"

namespace orv::srv {

struct TLoopSettings {
  size_t max_connections = 1000;
  std::chrono::milliseconds stall_timeout{60000};  // a request or a reply stuck half-way
  std::chrono::milliseconds login_timeout{1800000};  // a connection that never logs in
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
};

}  // namespace orv::srv
