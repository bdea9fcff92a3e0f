// Request transport throughput, each figure beside a plain socket loop doing the least
// the same transfer needs:
//   large: 48 MiB of reply data (two replies of 24 MiB: a reply's packet count travels in
//          16 bits, so one reply holds at most 65535 x 508 bytes) received through
//          Transact, spilled to the work directory and read back field by field; beside
//          a loop that receives the same packet stream into a file in the same directory.
//   small: round trips of a request without payload and a 100-byte reply; beside a plain
//          send and receive of two 534-byte packets.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <random>
#include <thread>

#include "platform/files.h"
#include "platform/socket.h"
#include "requests/packet.h"
#include "requests/request_rec.h"
#include "requests/transport.h"

namespace orv {
namespace {

// The canned server reads this code as a u16 at byte 12 of each request packet and sends the large
// stream for it; any other code gets the small reply.
constexpr uint16_t kLargeCode = 0x0101;
constexpr uint16_t kSmallCode = 0x0102;
// 24 MiB is 25,165,824 bytes, which takes 49,540 packets of 508 data bytes and stays under the
// 65535 a 16-bit packet count can hold.
constexpr uint32_t kLargeReply = 24u << 20;
constexpr int kRepliesPerIteration = 2;

// Database-list-like records (u16, u16, u8, str, str) filling the reply.
std::vector<uint8_t> MakeRecords(size_t total) {
  // A fixed seed gives the same records on every run, so checksums and timings compare across
  // runs.
  std::mt19937 rng(7);
  std::vector<uint8_t> out;
  out.reserve(total);
  // A record is only added while the longest one still fits: 5 fixed bytes plus two strings of a
  // length byte and up to 60 letters, 127 bytes in all. The remainder, always under 127 bytes, is
  // zero-filled below.
  while (out.size() + 5 + 2 * 61 <= total) {
    for (int i = 0; i < 5; ++i) out.push_back(static_cast<uint8_t>(rng()));
    for (int s = 0; s < 2; ++s) {
      uint8_t n = static_cast<uint8_t>(rng() % 61);
      out.push_back(n);
      for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>('A' + rng() % 26));
    }
  }
  out.resize(total, 0);
  return out;
}

// Lays out the whole wire form of one reply: each packet is kPacketSize bytes with the same header
// except PacketIndex, and packet i carries data bytes from i * kPacketDataSize. Bytes past the
// data's end stay zero.
std::vector<uint8_t> PacketStream(uint16_t code, const std::vector<uint8_t>& data) {
  TPacketHeader h;
  h.RequestCode = code;
  h.TotalLength = static_cast<uint32_t>(data.size());
  h.PacketCount = static_cast<uint16_t>(PacketsFor(h.TotalLength));
  std::vector<uint8_t> stream(size_t{h.PacketCount} * kPacketSize, 0);
  for (uint32_t i = 0; i < h.PacketCount; ++i) {
    uint8_t* p = stream.data() + size_t{i} * kPacketSize;
    h.PacketIndex = static_cast<uint16_t>(i);
    h.EncodeTo(p);
    size_t off = size_t{i} * kPacketDataSize;
    // Skips the copy for a packet that starts at or past the end of the data.
    if (off < data.size()) {
      std::memcpy(p + kPacketHeaderSize, data.data() + off,
                  std::min(kPacketDataSize, data.size() - off));
    }
  }
  return stream;
}

// A server on its own thread answering each request packet with a canned reply.
class CannedServer {
 public:
  // Both replies are built before the serving thread starts, so connection threads only ever read
  // them. Port 0 lets the system pick the port, which is kept in port_.
  CannedServer() {
    large_ = PacketStream(kLargeCode, MakeRecords(kLargeReply));
    small_ = PacketStream(kSmallCode, std::vector<uint8_t>(100, 0x41));
    std::error_code ec;
    listener_.Reset(platform::TcpListen("127.0.0.1", 0, 8, &port_, ec));
    thread_ = std::thread([this] { Serve(); });
  }
  // The join waits for Serve to return, which happens once TcpAccept gives kNoSocket on the
  // shut-down listener.
  ~CannedServer() {
    platform::ShutdownSocket(listener_.Get());
    thread_.join();
  }
  uint16_t port() const { return port_; }
  size_t large_stream_bytes() const { return large_.size(); }

 private:
  // Each accepted connection runs on its own detached thread. It first gets one header-only packet
  // (LongParam 1, reply code 1, packet count 1), then the whole canned stream for every full
  // request packet, until a receive or send fails.
  void Serve() {
    for (;;) {
      std::error_code ec;
      int fd = platform::TcpAccept(listener_.Get(), ec);
      if (fd == platform::kNoSocket) return;
      std::thread([this, fd] {
        platform::SocketHandle s(fd);
        std::error_code e;
        uint8_t reg[kPacketSize] = {};
        TPacketHeader h;
        h.LongParam = 1;
        h.r_ReplyCode = 1;
        h.PacketCount = 1;
        h.EncodeTo(reg);
        platform::SendAll(fd, reg, sizeof reg, e);
        uint8_t req[kPacketSize];
        while (platform::RecvAll(fd, req, kPacketSize, e) == platform::RecvStatus::kOk) {
          const auto& reply = GetU16(req + 12) == kLargeCode ? large_ : small_;
          if (!platform::SendAll(fd, reply.data(), reply.size(), e)) break;
        }
      }).detach();
    }
  }

  std::vector<uint8_t> large_, small_;
  platform::SocketHandle listener_;
  uint16_t port_ = 0;
  std::thread thread_;
};

// A function-local static, so the server starts on first use and every benchmark shares it.
CannedServer& Server() {
  static CannedServer server;
  return server;
}

std::string BenchDir() {
  static std::string dir = [] {
    std::string d = platform::WorkDirectory();
    std::error_code ec;
    platform::EnsureDirectory(d, ec);
    return d;
  }();
  return dir;
}

// No benchmark can run without a connection, hence the abort rather than a skip.
TConnection Connect() {
  TConnection c;
  if (!ConnectToServer({127, 0, 0, 1}, Server().port(), c)) std::abort();
  return c;
}

void BM_TransactLargeReply(benchmark::State& state) {
  // Points spilled replies at the same directory the plain loop writes to, so both figures pay for
  // the same disk.
  TransportSettings().spill_directory = BenchDir();
  TConnection c = Connect();
  uint64_t checksum = 0;
  for (auto _ : state) {
    for (int k = 0; k < kRepliesPerIteration; ++k) {
      TRequestRec rec;
      rec.RequestCode = kLargeCode;
      if (!Transact(c.socket, c.connection_id, rec, nullptr)) {
        state.SkipWithError("transact failed");
        return;
      }
      TReplyReader r(rec.Data.get());
      std::string name1, name2;
      // The same 127-byte bound as MakeRecords, so reading stops exactly at the zero padding. That
      // padding is under 127 bytes and fits in rest.
      while (r.Remaining() >= 5 + 2 * 61) {
        checksum += r.ReadWord();
        checksum += r.ReadWord();
        checksum += r.ReadByte();
        r.ReadShortStr(60, name1);
        r.ReadShortStr(60, name2);
        checksum += name1.size() + name2.size();
      }
      uint8_t rest[256];
      r.ReadBytes(rest, r.Remaining());
    }
  }
  benchmark::DoNotOptimize(checksum);
  CloseConnection(c.socket);
  // Counts reply data only, not packet headers, so both large benchmarks report the same bytes per
  // iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * kRepliesPerIteration * kLargeReply);
}
BENCHMARK(BM_TransactLargeReply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainLargeReceiveToFile(benchmark::State& state) {
  TConnection c = Connect();
  const size_t stream = Server().large_stream_bytes();
  std::vector<uint8_t> buf(1 << 16);
  uint8_t req[kPacketSize] = {};
  PutU16(req + 12, kLargeCode);
  std::string path = platform::JoinPath(BenchDir(), "PLAIN.T");
  for (auto _ : state) {
    for (int k = 0; k < kRepliesPerIteration; ++k) {
      std::error_code ec;
      platform::File f = platform::File::Create(path, ec);
      platform::SendAll(c.socket, req, sizeof req, ec);
      size_t got = 0;
      // Receives the full packet stream, headers included, so this loop moves every byte Transact
      // does. A zero-length receive means an error or a closed peer.
      while (got < stream) {
        size_t n = 0;
        platform::RecvSome(c.socket, buf.data(), std::min(buf.size(), stream - got), &n, ec);
        if (n == 0) {
          state.SkipWithError("recv failed");
          return;
        }
        f.Write(buf.data(), n, ec);
        got += n;
      }
    }
  }
  std::error_code ec;
  platform::RemoveFile(path, ec);
  CloseConnection(c.socket);
  state.SetBytesProcessed(int64_t(state.iterations()) * kRepliesPerIteration * kLargeReply);
}
BENCHMARK(BM_PlainLargeReceiveToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TransactSmallRoundTrip(benchmark::State& state) {
  TConnection c = Connect();
  for (auto _ : state) {
    TRequestRec rec;
    rec.RequestCode = kSmallCode;
    if (!Transact(c.socket, c.connection_id, rec, nullptr)) {
      state.SkipWithError("transact failed");
      return;
    }
    TReplyReader r(rec.Data.get());
    benchmark::DoNotOptimize(r.ReadLong());
  }
  CloseConnection(c.socket);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TransactSmallRoundTrip)->UseRealTime();

void BM_PlainSmallRoundTrip(benchmark::State& state) {
  TConnection c = Connect();
  uint8_t req[kPacketSize] = {};
  PutU16(req + 12, kSmallCode);
  // The 100-byte small reply fits in one packet, so a single packet-sized receive takes the whole
  // reply.
  uint8_t reply[kPacketSize];
  for (auto _ : state) {
    std::error_code ec;
    platform::SendAll(c.socket, req, sizeof req, ec);
    if (platform::RecvAll(c.socket, reply, sizeof reply, ec) != platform::RecvStatus::kOk) {
      state.SkipWithError("recv failed");
      return;
    }
  }
  CloseConnection(c.socket);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlainSmallRoundTrip)->UseRealTime();

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
