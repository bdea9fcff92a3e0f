// One operation of every family, in the client's own process, against a server that breaks
// its reply in every way, including the two that only time tells (a reply dripped a few
// bytes at a time, and none at all): the operation fails, says so, releases the request
// lock, and the same operation on a fresh connection to a sound server works.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostile.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/request_codes.h"
#include "requests/transport.h"
#include "support/diagnostics_capture.h"
#include "support/peer.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

struct FamilyOp {
  const char* family;
  bool reads_data;  // a reply without data of its own cannot be short
  std::function<uint16_t()> run;
};

const std::vector<FamilyOp>& Ops() {
  static const std::vector<FamilyOp> ops = {
      {"databases", true, [] { TServerDBInfo i; return GetDBInfo(1, 1, i); }},
      {"parent databases", true, [] { std::vector<TParentDBEntry> p; return GetParentDBList(1, 1, p); }},
      {"users", true, [] { std::vector<std::string> n; return GetUserNames(1, 1, 10, n); }},
      {"access schemes", true, [] { std::vector<TAccessScheme> s; return GetAccessSchemes(1, s); }},
      {"settings", true, [] { TWebAccess w; return GetWebAccess(1, w); }},
      {"circulation servers", true, [] { std::vector<TCircServerEntry> s; return GetCircServerList(1, s); }},
      {"term banks", true, [] { std::vector<TTextBankEntry> b; uint16_t v; return GetTextBankList(1, b, v); }},
      {"word lists", true, [] { TWordList l; return GetWordList(1, 0, l); }},
      {"import definitions", true, [] { TImportDefLists l; uint16_t e; return GetImportDefLists(1, l, e); }},
      {"import field tables", true, [] { std::vector<TImportFieldEntry> f; uint16_t e; return GetImportFieldTable(1, 1, 1, f, e); }},
      {"labels", false, [] { return BeginLabelEdit(1); }},
  };
  return ops;
}

class HostileOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 1000;
    TransportSettings().spill_directory = temp_ / "Temp";
    ASSERT_TRUE(StartRequestDispatcher());
    ui_.AllowUnexpected();
  }
  void TearDown() override {
    StopRequestDispatcher();
    TransportSettings() = saved_;
  }

  // A server that answers the registration and the database list, then treats every other
  // request with `serve`.
  static std::unique_ptr<ScriptedPeer> Peer(std::function<bool(PeerConnection&, const PeerRequest&)> serve) {
    return std::make_unique<ScriptedPeer>([serve](PeerConnection& c) {
      c.SendRegistration(0x1234);
      auto list = c.ReadRequest();
      if (!list) return;
      c.Answer(*list, 1, 1, EncodeDBList({{0, 1, 0, "ONE", "one"}}));
      while (auto request = c.ReadRequest(5000)) {
        if (!serve(c, *request)) return;
      }
    });
  }

  static bool Connect(const ScriptedPeer& peer) {
    TConnection conn;
    if (!ConnectToServer({127, 0, 0, 1}, peer.port(), conn)) return false;
    TLoginRec login;
    login.Socket = conn.socket;
    login.ConnectionID = conn.connection_id;
    login.Address = MakeServerAddress({127, 0, 0, 1}, peer.port());
    RequestDispatcher()->AddServersToList({1}, 1, {login});
    return RequestDispatcher()->ServerCount() == 1;
  }
  // As logging out does: the connection closed, the slot emptied.
  static void Disconnect() {
    if (TRDServerEntry* s = RequestDispatcher()->Server(1)) CloseConnection(s->Socket);
    RequestDispatcher()->RemoveServersFromList({1});
  }

  TempDir temp_;
  ScriptedUI ui_;
  DiagnosticsCapture diags_;
  TTransportSettings saved_;
};

TEST_F(HostileOperationsTest, EveryFamilyFailsCleanlyAndTheNextConnectionWorks) {
  std::vector<Hostile> all = QuickHostiles();
  all.push_back(Hostile::kSlowDrip);
  all.push_back(Hostile::kNoReply);
  int scenarios = 0;
  for (const FamilyOp& op : Ops()) {
    for (Hostile h : all) {
      if (h == Hostile::kTruncatedData && !op.reads_data) continue;
      SCOPED_TRACE(std::string(op.family) + " / " + HostileName(h));
      auto bad = Peer([h](PeerConnection& c, const PeerRequest& r) { return Misbehave(c, r, h); });
      ASSERT_TRUE(Connect(*bad));
      ui_.shown.clear();
      auto t0 = std::chrono::steady_clock::now();
      EXPECT_EQ(op.run(), kFailed);
      // Bounded: the time-out, and the reply's own allowance at the lowest rate taken.
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
      EXPECT_FALSE(ui_.shown.empty()) << "the failure was not shown";
      Disconnect();
      bad.reset();

      auto good = Peer([](PeerConnection& c, const PeerRequest& r) {
        // Zeros read as empty lists and empty names in every reply of these operations.
        return c.Answer(r, 0, 0, std::vector<uint8_t>(2048, 0));
      });
      ASSERT_TRUE(Connect(*good));
      EXPECT_EQ(op.run(), kDone) << "the next request on a fresh connection failed";
      Disconnect();
      ++scenarios;
    }
  }
  std::printf("hostile in-process scenarios run: %d\n", scenarios);
}

}  // namespace
}  // namespace orv::test
