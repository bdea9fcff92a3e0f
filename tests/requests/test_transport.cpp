// The transport over real loopback sockets: packets, registration, and broken replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "fixture.h"
#include "requests/packet.h"

namespace orv::test {
namespace {

// Adds a direct connect helper to RequestTest, so these tests drive ConnectToServer and Transact
// themselves instead of going through the dispatcher.
class TransportTest : public RequestTest {
 protected:
  // Connects to the peer without the dispatcher.
  TConnection Connect(const ScriptedPeer& peer) {
    TConnection conn;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; on failure the caller gets whatever ConnectToServer left in conn.
    EXPECT_TRUE(ConnectToServer({127, 0, 0, 1}, peer.port(), conn));
    return conn;
  }
};

// Deterministic bytes: the same seed always gives the same sequence, so the checker can rebuild
// what the peer sent from the seed alone. Tests seed by size so that each size's payload differs.
std::vector<uint8_t> Pattern(size_t n, unsigned seed = 1) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

TEST_F(TransportTest, PayloadsGoOutInWholePackets) {
  // The sizes cover an empty payload, exactly one full 508-byte packet, the first byte that needs
  // a second packet, and the largest payload TRequestData::Make accepts.
  const std::vector<size_t> sizes = {0, 508, 509, 65535};
  std::vector<PeerRequest> seen;
  ScriptedPeer peer([&](PeerConnection& c) {
    c.SendRegistration(0xABCDEF01, 7);
    for (size_t i = 0; i < sizes.size(); ++i) {
      // A failed read ends the script, so the peer never blocks on a request that will not come
      // and Join returns.
      auto r = c.ReadRequest();
      if (!r) return;
      seen.push_back(*r);
      c.Answer(*r);
    }
  });
  TConnection conn = Connect(peer);
  EXPECT_EQ(conn.connection_id, 0xABCDEF01u);
  EXPECT_EQ(conn.registration_value, 7);
  for (size_t size : sizes) {
    TRequestRec rec;
    rec.RequestCode = 0x0A07;
    rec.Param = 3;
    rec.LongParam = 0x00050004;
    rec.r_ReplyCode = 42;  // the list version at this point
    // Size 0 passes a null payload, yet the peer must still see PacketsFor(0) packets carrying
    // TotalLength 0.
    auto payload = size ? TRequestData::Make(Pattern(size, static_cast<unsigned>(size))) : nullptr;
    EXPECT_TRUE(Transact(conn.socket, conn.connection_id, rec, payload.get())) << size;
  }
  // Join before touching seen, which the peer thread fills.
  peer.Join();
  CloseConnection(conn.socket);
  ASSERT_EQ(seen.size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const PeerRequest& r = seen[i];
    uint32_t expected_packets = PacketsFor(static_cast<uint32_t>(sizes[i]));
    ASSERT_EQ(r.packets.size(), expected_packets) << sizes[i];
    // Every packet of a request repeats the whole header, so each field is checked on each packet,
    // not only on the first.
    for (size_t k = 0; k < r.packets.size(); ++k) {
      const TPacketHeader& h = r.packets[k];
      EXPECT_EQ(h.PacketIndex, k);
      EXPECT_EQ(h.PacketCount, expected_packets);
      EXPECT_EQ(h.TotalLength, sizes[i]);
      EXPECT_EQ(h.ConnectionID, 0xABCDEF01u);
      EXPECT_EQ(h.RequestCode, 0x0A07);
      EXPECT_EQ(h.Param, 3);
      EXPECT_EQ(h.LongParam, 0x00050004u);
      EXPECT_EQ(h.r_ReplyCode, 42);
      EXPECT_EQ(h.Sequence, r.header.Sequence);  // one number per request, not per packet
    }
    if (sizes[i]) {
      EXPECT_EQ(r.payload, Pattern(sizes[i], static_cast<unsigned>(sizes[i])));
    }
    // Consecutive requests get consecutive numbers; the cast keeps the expected value in 16 bits.
    if (i > 0) {
      EXPECT_EQ(r.header.Sequence, static_cast<uint16_t>(seen[i - 1].header.Sequence + 1));
    }
  }
}

TEST_F(TransportTest, SequenceNumberSkips65535) {
  std::vector<uint16_t> sequences;
  ScriptedPeer peer([&](PeerConnection& c) {
    c.SendRegistration(1);
    for (int i = 0; i < 3; ++i) {
      auto r = c.ReadRequest();
      if (!r) return;
      sequences.push_back(r->header.Sequence);
      c.Answer(*r);
    }
  });
  TConnection conn = Connect(peer);
  // With the counter at 65533, the next request goes out as 65534. The one after would be 65535,
  // which is skipped, so it lands on 0 and the third on 1.
  SetSequenceNumber(65533);
  for (int i = 0; i < 3; ++i) {
    TRequestRec rec;
    rec.RequestCode = 0x0101;
    EXPECT_TRUE(Transact(conn.socket, conn.connection_id, rec, nullptr));
  }
  peer.Join();
  CloseConnection(conn.socket);
  EXPECT_EQ(sequences, (std::vector<uint16_t>{65534, 0, 1}));
}

TEST_F(TransportTest, RegistrationMustBeWholeAndAccepted) {
  {
    // Every other field filled, but offset 22 says "not registered".
    ScriptedPeer peer([](PeerConnection& c) { c.SendRegistration(99, 1, 0); });
    TConnection conn;
    EXPECT_FALSE(ConnectToServer({127, 0, 0, 1}, peer.port(), conn));
    EXPECT_EQ(conn.socket, platform::kNoSocket);
  }
  {
    // Only a header's worth, then the server hangs up.
    ScriptedPeer peer([](PeerConnection& c) {
      // Only 26 bytes with the accepted flag at offset 22 set: the flag says yes, but the
      // registration is not whole, so the client must refuse it rather than wait for or read the
      // rest.
      uint8_t part[26] = {};
      part[22] = 1;
      c.SendRaw(part, sizeof part);
    });
    TConnection conn;
    EXPECT_FALSE(ConnectToServer({127, 0, 0, 1}, peer.port(), conn));
  }
  // One check after both blocks, so the message need only appear once over the two refusals.
  EXPECT_TRUE(diags_.Contains("Server could not Register this Client"));
}

TEST_F(TransportTest, NothingListeningIsAConnectFailure) {
  uint16_t port;
  {
    std::error_code ec;
    // Listening on port 0 gets an ephemeral port; the handle goes out of scope at the end of the
    // block, so nothing listens there when the client connects.
    platform::SocketHandle l(platform::TcpListen("127.0.0.1", 0, 1, &port, ec));
  }
  TConnection conn;
  EXPECT_FALSE(ConnectToServer({127, 0, 0, 1}, port, conn));
  EXPECT_TRUE(diags_.Contains("Connect Failed"));
}

TEST_F(TransportTest, AServerThatTakesTheConnectionButNeverRegistersIsGivenUpAtTheConnectTimeOut) {
  // A stopped server: its system takes the connection into the listening queue, and nothing
  // ever answers. The wait is the connect time-out's, not the replies' two minutes.
  uint16_t port = 0;
  std::error_code ec;
  platform::SocketHandle listener(platform::TcpListen("127.0.0.1", 0, 4, &port, ec));
  ASSERT_TRUE(listener.Valid());
  // A ten-minute I/O time-out means the failure can only come from the 200 ms connect time-out.
  TransportSettings().io_timeout_ms = 600000;
  TransportSettings().connect_timeout_ms = 200;
  TConnection conn;
  EXPECT_FALSE(ConnectToServer({127, 0, 0, 1}, port, conn));
  // silent tells a server that never answered apart from one that refused, as the second half
  // checks.
  EXPECT_TRUE(conn.silent);
  EXPECT_EQ(conn.socket, platform::kNoSocket);
  EXPECT_TRUE(diags_.Contains("Server did not Register this Client in time"));

  // A server that says no at once is no silent one.
  ScriptedPeer refusing([](PeerConnection& c) { c.SendRegistration(99, 1, 0); });
  TConnection refused;
  EXPECT_FALSE(ConnectToServer({127, 0, 0, 1}, refusing.port(), refused));
  EXPECT_FALSE(refused.silent);
}

TEST_F(TransportTest, ReplyPacketsAssembleByTheirOwnIndexes) {
  const auto data = Pattern(5000);
  ScriptedPeer peer([&](PeerConnection& c) {
    c.SendRegistration(1);
    auto r = c.ReadRequest();
    if (!r) return;
    // Echoes the request's code; the next three values must come back as Param, LongParam and
    // ExtraParam.
    PeerReply reply{r->header.RequestCode, 17, 0x11223344, 9, 0, data};
    // 5000 bytes need ten packets (9 × 508 = 4572 < 5000 ≤ 5080), so indexes 0 to 9, sent
    // shuffled; the client must place each by its own index, not by arrival order.
    c.SendReply(reply, {9, 3, 0, 7, 1, 8, 2, 6, 4, 5});
  });
  TConnection conn = Connect(peer);
  TRequestRec rec;
  rec.RequestCode = 0x0119;
  ASSERT_TRUE(Transact(conn.socket, conn.connection_id, rec, nullptr));
  CloseConnection(conn.socket);
  EXPECT_EQ(rec.Param, 17);
  EXPECT_EQ(rec.LongParam, 0x11223344u);
  EXPECT_EQ(rec.ExtraParam, 9);
  ASSERT_TRUE(rec.Data);
  std::vector<uint8_t> back(data.size());
  TReplyReader reader(rec.Data.get());
  ASSERT_TRUE(reader.ReadBytes(back.data(), back.size()));
  EXPECT_EQ(back, data);
}

TEST_F(TransportTest, LargeRepliesSpillIntoTheWorkDirectoryAndLeaveNothingBehind) {
  std::error_code ec;
  ASSERT_TRUE(platform::EnsureDirectory(work_dir(), ec));
  { std::ofstream(work_dir() + "/RCVB1.T") << "keep me"; }
  const std::vector<size_t> sizes = {350000, 350001};
  ScriptedPeer peer([&](PeerConnection& c) {
    c.SendRegistration(1);
    for (size_t size : sizes) {
      auto r = c.ReadRequest();
      if (!r) return;
      c.Answer(*r, 0, 0, Pattern(size, 5));
    }
  });
  TConnection conn = Connect(peer);
  for (size_t size : sizes) {
    TRequestRec rec;
    rec.RequestCode = 0x0108;
    ASSERT_TRUE(Transact(conn.socket, conn.connection_id, rec, nullptr));
    ASSERT_TRUE(rec.Data);
    EXPECT_EQ(rec.Data->TotalLength(), size);
    // 350000 bytes still fit in memory; 350001 is the first size that spills, and it must skip the
    // taken RCVB1.T.
    if (size > 350000) {
      EXPECT_EQ(rec.Data->SpillPath(), work_dir() + "/RCVB2.T");
    } else {
      EXPECT_FALSE(rec.Data->Spilled());
    }
    std::vector<uint8_t> back(size);
    TReplyReader reader(rec.Data.get());
    ASSERT_TRUE(reader.ReadBytes(back.data(), size));
    EXPECT_EQ(back, Pattern(size, 5));
  }
  // Each rec was destroyed at the end of its loop pass, so by now the spill file must be gone and
  // only the pre-existing file left.
  CloseConnection(conn.socket);
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(work_dir())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"RCVB1.T"});
  auto kept = platform::ReadWholeFile(work_dir() + "/RCVB1.T", ec);
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::string(kept->begin(), kept->end()), "keep me");
}

// A reply that breaks the protocol fails the request and shuts the connection down: the
// next request on it fails at once, without reading what the server sent next.
struct BrokenCase {
  const char* name;
  // Sends the damaged reply for the request the peer just read.
  std::function<void(PeerConnection&, const PeerRequest&)> reply;
};

// gtest prints a test parameter through PrintTo, so failures show the case name instead of raw
// bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

void SendPackets(PeerConnection& c, std::vector<std::vector<uint8_t>> packets) {
  for (auto& p : packets) c.SendRaw(p.data(), p.size());
}

// Overwrite one header field of an already-built packet in place with PutU16 or PutU32, leaving
// the rest well formed.
void Patch16(std::vector<uint8_t>& p, size_t off, uint16_t v) { PutU16(p.data() + off, v); }
void Patch32(std::vector<uint8_t>& p, size_t off, uint32_t v) { PutU32(p.data() + off, v); }

class BrokenReplyTest : public TransportTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenReplyTest, FailsAndShutsTheConnectionDown) {
  const BrokenCase& bc = GetParam();
  // A short I/O time-out keeps the silent-peer case quick.
  TransportSettings().io_timeout_ms = 1500;
  ScriptedPeer peer([&](PeerConnection& c) {
    c.SendRegistration(1);
    auto r = c.ReadRequest();
    if (!r) return;
    bc.reply(c, *r);
    // Whatever the client does next must not be answered from this connection; wait for
    // it to shut down.
    c.ReadRequest(3000);
  });
  TConnection conn = Connect(peer);
  TRequestRec rec;
  rec.RequestCode = 0x0120;
  EXPECT_FALSE(Transact(conn.socket, conn.connection_id, rec, nullptr)) << bc.name;
  // A failed request hands back no partial data.
  EXPECT_FALSE(rec.Data);
  TRequestRec again;
  again.RequestCode = 0x0120;
  // The second request must fail too, because the first failure shut the connection down.
  EXPECT_FALSE(Transact(conn.socket, conn.connection_id, again, nullptr)) << bc.name;
  CloseConnection(conn.socket);
}

PeerReply ReplyTo(const PeerRequest& r, size_t data_size) {
  // A well-formed reply echoing the request's code with data_size bytes; each case damages it
  // afterwards.
  return PeerReply{r.header.RequestCode, 0, 0, 0, 0, Pattern(data_size)};
}

INSTANTIATE_TEST_SUITE_P(
    Transport, BrokenReplyTest,
    ::testing::Values(
        BrokenCase{"WrongEchoedCode",
                   [](PeerConnection& c, const PeerRequest& r) {
                     PeerReply reply = ReplyTo(r, 10);
                     // Any code other than the request's 0x0120.
                     reply.RequestCode = 0x0121;
                     c.SendReply(reply);
                   }},
        BrokenCase{"ZeroPacketCount",
                   [](PeerConnection& c, const PeerRequest& r) {
                     auto p = PeerConnection::BuildPackets(ReplyTo(r, 0));
                     // Offset 18 holds the packet count; zero in the only packet.
                     Patch16(p[0], 18, 0);
                     SendPackets(c, p);
                   }},
        BrokenCase{"CountDisagreesWithLength",
                   [](PeerConnection& c, const PeerRequest& r) {
                     auto p = PeerConnection::BuildPackets(ReplyTo(r, 1000));
                     // 1000 bytes make two packets, but every packet claims three.
                     for (auto& q : p) Patch16(q, 18, 3);
                     SendPackets(c, p);
                   }},
        BrokenCase{"AbsurdLength",
                   [](PeerConnection& c, const PeerRequest& r) {
                     auto p = PeerConnection::BuildPackets(ReplyTo(r, 100));
                     // A total length near 4 GiB with the largest count, in the first packet.
                     Patch32(p[0], 4, 0xFFFFFFF0u);
                     Patch16(p[0], 18, 0xFFFF);
                     SendPackets(c, p);
                   }},
        BrokenCase{"IndexOutOfRange",
                   [](PeerConnection& c, const PeerRequest& r) {
                     auto p = PeerConnection::BuildPackets(ReplyTo(r, 1000));
                     // Offset 20 is the packet index: with two packets, index 2 is past the last.
                     Patch16(p[1], 20, 2);
                     SendPackets(c, p);
                   }},
        BrokenCase{"IndexRepeated",
                   [](PeerConnection& c, const PeerRequest& r) {
                     auto p = PeerConnection::BuildPackets(ReplyTo(r, 1500));
                     // 1500 bytes make three packets; the third claims index 0 again.
                     Patch16(p[2], 20, 0);
                     SendPackets(c, p);
                   }},
        BrokenCase{"PacketsDisagree",
                   [](PeerConnection& c, const PeerRequest& r) {
                     auto p = PeerConnection::BuildPackets(ReplyTo(r, 1000));
                     // The second packet's total length (2000) disagrees with the first's (1000).
                     Patch32(p[1], 4, 2000);
                     SendPackets(c, p);
                   }},
        BrokenCase{"ClosedMidReply",
                   [](PeerConnection& c, const PeerRequest& r) {
                     auto p = PeerConnection::BuildPackets(ReplyTo(r, 3000));
                     // A whole first packet, 100 bytes of the second, then the close mid-packet.
                     c.SendRaw(p[0].data(), p[0].size());
                     c.SendRaw(p[1].data(), 100);
                     c.Close();
                   }},
        BrokenCase{"SilentPeerTimesOut",
                   [](PeerConnection& c, const PeerRequest& r) {
                     auto p = PeerConnection::BuildPackets(ReplyTo(r, 3000));
                     c.SendRaw(p[0].data(), p[0].size());  // and nothing more
                   }}),
    [](const ::testing::TestParamInfo<BrokenCase>& p) { return std::string(p.param.name); });

TEST_F(TransportTest, ReplyLongerThanTheCeilingIsRefused) {
  // The ceiling is 4096 bytes, and the peer answers with 4097, one byte over.
  TransportSettings().max_reply_bytes = 4096;
  ScriptedPeer peer([&](PeerConnection& c) {
    c.SendRegistration(1);
    if (auto r = c.ReadRequest()) c.Answer(*r, 0, 0, Pattern(4097));
  });
  TConnection conn = Connect(peer);
  TRequestRec rec;
  rec.RequestCode = 0x0108;
  EXPECT_FALSE(Transact(conn.socket, conn.connection_id, rec, nullptr));
  EXPECT_TRUE(diags_.Contains("Reply too long"));
  CloseConnection(conn.socket);
}

}  // namespace
}  // namespace orv::test
