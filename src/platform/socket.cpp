/*
 * Thin POSIX wrappers for IPv4 TCP that report failure through a std::error_code instead of
 * throwing. Addresses are parsed as strict dotted quads or resolved by name, then turned into
 * sockaddr_in by MakeAddr. A client socket is made by TcpCreate and connected by TcpConnectSocket
 * under its own time-out, then gets options and per-call time-outs. SendAll and RecvAll loop over
 * partial transfers. RecvSome maps each outcome onto RecvStatus so callers can tell a closed peer
 * from a time-out.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace orv::platform {
namespace {

// Reads errno at the moment of the call, so it must run before any other system call can overwrite
// it.
std::error_code LastError() { return {errno, std::system_category()}; }

// Packs the dotted-order bytes into a host-order word and converts it once: {127,0,0,1} becomes
// 0x7F000001 before htonl.
sockaddr_in MakeAddr(const IPv4Address& addr, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  std::uint32_t a = (uint32_t{addr[0]} << 24) | (uint32_t{addr[1]} << 16) |
                    (uint32_t{addr[2]} << 8) | uint32_t{addr[3]};
  sa.sin_addr.s_addr = htonl(a);
  return sa;
}

// Reads the current flags and changes only O_NONBLOCK, so other status flags on the descriptor are
// kept.
bool SetBlocking(int fd, bool blocking) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

bool ParseIPv4(const std::string& text, IPv4Address& out) {
  IPv4Address result{};
  const char* p = text.data();
  const char* end = p + text.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return false;
      ++p;
    }
    const char* start = p;
    while (p != end && *p >= '0' && *p <= '9') ++p;
    if (p == start || p - start > 3) return false;
    unsigned value = 0;
    // The scan above guarantees 1 to 3 digits, so the result is at most 999 and the 255 check
    // below catches the rest.
    std::from_chars(start, p, value);
    if (value > 255) return false;
    result[static_cast<size_t>(part)] = static_cast<uint8_t>(value);
  }
  if (p != end) return false;
  out = result;
  return true;
}

std::string FormatIPv4(const IPv4Address& addr) {
  return std::to_string(addr[0]) + "." + std::to_string(addr[1]) + "." +
         std::to_string(addr[2]) + "." + std::to_string(addr[3]);
}

// A literal address skips the lookup; otherwise only the first IPv4 result of getaddrinfo is used.
bool ResolveIPv4(const std::string& host, IPv4Address& out) {
  if (ParseIPv4(host, out)) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  out = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16),
         static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
  return true;
}

// SOCK_CLOEXEC keeps the descriptor from leaking into child processes started by exec.
int TcpCreate(std::error_code& ec) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    ec = LastError();
    return kNoSocket;
  }
  ec.clear();
  return fd;
}

bool TcpConnectSocket(int fd, const IPv4Address& addr, uint16_t port, int connect_timeout_ms,
                      std::error_code& ec) {
  sockaddr_in sa = MakeAddr(addr, port);
  // Connect without blocking so that the wait has its own time-out.
  SetBlocking(fd, false);
  // EINTR is treated like EINPROGRESS: the connect keeps going in the background and the poll
  // below waits for its result.
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (rc != 0 && errno != EINPROGRESS && errno != EINTR) {
    ec = LastError();
    return false;
  }
  if (rc != 0) {
    pollfd pfd{fd, POLLOUT, 0};
    int n;
    do {
      // A negative connect_timeout_ms makes poll wait without limit.
      n = ::poll(&pfd, 1, connect_timeout_ms);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      ec = n == 0 ? std::make_error_code(std::errc::timed_out) : LastError();
      return false;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // Writability only says the attempt ended; SO_ERROR holds whether it succeeded.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      ec = std::error_code(err ? err : errno, std::system_category());
      return false;
    }
  }
  // Blocking mode is restored so later sends and receives block and obey the time-outs from
  // SetIoTimeouts.
  SetBlocking(fd, true);
  ec.clear();
  return true;
}

int TcpConnect(const IPv4Address& addr, uint16_t port, int connect_timeout_ms,
               std::error_code& ec) {
  int fd = TcpCreate(ec);
  if (fd == kNoSocket) return kNoSocket;
  // ec is already set by TcpConnectSocket; the socket is closed so a failure leaves nothing open.
  if (!TcpConnectSocket(fd, addr, port, connect_timeout_ms, ec)) {
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

bool SetSendBufferSize(int fd, int bytes, std::error_code& ec) {
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0) {
    ec = LastError();
    return false;
  }
  return true;
}

bool SetNoDelay(int fd, std::error_code& ec) {
  int on = 1;
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    ec = LastError();
    return false;
  }
  return true;
}

// The same limit applies to both directions; 2500 ms becomes 2 s and 500000 µs.
bool SetIoTimeouts(int fd, int timeout_ms, std::error_code& ec) {
  timeval tv{};
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
    ec = LastError();
    return false;
  }
  return true;
}

bool SendAll(int fd, const void* buf, size_t n, std::error_code& ec) {
  const auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE signal.
    ssize_t r = ::send(fd, p + done, n - done, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR) continue;
      ec = LastError();
      return false;
    }
    done += static_cast<size_t>(r);
  }
  ec.clear();
  return true;
}

RecvStatus RecvSome(int fd, void* buf, size_t n, size_t* got, std::error_code& ec) {
  *got = 0;
  for (;;) {
    ssize_t r = ::recv(fd, buf, n, 0);
    if (r > 0) {
      *got = static_cast<size_t>(r);
      ec.clear();
      return RecvStatus::kOk;
    }
    // A zero return is an orderly close by the peer, reported as kClosed with a connection_reset
    // code.
    if (r == 0) {
      ec = std::make_error_code(std::errc::connection_reset);
      return RecvStatus::kClosed;
    }
    if (errno == EINTR) continue;
    ec = LastError();
    // EAGAIN or EWOULDBLOCK is what a blocking receive gives when the SO_RCVTIMEO limit runs out.
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? RecvStatus::kTimedOut
                                                     : RecvStatus::kError;
  }
}

RecvStatus RecvAll(int fd, void* buf, size_t n, std::error_code& ec) {
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    size_t got = 0;
    RecvStatus st = RecvSome(fd, p + done, n - done, &got, ec);
    // On any other status the bytes read so far stay in buf, but the caller is not told how many
    // there were.
    if (st != RecvStatus::kOk) return st;
    done += got;
  }
  return RecvStatus::kOk;
}

void ShutdownSocket(int fd) {
  if (fd != kNoSocket) ::shutdown(fd, SHUT_RDWR);
}

void CloseSocket(int fd) {
  if (fd != kNoSocket) ::close(fd);
}

int TcpListen(const std::string& host, uint16_t port, int backlog, uint16_t* bound_port,
              std::error_code& ec) {
  IPv4Address addr{};
  // Only a literal address is accepted here, never a host name.
  if (!ParseIPv4(host, addr)) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return kNoSocket;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    ec = LastError();
    return kNoSocket;
  }
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa = MakeAddr(addr, port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, backlog) != 0) {
    ec = LastError();
    ::close(fd);
    return kNoSocket;
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  if (bound_port) *bound_port = ntohs(sa.sin_port);
  ec.clear();
  return fd;
}

int TcpAccept(int listen_fd, std::error_code& ec) {
  for (;;) {
    // The peer's address is not collected, and the accepted socket is also close-on-exec.
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      ec.clear();
      return fd;
    }
    if (errno == EINTR) continue;
    ec = LastError();
    return kNoSocket;
  }
}

}  // namespace orv::platform
