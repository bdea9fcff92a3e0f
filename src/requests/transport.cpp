#include "requests/transport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/diagnostics.h"
#include "requests/packet.h"

namespace orv {
namespace {

std::atomic<uint16_t> g_sequence{0};

TTransportSettings& Settings() {
  static TTransportSettings settings;
  return settings;
}

// The next sequence number: the counter goes up by one per request, and 65535 becomes 0,
// so 65535 itself is never sent.
uint16_t NextSequence() {
  uint16_t cur = g_sequence.load();
  uint16_t next;
  do {
    next = static_cast<uint16_t>(cur + 1);
    if (next == 65535) next = 0;
  } while (!g_sequence.compare_exchange_weak(cur, next));
  return next;
}

bool SendRequest(int socket, uint32_t connection_id, const TRequestRec& rec,
                 const TRequestData* payload) {
  TPacketHeader h;
  h.LongParam = rec.LongParam;
  h.ConnectionID = connection_id;
  h.RequestCode = rec.RequestCode;
  h.Sequence = NextSequence();
  h.Param = rec.Param;
  h.r_ReplyCode = rec.r_ReplyCode;
  h.ExtraParam = rec.ExtraParam;
  h.TotalLength = payload ? payload->TotalLength() : 0;
  h.PacketCount = payload ? payload->PacketCount() : 1;

  uint8_t packet[kPacketSize] = {};
  std::error_code ec;
  for (uint16_t i = 0; i < h.PacketCount; ++i) {
    h.PacketIndex = i;
    h.EncodeTo(packet);
    if (payload) {
      auto data = payload->Packet(i);
      std::memcpy(packet + kPacketHeaderSize, data.data(), data.size());
    }
    if (!platform::SendAll(socket, packet, kPacketSize, ec)) {
      // A request cut off mid-way would leave the server waiting for the rest of it.
      ReportDiagnostic("Send Error: " + std::to_string(ec.value()));
      platform::ShutdownSocket(socket);
      return false;
    }
  }
  return true;
}

// Fails the reply: reports why and shuts the connection down, so the rest of the broken
// reply can never be read as the next one.
bool Broken(int socket, const std::string& why) {
  ReportDiagnostic(why);
  platform::ShutdownSocket(socket);
  return false;
}

bool ReceiveReply(int socket, uint16_t request_code, TRequestRec& rec) {
  const TTransportSettings& settings = Settings();
  rec.Clear();

  // Whole packets are read in runs of up to kBatch, and never beyond the reply's last
  // packet, so nothing that belongs to a later reply is consumed.
  constexpr size_t kBatch = 120;
  std::vector<uint8_t> buf(kBatch * kPacketSize);
  uint32_t count = 1;     // packets of this reply, known after the first one
  uint32_t received = 0;  // packets read so far
  std::vector<bool> seen;
  TPacketHeader first;
  std::unique_ptr<TReceiveBuffer> data;
  std::error_code ec;
  using Clock = std::chrono::steady_clock;
  // The clock starts with the reply's first bytes: the server may think as long as it likes
  // (each wait is bounded by the time-out), but once it answers the answer must keep coming.
  Clock::time_point start{};
  bool started = false;
  auto allowed = [&settings](uint64_t bytes) {
    uint64_t rate = std::max<uint32_t>(settings.min_reply_rate, 1);
    return std::chrono::milliseconds(uint64_t(std::max(settings.io_timeout_ms, 0)) +
                                     bytes * 1000 / rate);
  };
  Clock::time_point deadline{};

  while (received < count) {
    size_t want = std::min<size_t>(count - received, kBatch) * kPacketSize;
    size_t have = 0;
    while (have < want) {
      // Before the first packet is parsed only one packet is asked for.
      size_t ask = received == 0 ? kPacketSize - have : want - have;
      size_t got = 0;
      platform::RecvStatus st = platform::RecvSome(socket, buf.data() + have, ask, &got, ec);
      if (st != platform::RecvStatus::kOk) {
        int err = st == platform::RecvStatus::kClosed ? 0 : ec.value();
        ReportDiagnostic("Recv Error: " + std::to_string(err));
        platform::ShutdownSocket(socket);
        return false;
      }
      have += got;
      if (received == 0 && have == kPacketSize) break;
      if (!started) {
        started = true;
        start = Clock::now();
        deadline = start + allowed(kPacketSize);
      } else if (Clock::now() > deadline) {
        return Broken(socket, "Reply too slow: " + std::to_string(received) + " of " +
                                  std::to_string(count) + " packets in time");
      }
    }

    for (size_t off = 0; off + kPacketSize <= have; off += kPacketSize) {
      const uint8_t* p = buf.data() + off;
      TPacketHeader h = TPacketHeader::DecodeFrom(p);
      if (received == 0) {
        first = h;
        if (h.RequestCode != request_code) {
          return Broken(socket, "Reply code " + std::to_string(h.RequestCode) +
                                    " does not answer request " + std::to_string(request_code));
        }
        if (h.TotalLength > settings.max_reply_bytes || h.TotalLength > kMaxTransferLength) {
          return Broken(socket, "Reply too long: " + std::to_string(h.TotalLength));
        }
        if (h.PacketCount != PacketsFor(h.TotalLength)) {
          return Broken(socket, "Reply packet count " + std::to_string(h.PacketCount) +
                                    " does not fit its length " + std::to_string(h.TotalLength));
        }
        count = h.PacketCount;
        if (!started) {  // the first packet came in one piece
          started = true;
          start = Clock::now();
        }
        deadline = start + allowed(uint64_t{count} * kPacketSize);
        seen.assign(count, false);
        if (h.TotalLength != 0) {
          data = TReceiveBuffer::Create(h.TotalLength, settings.spill_directory);
          if (!data) return Broken(socket, "Reply data could not be stored");
        }
        rec.RequestCode = h.RequestCode;
        rec.Param = h.Param;
        rec.LongParam = h.LongParam;
        rec.ExtraParam = h.ExtraParam;
        rec.r_ReplyCode = h.r_ReplyCode;
      } else if (h.TotalLength != first.TotalLength || h.PacketCount != first.PacketCount ||
                 h.RequestCode != first.RequestCode) {
        return Broken(socket, "Reply packets disagree on their header");
      }
      if (h.PacketIndex >= count || seen[h.PacketIndex]) {
        return Broken(socket, "Reply packet index " + std::to_string(h.PacketIndex) +
                                  " out of range or repeated");
      }
      seen[h.PacketIndex] = true;
      if (data && !data->StorePacket(h.PacketIndex, p + kPacketHeaderSize)) {
        return Broken(socket, "Reply data could not be stored");
      }
      ++received;
    }
  }
  if (data && !data->Flush()) return Broken(socket, "Reply data could not be stored");
  rec.Data = std::move(data);
  return true;
}

}  // namespace

TTransportSettings& TransportSettings() { return Settings(); }

bool StartSockets() { return true; }
void StopSockets() {}

uint16_t SequenceNumber() { return g_sequence.load(); }
void SetSequenceNumber(uint16_t value) { g_sequence.store(value); }

bool ConnectToServer(const platform::IPv4Address& address, uint16_t port, TConnection& out) {
  out = TConnection();
  const TTransportSettings& settings = Settings();
  std::error_code ec;
  platform::SocketHandle sock(platform::TcpCreate(ec));
  if (!sock.Valid()) {
    ReportDiagnostic("Create Socket Failed");
    return false;
  }
  if (!platform::TcpConnectSocket(sock.Get(), address, port, settings.connect_timeout_ms, ec)) {
    ReportDiagnostic("Connect Failed");
    return false;
  }
  if (settings.small_send_buffer) platform::SetSendBufferSize(sock.Get(), 0, ec);
  platform::SetNoDelay(sock.Get(), ec);
  platform::SetIoTimeouts(sock.Get(), settings.connect_timeout_ms, ec);

  // The registration packet is read whole, so none of it is left for the first reply.
  uint8_t packet[kPacketSize];
  const platform::RecvStatus got = platform::RecvAll(sock.Get(), packet, kPacketSize, ec);
  if (got != platform::RecvStatus::kOk) {
    out.silent = got == platform::RecvStatus::kTimedOut;
    ReportDiagnostic(out.silent ? "Server did not Register this Client in time"
                                : "Server could not Register this Client");
    return false;
  }
  platform::SetIoTimeouts(sock.Get(), settings.io_timeout_ms, ec);
  TPacketHeader h = TPacketHeader::DecodeFrom(packet);
  if (h.r_ReplyCode == 0) {
    ReportDiagnostic("Server could not Register this Client");
    return false;
  }
  out.connection_id = h.LongParam;
  out.registration_value = static_cast<uint8_t>(h.Param);
  out.socket = sock.Release();
  return true;
}

void CloseConnection(int socket) { platform::CloseSocket(socket); }

bool Transact(int socket, uint32_t connection_id, TRequestRec& rec, const TRequestData* payload) {
  uint16_t code = rec.RequestCode;
  if (!SendRequest(socket, connection_id, rec, payload)) {
    rec.Clear();
    return false;
  }
  if (!ReceiveReply(socket, code, rec)) {
    rec.Clear();
    return false;
  }
  return true;
}

}  // namespace orv
