/*
 * Plays the server side of the packet protocol on loopback TCP. ScriptedPeer listens on a
 * system-chosen port and runs a script on its own thread for the first connection it accepts.
 * Through PeerConnection the script reads requests reassembled from fixed-size packets and answers
 * with replies split the same way. EncodeDBList builds a database-list payload for such answers.
 */
#include "support/peer.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace orv::test {

bool PeerConnection::SendRegistration(uint32_t connection_id, uint8_t value,
                                      uint16_t registered) {
  // One header-only packet; its data area stays zero.
  uint8_t packet[kPacketSize] = {};
  TPacketHeader h;
  h.LongParam = connection_id;
  h.Param = value;
  h.r_ReplyCode = registered;
  h.PacketCount = 1;
  h.EncodeTo(packet);
  return SendRaw(packet, sizeof packet);
}

std::optional<PeerRequest> PeerConnection::ReadRequest(int timeout_ms) {
  if (fd_ == platform::kNoSocket) return std::nullopt;
  PeerRequest req;
  uint32_t count = 1;
  // count starts at 1 and is replaced by the first packet's PacketCount (at least 1), so
  // PacketCount 3 reads three packets, each waiting up to timeout_ms.
  for (uint32_t i = 0; i < count; ++i) {
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, timeout_ms) <= 0) return std::nullopt;
    uint8_t packet[kPacketSize];
    std::error_code ec;
    if (platform::RecvAll(fd_, packet, kPacketSize, ec) != platform::RecvStatus::kOk) {
      return std::nullopt;
    }
    TPacketHeader h = TPacketHeader::DecodeFrom(packet);
    if (i == 0) {
      req.header = h;
      count = std::max<uint32_t>(h.PacketCount, 1);
      req.payload.assign(h.TotalLength, 0);
    }
    req.packets.push_back(h);
    // Data lands at PacketIndex times kPacketDataSize, so packets may come in any order; bytes
    // past TotalLength are dropped.
    size_t offset = size_t{h.PacketIndex} * kPacketDataSize;
    if (offset < req.payload.size()) {
      size_t n = std::min(kPacketDataSize, req.payload.size() - offset);
      std::memcpy(req.payload.data() + offset, packet + kPacketHeaderSize, n);
    }
  }
  return req;
}

std::vector<std::vector<uint8_t>> PeerConnection::BuildPackets(const PeerReply& reply) {
  TPacketHeader h;
  h.RequestCode = reply.RequestCode;
  h.Param = reply.Param;
  h.LongParam = reply.LongParam;
  h.ExtraParam = reply.ExtraParam;
  h.r_ReplyCode = reply.r_ReplyCode;
  h.TotalLength = static_cast<uint32_t>(reply.data.size());
  // Every packet repeats the same header apart from PacketIndex.
  uint32_t count = PacketsFor(h.TotalLength);
  h.PacketCount = static_cast<uint16_t>(count);
  std::vector<std::vector<uint8_t>> packets;
  packets.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::vector<uint8_t> p(kPacketSize, 0);
    h.PacketIndex = static_cast<uint16_t>(i);
    h.EncodeTo(p.data());
    // The last packet's unused tail stays zero, because p starts zero-filled.
    size_t offset = size_t{i} * kPacketDataSize;
    if (offset < reply.data.size()) {
      size_t n = std::min(kPacketDataSize, reply.data.size() - offset);
      std::memcpy(p.data() + kPacketHeaderSize, reply.data.data() + offset, n);
    }
    packets.push_back(std::move(p));
  }
  return packets;
}

bool PeerConnection::SendReply(const PeerReply& reply, const std::vector<uint16_t>& order) {
  auto packets = BuildPackets(reply);
  if (order.empty()) {
    // Sent in large writes: a benchmark peer must not be the bottleneck.
    std::vector<uint8_t> all;
    all.reserve(packets.size() * kPacketSize);
    for (auto& p : packets) all.insert(all.end(), p.begin(), p.end());
    return SendRaw(all.data(), all.size());
  }
  // A nonempty order sends the listed packets in that sequence, which allows reordering, repeating
  // or omitting them; an index past the last packet fails the send.
  for (uint16_t i : order) {
    if (i >= packets.size() || !SendRaw(packets[i].data(), kPacketSize)) return false;
  }
  return true;
}

bool PeerConnection::Answer(const PeerRequest& request, uint16_t param, uint32_t long_param,
                            std::vector<uint8_t> data, uint16_t reply_code) {
  PeerReply r;
  r.RequestCode = request.header.RequestCode;
  r.Param = param;
  r.LongParam = long_param;
  // The reply carries back the request's code and ExtraParam.
  r.ExtraParam = request.header.ExtraParam;
  r.r_ReplyCode = reply_code;
  r.data = std::move(data);
  return SendReply(r);
}

bool PeerConnection::Refuse(const PeerRequest& request, uint16_t error, uint32_t long_param,
                            std::vector<uint8_t> data) {
  // A refusal is an answer with reply code 1 and the error in Param.
  return Answer(request, error, long_param, std::move(data), 1);
}

bool PeerConnection::SendRaw(const void* bytes, size_t n) {
  std::error_code ec;
  return platform::SendAll(fd_, bytes, n, ec);
}

void PeerConnection::Close() {
  platform::CloseSocket(fd_);
  fd_ = platform::kNoSocket;
}

ScriptedPeer::ScriptedPeer(std::function<void(PeerConnection&)> script) {
  std::error_code ec;
  // Port 0 lets the system pick a free port, written to port_. If listening fails, no thread
  // starts and Join returns at once.
  listener_.Reset(platform::TcpListen("127.0.0.1", 0, 4, &port_, ec));
  if (!listener_.Valid()) return;
  int listen_fd = listener_.Get();
  thread_ = std::thread([listen_fd, script = std::move(script)] {
    std::error_code accept_ec;
    int fd = platform::TcpAccept(listen_fd, accept_ec);
    if (fd == platform::kNoSocket) return;
    PeerConnection conn(fd);
    script(conn);
    conn.Close();
  });
}

ScriptedPeer::~ScriptedPeer() {
  // Wakes an accept that never got its connection.
  platform::ShutdownSocket(listener_.Get());
  Join();
}

void ScriptedPeer::Join() {
  if (thread_.joinable()) thread_.join();
}

// Each record is value1 and id as u16 through PutU16, the parent byte, then both names each
// prefixed by a one-byte length. For example, names "ab" and "" give 5 + 3 + 1 = 9 bytes.
std::vector<uint8_t> EncodeDBList(const std::vector<PeerDBRecord>& records) {
  std::vector<uint8_t> out;
  for (const auto& r : records) {
    uint8_t b[5];
    PutU16(b, r.value1);
    PutU16(b + 2, r.id);
    b[4] = r.parent;
    out.insert(out.end(), b, b + 5);
    for (const std::string* s : {&r.name1, &r.name2}) {
      out.push_back(static_cast<uint8_t>(s->size()));
      out.insert(out.end(), s->begin(), s->end());
    }
  }
  return out;
}

}  // namespace orv::test
