// The server check against a scripted server on loopback: the identity request, the names
// written into the row, the version refusal, the password, the login and the hand-over of
// the connection to the dispatcher.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "requests/fixture.h"
#include "servers/check_server.h"
#include "ui/messages.h"

namespace orv::test {
namespace {

// Sent with the registration. Its low word XORed with 0702h must come back as the identity
// request's Param, and the whole value reappears as the dispatcher entry's ConnectionID.
constexpr uint32_t kConnectionId = 0x12345678;

// The identity reply's layout: three short strings, then the kind and centre bytes and a 16-bit
// value. ServeIdentity's fixed values are what the row and the dispatcher entry are checked
// against.
std::vector<uint8_t> IdentityData(const std::string& name_e, const std::string& name_f,
                                  const std::string& machine, uint8_t kind, uint8_t centre,
                                  uint16_t value) {
  TPayloadWriter w;
  w.ShortStr(name_e).ShortStr(name_f).ShortStr(machine).Byte(kind).Byte(centre).Word(value);
  return w.Take();
}

// Registration, then the identity request answered with fixed names.
std::optional<PeerRequest> ServeIdentity(PeerConnection& c) {
  // The registration value 9 is checked later as the entry's RegValue.
  c.SendRegistration(kConnectionId, 9);
  auto r = c.ReadRequest();
  // When the client sends nothing, the empty result is passed on without an answer.
  if (!r) return r;
  // The empty Persian name must overwrite whatever the row held.
  c.Answer(*r, 0, 0, IdentityData("Central Library", "", "LIBSRV", 1, 4, 0xBEEF));
  return r;
}

// True when the client has closed its end: the next read sees the end of the stream.
bool ClientClosed(PeerConnection& c) { return !c.ReadRequest(5000).has_value(); }

class CheckServerTest : public RequestTest {
 protected:
  // "old name" shows whether the check rewrote the row's names.
  TServerRow RowFor(const ScriptedPeer& peer) {
    TServerRow row;
    row.sl_ServiceKind = "TCP/IP";
    row.sl_IP = "127.0.0.1";
    row.sl_Port = peer.port();
    row.sl_NameE = "old name";
    return row;
  }
  FakeHost host_;
};

TEST_F(CheckServerTest, WithoutLoginTheNamesAreReadAndNoConnectionRemains) {
  std::optional<PeerRequest> identity;
  bool closed = false;
  ScriptedPeer peer([&](PeerConnection& c) {
    identity = ServeIdentity(c);
    closed = ClientClosed(c);
  });
  TServerRow row = RowFor(peer);
  // false means no login: no password is asked, and the peer should see the client close straight
  // after the identity reply.
  EXPECT_TRUE(CheckServer(row, false, host_));
  peer.Join();
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->header.RequestCode, 0x0014);
  EXPECT_EQ(identity->header.Param, 0x517A);  // 5678h XOR 0702h
  EXPECT_TRUE(identity->payload.empty());
  EXPECT_TRUE(closed);
  EXPECT_EQ(row.sl_NameE, "Central Library");
  EXPECT_EQ(row.sl_ServerName, "LIBSRV");
  EXPECT_EQ(row.sl_NameF, "");
  // The status is set while connecting and cleared afterwards.
  EXPECT_EQ(host_.statuses, (std::vector<std::string>{"در حال اتصال به سرور ...", ""}));
  EXPECT_TRUE(host_.prompts.empty());
  // Without a login nothing is handed to the dispatcher.
  EXPECT_EQ(D().ServerCount(), 0);
}

TEST_F(CheckServerTest, IdentityRefusalsShowTheirMessageAndLeaveTheRow) {
  struct Case {
    uint16_t error;
    uint32_t long_param;
    const char* message;
  };
  // For error 162 the long parameter holds the required version, high byte major and low byte
  // minor, so 0803h shows as 8.3 and 0A00h as 10.0. The second case checks only the part of the
  // text that varies.
  const Case cases[] = {
      {162, 0x0803, "شما براي اتصال به اين سرور نيازمند به داشتن نسخه 8.3 يا بالاتر نرم افزار ميباشيد."},
      {162, 0x0A00, "نسخه 10.0 يا بالاتر"},
      {7, 0, "برقراري ارتباط با اين سرور ممکن نميباشد. آدرس و پورت درج شده را دوباره کنترل نماييد."},
  };
  for (const Case& k : cases) {
    bool closed = false;
    ScriptedPeer peer([&](PeerConnection& c) {
      c.SendRegistration(kConnectionId);
      // The refusal replaces the identity answer, so the row keeps "old name".
      if (auto r = c.ReadRequest()) c.Refuse(*r, k.error, k.long_param);
      closed = ClientClosed(c);
    });
    TServerRow row = RowFor(peer);
    ui_.Expect(TMsgDlgType::mtError, k.message);
    // A refused identity still returns true: the server was reached, only its answer was negative.
    EXPECT_TRUE(CheckServer(row, true, host_)) << k.error;
    peer.Join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(row.sl_NameE, "old name");
    EXPECT_TRUE(host_.prompts.empty());
  }
}

TEST_F(CheckServerTest, InvalidAddressOrUnreachableServerIsFalse) {
  TServerRow row;
  // Three parts only, so the address is rejected before any connection, and no status text
  // appears.
  row.sl_IP = "1.2.3";
  row.sl_Port = 1;
  ui_.Expect(TMsgDlgType::mtError, "IP Address نادرست ميباشد");
  EXPECT_FALSE(CheckServer(row, true, host_));
  EXPECT_TRUE(host_.statuses.empty());

  // A server that accepts and hangs up without registering the client.
  ScriptedPeer peer([](PeerConnection& c) { c.Close(); });
  row = RowFor(peer);
  ui_.Expect(TMsgDlgType::mtError, "برقراري ارتباط با اين سرور ممکن نميباشد.");
  EXPECT_FALSE(CheckServer(row, false, host_));
  peer.Join();
}

TEST_F(CheckServerTest, LoginHandsTheConnectionToTheDispatcher) {
  std::optional<PeerRequest> login;
  ScriptedPeer peer([&](PeerConnection& c) {
    ServeIdentity(c);
    login = c.ReadRequest();
    if (!login) return;
    c.Answer(*login, 0x0301);  // low byte: logged in; high byte: kept by the session
    auto list = c.ReadRequest();
    if (!list) return;
    // One database with ID 12, which must appear in the dispatcher's list after the login.
    c.Answer(*list, 1, 4, EncodeDBList({{0, 12, 1, "BOOKS", "kotob"}}));
    ClientClosed(c);
  });
  TServerRow row = RowFor(peer);
  // 31 characters: only the first 30 travel.
  const std::string password = "abcdefghijklmnopqrstuvwxyz01234";
  host_.passwords.push_back(password);
  bool logged_in = false;
  // The fourth argument receives whether the login succeeded.
  EXPECT_TRUE(CheckServer(row, true, host_, &logged_in));
  EXPECT_TRUE(logged_in);
  EXPECT_EQ(D().ServerCount(), 1);
  EXPECT_EQ(host_.prompts,
            std::vector<std::string>{"کلمه عبور\"\"را وارد نماييد "});

  ASSERT_TRUE(login);
  EXPECT_EQ(login->header.RequestCode, 0x0012);
  EXPECT_EQ(login->header.Param, 0);
  EXPECT_EQ(login->header.LongParam, 0u);
  // Expected login payload: the short string "ADMINISTRATOR" (length 13), then the length 30 and
  // the first 30 password bytes each XORed with their 8-bit sum. Here 'a'..'z' plus "0123" sum to
  // 3045, which is E5h modulo 256, so 'a' (61h) travels as 84h and the 31st character is dropped.
  std::vector<uint8_t> expected = {13};
  for (char ch : std::string("ADMINISTRATOR")) expected.push_back(static_cast<uint8_t>(ch));
  expected.push_back(30);
  uint8_t sum = 0;
  for (size_t i = 0; i < 30; ++i) sum = static_cast<uint8_t>(sum + password[i]);
  for (size_t i = 0; i < 30; ++i) expected.push_back(static_cast<uint8_t>(password[i] ^ sum));
  EXPECT_EQ(login->payload, expected);

  // The entry combines the identity answer, the registration values, the peer's address and the
  // high byte 03h of the 0301h login reply.
  ASSERT_EQ(D().ServerCount(), 1);
  const TRDServerEntry& s = *D().Server(1);
  EXPECT_EQ(s.State, 1);
  EXPECT_EQ(s.NameE, "Central Library");
  EXPECT_EQ(s.MachineName, "LIBSRV");
  EXPECT_EQ(s.ServerKind, 1);
  EXPECT_EQ(s.CenterKind, 4);
  EXPECT_EQ(s.IdentityValue, 0xBEEF);
  EXPECT_EQ(s.LoginReplyHigh, 3);
  EXPECT_EQ(s.ConnectionID, kConnectionId);
  EXPECT_EQ(s.RegValue, 9);
  EXPECT_EQ(AddressIP(s.Address), (platform::IPv4Address{127, 0, 0, 1}));
  EXPECT_EQ(AddressPort(s.Address), peer.port());
  ASSERT_EQ(D().DBCount(), 1);
  EXPECT_EQ(D().TheRDDBList[0].DBID, 12);
  StopRequestDispatcher();  // closes the connection, so the peer can finish
  peer.Join();
  // Restarted so the following tests find a running dispatcher.
  ASSERT_TRUE(StartRequestDispatcher());
}

TEST_F(CheckServerTest, RefusedLoginClosesTheConnection) {
  struct Case {
    std::optional<std::string> password;
    uint32_t long_param;
    const char* message;  // "" = none
    bool aborts;
  };
  const Case cases[] = {
      {std::string("wrong"), 0,
       "ارتباط با سرور مورد نظر ميسر نميباشد، از درستي کلمه عبور مدير سيستم مطمئن شويد", false},
      {std::string("pw"), 1,
       "کاربر Administrator در اين سرور امکان اتصال همزمان را ندارد", true},
      {std::nullopt, 0, "", false},  // the password dialog cancelled
  };
  for (const Case& k : cases) {
    bool closed = false;
    bool login_sent = false;
    ScriptedPeer peer([&](PeerConnection& c) {
      ServeIdentity(c);
      // After a cancelled password dialog no login is sent; the read then ends empty and counts as
      // a close.
      auto r = c.ReadRequest(5000);
      if (r) {
        login_sent = true;
        // Low byte 0 refuses the login. A long parameter of 1 selects the concurrent-connection
        // message and makes CheckServer throw EAbort.
        c.Answer(*r, 0x0300, k.long_param);
        closed = ClientClosed(c);
      } else {
        closed = true;
      }
    });
    TServerRow row = RowFor(peer);
    host_.passwords.push_back(k.password);
    if (*k.message) ui_.Expect(TMsgDlgType::mtError, k.message);
    // It starts as true so the check proves CheckServer sets it to false.
    bool logged_in = true;
    bool aborted = false;
    // When EAbort is thrown the EXPECT_TRUE inside is never evaluated; only the catch records the
    // outcome.
    try {
      EXPECT_TRUE(CheckServer(row, true, host_, &logged_in));
    } catch (const EAbort&) {
      aborted = true;
    }
    peer.Join();
    EXPECT_EQ(aborted, k.aborts);
    EXPECT_FALSE(logged_in);
    EXPECT_TRUE(closed);
    EXPECT_EQ(login_sent, k.password.has_value());
    EXPECT_EQ(row.sl_NameE, "Central Library");  // the names were refreshed all the same
    // A refused or cancelled login leaves no dispatcher entry behind.
    EXPECT_EQ(D().ServerCount(), 0);
  }
}

}  // namespace
}  // namespace orv::test
