// The database commands when the server's replies go wrong: a database list cut off is a
// failure, not an empty list; an add whose reply never came leaves its files (the server may
// have added the database) and says so.
#include <gtest/gtest.h>

#include <filesystem>

#include "databases/database_list.h"
#include "databases/db_checks.h"
#include "databases/db_common.h"
#include "define_fixture.h"
#include "peer_server.h"
#include "requests/server_errors.h"
#include "requests/transport.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class BrokenRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 5000;
    TransportSettings().spill_directory = tmp_ / "Temp";
    ASSERT_TRUE(StartRequestDispatcher());
  }
  void TearDown() override {
    StopRequestDispatcher();
    TransportSettings() = saved_;
  }
  // Slot 1 connected to the peer, as after a login (the database list read at once).
  void Connect(ScriptedPeer& peer) {
    TConnection conn;
    ASSERT_TRUE(ConnectToServer({127, 0, 0, 1}, peer.port(), conn));
    TLoginRec login;
    login.ServerKind = 1;
    login.Socket = conn.socket;
    login.ConnectionID = conn.connection_id;
    login.Address = MakeServerAddress({127, 0, 0, 1}, peer.port());
    RequestDispatcher()->AddServersToList({1}, 1, {login});
  }

  TempDir tmp_;
  TTransportSettings saved_;
};

TEST_F(BrokenRepliesTest, AListCutOffIsAFailureNotAnEmptyList) {
  ScriptedPeer peer([](PeerConnection& c) {
    c.SendRegistration(kPeerConnectionId);
    auto list = c.ReadRequest();
    if (list) SendCutOff(c, *list, EncodeDBList(PeerDatabases(40)), 40);
  });
  Connect(peer);
  ASSERT_EQ(RequestDispatcher()->Server(1)->DBListState, TDBListRefresh::kUnreachable);
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, std::string(kDBListNotRead));
  EXPECT_FALSE(RunCommand(RequireSessionDBList));
  peer.Join();
}

// A database whose information comes back without data gets the row of a database that
// cannot be read ("Unknown Database" and its Persian text), not a blank one, and the
// operation's client error is shown.
TEST_F(BrokenRepliesTest, AnInformationReplyWithoutDataMakesTheUnknownRow) {
  ScriptedPeer peer([](PeerConnection& c) {
    c.SendRegistration(kPeerConnectionId);
    auto list = c.ReadRequest();
    if (!list) return;
    c.Answer(*list, 2, 1, EncodeDBList(PeerDatabases(2)));
    while (auto r = c.ReadRequest()) {
      if (r->header.RequestCode == 0x0A14 && r->header.Param == 1) {
        TPayloadWriter w;
        w.ShortStr("ONE").ShortStr("").ShortStr("/one/").ShortStr("/one/").Byte(0).Long(0).Byte(0);
        c.Answer(*r, 0, 0, w.Take());
      } else {
        c.Answer(*r);  // done, without data
      }
    }
  });
  Connect(peer);
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, ClientErrorMessage(138));
  const std::vector<TDatabaseRow> rows = ReadDatabaseRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].known);
  EXPECT_EQ(rows[0].EDBName, "ONE");
  EXPECT_FALSE(rows[1].known);
  EXPECT_EQ(rows[1].DBID, 2);
  EXPECT_EQ(rows[1].EDBName, "Unknown Database");
  EXPECT_EQ(rows[1].FDBName, "پايگاه غيرقابل شناسايي است");
  EXPECT_TRUE(rows[1].DBPath.empty());
  StopRequestDispatcher();
  peer.Join();
  ASSERT_TRUE(StartRequestDispatcher());
}

TEST_F(BrokenRepliesTest, AnAddWithoutAnAnswerKeepsItsFilesAndSaysSo) {
  const std::string dir = tmp_ / "new";
  ScriptedPeer peer([&](PeerConnection& c) {
    c.SendRegistration(kPeerConnectionId);
    auto list = c.ReadRequest();
    if (!list) return;
    c.Answer(*list, 1, 1, EncodeDBList(PeerDatabases(1)));
    while (auto r = c.ReadRequest()) {
      if (r->header.RequestCode == 0x0A14) {  // the database's information
        TPayloadWriter w;
        w.ShortStr("DATABASE 1")
            .ShortStr("")
            .ShortStr("/x/")
            .ShortStr("/x/")
            .Byte(0)
            .Long(1)
            .Byte(0);
        c.Answer(*r, 0, 0, w.Take());
      } else if (r->header.RequestCode == 0x0A03) {  // the location: as given
        c.Answer(*r, 0, 0, TPayloadWriter().ShortStr(dir + "/").Take());
      } else {
        c.Close();  // the add: no answer ever comes
        return;
      }
    }
  });
  Connect(peer);
  ScriptedUI ui;
  ui.AllowUnexpected();  // the failures of the requests after the connection went
  FakeDefineHost host;
  TDatabaseList list(host);
  list.Refill();
  host.definitions.push_back(Fields(5, dir));
  EXPECT_FALSE(list.Add());
  bool said = false;
  for (const TMessageRequest& m : ui.shown) {
    said = said || m.text.find("ممکن است پايگاه افزوده شده باشد") != std::string::npos;
  }
  EXPECT_TRUE(said);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 25u);  // the initial set and the probe
  peer.Join();
}

}  // namespace
}  // namespace orv::test
