// Registration, identity, login and logout against the real program.
#include "fixture.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "requests/password.h"

namespace orv::test {
namespace {

using SessionTest = ServerTest;

TEST_F(SessionTest, LoginSequence) {
  Client c;
  ASSERT_TRUE(c.Connect(server_.port()));
  EXPECT_NE(c.connection().connection_id, 0u);
  EXPECT_EQ(c.connection().registration_value, 1);

  TRequestRec id = c.Identity();
  ASSERT_EQ(id.RequestCode, rq::kIdentity);
  ASSERT_FALSE(id.Refused());
  TReplyReader r(id.Data.get());
  EXPECT_EQ(r.ReadShortStr(80), "Tavisk Server");
  r.ReadShortStr(80);
  EXPECT_FALSE(r.ReadShortStr(60).empty());  // the machine name
  EXPECT_EQ(r.ReadByte(), 1);                // a network server
  r.ReadByte();
  r.ReadWord();
  EXPECT_FALSE(r.Short());

  // Before login only the session requests are answered.
  EXPECT_EQ(c.ReadList().Param, 119);
  EXPECT_EQ(c.Call(rq::kGetUserNames, 1, 10).Param, 119);

  TRequestRec wrong = c.Login("not the password");
  EXPECT_FALSE(wrong.Refused());
  EXPECT_EQ(wrong.Param & 0xFF, 0);
  EXPECT_EQ(wrong.LongLo(), 0);
  EXPECT_EQ(c.Login("SECRET").Param & 0xFF, 0);  // passwords are case-sensitive

  TRequestRec ok = c.Login(kAdminPassword);
  EXPECT_NE(ok.Param & 0xFF, 0);
  TRequestRec list = c.ReadList();
  ASSERT_FALSE(list.Refused());
  EXPECT_EQ(list.Param, 0);
  EXPECT_NE(list.LongLo(), 0);

  TRequestRec names = c.Call(rq::kGetUserNames, 1, 10);
  EXPECT_FALSE(names.Refused());

  // Requests other than the session ones must carry the current list version.
  c.set_list_version(static_cast<uint16_t>(c.list_version() + 1));
  EXPECT_EQ(c.Call(rq::kGetUserNames, 1, 10).Param, 5);

  EXPECT_FALSE(c.Call(rq::kLogout).Refused());
  EXPECT_EQ(c.ReadList().Param, 119);
}

// Each round sets the administrator password to pw, then logs a new connection in with pw plus "x"
// and with pw. Only 30 characters count, so for "a" the extra "x" makes a different password and
// the login fails (0). For 30 'z', the 31 characters of pw plus "x" are cut back to pw, so that
// login succeeds (1). The same holds for 31 'q', where both strings are cut to the same 30
// characters.
TEST_F(SessionTest, PasswordsOfEveryLengthAndKey) {
  // Scrambling keys differ with the password; 31 characters are cut to 30 by both sides.
  Client c;
  Open(c);
  // Concurrent administrators are allowed here, so other can log in as administrator while c stays
  // logged in.
  ASSERT_FALSE(c.Call(rq::kSetAdminConcurrent, 1).Refused());
  for (std::string pw : {std::string("a"), std::string("\xFF\x80 Persian-ish"),
                         std::string(30, 'z'), std::string(31, 'q')}) {
    TPayloadWriter w;
    w.ShortStr(ScramblePassword(pw));
    ASSERT_FALSE(c.Call(rq::kSetAdminPassword, 0, 0, w.Take()).Refused());
    Client other;
    ASSERT_TRUE(other.Connect(server_.port()));
    EXPECT_EQ(other.Login(pw + "x").Param & 0xFF, pw.size() >= 30 ? 1 : 0) << pw;
    // other connects again before the second login, so each attempt starts on a new connection.
    ASSERT_TRUE(other.Connect(server_.port()));
    EXPECT_NE(other.Login(pw).Param & 0xFF, 0) << pw;
  }
}

TEST_F(SessionTest, AdministratorConcurrencyAndLogoutRelease) {
  Client a, b;
  Open(a);
  ASSERT_TRUE(b.Connect(server_.port()));
  // A second administrator is refused while a is logged in. The low byte of Param is 0 but LongLo
  // is nonzero, unlike the wrong password in LoginSequence, where both are 0.
  TRequestRec refused = b.Login(kAdminPassword);
  EXPECT_EQ(refused.Param & 0xFF, 0);
  EXPECT_NE(refused.LongLo(), 0);

  // After a logout, or with concurrency allowed, the second station gets in.
  a.Call(rq::kLogout);
  EXPECT_NE(b.Login(kAdminPassword).Param & 0xFF, 0);
  ASSERT_TRUE(a.Connect(server_.port()));
  EXPECT_NE(a.Login(kAdminPassword).LongLo(), 0);
  // b reads the list first so that its next request carries the current list version, which every
  // request outside the session ones must carry.
  b.ReadList();
  EXPECT_FALSE(b.Call(rq::kSetAdminConcurrent, 1).Refused());
  EXPECT_EQ(b.Call(rq::kGetAdminConcurrent).Param, 1);
  // a's login has the same form as the one refused above; it now succeeds only because concurrency
  // was switched on.
  EXPECT_NE(a.Login(kAdminPassword).Param & 0xFF, 0);
}

TEST_F(SessionTest, LostConnectionEndsTheLogin) {
  Client a;
  Open(a);
  a.Close();
  Client b;
  // The server notices the closed connection without any request from it.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(b.Connect(server_.port()));
    if (b.Login(kAdminPassword).Param & 0xFF) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FAIL() << "the lost connection's login was never ended";
}

TEST_F(SessionTest, UnknownRequestsAndTheHookChannel) {
  Client c;
  Open(c);
  // The refusal value 7 must be the same for each of these codes, whether zero, all ones or in
  // between.
  for (uint16_t code : {0x0000, 0x0002, 0x0120, 0x0A11, 0x7777, 0xFFFF}) {
    TRequestRec r = c.Call(code);
    EXPECT_TRUE(r.Refused()) << code;
    EXPECT_EQ(r.Param, 7) << code;
  }
  // The hook channel exists only for a logged-in administrator.
  Client anonymous;
  ASSERT_TRUE(anonymous.Connect(server_.port()));
  // Before login, a hook is refused with 119, the same answer any request outside the session ones
  // gets.
  EXPECT_EQ(Hook(anonymous, 5).Param, 119);
  EXPECT_FALSE(Hook(c, 5).Refused());
}

class NoHooksTest : public ServerTest {
  // These options leave out "--demo" and set a minimum client version of 8.3.
  std::vector<std::string> Args() const override {
    return {"--admin-password", kAdminPassword, "--min-client-version", "8.3"};
  }
};

TEST_F(NoHooksTest, OldClientRefusedAndHooksAbsent) {
  Client c;
  ASSERT_TRUE(c.Connect(server_.port()));
  // The refusal carries 162 and, in LongParam, the minimum version: 8.3 from the command line
  // packs as 0x0803, with the major number in the high byte.
  TRequestRec old = c.Identity(0x0702);
  EXPECT_TRUE(old.Refused());
  EXPECT_EQ(old.Param, 162);
  EXPECT_EQ(old.LongParam, 0x0803u);
  EXPECT_FALSE(c.Identity(0x0803).Refused());
  EXPECT_FALSE(c.Identity(0x0900).Refused());

  EXPECT_NE(c.Login(kAdminPassword).Param & 0xFF, 0);
  c.ReadList();
  // With this configuration a hook from a logged-in administrator gets 7, the same answer as an
  // unknown request.
  EXPECT_EQ(Hook(c, 5).Param, 7);
}

TEST(ServerCommandLine, RefusesBadArgumentsAndASecondServerOnOneRoot) {
  TempDir temp;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--listen", "127.0.0.1:0"},
        std::vector<std::string>{"--root", temp.path()},
        std::vector<std::string>{"--root", temp.path(), "--listen", "127.0.0.1"},
        std::vector<std::string>{"--root", temp.path(), "--listen", "nowhere:1"},
        std::vector<std::string>{"--root", temp.path(), "--listen", "127.0.0.1:70000"},
        std::vector<std::string>{"--root", temp.path(), "--listen", "127.0.0.1:0", "--bogus"},
        std::vector<std::string>{"--root", temp.path(), "--listen", "127.0.0.1:0",
                                 "--min-client-version", "7"}}) {
    std::string cmd = std::string(TaviskServerPath());
    // Each argument is wrapped in single quotes so the shell passes it as a single word; 70000 is
    // beyond the 16-bit port range.
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << cmd;
  }
  ServerProcess first, second;
  ASSERT_TRUE(first.Start(temp / "root"));
  // A second server on the same root must fail to start while the first one is still running on
  // it.
  EXPECT_FALSE(second.Start(temp / "root"));
  EXPECT_EQ(first.Stop(), 0);
}

}  // namespace
}  // namespace orv::test
