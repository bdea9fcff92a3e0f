// orvane-cli against the real tavisk-server: output, --json and exit status of each command.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "cli/cli.h"
#include "platform/socket.h"
#include "requests/request_codes.h"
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

TEST_F(CliTest, ServerListRowsAddedEditedMovedAndRemoved) {
  WriteServerList();
  auto rows = [&] {
    ChildResult r = Run({"--json", "servers"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& v : Json(r)["servers"].toArray()) {
      names.push_back(v.toObject()["name_en"].toString().toStdString() + "@" +
                      v.toObject()["ip"].toString().toStdString() + ":" +
                      std::to_string(v.toObject()["port"].toInt()));
    }
    return names;
  };
  const std::string ours = "Tavisk Demo Centre@127.0.0.1:" + std::to_string(server_->port());

  // Added at the end, with the names the server reports, as the window's check writes them.
  ChildResult add = Run({"--json", "servers", "add", Address()});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  EXPECT_EQ(Json(add)["row"].toInt(), 3);
  EXPECT_EQ(Json(add)["name_fa"].toString(), QString::fromUtf8("کتابخانه مرکزي"));
  // A server that cannot be identified is kept only after the question.
  ChildResult unknown = Run({"servers", "add", "127.0.0.1:1"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.err.find("confirmation: سرور ذکر شده قابل شناسايي نميباشد"),
            std::string::npos)
      << unknown.err;
  EXPECT_EQ(rows().size(), 3u);
  // Names of its own: the English name is what later commands find it by.
  ChildResult own = Run({"--yes", "servers", "add", "127.0.0.1:1", "--name-en", "Closed Branch",
                         "--name-fa", "شعبه بسته"});
  EXPECT_NE(own.out.find("added row 4"), std::string::npos) << own.out << own.err;
  EXPECT_EQ(rows().back(), "Closed Branch@127.0.0.1:1");

  ASSERT_EQ(Run({"servers", "move", "Closed Branch", "up"}).exit_code, 0);
  ASSERT_EQ(Run({"servers", "move", "1", "down"}).exit_code, 0);
  EXPECT_EQ(rows(), (std::vector<std::string>{"Branch Library@10.0.0.9:2600",
                                              "@127.0.0.1:" + std::to_string(server_->port()),
                                              "Closed Branch@127.0.0.1:1", ours}));

  // A new address is checked again: the row takes the names of the server found there.
  ChildResult edit = Run({"servers", "edit", "Closed Branch", "--address", Address()});
  ASSERT_EQ(edit.exit_code, 0) << edit.err;
  EXPECT_EQ(rows()[2], ours);
  ChildResult names = Run({"servers", "edit", "3", "--name-en", "Main", "--name-fa", "اصلي"});
  ASSERT_EQ(names.exit_code, 0) << names.err;
  TSListContents file = ReadSListFile(home_ / "SLIST.DAT");
  ASSERT_EQ(file.records.size(), 4u);
  EXPECT_EQ(RecordNameE(file.records[2]), "Main");

  ChildResult asked = Run({"servers", "remove", "Main"});
  EXPECT_EQ(asked.exit_code, 1);
  EXPECT_NE(asked.err.find("confirmation: تاييد حذف سرور تحت مکاننما"), std::string::npos);
  ASSERT_EQ(Run({"--yes", "servers", "remove", "Main"}).exit_code, 0);
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_EQ(rows()[2], ours);  // the rows after it moved up

  struct {
    std::vector<std::string> args;
    int exit_code;
  } const refusals[] = {
      {{"servers", "edit", "9", "--name-en", "X"}, 1},
      {{"servers", "edit", "Nowhere", "--name-en", "X"}, 1},
      {{"servers", "edit", "1"}, 2},
      {{"servers", "edit", "1", "--address", "10.0.0.1"}, 2},
      {{"servers", "add", "127.0.0.1:70000"}, 2},
      {{"servers", "move", "1", "up"}, 1},
      {{"servers", "move", "3", "down"}, 1},
      {{"servers", "move", "1", "sideways"}, 2},
      {{"servers", "edit", "1", "--name-en", std::string(81, 'e')}, 1},
      {{"servers", "edit", "1", "--name-en", "名前"}, 1},
      {{"--yes", "servers", "remove", "4"}, 1},
  };
  const TSListContents before = ReadSListFile(home_ / "SLIST.DAT");
  for (const auto& c : refusals) {
    ChildResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[1] << " " << c.args[2] << "\n" << r.err;
  }
  EXPECT_EQ(ReadSListFile(home_ / "SLIST.DAT").records, before.records);

  // A damaged list is left as it is.
  { std::ofstream(home_ / "SLIST.DAT") << "not a server list"; }
  EXPECT_EQ(Run({"--yes", "servers", "add", Address()}).exit_code, 1);
  EXPECT_EQ(Run({"--yes", "servers", "remove", "1"}).exit_code, 1);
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
  // A usage error says what does not fit and shows every form of the command.
  ChildResult forms = Run({"db", "parents", "127.0.0.1:1", "5", "join", "1"});
  EXPECT_EQ(forms.exit_code, 2);
  EXPECT_NE(forms.err.find("usage: orvane-cli db parents SERVER ID\n"
                           "       orvane-cli db parents SERVER ID add PARENT_ID\n"
                           "       orvane-cli db parents SERVER ID remove PARENT_ID\n"),
            std::string::npos)
      << forms.err;
  // A command's help says what each argument names and whether it survives a delete.
  ChildResult labels_help = Run({"labels", "delete", "--help"});
  EXPECT_NE(labels_help.out.find("orvane-cli [options] labels delete SERVER --name TEXT"),
            std::string::npos)
      << labels_help.out;
  EXPECT_NE(labels_help.out.find("a layout's place in LABEL.DEF"), std::string::npos);
  EXPECT_NE(labels_help.out.find("--wait SECONDS"), std::string::npos);
}

// With --json every run prints exactly one JSON document on standard output, whatever ends
// it: a failure's document says its kind, its text (as standard error shows it) and its exit
// status; a document the command had begun keeps its members beside the error.
TEST_F(CliTest, EveryRunPrintsOneJsonDocument) {
  uint16_t closed_port;
  {
    std::error_code ec;
    platform::SocketHandle l(platform::TcpListen("127.0.0.1", 0, 1, &closed_port, ec));
  }
  const std::string defs = home_ / "defs";
  std::filesystem::create_directories(defs);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool admin;
    int exit_code;
    const char* kind;
    const char* text;     // a part of the error's text
    const char* member;   // a member the command's own document keeps ("" for none)
  } cases[] = {
      {"unknown command", {"frobnicate"}, false, 2, "error", "unknown command 'frobnicate'", ""},
      {"unknown option", {"--bogus", "servers"}, false, 2, "error", "bogus", ""},
      {"missing argument", {"check"}, false, 2, "error", "SERVER is missing", ""},
      {"number out of range", {"db", "show", Address(), "70000"}, false, 2, "error",
       "ID is a number from 1 to 65535, not '70000'", ""},
      {"no password", {"databases", Address()}, false, 2, "error", "no password", ""},
      {"unreachable", {"check", "127.0.0.1:" + std::to_string(closed_port)}, false, 3, "error",
       "برقراري ارتباط با اين سرور ممکن نميباشد", ""},
      {"refused by the server", {"db", "show", Address(), "999"}, true, 1, "error", "", ""},
      {"no such object", {"banks", "show", Address(), "99"}, true, 1, "error",
       "the server has no term bank 99", ""},
      {"a question nobody answers", {"db", "delete", Address(), "2"}, true, 1, "confirmation",
       "تاييد حذف پايگاه تحت مکان نما.\nnot answered: run again with --yes to agree", ""},
      {"local error", {"backup", "identify", home_ / "nothing here"}, false, 1, "error", "", ""},
      {"terms and document on one stream", {"banks", "export", Address(), "1", "-"}, false, 2,
       "error", "both write standard output", ""},
      {"failed after its report", {"import", "convert", "iso", home_ / "in.iso", home_ / "o.XMF",
                                   "--method", "1", "--defs", defs},
       false, 1, "error", "ISO.DEF", "outcome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    ChildResult r = c.admin ? RunAsAdmin(args) : Run(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    const QJsonObject doc = Json(r);  // the whole of standard output is one document
    const QJsonObject error = doc["error"].toObject();
    EXPECT_EQ(error["kind"].toString(), c.kind) << r.out;
    EXPECT_EQ(error["exit"].toInt(), c.exit_code) << r.out;
    EXPECT_TRUE(error["text"].toString().contains(QString::fromUtf8(c.text))) << r.out;
    EXPECT_FALSE(error["text"].toString().isEmpty()) << r.out;
    if (*c.member) {
      EXPECT_TRUE(doc.contains(c.member)) << r.out;
    }
  }
  // Success: one document without an error, also from a command that has nothing to report.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", "servers"},
        std::vector<std::string>{"--json", "words", "list", Address(), "articles"}}) {
    ChildResult r = RunAsAdmin(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(Json(r).contains("error")) << r.out;
  }
  // Help stays text.
  EXPECT_EQ(Run({"--json", "servers", "--help"}).out.rfind("Usage: orvane-cli", 0), 0u);
}

// --wait: while another station holds what a command takes, the command says who holds it and
// tries again; it fails as before when the time runs out, and goes on once it is released.
TEST_F(CliTest, WaitRetriesWhatAnotherStationHolds) {
  const std::string dir = home_ / "db81";
  ASSERT_EQ(RunAsAdmin({"db", "add", Address(), "--id", "81", "--name-en", "DB81", "--path", dir})
                .exit_code,
            0);
  // The other station: logged in first, it lets a second administrator in.
  Client other;
  ASSERT_TRUE(other.Open(server_->port(), kPassword));
  ASSERT_FALSE(other.Call(rq::kSetAdminConcurrent, 1).Refused());
  struct Case {
    const char* what;
    std::function<bool()> hold;
    std::function<void()> release;
    std::vector<std::string> args;
    const char* holder;   // the waiting line: who holds it, as the server says
    const char* refusal;  // the refusal without --wait
  } cases[] = {
      {"the users list", [&] { return !other.Call(rq::kBeginUsersEdit).Refused(); },
       [&] { other.Call(rq::kEndUsersEdit); }, {"users", "list", Address()},
       "شخصي در حال اصلاح مشخصات استفاده کنندگان ميباشد.",
       "شخصي در حال اصلاح مشخصات استفاده کنندگان ميباشد."},
      {"a captured database",
       [&] {
         WriteProbe(dir, 4321);
         return !other.Call(rq::kCaptureDatabase, 4321, 81u).Refused();
       },
       // The capture counts as another station's work: agreed to on purpose.
       [&] { other.Call(rq::kReleaseDatabase, 0, 81u); },
       {"--yes", "--force-active", "master", "check", Address(), "81"},
       "شخصي در حال انجام يک کار مهم و احتمالا طولاني در پايگاه ميباشد (DB-in-Critical-Use).",
       "اين پايگاه در حال انجام کار مهم"},
  };
  const std::map<std::string, std::string> env = {{"ORVANE_PROGRAM_DIR", home_.path()},
                                                  {"TAVISK_PASSWORD", kPassword}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.hold());
    ChildResult at_once = RunAsAdmin(c.args);
    EXPECT_EQ(at_once.exit_code, 1);
    EXPECT_NE(at_once.err.find(c.refusal), std::string::npos) << at_once.err;
    EXPECT_EQ(at_once.err.find("waiting"), std::string::npos) << at_once.err;

    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--wait", "1"});
    ChildResult ran_out = RunAsAdmin(args);
    EXPECT_EQ(ran_out.exit_code, 1);
    EXPECT_NE(ran_out.err.find(std::string("waiting (up to 1 s): ") + c.holder), std::string::npos)
        << ran_out.err;
    EXPECT_NE(ran_out.err.find(c.refusal), std::string::npos) << ran_out.err;

    args = c.args;
    args.insert(args.end(), {"--wait", "600"});
    bool released = false;
    ChildResult r = RunChild(ORVANE_CLI_BIN, args, home_.path(), env, [&](const std::string& err) {
      if (!released && err.find("waiting (up to 600 s): ") != std::string::npos) {
        c.release();
        released = true;
      }
    });
    EXPECT_TRUE(released) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
}

// A question whose Yes stops other stations' work is not answered by --yes: the command stops
// there and names the option that agrees to it, and nothing changes.
TEST_F(CliTest, StoppingOtherStationsWorkNeedsItsOwnOption) {
  const std::string dir = home_ / "db82";
  ASSERT_EQ(RunAsAdmin({"db", "add", Address(), "--id", "82", "--name-en", "DB82", "--path", dir})
                .exit_code,
            0);
  Client other;
  ASSERT_TRUE(other.Open(server_->port(), kPassword));
  ASSERT_FALSE(other.Call(rq::kSetAdminConcurrent, 1).Refused());
  WriteProbe(dir, 777);
  ASSERT_FALSE(other.Call(rq::kOpenDatabase, 0, 82, 777).Refused());  // at work in it

  ChildResult yes = RunAsAdmin({"--yes", "db", "renumber", Address(), "82", "83"});
  EXPECT_EQ(yes.exit_code, 1);
  EXPECT_NE(yes.err.find("not answered: run again with --force-active to agree"), std::string::npos)
      << yes.err;
  ChildResult json = RunAsAdmin({"--json", "--yes", "db", "renumber", Address(), "82", "83"});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_TRUE(Json(json)["error"].toObject()["text"].toString().contains("--force-active")) << json.out;
  EXPECT_EQ(RunAsAdmin({"db", "show", Address(), "82"}).exit_code, 0) << "still numbered 82";

  ChildResult forced = RunAsAdmin({"--yes", "--force-active", "db", "renumber", Address(), "82", "83"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_NE(forced.err.find("(--force-active)"), std::string::npos) << forced.err;
  EXPECT_EQ(RunAsAdmin({"db", "show", Address(), "83"}).exit_code, 0);
}

// What the parser, the help, the manual page and the completion rely on in every command's
// declaration; a command added with a slip in its table fails here, not at a user's prompt.
TEST(CliCommandTable, EveryDeclarationIsSound) {
  const std::vector<cli::TCliCommand> all = cli::AllCommands();
  std::set<std::string> names;
  std::map<std::string, bool> option_takes_value;
  for (const auto& o : {"json", "yes", "slist", "password-file", "verbose", "help"}) {
    option_takes_value[o] = std::string(o) == "slist" || std::string(o) == "password-file";
  }
  for (const cli::TCliCommand& c : all) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(names.insert(c.name).second) << "two commands share the name";
    const size_t words = std::count(c.name.begin(), c.name.end(), ' ') + 1;
    EXPECT_LE(words, 3u);
    EXPECT_FALSE(c.summary.empty());
    EXPECT_NE(c.run, nullptr);
    ASSERT_FALSE(c.forms.empty());
    std::map<std::string, std::string> own;  // option -> its value's name
    for (const cli::TCliOption& o : c.AllOptions()) {
      EXPECT_TRUE(own.emplace(o.name, o.value_name ? o.value_name : "").second)
          << "--" << o.name << " twice";
      // One option name is a flag everywhere or takes a value everywhere.
      auto [it, added] = option_takes_value.emplace(o.name, o.value_name != nullptr);
      EXPECT_EQ(it->second, o.value_name != nullptr) << "--" << o.name;
      EXPECT_NE(o.help, nullptr);
    }
    std::map<std::string, cli::TArgKind> kinds;
    std::set<std::string> shapes;
    for (const cli::TCliForm& f : c.forms) {
      std::string shape;
      bool optional_seen = false;
      for (size_t i = 0; i < f.args.size(); ++i) {
        const cli::TCliArg& a = f.args[i];
        EXPECT_FALSE(a.name.empty());
        EXPECT_TRUE(!optional_seen || a.optional) << a.name << ": a required argument after an optional one";
        optional_seen = optional_seen || a.optional;
        EXPECT_TRUE(!a.repeated || i + 1 == f.args.size()) << a.name << ": repeated, not last";
        if (a.kind == cli::TArgKind::kNumber) {
          EXPECT_LE(a.low, a.high) << a.name;
        }
        if (a.kind == cli::TArgKind::kChoice) {
          EXPECT_FALSE(a.choices.empty()) << a.name;
        }
        if (a.kind == cli::TArgKind::kWord) {
          shape += " " + a.name;
          continue;
        }
        shape += a.optional ? " [_]" : " _";
        auto [it, added] = kinds.emplace(a.name, a.kind);
        EXPECT_EQ(static_cast<int>(it->second), static_cast<int>(a.kind)) << a.name;
      }
      for (const std::string& o : f.options) {
        EXPECT_TRUE(own.count(o)) << "a form needs --" << o << ", which the command lacks";
        shape += " --" + o;
      }
      // Two forms of one shape: the second could never be taken.
      EXPECT_TRUE(shapes.insert(shape).second) << "two forms of the shape" << shape;
    }
  }
}

}  // namespace
}  // namespace orv::test
