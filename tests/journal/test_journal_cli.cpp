// The journal written by orvane-cli's changes against the real server and read back by
// `orvane-cli journal`: done and refused changes with their fields, no password anywhere in
// the file, a link in the journal's place refused while the work is still done, and the
// listing's --since, --server and --json. Each test has its own XDG_STATE_HOME.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <filesystem>
#include <fstream>

#include "journal/journal.h"
#include "support/cli_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Runs the real command-line program against the server from CliServerTest. Each test's state home
// is home_/state, so its journal sits at state/orvane/journal.jsonl.
class JournalCliTest : public CliServerTest {
 protected:
  std::string State() const { return home_ / "state"; }
  std::string JournalPath() const { return State() + "/orvane/journal.jsonl"; }

  // Changes run with the admin password in the environment. Journal listings run without it, so
  // reading the journal needs no password.
  ChildResult Admin(std::vector<std::string> args) {
    return Run(args, {{"TAVISK_PASSWORD", kPassword}, {"XDG_STATE_HOME", State()}});
  }
  ChildResult Journal(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "journal");
    return Run(args, {{"XDG_STATE_HOME", State()}});
  }
  // Each call writes the password to a new file, named with the files_ counter, and limits it to
  // owner read and write.
  std::string PasswordFile(const std::string& password) {
    const std::string path = home_ / ("pw" + std::to_string(++files_));
    std::ofstream(path) << password << "\n";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }
  // Reads the journal straight from its directory and fails the test on any damaged line, so the
  // program's own writes must always decode.
  std::vector<journal::TEntry> Entries() {
    auto read = journal::ReadJournal(State() + "/orvane");
    EXPECT_EQ(read.damaged, 0u);
    return read.entries;
  }
  std::string FileText() {
    std::ifstream in(JournalPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  int files_ = 0;
};

// Five changes are made: a done add, a refused duplicate add, a user password change, an admin
// password change and a Persian add. The read-only users list must add no entry, so exactly five
// are expected, in this order.
TEST_F(JournalCliTest, ChangesAreJournaledDoneOrRefusedWithoutAnyPassword) {
  const std::string user_pw = "Pw4User-7c1e", second_pw = "Pw4Again-93ab";
  ASSERT_EQ(Admin({"users", "add", Address(), "jnl_user", "--new-password-file",
                   PasswordFile(user_pw)}).exit_code, 0);
  // The same name again: the server refuses it.
  ChildResult again = Admin({"users", "add", Address(), "jnl_user", "--new-password-file",
                             PasswordFile(user_pw)});
  // Exit code 1 is the server's refusal of the duplicate name; it is journaled as kRefused rather
  // than dropped.
  ASSERT_EQ(again.exit_code, 1) << again.err;
  ASSERT_EQ(Admin({"users", "passwd", Address(), "jnl_user", "--new-password-file",
                   PasswordFile(second_pw)}).exit_code, 0);
  ASSERT_EQ(Admin({"settings", "admin-password", Address(), "--new-password-file",
                   PasswordFile(kPassword)}).exit_code, 0);
  // A Persian name is journaled as it was typed.
  ASSERT_EQ(Admin({"users", "add", Address(), "ناهيد", "--new-password-file",
                   PasswordFile(user_pw)}).exit_code, 0);
  // Reading changes nothing and is not journaled.
  ASSERT_EQ(Admin({"users", "list", Address()}).exit_code, 0);

  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 5u);
  struct Want {
    const char* action;
    const char* object;
    std::string_view outcome;
  };
  const Want want[] = {
      {"user add", "user jnl_user", journal::kDone},
      {"user add", "user jnl_user", journal::kRefused},
      {"user password", "user jnl_user", journal::kDone},
      {"admin password", "ADMINISTRATOR", journal::kDone},
      {"user add", "user ناهيد", journal::kDone},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    const journal::TEntry& e = entries[i];
    EXPECT_EQ(e.action, want[i].action) << i;
    EXPECT_EQ(e.object, want[i].object) << i;
    EXPECT_EQ(e.outcome, want[i].outcome) << i;
    EXPECT_EQ(e.server, Address()) << i;
    EXPECT_EQ(e.admin, "ADMINISTRATOR") << i;
    EXPECT_FALSE(e.station.empty()) << i;
    EXPECT_TRUE(journal::EntryTime(e)) << e.time;
      // Only a refused entry carries text; done entries leave it empty.
      EXPECT_EQ(e.text.empty(), want[i].outcome != journal::kRefused) << i;
  }
  // A refusal carries the server's error number and its text.
  EXPECT_NE(entries[1].text.find("84"), std::string::npos) << entries[1].text;
  // The server's message is kept as the server sent it, Persian included.
  EXPECT_NE(entries[1].text.find("تکراري"), std::string::npos) << entries[1].text;

  // The file is searched for every password used, for any "password": key and for any "length" of
  // a password, so no form of the secret is written.
  const std::string text = FileText();
  for (const std::string& pw : {user_pw, second_pw, std::string(kPassword)}) {
    EXPECT_EQ(text.find(pw), std::string::npos) << pw;
  }
  EXPECT_EQ(text.find("password\":"), std::string::npos);
  EXPECT_EQ(text.find("length"), std::string::npos);
}

// A link to a victim file sits where the journal should be. The change must still succeed, with a
// warning on stderr naming the file, and the link and its target must be left as they were.
TEST_F(JournalCliTest, ALinkInTheJournalsPlaceIsRefusedAndTheWorkStillDone) {
  fs::create_directories(State() + "/orvane");
  fs::permissions(State() + "/orvane", fs::perms::owner_all);
  const std::string victim = home_ / "victim";
  std::ofstream(victim) << "untouched";
  fs::create_symlink(victim, JournalPath());

  ChildResult add = Admin({"settings", "set", Address(), "centre-kind", "2"});
  EXPECT_EQ(add.exit_code, 0) << add.err;
  EXPECT_NE(add.err.find("warning: "), std::string::npos) << add.err;
  EXPECT_NE(add.err.find("journal.jsonl"), std::string::npos) << add.err;
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "untouched");
  EXPECT_TRUE(fs::is_symlink(JournalPath()));
  // The change was made all the same.
  ChildResult show = Admin({"--json", "settings", "show", Address()});
  ASSERT_EQ(show.exit_code, 0) << show.err;
  EXPECT_EQ(Json(show)["centre_kind"].toInt(), 2) << show.out;
}

// Writes the journal by hand: an older done entry for one server, a broken line, then a newer
// refused entry for another server.
TEST_F(JournalCliTest, ListingBySinceServerAndJson) {
  fs::create_directories(State() + "/orvane");
  {
    std::ofstream out(JournalPath());
    journal::TEntry e;
    e.station = "desk";
    e.admin = "ADMINISTRATOR";
    e.action = "db delete";
    e.outcome = "done";
    e.time = "2020-01-02T10:00:00Z";
    e.server = "10.0.0.5:4100";
    e.server_name = "Branch";
    e.object = "database 7";
    out << journal::EncodeEntry(e) << "\n" << "{broken\n";
    e.time = "2026-06-01T10:00:00Z";
    e.server = "10.0.0.6:4100";
    e.server_name = "Central";
    e.object = "database 8";
    e.outcome = "refused";
    e.text = "in use";
    out << journal::EncodeEntry(e) << "\n";
  }
  fs::permissions(JournalPath(), fs::perms::owner_read | fs::perms::owner_write);

  ChildResult all = Journal();
  ASSERT_EQ(all.exit_code, 0) << all.err;
  EXPECT_NE(all.out.find("database 7"), std::string::npos) << all.out;
  // A plain listing shows a refusal as its outcome followed by its text.
  EXPECT_NE(all.out.find("refused: in use"), std::string::npos) << all.out;
  // The count of damaged lines goes to stderr, so it stays out of the listing itself.
  EXPECT_NE(all.err.find("1 damaged line"), std::string::npos) << all.err;

  struct Case {
    std::vector<std::string> args;
    std::vector<QString> objects;
  };
  // A since after the first entry keeps only the second one, while a since equal to the first
  // entry's time keeps both. The server filter works by name regardless of case, and an address
  // given without its port selects the second entry.
  const Case cases[] = {
      {{"--since", "2021-01-01"}, {"database 8"}},
      {{"--since", "2020-01-02T10:00:00Z"}, {"database 7", "database 8"}},
      {{"--server", "branch"}, {"database 7"}},
      {{"--server", "10.0.0.6"}, {"database 8"}},
      {{"--server", "nowhere"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    ChildResult r = Journal(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const QJsonObject doc = Json(r);
    // Every JSON listing reports the broken line, whatever the filter.
    EXPECT_EQ(doc["damaged_lines"].toInt(), 1);
    const QJsonArray entries = doc["entries"].toArray();
    // c.args[1] is the filter's value and labels the failure message.
    ASSERT_EQ(entries.size(), static_cast<qsizetype>(c.objects.size())) << c.args[1];
    for (qsizetype i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].toObject()["object"].toString(), c.objects[i]) << c.args[1];
    }
  }
  ChildResult json = Journal({"--json", "--server", "central"});
  const QJsonObject e = Json(json)["entries"].toArray()[0].toObject();
  EXPECT_EQ(e["outcome"].toString(), "refused");
  EXPECT_EQ(e["text"].toString(), "in use");
  // The JSON listing gives outcome, text and time exactly as they were stored.
  EXPECT_EQ(e["time"].toString(), "2026-06-01T10:00:00Z");

  ChildResult bad = Journal({"--since", "last week"});
  // A since in a form the parser refuses ends with exit code 2 and names the form it expects.
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("YYYY-MM-DD"), std::string::npos) << bad.err;
}

TEST_F(JournalCliTest, BackupRestoreAndReorganizationAreJournaledWithTheirOutcome) {
  // Creates two databases with ids 71 and 72, makes each a parent and gives each a NOTES.SRC file,
  // so there is something to back up and to restore into.
  for (int id : {71, 72}) {
    const std::string dir = home_ / ("db " + std::to_string(id));
    ChildResult add = Admin({"db", "add", Address(), "--id", std::to_string(id), "--name-en",
                             "JNL" + std::to_string(id), "--path", dir});
    ASSERT_EQ(add.exit_code, 0) << add.err;
    ASSERT_EQ(Admin({"--yes", "db", "to-parent", Address(), std::to_string(id)}).exit_code, 0);
    std::ofstream(dir + "/NOTES.SRC") << "notes " << id;
  }
  const std::string sets = home_ / "sets";
  fs::create_directories(sets);
  ChildResult backup = Admin({"--yes", "backup", "create", Address(), "--db", "71", "--to", sets});
  ASSERT_EQ(backup.exit_code, 0) << backup.err;
  // Into the database's own directory: refused.
  ChildResult inside = Admin({"--yes", "backup", "create", Address(), "--db", "71", "--to",
                              home_ / "db 71/sets"});
  // A backup into the database's own directory fails, and the failure is journaled as kFailed with
  // its message.
  EXPECT_NE(inside.exit_code, 0);
  ChildResult restore = Admin({"--yes", "backup", "restore", Address(), sets, "--db", "72"});
  ASSERT_EQ(restore.exit_code, 0) << restore.err;
  // A dry run changes nothing and is not journaled.
  ASSERT_EQ(Admin({"--yes", "backup", "restore", Address(), sets, "--db", "72", "--check-only"})
                .exit_code, 0);
  // No master file to reorganize: the failure is journaled with its message.
  ChildResult reorg = Admin({"--yes", "master", "reorganize", Address(), "72"});
  EXPECT_NE(reorg.exit_code, 0);

  std::vector<journal::TEntry> work;
  for (const journal::TEntry& e : Entries()) {
    // Database creation and other changes are journaled too, so only these three actions are kept
    // for the checks below.
    if (e.action == "backup" || e.action == "restore" || e.action == "master reorganize") {
      work.push_back(e);
    }
  }
  ASSERT_EQ(work.size(), 4u);
  EXPECT_EQ(work[0].action, "backup");
  EXPECT_EQ(work[0].outcome, journal::kDone);
  // A backup's object ends the target path with a slash; a restore's object gives the path as it
  // was passed.
  EXPECT_EQ(work[0].object, "database 71 to " + sets + "/");
  EXPECT_EQ(work[0].server, Address());
  EXPECT_EQ(work[1].action, "backup");
  EXPECT_EQ(work[1].outcome, journal::kFailed);
  EXPECT_FALSE(work[1].text.empty());
  EXPECT_EQ(work[2].action, "restore");
  EXPECT_EQ(work[2].outcome, journal::kDone);
  EXPECT_EQ(work[2].object, "database 72 from " + sets);
  EXPECT_EQ(work[3].action, "master reorganize");
  EXPECT_EQ(work[3].outcome, journal::kFailed);
  EXPECT_FALSE(work[3].text.empty());
  EXPECT_EQ(work[3].server, Address());
}

TEST_F(JournalCliTest, DefinitionFilesWrittenOnTheServerAreJournaled) {
  ChildResult copy = Admin({"--yes", "labels", "copy", Address(), "1"});
  ASSERT_EQ(copy.exit_code, 0) << copy.err;
  // Declined: nothing is written, nothing journaled.
  ASSERT_EQ(Admin({"labels", "delete", Address(), "1"}).exit_code, 1);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  // Copying labels is journaled as the save of the definition file on the server; the object ends
  // with that file's name.
  EXPECT_EQ(entries[0].action, "labels save");
  EXPECT_EQ(entries[0].outcome, journal::kDone);
  EXPECT_EQ(entries[0].server, Address());
  const std::string suffix = "LABEL.DEF";
  ASSERT_GE(entries[0].object.size(), suffix.size());
  EXPECT_EQ(entries[0].object.substr(entries[0].object.size() - suffix.size()), suffix);
}

}  // namespace
}  // namespace orv::test
