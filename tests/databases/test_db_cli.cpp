// orvane-cli's db commands against the real tavisk-server (its demo databases: 1, a parent,
// and 2, its child): exit status, output, the files they leave, the list printed to PDF.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QString>
#include <filesystem>
#include <fstream>

#include "databases/parent_table.h"
#include "db_bytes.h"
#include "peer_server.h"
#include "support/cli_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class DbCliTest : public CliServerTest {
 protected:
  // Puts "db" in front of the arguments, so any option given first lands after it: Db({"--json",
  // "edit", ...}) runs "db --json edit ...".
  ChildResult Db(std::vector<std::string> args) {
    args.insert(args.begin(), "db");
    return RunAsAdmin(args);
  }
  // The JSON rows of db list, by id.
  std::map<int, QJsonObject> Rows() {
    // Unlike Db, this puts --json before "db". Rows()[id] on an id that is not listed makes an
    // empty object, so its fields read back as 0, false or "".
    ChildResult r = RunAsAdmin({"--json", "db", "list", Address()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::map<int, QJsonObject> rows;
    for (const auto& v : Json(r)["databases"].toArray())
      rows[v.toObject()["id"].toInt()] = v.toObject();
    return rows;
  }
};

TEST_F(DbCliTest, AddEditRenumberAndDeleteADatabase) {
  const std::string dir = home_ / "catalogue";
  ChildResult add = Db({"add", Address(), "--id", "31", "--name-fa", "فهرست کتابها", "--name-en",
                        "CATALOGUE", "--path", dir});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  // The plain output is a tab-separated line: id, Latin name, Persian name, "-", 0, and the path
  // ending in "/".
  EXPECT_NE(add.out.find("31\tCATALOGUE\tفهرست کتابها\t-\t0\t" + dir + "/"), std::string::npos)
      << add.out;
  // Every file a new database starts with is compared byte for byte with the expected contents.
  for (const auto& [name, bytes] : ExpectedInitialFiles()) {
    EXPECT_EQ(ReadBytes(dir + "/" + name), bytes) << name;
  }
  EXPECT_EQ(Rows()[31]["definition_path"].toString().toStdString(), dir + "/");

  // The same directory again: not empty.
  ChildResult again = Db({"add", Address(), "--id", "32", "--name-en", "X", "--path", dir});
  // A second add into the same directory fails with exit 1 because the directory now holds the
  // first database's files.
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("error: محل ذکر شده خالي نيست."), std::string::npos) << again.err;

  // An edit that gives only the Latin name keeps the Persian one.
  ChildResult edit = Db({"--json", "edit", Address(), "31", "--name-en", "BOOKS"});
  ASSERT_EQ(edit.exit_code, 0) << edit.err;
  EXPECT_EQ(Json(edit)["latin_name"].toString(), "BOOKS");
  EXPECT_EQ(Json(edit)["persian_name"].toString(), QString::fromUtf8("فهرست کتابها"));

  ChildResult renumber = Db({"renumber", Address(), "31", "33"});
  ASSERT_EQ(renumber.exit_code, 0) << renumber.err;
  auto rows = Rows();
  EXPECT_EQ(rows.count(31), 0u);
  EXPECT_EQ(rows.count(33), 1u);

  // Deleting asks first: without --yes the question stays unanswered and nothing happens.
  ChildResult unanswered = Db({"delete", Address(), "33"});
  // Without --yes the question goes to stderr under "confirmation:" and the command exits 1 with
  // the database still listed.
  EXPECT_EQ(unanswered.exit_code, 1);
  EXPECT_NE(unanswered.err.find("confirmation: تاييد حذف پايگاه تحت مکان نما."), std::string::npos);
  EXPECT_EQ(Rows().count(33), 1u);
  ChildResult deleted = Db({"--yes", "delete", Address(), "33"});
  ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_EQ(Rows().count(33), 0u);
  // Deleting takes the database off the server's list but leaves its files on disk.
  EXPECT_TRUE(fs::exists(dir + "/MASTER.DAT"));

  // Deleting an id that is already gone is a failure, not a no-op.
  ChildResult missing = Db({"delete", Address(), "33"});
  EXPECT_EQ(missing.exit_code, 1);
}

TEST_F(DbCliTest, PersianPathsReachTheServerAndPathsTheWireCannotCarryAreRefused) {
  // The Persian yeh and the Persian digits have no byte of their own in the code page paths
  // travel in: the server and the client each find the directory that was meant.
  const struct {
    int id;
    std::string name;
  } dirs[] = {{61, "کتابخانه ملی"}, {62, "جلد ۱ و ۲"}};
  for (const auto& d : dirs) {
    SCOPED_TRACE(d.name);
    const std::string dir = home_ / d.name;
    ChildResult add = Db({"add", Address(), "--id", std::to_string(d.id), "--name-en", "P",
                          "--path", dir});
    ASSERT_EQ(add.exit_code, 0) << add.err;
    EXPECT_TRUE(fs::exists(dir + "/MASTER.DAT"));
    EXPECT_EQ(Rows()[d.id]["definition_path"].toString().toStdString(), dir + "/");
    // A maintenance command works on the files through the path the server gives back.
    ChildResult check =
        RunAsAdmin({"--yes", "master", "check", Address(), std::to_string(d.id)});
    EXPECT_EQ(check.exit_code, 0) << check.err;
  }

  // A directory with a character that has no byte in the wire's code page is refused before
  // anything is written; the message names that character.
  const std::string foreign = home_ / "书目";
  ChildResult refused = Db({"add", Address(), "--id", "63", "--name-en", "F", "--path", foreign});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("نوشته نميشود: 书"), std::string::npos) << refused.err;
  EXPECT_EQ(Rows().count(63), 0u);
  EXPECT_FALSE(fs::exists(foreign + "/MASTER.DAT"));
}

TEST_F(DbCliTest, IntroduceAndTurnIntoAParent) {
  const std::string dir = home_ / "again";
  // Add and then delete leaves the files behind, and "introduce" registers those files under a new
  // id (42).
  ASSERT_EQ(Db({"add", Address(), "--id", "41", "--name-en", "AGAIN", "--path", dir}).exit_code, 0);
  ASSERT_EQ(Db({"--yes", "delete", Address(), "41"}).exit_code, 0);
  ChildResult intro =
      Db({"--json", "introduce", Address(), "--id", "42", "--path", dir, "--name-en", "AGAIN"});
  ASSERT_EQ(intro.exit_code, 0) << intro.err;
  EXPECT_EQ(Json(intro)["id"].toInt(), 42);

  // to-parent without --yes is left unanswered: exit 1 and the flag unchanged.
  ChildResult no = Db({"to-parent", Address(), "42"});
  EXPECT_EQ(no.exit_code, 1);
  EXPECT_FALSE(Rows()[42]["parent"].toBool());
  ChildResult yes = Db({"--yes", "to-parent", Address(), "42"});
  ASSERT_EQ(yes.exit_code, 0) << yes.err;
  EXPECT_TRUE(Rows()[42]["parent"].toBool());

  // The demo child is connected to its parent: the server refuses.
  ChildResult child = Db({"--yes", "to-parent", Address(), "2"});
  EXPECT_EQ(child.exit_code, 1);
  EXPECT_NE(child.err.find("(به آنها متصل است)."), std::string::npos) << child.err;
}

TEST_F(DbCliTest, ParentTableEditsReachDBListPar) {
  const std::string dir = home_ / "child";
  ASSERT_EQ(Db({"add", Address(), "--id", "51", "--name-en", "CHILD", "--path", dir}).exit_code, 0);
  // A freshly added database has an empty parent table.
  ChildResult empty = Db({"--json", "parents", Address(), "51"});
  ASSERT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_TRUE(Json(empty)["parents"].toArray().isEmpty());

  ChildResult add = Db({"--json", "parents", Address(), "51", "add", "1", "--number", "300"});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  // The table file is read directly: the entry keeps the number given, the server's id 1, a
  // nonzero connection, and a name stored in its "~" form.
  TParentTable t = ReadParentTable(dir);
  ASSERT_EQ(t.state, TParentTableState::kOk);
  ASSERT_EQ(t.entries.size(), 1u);
  EXPECT_EQ(t.entries[0].number, 300);
  EXPECT_EQ(t.entries[0].server_id, 1);  // connected by the server
  EXPECT_NE(t.entries[0].connection, 0u);
  EXPECT_EQ(t.entries[0].name.substr(0, 1), "~");  // named after the parent's Persian name
  EXPECT_TRUE(fs::exists(dir + "/FST300.DEF"));
  // The JSON reports the parent's Persian name, not the stored "~" form.
  EXPECT_EQ(Json(add)["parents"].toArray()[0].toObject()["name"].toString(),
            QString::fromUtf8("پايگاه مادر"));

  // The same parent twice; a database that is no parent; not a parent table of a parent.
  EXPECT_EQ(Db({"parents", Address(), "51", "add", "1"}).exit_code, 1);
  EXPECT_EQ(Db({"parents", Address(), "51", "add", "2"}).exit_code, 1);
  EXPECT_EQ(ReadParentTable(dir).entries.size(), 1u);  // the failed connection took its entry back
  // Database 1 is itself a parent, so it cannot be given a parent.
  ChildResult of_parent = Db({"parents", Address(), "1", "add", "2"});
  EXPECT_EQ(of_parent.exit_code, 1);
  EXPECT_NE(of_parent.err.find("اين پايگاه خود يک پايگاه پدر است"), std::string::npos);

  ChildResult remove = Db({"--yes", "parents", Address(), "51", "remove", "1"});
  ASSERT_EQ(remove.exit_code, 0) << remove.err;
  // Removing the only entry leaves DBLIST.PAR as a bare header and deletes the entry's FST file; a
  // second removal fails.
  EXPECT_EQ(ReadBytes(dir + "/DBLIST.PAR"), ParentHeaderBytes());
  EXPECT_FALSE(fs::exists(dir + "/FST300.DEF"));
  EXPECT_EQ(Db({"--yes", "parents", Address(), "51", "remove", "1"}).exit_code, 1);
}

TEST_F(DbCliTest, ADefinitionPathAndAParentEntrysName) {
  const std::string dir = home_ / "child53";
  ASSERT_EQ(Db({"add", Address(), "--id", "53", "--name-en", "CHILD", "--path", dir}).exit_code, 0);
  // Reads the stored definition path back through "db show" each time it is called.
  auto definition_path = [&] {
    return Json(RunAsAdmin({"--json", "db", "show", Address(), "53"}))["definition_path"]
        .toString()
        .toStdString();
  };
  const std::string before = definition_path();

  // The same files reached another way: proven to the server by a fresh probe file.
  const std::string link = home_ / "reached-another-way";
  // A symlink reaches the same files under another name; the server accepts it, and setting the
  // original path again restores the exact earlier value.
  fs::create_directory_symlink(dir, link);
  ChildResult moved = Db({"edit", Address(), "53", "--definition-path", link});
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  EXPECT_NE(definition_path().find("reached-another-way"), std::string::npos) << definition_path();
  ASSERT_EQ(Db({"edit", Address(), "53", "--definition-path", dir}).exit_code, 0);
  EXPECT_EQ(definition_path(), before);

  // Made only for the "empty" refusal below.
  fs::create_directory(home_ / "empty");
  struct {
    std::vector<std::string> args;
    int exit_code;
    std::string said;
  } const refusals[] = {
      {{"edit", Address(), "53", "--definition-path", home_ / "missing"}, 1,
       "محل ذکر شده يافت نشد."},
      {{"edit", Address(), "53", "--definition-path", home_ / "empty"}, 1, "محل ذکر شده خالي است."},
      // Another database's files: the server sees they are not this one's.
      {{"edit", Address(), "53", "--definition-path", ServerRoot() + "/databases/parent/"}, 1, ""},
      {{"edit", Address(), "53", "--definition-path", dir, "--name-en", "X"}, 2, "not both"},
      {{"edit", Address(), "77", "--definition-path", dir}, 1, ""},
  };
  // Cases whose message is empty are checked by exit code alone; the last two are a usage error
  // (2) for a path mixed with name options, and an unknown id (1).
  for (const auto& c : refusals) {
    ChildResult r = Db(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[3] << "\n" << r.err;
    if (!c.said.empty()) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
  }
  // None of the refusals changed the stored path.
  EXPECT_EQ(definition_path(), before);

  // A parent entry renamed: Persian with its mark, Latin without, the number kept.
  ASSERT_EQ(Db({"parents", Address(), "53", "add", "1", "--number", "7"}).exit_code, 0);
  // A Persian name is stored in its "~" form while the JSON gives it back as typed; the number and
  // the server id stay as they were.
  ChildResult persian = Db({"--json", "parents", Address(), "53", "rename", "1", "--name",
                            "پدر تازه"});
  ASSERT_EQ(persian.exit_code, 0) << persian.err;
  EXPECT_EQ(Json(persian)["parents"].toArray()[0].toObject()["name"].toString(),
            QString::fromUtf8("پدر تازه"));
  TParentTable t = ReadParentTable(dir);
  ASSERT_EQ(t.entries.size(), 1u);
  EXPECT_EQ(t.entries[0].number, 7);
  EXPECT_EQ(t.entries[0].server_id, 1);
  EXPECT_EQ(t.entries[0].name.substr(0, 1), "~");
  ASSERT_EQ(Db({"parents", Address(), "53", "rename", "1", "--name", "Old Parent"}).exit_code, 0);
  // A Latin name is stored exactly as typed.
  EXPECT_EQ(ReadParentTable(dir).entries[0].name, "Old Parent");

  // Each is a usage error (exit 2): rename without --name, add with --name, and --name together
  // with --name-en.
  const std::vector<std::vector<std::string>> usage = {
      {"parents", Address(), "53", "rename", "1"},
      {"parents", Address(), "53", "add", "1", "--name", "X"},
      {"parents", Address(), "53", "rename", "1", "--name", "X", "--name-en", "Y"},
  };
  for (const auto& args : usage) EXPECT_EQ(Db(args).exit_code, 2) << args[3];
  // Renaming an entry that is not in the table, or with a 61-character name, fails with exit 1 and
  // leaves the stored name alone.
  EXPECT_EQ(Db({"parents", Address(), "53", "rename", "2", "--name", "X"}).exit_code, 1);
  EXPECT_EQ(Db({"parents", Address(), "53", "rename", "1", "--name", std::string(61, 'n')})
                .exit_code,
            1);
  EXPECT_EQ(ReadParentTable(dir).entries[0].name, "Old Parent");
}

TEST_F(DbCliTest, ADatabaseTheServerDoesNotHaveIsSaidSoByEveryCommand) {
  const struct {
    std::vector<std::string> args;
    const char* id;
  } cases[] = {
      {{"db", "show", Address(), "99"}, "99"},
      {{"db-info", Address(), "99"}, "99"},
      {{"db", "edit", Address(), "999", "--name-en", "X"}, "999"},
      {{"db", "renumber", Address(), "999", "998"}, "999"},
      {{"db", "parents", Address(), "99"}, "99"},
      {{"db", "parents", Address(), "2", "add", "98"}, "98"},
      {{"master", "check", Address(), "97"}, "97"},
      {{"backup", "create", Address(), "--db", "96", "--to", home_ / "set"}, "96"},
      {{"users", "rights", Address(), "READER", "--db", "95", "--grant", "1"}, "95"},
  };
  // Each command must exit 1 with exactly this line, naming the id that is missing; for "parents 2
  // add 98" that is the parent 98, not the child 2.
  for (const auto& c : cases) {
    ChildResult r = RunAsAdmin(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args[1] << " " << r.err;
    EXPECT_NE(r.err.find("the server has no database " + std::string(c.id) + "\n"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(DbCliTest, DrawingCommandsAreQuietWithoutARuntimeDirectory) {
  // As from cron: no XDG_RUNTIME_DIR. The private one made instead goes with the process.
  const std::string tmp = home_ / "tmp";
  fs::create_directories(tmp);
  const std::vector<std::vector<std::string>> commands = {
      {"labels", "sheet", "--help"},
      {"db", "print", "--help"},
      {"db", "print", Address(), "--pdf", home_ / "list.pdf"},
  };
  for (const auto& args : commands) {
    // Run instead of RunAsAdmin: the password comes from the environment, XDG_RUNTIME_DIR is set
    // empty and TMPDIR points at a directory the test watches.
    ChildResult r = Run(args, {{"TAVISK_PASSWORD", kPassword}, {"XDG_RUNTIME_DIR", ""},
                               {"TMPDIR", tmp}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
    // The private runtime directory made in TMPDIR has to be gone once the process exits, so the
    // directory is empty again.
    EXPECT_TRUE(fs::is_empty(tmp)) << args[1];
  }
}

TEST_F(DbCliTest, ThePrintedListReadsBack) {
  // Skipped rather than failed on machines without pdftotext.
  if (!fs::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "pdftotext is missing (poppler-utils)";
  const std::string pdf = home_ / "list.pdf";
  ChildResult r = Db({"print", Address(), "--pdf", pdf});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // With "-", pdftotext writes the text to stdout, which RunChild captures.
  ChildResult text = RunChild("/usr/bin/pdftotext", {pdf, "-"}, home_.path());
  ASSERT_EQ(text.exit_code, 0);
  // The text comes back in presentation forms: compared in their compatibility form.
  const QString got = QString::fromStdString(text.out).normalized(QString::NormalizationForm_KC);
  for (const char* expected : {"فهرست پايگاههاي تاويسک", "پايگاه مادر", "پايگاه فرزند",
                               "PARENT DEMO", "CHILD DEMO", "محل نصب از ديد سرور"}) {
    EXPECT_TRUE(got.contains(QString::fromUtf8(expected))) << expected << "\n" << text.out;
  }
  ChildResult bad = Db({"print", Address(), "--pdf", home_ / "no/such/dir/list.pdf"});
  EXPECT_EQ(bad.exit_code, 1);
  // Never over a file the run reads: the server list (there or not yet), the password file.
  std::ofstream(home_ / "pw") << kPassword << "\n";
  for (const std::string& target : {std::string(home_ / "SLIST.DAT"), std::string(home_ / "pw")}) {
    SCOPED_TRACE(target);
    const bool existed = fs::exists(target);
    const Bytes before = existed ? ReadBytes(target) : Bytes{};
    // Printing over either file is refused with a message, and the target's existence and bytes
    // stay as they were.
    ChildResult over = Run({"--password-file", home_ / "pw", "db", "print", Address(), "--pdf", target});
    EXPECT_EQ(over.exit_code, 1) << over.err;
    EXPECT_NE(over.err.find("فايل ديگري انتخاب کنيد."), std::string::npos) << over.err;
    EXPECT_EQ(fs::exists(target), existed);
    if (existed) {
      EXPECT_EQ(ReadBytes(target), before);
    }
  }
}

// Names the server's 60 bytes cannot hold as typed are refused with the limit (exit 1), in
// add, introduce and edit alike, and nothing is made or changed; at the limit they are kept
// whole.
TEST_F(DbCliTest, NamesThatCannotBeKeptAsTypedAreRefused) {
  // Both names are 61 letters long, one past the 60 that the messages name.
  const std::string long_latin(61, 'L');
  std::string long_persian;
  for (int i = 0; i < 61; ++i) long_persian += "ب";
  const struct {
    std::vector<std::string> names;
    const char* err;
  } cases[] = {
      {{"--name-en", long_latin}, "نام لاتين پايگاه حداکثر 60 حرف"},
      {{"--name-fa", long_persian}, "نام فارسي پايگاه حداکثر 60 حرف"},
      {{"--name-fa", "نقشه ۳×۵"}, "حرف «×» در نام فارسي پايگاه قابل ذخيره نيست."},
      {{"--name-en", "Чай"}, "حرف «Ч» در نام لاتين پايگاه قابل ذخيره نيست."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    // Every case reuses the same directory, which only works because each refusal creates nothing
    // in it.
    const std::string dir = home_ / "refused";
    std::vector<std::string> add = {"add", Address(), "--id", "46", "--path", dir};
    add.insert(add.end(), c.names.begin(), c.names.end());
    ChildResult r = Db(add);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/MASTER.DAT"));
    EXPECT_EQ(Rows().count(46), 0u);
  }
  const std::string dir = home_ / "kept";
  // Exactly 60 letters are accepted and stored whole.
  ASSERT_EQ(Db({"add", Address(), "--id", "47", "--name-en", std::string(60, 'L'), "--path", dir})
                .exit_code,
            0);
  EXPECT_EQ(Rows()[47]["latin_name"].toString().size(), 60);
  // The same names are refused by edit too, and the 60-letter name stays as it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> edit = {"edit", Address(), "47"};
    edit.insert(edit.end(), c.names.begin(), c.names.end());
    ChildResult r = Db(edit);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_EQ(Rows()[47]["latin_name"].toString().toStdString(), std::string(60, 'L'));
}

TEST_F(DbCliTest, BadUsage) {
  const std::vector<std::vector<std::string>> bad = {
      {"db", "list"},
      {"db", "add", "127.0.0.1:1", "--id", "0", "--path", "/tmp/x"},
      {"db", "add", "127.0.0.1:1", "--id", "70000", "--path", "/tmp/x"},
      {"db", "add", "127.0.0.1:1", "--id", "5"},
      {"db", "edit", "127.0.0.1:1", "5"},
      {"db", "renumber", "127.0.0.1:1", "5", "x"},
      {"db", "parents", "127.0.0.1:1", "5", "add"},
      {"db", "parents", "127.0.0.1:1", "5", "join", "1"},
      {"db", "parents", "127.0.0.1:1", "5", "add", "1", "--number", "65537"},
      {"db", "print", "127.0.0.1:1"},
  };
  // Each of these is expected to end as a usage error (exit 2): a missing address, id 0 or 70000,
  // no --path, an edit with nothing to change, a non-numeric new id, a missing parent id, an
  // unknown subcommand, number 65537, and print without --pdf.
  for (const auto& args : bad) {
    ChildResult r = Run(args);
    EXPECT_EQ(r.exit_code, 2) << args[1] << " " << r.err;
  }
}

// The list read from a server that goes wrong.
TEST_F(DbCliTest, AListThatCouldNotBeFetchedIsAFailure) {
  struct Case {
    const char* what;
    bool cut;
    int exit_code;
    const char* message;
  } cases[] = {
      {"cut off", true, 3, "error: دريافت فهرست پايگاههاي سرور ميسر نشد."},
      {"refused", false, 1, "error: خطاي شماره2"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"databases", "db list"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + command);
      ScriptedPeer peer([&](PeerConnection& conn) {
        // The peer answers the console login, then gives every request other than 0x0001 a plain
        // answer.
        if (!ServeConsoleLogin(conn)) return;
        while (auto list = conn.ReadRequest()) {
          if (list->header.RequestCode != 0x0001) {
            conn.Answer(*list);
            continue;
          }
          if (c.cut) {
            // The list reply, encoded for 40 databases, is sent cut off, and the peer returns,
            // ending the connection.
            SendCutOff(conn, *list, EncodeDBList(PeerDatabases(40)), 40);
            return;
          }
          conn.Refuse(*list, 2);
        }
      });
      std::vector<std::string> args = {"127.0.0.1:" + std::to_string(peer.port())};
      // Both spellings of the list command are tried: the top-level "databases" and "db list".
      if (std::string(command) == "databases") {
        args.insert(args.begin(), "databases");
      } else {
        args.insert(args.begin(), {"db", "list"});
      }
      ChildResult r = RunAsAdmin(args);
      EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // Neither failure prints any part of a list to stdout.
      EXPECT_TRUE(r.out.empty()) << r.out;
      // Join waits for the peer's thread before the next case makes a new peer.
      peer.Join();
    }
  }
}

// A request of a command that gets no answer: the server could not be reached (3), not a
// refusal (1).
TEST_F(DbCliTest, ARequestWithoutAnAnswerMeansUnreachable) {
  ScriptedPeer peer([](PeerConnection& conn) {
    if (!ServeConsoleLogin(conn)) return;
    auto list = conn.ReadRequest();
    if (!list) return;
    // The list of two databases is answered; the next request is read and the connection is closed
    // with no reply, which has to give exit 3 rather than 1.
    conn.Answer(*list, 2, 1, EncodeDBList(PeerDatabases(2)));
    conn.ReadRequest();  // the database's information: never answered
    conn.Close();
  });
  ChildResult r = RunAsAdmin({"db", "show", "127.0.0.1:" + std::to_string(peer.port()), "1"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_TRUE(r.out.empty());
  peer.Join();
}

// A database whose information comes back without data is a database the server could not
// describe: the command that lists or shows it fails with the operation's client error
// instead of printing a blank database.
TEST_F(DbCliTest, AnInformationReplyWithoutDataIsAFailure) {
  // A server (one connection) that describes database 1 and answers for database 2 without
  // any data.
  auto serve = [](PeerConnection& conn) {
    if (!ServeConsoleLogin(conn)) return;
    while (auto r = conn.ReadRequest()) {
      if (r->header.RequestCode == 0x0001) {
        // The list request gets two databases; only the information request (0x0A14) for database
        // 1 gets a payload.
        conn.Answer(*r, 2, 1, EncodeDBList(PeerDatabases(2)));
      } else if (r->header.RequestCode == 0x0A14 && r->header.Param == 1) {
        TPayloadWriter w;
        // The payload is three strings ("ONE", an empty one and "/one/"), a fourth "/one/", then a
        // byte, a long and a byte, written in that order.
        w.ShortStr("ONE").ShortStr("").ShortStr("/one/").ShortStr("/one/").Byte(0).Long(0).Byte(0);
        conn.Answer(*r, 0, 0, w.Take());
      } else {
        conn.Answer(*r);  // done, without data
      }
    }
  };
  const struct {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{"db", "list"}, 1},
      {{"db", "show", "2"}, 1},
      {{"db", "show", "1"}, 0},
  };
  for (const auto& c : cases) {
    // The trace names the subcommand and, if there is one, the id.
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    ScriptedPeer peer(serve);
    std::vector<std::string> args = c.args;
    // The address goes after "db" and the subcommand: {"db","show","2"} becomes
    // {"db","show",address,"2"}.
    args.insert(args.begin() + 2, "127.0.0.1:" + std::to_string(peer.port()));
    ChildResult r = RunAsAdmin(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // "db list" fails because database 2 comes back without data; "show 1" prints and exits 0.
    if (c.exit_code != 0) {
      EXPECT_NE(r.err.find("Client Internal Error Number 138"), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
    peer.Join();
  }
}

}  // namespace
}  // namespace orv::test
