#pragma once
// TCP sockets over IPv4. A socket is a plain descriptor; kNoSocket (-1) means none.
// Sends never raise SIGPIPE and every call retries on EINTR. Nothing here throws.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace orv::platform {

constexpr int kNoSocket = -1;

using IPv4Address = std::array<uint8_t, 4>;  // in dotted order: 127.0.0.1 is {127,0,0,1}

// Parses "a.b.c.d" strictly (four decimal parts of 0 to 255, nothing else).
bool ParseIPv4(const std::string& text, IPv4Address& out);
std::string FormatIPv4(const IPv4Address& addr);
// Looks a host name up (IPv4 only); false when it has no IPv4 address.
bool ResolveIPv4(const std::string& host, IPv4Address& out);

// Creates a TCP socket. Returns kNoSocket on failure.
int TcpCreate(std::error_code& ec);
// Connects a socket from TcpCreate to addr:port (port in host order), waiting at most
// connect_timeout_ms.
bool TcpConnectSocket(int fd, const IPv4Address& addr, uint16_t port, int connect_timeout_ms,
                      std::error_code& ec);
// Both of the above; kNoSocket on failure, with nothing left open.
int TcpConnect(const IPv4Address& addr, uint16_t port, int connect_timeout_ms,
               std::error_code& ec);

bool SetSendBufferSize(int fd, int bytes, std::error_code& ec);
bool SetNoDelay(int fd, std::error_code& ec);
// Send and receive time-outs; a receive that waits longer fails with RecvStatus::TimedOut.
bool SetIoTimeouts(int fd, int timeout_ms, std::error_code& ec);

// Sends all n bytes.
bool SendAll(int fd, const void* buf, size_t n, std::error_code& ec);

enum class RecvStatus { kOk, kClosed, kTimedOut, kError };
// Receives exactly n bytes.
RecvStatus RecvAll(int fd, void* buf, size_t n, std::error_code& ec);
// Receives between 1 and n bytes into buf; *got is the count.
RecvStatus RecvSome(int fd, void* buf, size_t n, size_t* got, std::error_code& ec);

// Shuts both directions down; later calls on the socket fail at once.
void ShutdownSocket(int fd);
void CloseSocket(int fd);

// Listening side, for the stand-in server, tests and benchmarks.
// Binds host:port (port 0 picks a free one) and returns the listening socket; *bound_port
// receives the port actually bound.
int TcpListen(const std::string& host, uint16_t port, int backlog, uint16_t* bound_port,
              std::error_code& ec);
int TcpAccept(int listen_fd, std::error_code& ec);

// Owns a socket and closes it on destruction.
class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(int fd) : fd_(fd) {}
  SocketHandle(SocketHandle&& o) noexcept : fd_(o.Release()) {}
  SocketHandle& operator=(SocketHandle&& o) noexcept {
    if (this != &o) {
      Reset(o.Release());
    }
    return *this;
  }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  ~SocketHandle() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ != kNoSocket; }
  int Release() {
    int fd = fd_;
    fd_ = kNoSocket;
    return fd;
  }
  void Reset(int fd = kNoSocket) {
    if (fd_ != kNoSocket) CloseSocket(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = kNoSocket;
};

}  // namespace orv::platform
