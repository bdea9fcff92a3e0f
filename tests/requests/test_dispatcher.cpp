// The dispatcher over a scripted peer: the version-mismatch resend, the database-list
// merge and the table operations.
#include <gtest/gtest.h>

#include <atomic>

#include "fixture.h"

namespace orv::test {
namespace {

using DispatcherTest = RequestTest;

// Pairs each table entry's DBID with its handle in table order, so one comparison checks both the
// order and the handle assignment.
std::vector<std::pair<uint16_t, uint8_t>> IdsAndHandles(const TRequestDispatcher& d) {
  std::vector<std::pair<uint16_t, uint8_t>> v;
  for (const auto& e : d.TheRDDBList) v.emplace_back(e.DBID, e.Handle);
  return v;
}

TEST_F(DispatcherTest, VersionMismatchRereadsTheListAndResendsTheSamePayload) {
  std::vector<PeerRequest> seen;
  ScriptedPeer peer([&](PeerConnection& c) {
    // The login list carries version 7. The dispatcher stores it and echoes it in r_ReplyCode of
    // the next request.
    ServeLogin(c, {{0, 1, 0, "ONE", "one"}}, 7);
    auto first = c.ReadRequest();
    if (!first) return;
    seen.push_back(*first);
    // Refusing with 5 makes the dispatcher re-read the database list, a 0x0001 request sent with
    // reply code 0, and then resend the original request.
    c.Refuse(*first, 5);
    auto list = c.ReadRequest();
    if (!list) return;
    seen.push_back(*list);
    // The fresh list has version 8 and two databases. The resend must carry version 8 and the same
    // payload bytes as the refused send.
    c.Answer(*list, 2, 8, EncodeDBList({{0, 1, 0, "ONE", "one"}, {0, 2, 1, "TWO", "two"}}));
    auto again = c.ReadRequest();
    if (!again) return;
    seen.push_back(*again);
    c.Answer(*again, 5);  // Param 5 without a refusal is an ordinary value
  });
  ASSERT_TRUE(ConnectSlot(peer));
  EXPECT_EQ(D().Server(1)->DBListVersion, 7);

  TRequestRec rec;
  rec.RequestCode = 0x0A07;
  rec.Param = 1;
  rec.Payload = {3, 'A', 'B', 'C', 0};
  // After the resend, rec holds the peer's answer in place of the request: Param 5, not marked
  // refused.
  EXPECT_EQ(D().DispatchRequest(1, rec), kDone);
  peer.Join();
  EXPECT_FALSE(rec.Refused());
  EXPECT_EQ(rec.Param, 5);

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].header.r_ReplyCode, 7);
  EXPECT_EQ(seen[1].header.RequestCode, 0x0001);
  EXPECT_EQ(seen[1].header.r_ReplyCode, 0);
  EXPECT_EQ(seen[2].header.RequestCode, 0x0A07);
  EXPECT_EQ(seen[2].header.Param, 1);
  EXPECT_EQ(seen[2].header.r_ReplyCode, 8);  // the version just read
  EXPECT_EQ(seen[2].payload, seen[0].payload);
  EXPECT_EQ(D().DBCount(), 2);
}

TEST_F(DispatcherTest, PersistentVersionMismatchGivesUp) {
  int requests = 0;
  ScriptedPeer peer([&](PeerConnection& c) {
    ServeLogin(c);
    // The loop ends when a read fails, either after 2000 of silence or when the dispatcher closes
    // the connection.
    while (auto r = c.ReadRequest(2000)) {
      if (r->header.RequestCode == 0x0001) {
        // Each re-read list stays at version 1 with no records, so every resend is refused again.
        c.Answer(*r, 0, 1);
      } else {
        ++requests;
        c.Refuse(*r, 5);
      }
    }
  });
  ASSERT_TRUE(ConnectSlot(peer));
  TRequestRec rec;
  rec.RequestCode = 0x0101;
  EXPECT_EQ(D().DispatchRequest(1, rec), kFailed);
  EXPECT_TRUE(diags_.Contains("Request version mismatch persists"));
  StopRequestDispatcher();  // closes the connection, which ends the peer's loop
  peer.Join();
  ASSERT_TRUE(StartRequestDispatcher());
  // The count is read only after Join, once the peer thread has stopped writing it. It covers the
  // original send plus each permitted resend.
  EXPECT_EQ(requests, 1 + kMaxVersionResends);
}

TEST_F(DispatcherTest, RefusesWhatCannotBeSent) {
  bool got_request = false;
  ScriptedPeer peer([&](PeerConnection& c) {
    ServeLogin(c);
    got_request = c.ReadRequest(500).has_value();
  });
  ASSERT_TRUE(ConnectSlot(peer));
  TRequestRec rec;
  rec.RequestCode = 0x0A07;
  // A 65536-byte payload is refused before anything is sent, and the payload is cleared on
  // failure.
  rec.Payload.assign(65536, 0);
  EXPECT_EQ(D().DispatchRequest(1, rec), kFailed);
  EXPECT_TRUE(rec.Payload.empty());
  // Slots that hold no connected server.
  EXPECT_EQ(D().DispatchRequest(0, rec), kFailed);
  // Only slot 1 holds a connected server.
  EXPECT_EQ(D().DispatchRequest(2, rec), kFailed);
  peer.Join();
  // The peer waited 500 and received nothing, which shows the oversized request never reached the
  // wire.
  EXPECT_FALSE(got_request);
}

TEST_F(DispatcherTest, ARequestWhileAnotherIsInFlightIsRefused) {
  uint16_t nested = 0;
  ScriptedPeer peer([&](PeerConnection& c) {
    ServeLogin(c);
    auto r = c.ReadRequest();
    if (!r) return;
    // The first request holds the dispatcher now.
    TRequestRec second;
    second.RequestCode = 0x0102;
    // This runs on the peer thread while the main thread's request waits for its answer, so the
    // dispatcher is busy and refuses this second call. Answering afterwards lets the first request
    // finish.
    nested = RequestDispatcher()->DispatchRequest(1, second);
    c.Answer(*r, 1);
  });
  ASSERT_TRUE(ConnectSlot(peer));
  TRequestRec rec;
  rec.RequestCode = 0x0101;
  EXPECT_EQ(D().DispatchRequest(1, rec), kDone);
  peer.Join();
  EXPECT_EQ(nested, kFailed);
  EXPECT_TRUE(diags_.Contains("another request is in progress"));
}

TEST_F(DispatcherTest, ListMergeFollowsTheServersOrderAndHandsOutFreeHandles) {
  ScriptedPeer peer([&](PeerConnection& c) {
    ServeLogin(c, {{0, 10, 0, "A", "a"}, {0, 20, 0, "B", "b"}, {0, 30, 1, "C", "c"}}, 1);
    // Reordered, B vanished, D new, C changed.
    auto r = c.ReadRequest();
    if (!r) return;
    c.Answer(*r, 3, 2,
             EncodeDBList({{9, 30, 0, "C2", "c2"}, {0, 10, 0, "A", "a"}, {0, 40, 0, "D", "d"}}));
    // E new: it takes B's freed handle.
    r = c.ReadRequest();
    if (!r) return;
    c.Answer(*r, 3, 3,
             EncodeDBList({{9, 30, 0, "C2", "c2"}, {0, 10, 0, "A", "a"}, {0, 50, 0, "E", "e"}}));
  });
  ASSERT_TRUE(ConnectSlot(peer));
  using V = std::vector<std::pair<uint16_t, uint8_t>>;
  // The first list hands out handles 1, 2 and 3 in order.
  EXPECT_EQ(IdsAndHandles(D()), (V{{10, 1}, {20, 2}, {30, 3}}));

  D().RefreshDBList(1);
  // D is added before the vanished B gives its handle back.
  EXPECT_EQ(IdsAndHandles(D()), (V{{30, 3}, {10, 1}, {40, 4}}));
  EXPECT_EQ(D().TheRDDBList[0].Value1, 9);
  EXPECT_EQ(D().TheRDDBList[0].IsParent, 0);
  EXPECT_EQ(D().TheRDDBList[0].Name1, "C2");
  EXPECT_EQ(D().Server(1)->DBListVersion, 2);
  EXPECT_FALSE(D().UsedDBHandles.test(2));

  D().RefreshDBList(1);
  // E reuses handle 2, released during the previous refresh, and the vanished D frees handle 4.
  EXPECT_EQ(IdsAndHandles(D()), (V{{30, 3}, {10, 1}, {50, 2}}));
  EXPECT_FALSE(D().UsedDBHandles.test(4));
}

TEST_F(DispatcherTest, ListOf300IsReadAs250WithNamesCutToTheirFields) {
  std::vector<PeerDBRecord> many;
  for (uint16_t i = 1; i <= 300; ++i) {
    // The 70-character Name1 exceeds its 60-character field, and odd IDs are parents. Only the
    // first 250 of the 300 records fit the table.
    many.push_back({i, i, static_cast<uint8_t>(i % 2), std::string(70, 'N'), "n" + std::to_string(i)});
  }
  ScriptedPeer peer([&](PeerConnection& c) { ServeLogin(c, many, 4); });
  ASSERT_TRUE(ConnectSlot(peer));
  ASSERT_EQ(D().DBCount(), 250);
  EXPECT_EQ(D().TheRDDBList[249].DBID, 250);
  EXPECT_EQ(D().TheRDDBList[249].Name1, std::string(60, 'N'));
  // Name2 parses correctly only if the reader skips the whole 70-character Name1, not just the 60
  // characters it keeps.
  EXPECT_EQ(D().TheRDDBList[249].Name2, "n250");  // read from the right place after the cut
  // The second argument is a DBID: 249 is odd, so its parent flag is 1.
  EXPECT_EQ(D().GetDBParentFlagFromList(1, 249), 1);
}

TEST_F(DispatcherTest, ARefusedOrShortListLeavesTheTableAlone) {
  ScriptedPeer peer([&](PeerConnection& c) {
    ServeLogin(c, {{0, 10, 0, "A", "a"}}, 1);
    auto r = c.ReadRequest();
    if (!r) return;
    c.Refuse(*r, 2);
    r = c.ReadRequest();
    if (!r) return;
    // Two records promised, one and a half delivered.
    auto data = EncodeDBList({{0, 10, 0, "A", "a"}, {0, 11, 0, "BBBB", "b"}});
    // Dropping 3 bytes leaves the second record incomplete, so the whole reply is unusable.
    data.resize(data.size() - 3);
    c.Answer(*r, 2, 9, data);
    r = c.ReadRequest();
    if (!r) return;
    c.Answer(*r, 2, 9);  // two records promised, no data at all
  });
  ASSERT_TRUE(ConnectSlot(peer));
  EXPECT_EQ(D().Server(1)->DBListState, TDBListRefresh::kDone);
  // The outcome tells a refusal from a reply that could not be used.
  const TDBListRefresh outcomes[] = {TDBListRefresh::kRefused, TDBListRefresh::kUnreachable,
                                     TDBListRefresh::kUnreachable};
  for (int i = 0; i < 3; ++i) {
    // The first refresh is refused with error 2. The truncated reply and the empty one both count
    // as unreachable with error 0. In every case the table and version 1 are kept.
    EXPECT_EQ(D().RefreshDBList(1), outcomes[i]) << i;
    EXPECT_EQ(D().Server(1)->DBListState, outcomes[i]) << i;
    EXPECT_EQ(D().Server(1)->DBListError, i == 0 ? 2 : 0) << i;
    ASSERT_EQ(D().DBCount(), 1) << i;
    EXPECT_EQ(D().TheRDDBList[0].DBID, 10);
    EXPECT_EQ(D().Server(1)->DBListVersion, 1) << i;
  }
}

TEST_F(DispatcherTest, ServersComeAndGoWithTheirDatabases) {
  std::vector<PeerDBRecord> full;
  for (uint16_t i = 1; i <= 250; ++i) full.push_back({0, i, 0, "X", "x"});
  ScriptedPeer first([&](PeerConnection& c) { ServeLogin(c, full, 1); });
  ScriptedPeer second([&](PeerConnection& c) {
    ServeLogin(c, {{0, 7, 1, "SEVEN", "seven"}, {0, 8, 0, "EIGHT", "eight"}}, 1);
  });
  ASSERT_TRUE(ConnectSlot(first));
  // The table is full: the second server's databases do not fit, and that is said once.
  ui_.Expect(TMsgDlgType::mtError, "Too many databases are defined in local servers.");
  ASSERT_TRUE(ConnectSlot(second));
  ASSERT_EQ(D().ServerCount(), 2);
  EXPECT_EQ(D().Server(1)->ServerNumber, 1);
  EXPECT_EQ(D().Server(2)->ServerNumber, 2);
  EXPECT_EQ(D().DBCount(), 250);

  D().RemoveServersFromList({1});
  ASSERT_EQ(D().ServerCount(), 1);
  // After the removal, slot 1 holds the server numbered 2. Its databases were never stored, so the
  // table is empty, and every handle and server number 1 is free again.
  EXPECT_EQ(D().Server(1)->ServerNumber, 2);
  EXPECT_EQ(D().DBCount(), 0);
  EXPECT_FALSE(D().UsedServerNumbers.test(1));
  EXPECT_TRUE(D().UsedDBHandles.none());

  D().SetServerNamesInList(1, std::string(90, 'F'), "English");
  // NameF is cut to 80 characters, while NameE is stored as given.
  EXPECT_EQ(D().Server(1)->NameF.size(), 80u);
  EXPECT_EQ(D().Server(1)->NameE, "English");
  std::string n2, n1;
  EXPECT_EQ(D().GetDBNamesFromList(2, 7, n2, n1), kFailed);  // not read: the table was full
  EXPECT_EQ(D().GetDBParentFlagFromList(0, 7), 0);
  // Unknown server numbers give a parent flag of 0 rather than failing.
  EXPECT_EQ(D().GetDBParentFlagFromList(5, 7), 0);
}

TEST_F(DispatcherTest, NamesAndParentFlagsFromTheTable) {
  ScriptedPeer peer([&](PeerConnection& c) {
    ServeLogin(c, {{0, 7, 1, "SEVEN", "seven"}, {0, 8, 0, "EIGHT", "eight"}}, 1);
  });
  ASSERT_TRUE(ConnectSlot(peer));
  std::string n2, n1;
  ASSERT_EQ(D().GetDBNamesFromList(1, 7, n2, n1), kDone);
  EXPECT_EQ(n2, "seven");
  EXPECT_EQ(n1, "SEVEN");
  EXPECT_EQ(D().GetDBParentFlagFromList(1, 7), 1);
  EXPECT_EQ(D().GetDBParentFlagFromList(1, 8), 0);
  // An unknown DBID on a known server also gives a flag of 0.
  EXPECT_EQ(D().GetDBParentFlagFromList(1, 9), 0);
}

TEST_F(DispatcherTest, StoppingClosesConnectedSockets) {
  std::atomic<bool> saw_close{false};
  ScriptedPeer peer([&](PeerConnection& c) {
    ServeLogin(c);
    // The read fails before its 5000 time-out only because stopping the dispatcher closed the
    // socket.
    saw_close = !c.ReadRequest(5000).has_value();
  });
  ASSERT_TRUE(ConnectSlot(peer));
  StopRequestDispatcher();
  peer.Join();
  EXPECT_TRUE(saw_close);
  // Once stopped, the free DispatchRequest fails for slot 1. The dispatcher is then started again,
  // as the fixture's TearDown stops it.
  EXPECT_EQ(DispatchRequest(1, *std::make_unique<TRequestRec>()), kFailed);
  ASSERT_TRUE(StartRequestDispatcher());
}

}  // namespace
}  // namespace orv::test
