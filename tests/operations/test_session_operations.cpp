// The session operations: identity and login on a fresh connection, logout on slot 1.
#include <gtest/gtest.h>

#include <functional>

#include "ops_fixture.h"

namespace orv::test {
namespace {

// Each test talks to a ScriptedPeer over loopback. SetUp saves the transport settings and sets a 5
// second I/O timeout, so a peer that never answers fails the test instead of blocking it. TearDown
// puts the saved settings back for later tests.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 5000;
  }
  void TearDown() override { TransportSettings() = saved_; }

  // Connects to a server that registers the client with `connection_id`, reads one request
  // and answers it with `answer`; runs `client` on the connection. Returns the request.
  PeerRequest Exchange(uint32_t connection_id,
                       std::function<void(PeerConnection&, const PeerRequest&)> answer,
                       std::function<void(const TConnection&)> client) {
    // This stays default-constructed if the peer reads no request, so the caller then gets an
    // empty request.
    PeerRequest seen;
    // The callback captures the locals and the arguments by reference, so they must stay alive
    // until Join below.
    ScriptedPeer peer([&](PeerConnection& c) {
      c.SendRegistration(connection_id);
      auto r = c.ReadRequest();
      if (!r) return;
      seen = *r;
      answer(c, *r);
    });
    TConnection conn;
    EXPECT_TRUE(ConnectToServer({127, 0, 0, 1}, peer.port(), conn));
    // The client runs only when a socket was made; a failed connect is already reported by the
    // expectation above.
    if (conn.socket != platform::kNoSocket) {
      client(conn);
      CloseConnection(conn.socket);
    }
    // Join waits for the peer's callback to finish, so seen is complete before it is returned.
    peer.Join();
    return seen;
  }

  ScriptedUI ui_;  // the session operations show nothing: any message fails the test
  DiagnosticsCapture diags_;

 private:
  TTransportSettings saved_;
};

TEST_F(SessionTest, IdentityMixesTheClientVersionIntoTheConnectionId) {
  TServerIdentity id;
  uint16_t error = 1, version = 1;
  uint16_t result = 0;
  // The answer sends 85 characters for NameE while id.NameE is expected to hold 80, so the
  // identity keeps only the first 80.
  PeerRequest r = Exchange(
      0x12345678,
      [](PeerConnection& c, const PeerRequest& req) {
        // Reply fields in the order they land: NameE, NameF, MachineName, ServerKind, CenterKind,
        // Value.
        c.Answer(req, 0, 0,
                 Wire().str(std::string(85, 'E')).str("Markaz").str("HOST").u8(1).u8(3)
                     .u16(0xBEEF));
      },
      [&](const TConnection& conn) {
        // error and version start at 1, so the checks below show that both are overwritten.
        result = GetServerSecurityInf(conn.socket, conn.connection_id, id, error, version);
      });
  EXPECT_EQ(r.header.RequestCode, 0x0014);
  // Only the low half of 0x12345678 goes into Param; the high half 0x1234 does not.
  EXPECT_EQ(r.header.Param, 0x517A);  // 5678h XOR 0702h
  EXPECT_EQ(r.header.ConnectionID, 0x12345678u);
  EXPECT_EQ(r.header.TotalLength, 0u);
  EXPECT_EQ(result, kDone);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(id.NameE, std::string(80, 'E'));
  EXPECT_EQ(id.NameF, "Markaz");
  EXPECT_EQ(id.MachineName, "HOST");
  EXPECT_EQ(id.ServerKind, 1);
  EXPECT_EQ(id.CenterKind, 3);
  EXPECT_EQ(id.Value, 0xBEEF);
}

// Every failure returns kFailed and clears NameE. version takes the refusal's value only for
// refusal 162; refusal 7 leaves it 0 although the peer sends 0x0803.
TEST_F(SessionTest, IdentityFailures) {
  struct Case {
    const char* name;
    std::function<void(PeerConnection&, const PeerRequest&)> answer;
    uint16_t error;
    uint16_t version;
    const char* diagnostic;
  } cases[] = {
      {"client too old", [](auto& c, auto& r) { c.Refuse(r, 162, 0x0803); }, 162, 0x0803,
       "r_ReplyCode <> 0 while GetServerSecurityInf."},
      {"other refusal", [](auto& c, auto& r) { c.Refuse(r, 7, 0x0803); }, 7, 0,
       "r_ReplyCode <> 0 while GetServerSecurityInf."},
      {"short identity", [](auto& c, auto& r) { c.Answer(r, 0, 0, Wire().str("E").str("F")); },
       0, 0, "GetServerSecurityInf: reply is short"},
      {"no identity", [](auto& c, auto& r) { c.Answer(r); }, 0, 0,
       "GetServerSecurityInf: reply is short"},
      {"hang-up", [](auto& c, auto&) { c.Close(); }, 0, 0, "Recv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TServerIdentity id;
    // A stale value proves that a failure clears the identity rather than leaving it as it was.
    id.NameE = "stale";
    uint16_t error = 1, version = 1, result = 0;
    Exchange(1, c.answer, [&](const TConnection& conn) {
      result = GetServerSecurityInf(conn.socket, conn.connection_id, id, error, version);
    });
    EXPECT_EQ(result, kFailed);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(version, c.version);
    EXPECT_TRUE(id.NameE.empty());
    EXPECT_TRUE(diags_.Contains(c.diagnostic)) << c.diagnostic;
  }
}

// No peer exists here, so both operations must fail before sending; each writes its own
// diagnostic.
TEST_F(SessionTest, NoSocketSendsNothing) {
  TServerIdentity id;
  uint16_t error, version;
  TLoginReply reply;
  EXPECT_EQ(GetServerSecurityInf(platform::kNoSocket, 1, id, error, version), kFailed);
  EXPECT_EQ(LoginToSpxServer(platform::kNoSocket, 1, "ADMINISTRATOR", {}, reply), kFailed);
  EXPECT_TRUE(diags_.Contains("SPX Connection ID is zero while GetServerSecurityInf."));
  EXPECT_TRUE(diags_.Contains("SPX Connection ID is zero while LoginToSpxServer."));
}

// Thirty-one characters are given but only thirty go out. Each is XORed with the low byte of the
// sum of the thirty kept codes, so thirty equal characters all become the same byte.
TEST_F(SessionTest, LoginSendsTheNameAndTheFirstThirtyCharactersScrambled) {
  TLoginReply reply;
  PeerRequest r = Exchange(
      9, [](PeerConnection& c, const PeerRequest& req) { c.Answer(req, 0x0501); },
      [&](const TConnection& conn) {
        LoginToSpxServer(conn.socket, conn.connection_id, kAdministratorUserName,
                         TScrambledPassword::From(std::string(31, 'a')), reply);
      });
  EXPECT_EQ(r.header.RequestCode, 0x0012);
  EXPECT_EQ(r.header.Param, 0);
  EXPECT_EQ(r.header.LongParam, 0u);
  // Thirty "a": the sum 2910 is 5Eh modulo 256, and 61h XOR 5Eh is "?".
  EXPECT_EQ(r.payload, std::vector<uint8_t>(Wire().str("ADMINISTRATOR").str(std::string(30, '?'))));
}

// Param's low byte 1 means logged in and its high byte is kept, so 0x0501 gives true and 5, while
// 0x0500 gives false and 5. A LongParam of LongOf(1, 0) marks the administrator as elsewhere. A
// refusal still returns kDone with its number in Error; only a hang-up returns kFailed.
TEST_F(SessionTest, LoginReplies) {
  struct Case {
    const char* name;
    std::function<void(PeerConnection&, const PeerRequest&)> answer;
    uint16_t result;
    bool logged_in;
    uint8_t kept;
    bool elsewhere;
    uint16_t error;
  } cases[] = {
      {"logged in", [](auto& c, auto& r) { c.Answer(r, 0x0501); }, kDone, true, 5, false, 0},
      {"wrong password", [](auto& c, auto& r) { c.Answer(r, 0x0500); }, kDone, false, 5, false, 0},
      {"administrator elsewhere", [](auto& c, auto& r) { c.Answer(r, 0, LongOf(1, 0)); }, kDone,
       false, 0, true, 0},
      // A refusal's error number is no login, whatever its low byte.
      {"refused", [](auto& c, auto& r) { c.Refuse(r, 0x0101); }, kDone, false, 0, false, 0x0101},
      {"hang-up", [](auto& c, auto&) { c.Close(); }, kFailed, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoginReply reply;
    // Preset to true so that each case shows LoggedIn being written.
    reply.LoggedIn = true;
    uint16_t result = 0;
    Exchange(1, c.answer, [&](const TConnection& conn) {
      result = LoginToSpxServer(conn.socket, conn.connection_id, kAdministratorUserName,
                                TScrambledPassword::From("pw"), reply);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(reply.LoggedIn, c.logged_in);
    EXPECT_EQ(reply.KeptByte, c.kept);
    EXPECT_EQ(reply.AdminElsewhere, c.elsewhere);
    EXPECT_EQ(reply.Error, c.error);
  }
  // Checked once after the loop, so at least one of the cases writes this diagnostic.
  EXPECT_TRUE(diags_.Contains("TimuDBMS_SpxRequester returned Error in LoginToSPXServer."));
}

using LogoutTest = OperationsTest;

TEST_F(LogoutTest, LogoutClosesTheConnectionWhateverTheReply) {
  // The refusal of 7 still leaves slot 1 closed and shows no message.
  Refuse(7);
  LogoutFromSpxServer(1);
  EXPECT_EQ(LastRequest().header.RequestCode, 0x0013);
  EXPECT_EQ(LastRequest().header.TotalLength, 0u);
  EXPECT_TRUE(TakeMessages().empty());
  TRDServerEntry* server = RequestDispatcher()->Server(1);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->State, 0);
  EXPECT_EQ(server->Socket, platform::kNoSocket);

  // Nothing more goes out on that slot.
  LogoutFromSpxServer(1);
  // With the slot closed, CloseDatabase fails and shows one client error. RequestCount stays at 1,
  // so neither the second logout nor this call sent a request.
  EXPECT_EQ(CloseDatabase(1, 9), kFailed);
  EXPECT_EQ(TakeMessages().size(), 1u);  // the client error
  EXPECT_EQ(RequestCount(), 1u);
  RequestDispatcher()->RemoveServersFromList({1});
  LogoutFromSpxServer(1);  // an empty slot: nothing happens
}

}  // namespace
}  // namespace orv::test
