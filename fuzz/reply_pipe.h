#pragma once
// A connection whose far end has already said everything: the bytes of a reply are written
// into one end of a socket pair, that end is shut for writing, and the client reads from the
// other. What the client sends stays unread. Both ends are closed when it goes.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "requests/packet.h"

namespace orv::fuzz {

class ReplyPipe {
 public:
  // Room for the largest input a target takes.
  static constexpr int kBufferBytes = 4 << 20;

  ReplyPipe() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    client_ = fds[0];
    peer_ = fds[1];
    int size = kBufferBytes;
    ::setsockopt(peer_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(client_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::fcntl(peer_, F_SETFL, ::fcntl(peer_, F_GETFL) | O_NONBLOCK);
  }
  ~ReplyPipe() {
    if (client_ >= 0) ::close(client_);
    if (peer_ >= 0) ::close(peer_);
  }
  ReplyPipe(const ReplyPipe&) = delete;
  ReplyPipe& operator=(const ReplyPipe&) = delete;

  int client() const { return client_; }

  // Writes everything and shuts the far end for writing; false when it did not all fit.
  bool Say(const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::send(peer_, p + done, n - done, MSG_NOSIGNAL);
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    ::shutdown(peer_, SHUT_WR);
    return client_ >= 0;
  }

 private:
  int client_ = -1;
  int peer_ = -1;
};

// The packets of a well-formed reply to `code` carrying `data`.
inline std::vector<uint8_t> ReplyPackets(TPacketHeader h, std::string_view data) {
  uint32_t count = PacketsFor(static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> out(size_t{count} * kPacketSize);
  h.TotalLength = static_cast<uint32_t>(data.size());
  h.PacketCount = static_cast<uint16_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = out.data() + size_t{i} * kPacketSize;
    h.PacketIndex = static_cast<uint16_t>(i);
    h.EncodeTo(p);
    size_t from = size_t{i} * kPacketDataSize;
    size_t n = std::min(kPacketDataSize, data.size() - std::min(data.size(), from));
    if (n) std::copy(data.begin() + from, data.begin() + from + n, p + kPacketHeaderSize);
  }
  return out;
}

}  // namespace orv::fuzz
