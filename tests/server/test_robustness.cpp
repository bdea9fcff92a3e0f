// State across restarts, the dispatcher's resend against the real server, the test hooks,
// and what hostile, broken or slow connections can (not) do.
#include "fixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "platform/byte_order.h"
#include "platform/socket.h"
#include "requests/dispatcher.h"
#include "requests/packet.h"
#include "requests/password.h"
#include "support/scripted_ui.h"

namespace orv::test {
namespace {

using RobustnessTest = ServerTest;

// A raw connection that has read its registration packet.
platform::SocketHandle RawConnect(uint16_t port, uint32_t* id = nullptr) {
  std::error_code ec;
  platform::SocketHandle s(platform::TcpConnect({127, 0, 0, 1}, port, 5000, ec));
  if (!s.Valid()) return s;
  platform::SetIoTimeouts(s.Get(), 10000, ec);
  uint8_t reg[kPacketSize];
  if (platform::RecvAll(s.Get(), reg, sizeof reg, ec) != platform::RecvStatus::kOk) {
    return platform::SocketHandle();
  }
  if (id) *id = GetU32(reg);
  return s;
}

std::vector<uint8_t> Packet(const TPacketHeader& h, const uint8_t* data = nullptr, size_t n = 0) {
  std::vector<uint8_t> p(kPacketSize, 0);
  h.EncodeTo(p.data());
  if (data) std::memcpy(p.data() + kPacketHeaderSize, data, n);
  return p;
}

// True when the server has closed the connection (reading gives end of stream).
bool ClosedByServer(int fd) {
  uint8_t buf[kPacketSize];
  std::error_code ec;
  for (;;) {
    platform::RecvStatus st = platform::RecvAll(fd, buf, sizeof buf, ec);
    if (st == platform::RecvStatus::kClosed) return true;
    if (st != platform::RecvStatus::kOk) return false;
  }
}

TEST_F(RobustnessTest, RestartKeepsState) {
  {
    Client c;
    Open(c);
    ASSERT_EQ(AddDatabase(c, 3, NewDbDir("kept"), true, "KEPT"), 0);
    c.ReadList();
    TPayloadWriter u;
    u.ShortStr("KEEPER").ShortStr(ScramblePassword("pw"));
    ASSERT_FALSE(c.Call(rq::kAddUser, 0, 0, 0, u.Take()).Refused());
    TPayloadWriter n;
    n.ShortStr("").ShortStr("Kept Centre");
    ASSERT_FALSE(c.Call(rq::kSetCenterNames, 0, 0, n.Take()).Refused());
    ASSERT_FALSE(c.Call(rq::kSaveWordList, 1, 2, 0, {0, 0, 1, 'W'}).Refused());
    TPayloadWriter pw;
    pw.ShortStr(ScramblePassword("changed"));
    ASSERT_FALSE(c.Call(rq::kSetAdminPassword, 0, 0, pw.Take()).Refused());
  }
  ASSERT_EQ(server_.Stop(), 0);
  // A password given for an existing root must be the root's own: another one is refused,
  // and changes nothing.
  ASSERT_FALSE(server_.Start(root(), {"--admin-password", "not the root's", "--demo"}));
  // The state is in the state database only: nothing is lost with the process.
  ASSERT_TRUE(server_.Start(root(), {"--demo"}));

  Client c;
  ASSERT_FALSE(c.Open(server_.port(), kAdminPassword));
  ASSERT_TRUE(c.Open(server_.port(), "changed"));
  TRequestRec list = c.ReadList();
  ASSERT_EQ(list.Param, 1);  // no demo content on an existing root
  TRequestRec info = c.Call(rq::kGetDBInfo, 3);
  ASSERT_FALSE(info.Refused());
  TReplyReader r(info.Data.get());
  EXPECT_EQ(r.ReadShortStr(60), "KEPT");
  TRequestRec names = c.Call(rq::kGetUserNames, 1, 10);
  EXPECT_EQ(names.Param, 1);
  TRequestRec identity = c.Identity();
  TReplyReader id(identity.Data.get());
  EXPECT_EQ(id.ReadShortStr(80), "Kept Centre");
  EXPECT_EQ(DataOf(c.Call(rq::kGetWordList, 0)), (std::vector<uint8_t>{0, 0, 1, 'W'}));
  Client u;
  ASSERT_TRUE(u.Connect(server_.port()));
  EXPECT_NE(u.Login("pw", "KEEPER").Param & 0xFF, 0);
}

class DemoTest : public ServerTest {
  std::vector<std::string> Args() const override { return {"--demo"}; }
};

TEST_F(DemoTest, DemoContent) {
  Client c;
  ASSERT_TRUE(c.Open(server_.port(), ""));
  TRequestRec list = c.ReadList();
  ASSERT_EQ(list.Param, 2);
  TRequestRec parent = c.Call(rq::kGetDBInfo, 1);
  std::vector<uint8_t> d = DataOf(parent);
  ASSERT_GE(d.size(), 3u);
  // The parent's child list closes its information: one child, id 2.
  EXPECT_EQ(std::vector<uint8_t>(d.end() - 3, d.end()), (std::vector<uint8_t>{1, 2, 0}));
  TRequestRec parents = c.Call(rq::kGetParentDBList, 2);
  EXPECT_EQ(parents.Param & 0xFF, 1);
  EXPECT_GE(c.Call(rq::kGetUserNames, 1, 10).Param, 2);
  EXPECT_GE(c.Call(rq::kGetAccessSchemes).Param & 0xFF, 2);
  EXPECT_EQ(c.Call(rq::kGetTextBankList).Param, 2);
  EXPECT_EQ(c.Call(rq::kGetWordList, 0).Param, 3);
  EXPECT_TRUE(platform::FileExists(root() + "/databases/child/DBLIST.PAR"));
  for (const char* dir : {"parent", "child"}) {
    for (const char* file : {"SERVER.INF", "MASTER.DAT", "XREF.DAT", "CTRLD.DAT", "FDT.DEF"}) {
      EXPECT_TRUE(platform::FileExists(root() + "/databases/" + dir + "/" + file)) << file;
    }
  }
  for (const char* file : {"install/DBLUSER/LABEL.DEF", "install/IMPFDT/IFDTDIR.DEF",
                           "install/IMPFDT/ISO.DEF", "samples/BOOKS.ISO"}) {
    EXPECT_TRUE(platform::FileExists(root() + "/" + file)) << file;
  }
}

TEST_F(RobustnessTest, DispatcherResendsAfterAnotherClientChangedTheList) {
  ScriptedUI ui;
  ASSERT_TRUE(StartRequestDispatcher());
  Client a, b;
  Open(a);
  ASSERT_FALSE(a.Call(rq::kSetAdminConcurrent, 1).Refused());
  Open(b);
  // a's connection becomes the dispatcher's server slot 1.
  TLoginRec login;
  login.Socket = a.connection().socket;
  login.ConnectionID = a.connection().connection_id;
  login.Address = MakeServerAddress({127, 0, 0, 1}, server_.port());
  RequestDispatcher()->AddServersToList({1}, 1, {login});
  TRequestDispatcher& d = *RequestDispatcher();
  EXPECT_EQ(d.DBCount(), 0);

  ASSERT_EQ(AddDatabase(b, 9, NewDbDir("new"), false, "NEW"), 0);
  TRequestRec rec;
  rec.RequestCode = rq::kGetUserNames;
  rec.Param = 1;
  rec.LongParam = 100;
  ASSERT_EQ(d.DispatchRequest(1, rec), kDone);
  EXPECT_FALSE(rec.Refused());
  ASSERT_EQ(d.DBCount(), 1);
  EXPECT_EQ(d.TheRDDBList[0].DBID, 9);
  EXPECT_EQ(d.TheRDDBList[0].Name1, "NEW");

  // The hooks: error 5 twice (the dispatcher resends), then a refusal with its values.
  TPayloadWriter stale;
  stale.Long(a.connection().connection_id).Word(2);
  ASSERT_FALSE(Hook(b, 2, stale.Take()).Refused());
  rec = TRequestRec();
  rec.RequestCode = rq::kGetDBInfo;
  rec.Param = 9;
  ASSERT_EQ(d.DispatchRequest(1, rec), kDone);
  EXPECT_FALSE(rec.Refused());
  TPayloadWriter fail;
  fail.Long(0).Word(rq::kDeleteDatabase).Word(121).Long(0x00020001).Word(1);
  ASSERT_FALSE(Hook(b, 1, fail.Take()).Refused());
  rec = TRequestRec();
  rec.RequestCode = rq::kDeleteDatabase;
  rec.LongParam = 9;
  ASSERT_EQ(d.DispatchRequest(1, rec), kDone);
  EXPECT_EQ(rec.Param, 121);
  EXPECT_EQ(rec.LongParam, 0x00020001u);
  rec = TRequestRec();
  rec.RequestCode = rq::kDeleteDatabase;
  rec.LongParam = 9;
  ASSERT_EQ(d.DispatchRequest(1, rec), kDone);
  EXPECT_FALSE(rec.Refused());  // the hook was used up
  StopRequestDispatcher();
  a.Close();  // the dispatcher closed the socket already
}

TEST_F(RobustnessTest, MultiPacketRequestsAndShuffledReplies) {
  Client c;
  Open(c);
  // 120 schemes: about 5 KB each way, so ten packets or more.
  TPayloadWriter w;
  for (uint16_t k = 1; k <= 120; ++k) {
    w.Word(k).ShortStr("SCHEME " + std::to_string(k) + " WITH A LONG NAME");
    w.Bytes("\1\2\3\4\5\6\7\x08\x09\x0A", 10);
  }
  std::vector<uint8_t> payload = w.Take();
  ASSERT_GT(payload.size(), 5 * kPacketDataSize);

  // Sent by hand with the packets in reverse order.
  TPacketHeader h;
  h.RequestCode = rq::kSaveAccessSchemes;
  h.Param = 120;
  h.TotalLength = static_cast<uint32_t>(payload.size());
  h.PacketCount = static_cast<uint16_t>(PacketsFor(h.TotalLength));
  h.r_ReplyCode = c.list_version();
  h.ConnectionID = c.connection().connection_id;
  std::error_code ec;
  for (int i = h.PacketCount - 1; i >= 0; --i) {
    h.PacketIndex = static_cast<uint16_t>(i);
    size_t off = size_t(i) * kPacketDataSize;
    std::vector<uint8_t> p =
        Packet(h, payload.data() + off, std::min(kPacketDataSize, payload.size() - off));
    ASSERT_TRUE(platform::SendAll(c.connection().socket, p.data(), p.size(), ec));
  }
  uint8_t reply[kPacketSize];
  ASSERT_EQ(platform::RecvAll(c.connection().socket, reply, sizeof reply, ec),
            platform::RecvStatus::kOk);
  ASSERT_EQ(GetU16(reply + 22), 0) << GetU16(reply + 16);

  // Replies of several packets come back in a shuffled order and still assemble.
  TPayloadWriter on;
  on.Long(c.connection().connection_id).Byte(1);
  ASSERT_FALSE(Hook(c, 3, on.Take()).Refused());
  TRequestRec got = c.Call(rq::kGetAccessSchemes);
  EXPECT_EQ(got.Param & 0xFF, 120);
  EXPECT_EQ(DataOf(got), payload);

  // Seen raw, the indexes are out of order.
  TPacketHeader q;
  q.RequestCode = rq::kGetAccessSchemes;
  q.PacketCount = 1;
  q.r_ReplyCode = c.list_version();
  std::vector<uint8_t> p = Packet(q);
  ASSERT_TRUE(platform::SendAll(c.connection().socket, p.data(), p.size(), ec));
  std::vector<uint16_t> order;
  uint16_t count = 1;
  while (order.size() < count) {
    ASSERT_EQ(platform::RecvAll(c.connection().socket, reply, sizeof reply, ec),
              platform::RecvStatus::kOk);
    count = GetU16(reply + 18);
    order.push_back(GetU16(reply + 20));
  }
  EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
}

TEST_F(RobustnessTest, ProtocolViolationsCloseOnlyThatConnection) {
  Client good;
  Open(good);
  auto violate = [&](std::vector<std::vector<uint8_t>> packets) {
    platform::SocketHandle s = RawConnect(server_.port());
    EXPECT_TRUE(s.Valid());
    std::error_code ec;
    for (const auto& p : packets) platform::SendAll(s.Get(), p.data(), p.size(), ec);
    return ClosedByServer(s.Get());
  };
  TPacketHeader h;
  h.RequestCode = rq::kDBList;
  h.PacketCount = 2;  // does not fit a length of 0
  EXPECT_TRUE(violate({Packet(h)}));
  h.TotalLength = 1u << 24;  // beyond any request
  h.PacketCount = static_cast<uint16_t>(PacketsFor(h.TotalLength) & 0xFFFF);
  EXPECT_TRUE(violate({Packet(h)}));
  h.TotalLength = 600;
  h.PacketCount = 2;
  h.PacketIndex = 1;
  std::vector<uint8_t> second = Packet(h);
  EXPECT_TRUE(violate({second, second}));  // an index twice
  h.PacketIndex = 0;
  std::vector<uint8_t> first = Packet(h);
  h.RequestCode = rq::kLogin;
  EXPECT_TRUE(violate({first, Packet(h)}));  // packets of one request disagree
  h.PacketIndex = 7;
  EXPECT_TRUE(violate({Packet(h)}));  // index out of range

  // Well-formed but meaningless requests are answered, not dropped.
  platform::SocketHandle s = RawConnect(server_.port());
  TPacketHeader junk;
  junk.RequestCode = 0x4242;
  junk.PacketCount = 1;
  std::vector<uint8_t> p = Packet(junk);
  std::error_code ec;
  ASSERT_TRUE(platform::SendAll(s.Get(), p.data(), p.size(), ec));
  uint8_t reply[kPacketSize];
  ASSERT_EQ(platform::RecvAll(s.Get(), reply, sizeof reply, ec), platform::RecvStatus::kOk);
  EXPECT_EQ(GetU16(reply + 12), 0x4242);
  EXPECT_NE(GetU16(reply + 22), 0);
  EXPECT_EQ(GetU16(reply + 16), 7);

  EXPECT_FALSE(good.Call(rq::kGetUserNames, 1, 10).Refused());
}

TEST_F(RobustnessTest, GarbageFloodAndSlowClientsDoNotStallOthers) {
  Client good;
  Open(good);
  ASSERT_FALSE(good.Call(rq::kSetAdminConcurrent, 1).Refused());

  // A client that sent half a packet and waits; one that sends requests and never reads.
  platform::SocketHandle half = RawConnect(server_.port());
  std::error_code ec;
  uint8_t some[100] = {1, 2, 3};
  ASSERT_TRUE(platform::SendAll(half.Get(), some, sizeof some, ec));
  Client greedy;
  Open(greedy);
  std::atomic<bool> stop{false};
  std::atomic<int> greedy_sent{0};
  std::atomic<bool> greedy_blocked{false};
  std::thread flood_reader([&] {
    TPacketHeader h;
    h.RequestCode = rq::kGetUserNames;
    h.Param = 1;
    h.LongParam = 1000;
    h.PacketCount = 1;
    h.r_ReplyCode = greedy.list_version();
    std::vector<uint8_t> p = Packet(h);
    std::error_code e;
    platform::SetIoTimeouts(greedy.connection().socket, 500, e);
    while (!stop) {
      if (!platform::SendAll(greedy.connection().socket, p.data(), p.size(), e)) {
        greedy_blocked = true;  // the server stopped reading from it
        break;
      }
      ++greedy_sent;
    }
  });

  // Garbage from many connections: random bytes, random headers, hang-ups mid-packet.
  std::atomic<int> garbage_connections{0};
  std::thread garbage([&] {
    std::mt19937 rng(12345);
    while (!stop) {
      platform::SocketHandle s = RawConnect(server_.port());
      if (!s.Valid()) continue;
      ++garbage_connections;
      std::error_code e;
      std::vector<uint8_t> bytes(1 + rng() % (4 * kPacketSize));
      for (auto& b : bytes) b = static_cast<uint8_t>(rng());
      if (rng() % 2) {
        // A plausible header with absurd values.
        TPacketHeader h;
        h.RequestCode = static_cast<uint16_t>(rng());
        h.TotalLength = rng() % 3 == 0 ? 0 : static_cast<uint32_t>(rng());
        h.PacketCount = static_cast<uint16_t>(rng() % 3 == 0 ? PacketsFor(h.TotalLength) : rng());
        h.PacketIndex = static_cast<uint16_t>(rng() % 4);
        if (bytes.size() < kPacketHeaderSize) bytes.resize(kPacketHeaderSize);
        h.EncodeTo(bytes.data());
      }
      platform::SendAll(s.Get(), bytes.data(), bytes.size(), e);
    }
  });

  // The good client works all along; every one of its requests is answered (a stalled
  // server would make one fail with the transport's time-out).
  int done = 0;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((done < 300 || garbage_connections < 200 || !greedy_blocked) &&
         std::chrono::steady_clock::now() < give_up) {
    TRequestRec r = done % 2 ? good.Call(rq::kGetUserNames, 1, 10) : good.ReadList();
    ASSERT_NE(r.RequestCode, 0) << "request " << done << " failed";
    ASSERT_FALSE(r.Refused()) << "request " << done << ": " << r.Param;
    ++done;
  }
  stop = true;
  garbage.join();
  flood_reader.join();
  EXPECT_GE(garbage_connections, 200);
  EXPECT_TRUE(greedy_blocked) << greedy_sent << " requests sent without reading";

  // The half packet still waits; the server is alive for everyone else.
  Client late;
  Open(late);
  EXPECT_FALSE(late.Call(rq::kGetUserNames, 1, 10).Refused());
}

}  // namespace
}  // namespace orv::test
