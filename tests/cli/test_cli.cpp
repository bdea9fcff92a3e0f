// orvane-cli against the real tavisk-server: output, --json and exit status of each command.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>

#include "servers/slist_file.h"
#include "support/cli_fixture.h"

namespace orv::test {
namespace {

class CliTest : public CliServerTest {
 protected:
  // An SLIST.DAT with the test server in row 1 (names not yet known) and another row.
  void WriteServerList() {
    TCltSrvRec ours{}, other{};
    SetRecordKind(ours, kSListKindTcpIp);
    SetRecordIP(ours, {127, 0, 0, 1});
    SetRecordPort(ours, server_->port());
    SetRecordKind(other, kSListKindTcpIp);
    SetRecordNameE(other, "Branch Library");
    SetRecordIP(other, {10, 0, 0, 9});
    SetRecordPort(other, 2600);
    std::error_code ec;
    ASSERT_TRUE(WriteSListFile(home_ / "SLIST.DAT", {ours, other}, {}, ec));
  }
};

TEST_F(CliTest, ServersListsTheRowsOfTheServerList) {
  WriteServerList();
  ChildResult human = Run({"servers"});
  EXPECT_EQ(human.exit_code, 0) << human.err;
  EXPECT_NE(human.out.find("2\tTCP/IP\t10.0.0.9:2600\tBranch Library"), std::string::npos)
      << human.out;

  ChildResult json = Run({"--json", "servers"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  QJsonArray rows = Json(json)["servers"].toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toObject()["port"].toInt(), server_->port());
  EXPECT_EQ(rows[1].toObject()["name_en"].toString(), "Branch Library");
  EXPECT_EQ(rows[1].toObject()["ip"].toString(), "10.0.0.9");

  // A damaged list is reported and left as it is.
  { std::ofstream(home_ / "SLIST.DAT") << "not a server list"; }
  ChildResult damaged = Run({"servers"});
  EXPECT_EQ(damaged.exit_code, 1);
  EXPECT_NE(damaged.err.find("error: عبارت مشخصه فايل فهرست سرورها صحيح نيست."), std::string::npos)
      << damaged.err;
  std::ifstream back(home_ / "SLIST.DAT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "not a server list");
}

TEST_F(CliTest, CheckReadsTheIdentityAndUpdatesTheRow) {
  WriteServerList();
  ChildResult r = Run({"--json", "check", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject o = Json(r);
  EXPECT_EQ(o["name_en"].toString(), "Tavisk Demo Centre");
  EXPECT_EQ(o["name_fa"].toString(), QString::fromUtf8("کتابخانه مرکزي"));
  EXPECT_TRUE(o["network_server"].toBool());
  EXPECT_TRUE(o.contains("centre_kind"));

  // The row now carries the names, as the server-list window would have written them.
  TSListContents list = ReadSListFile(home_ / "SLIST.DAT");
  ASSERT_EQ(list.records.size(), 2u);
  EXPECT_EQ(RecordNameE(list.records[0]), "Tavisk Demo Centre");
  EXPECT_FALSE(RecordNameF(list.records[0]).empty());
  EXPECT_EQ(RecordNameE(list.records[1]), "Branch Library");

  // By name too, and in the readable form.
  ChildResult by_name = Run({"check", "Tavisk Demo Centre"});
  EXPECT_EQ(by_name.exit_code, 0) << by_name.err;
  EXPECT_NE(by_name.out.find("Persian name:  کتابخانه مرکزي"), std::string::npos) << by_name.out;
}

TEST_F(CliTest, DatabasesAfterLogin) {
  ChildResult r = Run({"--json", "databases", Address()}, {{"TAVISK_PASSWORD", kPassword}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonArray dbs = Json(r)["databases"].toArray();
  ASSERT_EQ(dbs.size(), 2);
  EXPECT_EQ(dbs[0].toObject()["id"].toInt(), 1);
  EXPECT_TRUE(dbs[0].toObject()["parent"].toBool());
  EXPECT_EQ(dbs[0].toObject()["latin_name"].toString(), "PARENT DEMO");
  EXPECT_EQ(dbs[0].toObject()["persian_name"].toString(), QString::fromUtf8("پايگاه مادر"));
  EXPECT_FALSE(dbs[1].toObject()["parent"].toBool());

  // The password from a file; the human table.
  { std::ofstream(home_ / "pw") << kPassword << "\n"; }
  std::filesystem::permissions(home_ / "pw", std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_write);
  ChildResult from_file = Run({"--password-file", home_ / "pw", "databases", Address()});
  EXPECT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_NE(from_file.out.find("2\tCHILD DEMO\tپايگاه فرزند\t-"), std::string::npos)
      << from_file.out;
}

TEST_F(CliTest, DBInfoOfOneDatabase) {
  ChildResult r = Run({"--json", "db-info", Address(), "1"}, {{"TAVISK_PASSWORD", kPassword}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject o = Json(r);
  EXPECT_EQ(o["latin_name"].toString(), "PARENT DEMO");
  EXPECT_TRUE(o["parent"].toBool());
  EXPECT_EQ(o["children"].toArray(), QJsonArray({2}));

  ChildResult missing = Run({"db-info", Address(), "999"}, {{"TAVISK_PASSWORD", kPassword}});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("error: "), std::string::npos);
}

TEST_F(CliTest, RefusalsAndUnreachableServers) {
  ChildResult wrong = Run({"databases", Address()}, {{"TAVISK_PASSWORD", "wrong"}});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_NE(wrong.err.find("از درستي کلمه عبور مدير سيستم مطمئن شويد"), std::string::npos)
      << wrong.err;

  ChildResult no_password = Run({"databases", Address()});
  EXPECT_EQ(no_password.exit_code, 2);
  EXPECT_NE(no_password.err.find("no password"), std::string::npos) << no_password.err;

  uint16_t closed_port;
  {
    std::error_code ec;
    platform::SocketHandle l(platform::TcpListen("127.0.0.1", 0, 1, &closed_port, ec));
  }
  ChildResult unreachable = Run({"check", "127.0.0.1:" + std::to_string(closed_port)});
  EXPECT_EQ(unreachable.exit_code, 3);
  EXPECT_EQ(unreachable.err.find("Connect Failed"), std::string::npos);  // diagnostics stay quiet
  ChildResult verbose = Run({"--verbose", "check", "127.0.0.1:" + std::to_string(closed_port)});
  EXPECT_NE(verbose.err.find("Connect Failed"), std::string::npos) << verbose.err;
}

TEST_F(CliTest, AStoppedServerIsSaidToBeNotAnswering) {
  // The same as a stopped server: the connection is taken into the listening queue and
  // nothing answers. ORVANE_CONNECT_TIMEOUT shortens the wait to one second.
  uint16_t port = 0;
  std::error_code ec;
  platform::SocketHandle listener(platform::TcpListen("127.0.0.1", 0, 4, &port, ec));
  ASSERT_TRUE(listener.Valid());
  const std::string address = "127.0.0.1:" + std::to_string(port);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", address}, {"databases", address}}) {
    ChildResult r = Run(args, {{"TAVISK_PASSWORD", kPassword}, {"ORVANE_CONNECT_TIMEOUT", "1"}});
    EXPECT_EQ(r.exit_code, 3) << args[0];
    EXPECT_NE(r.err.find("the server is not answering: it took the connection but sent nothing "
                         "in 1 s"),
              std::string::npos)
        << r.err;
  }
  ChildResult bad = Run({"servers"}, {{"ORVANE_CONNECT_TIMEOUT", "soon"}});
  EXPECT_NE(bad.err.find("ORVANE_CONNECT_TIMEOUT is a number of seconds"), std::string::npos);
}

TEST_F(CliTest, AServerDemandingANewerClient) {
  TempDir root;
  ServerProcess picky;
  ASSERT_TRUE(picky.Start(root / "root", {"--min-client-version", "8.3"}));
  ChildResult r = Run({"check", "127.0.0.1:" + std::to_string(picky.port())});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("نسخه 8.3 يا بالاتر"), std::string::npos) << r.err;
}

TEST_F(CliTest, UsageErrorsAndHelp) {
  WriteServerList();
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"check"},
      {"check", "127.0.0.1:70000"},
      {"check", "No Such Centre"},
      {"check", "7"},
      {"db-info", "127.0.0.1:1", "x"},
      {"servers", "extra"},
      {"--bogus", "servers"},
  };
  for (const auto& args : bad) {
    ChildResult r = Run(args);
    EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "(none)" : args[0]) << " " << r.err;
  }
  ChildResult help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: orvane-cli"), std::string::npos) << help.out;
  ChildResult check_help = Run({"check", "--help"});
  EXPECT_EQ(check_help.exit_code, 0);
  EXPECT_NE(check_help.out.find("orvane-cli [options] check SERVER"), std::string::npos);
}

}  // namespace
}  // namespace orv::test
