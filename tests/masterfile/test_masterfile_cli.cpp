// orvane-cli's master commands: on a database of the real tavisk-server (taken and released
// around the work) and on a directory at hand; the JSON summary, the log, the exit status.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <filesystem>

#include "fixture.h"
#include "support/cli_fixture.h"

namespace orv::test {
namespace {

class MasterCliTest : public CliServerTest {
 protected:
  // A database of the server whose master file has damaged records 3 (pointer 0) and 9 (a
  // field of length 0), in `dir`.
  void MakeDatabase(int id, const std::string& dir) {
    ChildResult add = RunAsAdmin({"db", "add", Address(), "--id", std::to_string(id), "--name-en",
                                  "MASTER" + std::to_string(id), "--path", dir});
    ASSERT_EQ(add.exit_code, 0) << add.err;
    Damaged(dir);
  }
  static void Damaged(const std::string& dir) {
    mstgen::TMasterBuilder b;
    for (int m = 1; m <= 10; ++m) b.Add(m, Rec(static_cast<uint32_t>(m)));
    b.SetPointer(3, 0);
    auto bad = Rec(9);
    PutU16(bad.data() + 22, 0);
    b.Add(9, bad);
    Save(b, dir);
    WriteDefs(dir, {});
  }
};

TEST_F(MasterCliTest, CheckAndReorganizeADatabaseOfTheServer) {
  const std::string dir = home_ / "books";
  MakeDatabase(61, dir);
  ChildResult check = RunAsAdmin({"--json", "--yes", "master", "check", Address(), "61"});
  // Damage found: a status of its own, and the same in the document.
  ASSERT_EQ(check.exit_code, 4) << check.err;
  QJsonObject o = Json(check);
  EXPECT_EQ(o["max_mfn"].toInt(), 10);
  EXPECT_EQ(o["damaged"].toInt(), 2);
  EXPECT_TRUE(o["damage_found"].toBool());
  EXPECT_EQ(o["exit"].toInt(), 4);
  QJsonArray list = o["damaged_records"].toArray();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toObject()["mfn"].toInt(), 3);
  EXPECT_EQ(list[0].toObject()["rule"].toInt(), 2);
  EXPECT_EQ(list[0].toObject()["message"].toString(), "XRF value is zero");
  EXPECT_EQ(list[1].toObject()["mfn"].toInt(), 9);
  EXPECT_EQ(list[1].toObject()["rule"].toInt(), 16);
  // The window's path: the definition path, with its trailing "/".
  EXPECT_NE(ReadBytes(dir + "/MST$LOG.ERR").find("\r\nDB Path: " + dir + "/\r\nMax MFN: 10\r\n"),
            std::string::npos);
  EXPECT_NE(check.err.find("در حال آزمايش صحت فايل اصلي ..."), std::string::npos) << check.err;

  ChildResult reorg = RunAsAdmin({"--yes", "master", "reorganize", Address(), "61"});
  ASSERT_EQ(reorg.exit_code, 0) << reorg.err;
  EXPECT_NE(reorg.out.find("Damaged records: 2"), std::string::npos) << reorg.out;
  EXPECT_TRUE(platform::FileExists(dir + "/MST.OLD"));
  // The database was released: another command can take it again.
  ChildResult again = RunAsAdmin({"--json", "--yes", "master", "check", Address(), "61"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(Json(again)["damaged"].toInt(), 0);
  EXPECT_FALSE(Json(again)["damage_found"].toBool());

  // Without --yes nobody agrees: refused.
  EXPECT_EQ(RunAsAdmin({"master", "check", Address(), "61"}).exit_code, 1);
  // A database the server does not have.
  EXPECT_EQ(RunAsAdmin({"--yes", "master", "check", Address(), "999"}).exit_code, 1);
}

// The generator of test files: its help, and a command line it cannot take, leave no file.
TEST(MstGen, HelpAndBadCommandLinesWriteNothing) {
  TempDir temp;
  ChildResult help = RunChild(ORVANE_MSTGEN_BIN, {"--help"}, temp.path());
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: mstgen DIR", 0), 0u) << help.out;
  const struct {
    std::vector<std::string> args;
    const char* err;
  } bad[] = {
      {{"--records", "10", "out"}, "the directory comes first"},
      {{"out", "--records", "ten"}, "--records takes a whole number"},
      {{"out", "--records"}, "--records takes a whole number"},
      {{"out", "--damaged", "1001"}, "0 to 1000"},
      {{"out", "--colour"}, "unknown option --colour"},
  };
  for (const auto& c : bad) {
    ChildResult r = RunChild(ORVANE_MSTGEN_BIN, c.args, temp.path());
    EXPECT_EQ(r.exit_code, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  std::filesystem::create_directory(temp / "out");
  ChildResult made = RunChild(ORVANE_MSTGEN_BIN, {"out", "--records", "5"}, temp.path());
  EXPECT_EQ(made.exit_code, 0) << made.err;
  EXPECT_TRUE(std::filesystem::exists(temp / "out/MASTER.DAT"));
}

TEST_F(MasterCliTest, ADirectoryAtHand) {
  const std::string dir = home_ / "copy";
  std::filesystem::create_directories(dir);
  Damaged(dir);
  ChildResult check = Run({"--json", "--yes", "master", "check", "--dir", dir});
  ASSERT_EQ(check.exit_code, 4) << check.err;
  EXPECT_EQ(Json(check)["damaged"].toInt(), 2);
  EXPECT_NE(ReadBytes(dir + "/MST$LOG.ERR").find("\r\nDB Path: " + dir + "\r\n"), std::string::npos);

  ChildResult reorg = Run({"--json", "--yes", "master", "reorganize", "--dir", dir});
  ASSERT_EQ(reorg.exit_code, 0) << reorg.err;
  EXPECT_EQ(Json(reorg)["max_mfn"].toInt(), 10);
  EXPECT_EQ(ReadBytes(dir + "/MST$LOG.ERR").rfind("Running Reorganize Master File at ", 0), 0u);

  // A directory without the files: the file's error, refused.
  const std::string empty = home_ / "empty";
  std::filesystem::create_directories(empty);
  ChildResult missing = Run({"--yes", "master", "check", "--dir", empty});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("error: خطاي شماره 2 حين دستيابي به فايل MASTER.DAT"),
            std::string::npos)
      << missing.err;

  // The same in text: the status, and a line saying so.
  ChildResult clean = Run({"--yes", "master", "check", "--dir", dir});
  EXPECT_EQ(clean.exit_code, 0) << clean.err;
  EXPECT_NE(clean.out.find("Damage found: no\n"), std::string::npos) << clean.out;

  // An XREF.DAT cut to nothing: every record is unreadable, which the check reports...
  WriteBytes(dir + "/XREF.DAT", "");
  ChildResult cut = Run({"--yes", "master", "check", "--dir", dir});
  EXPECT_EQ(cut.exit_code, 4) << cut.err;
  EXPECT_NE(cut.out.find("Damaged records: 10\nDamage found: yes\n"), std::string::npos) << cut.out;
  // ...and --yes does not agree to switch in a master file of placeholders only.
  const std::string master = ReadBytes(dir + "/MASTER.DAT");
  EXPECT_EQ(Run({"--yes", "master", "reorganize", "--dir", dir}).exit_code, 1);
  EXPECT_EQ(ReadBytes(dir + "/MASTER.DAT"), master);

  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"master", "check"},
                                             {"master", "check", "127.0.0.1:1"},
                                             {"master", "check", "127.0.0.1:1", "x"},
                                             {"master", "reorganize", "127.0.0.1:1", "5", "--dir", dir}}) {
    EXPECT_EQ(Run(bad).exit_code, 2) << bad.back();
  }
}

}  // namespace
}  // namespace orv::test
