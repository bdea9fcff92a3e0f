// orvane-cli's users, schemes and settings commands against the real server: their output,
// --json parsed back, and their exit statuses, failures included. The suite shares one
// server; each test works on users and settings of its own.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/cli_fixture.h"

namespace orv::test {
namespace {

class UsersCliTest : public CliServerTest {
 protected:
  // A file holding a password on its first line.
  std::string PasswordFile(const std::string& password) {
    // Each call bumps files_ before using it, so a test's first file is "pw1", the next "pw2", and
    // no two calls in one test write the same path.
    const std::string path = home_ / ("pw" + std::to_string(++files_));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its permissions are narrowed and its path goes to the tool. An empty password
    // still gives a file holding one empty line.
    std::ofstream(path) << password << "\n";
    // A password file is its owner's alone.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    return path;
  }
  // Runs the tool through RunAsAdmin. The vector is taken by value, so brace lists and the lambdas
  // below can pass their arguments straight on.
  ChildResult Admin(std::vector<std::string> args) { return RunAsAdmin(args); }
  // Whether `user` can log in with `password`.
  bool CanLogIn(const std::string& user, const std::string& password) {
    // Logs in over the protocol rather than through the tool, so it checks what the server stored
    // and not what the tool reports.
    Client c;
    // An unreachable server counts as a failed login here, not as a test failure.
    if (!c.Connect(server_->port())) return false;
    // Identity is sent before Login, the same order in every login check of this suite.
    c.Identity();
    // Login takes the password first and the user second, the reverse of this helper's parameters.
    TRequestRec r = c.Login(password, user);
    // A login counts only when the request is not refused and the low byte of Param is non-zero;
    // either test alone is not enough.
    return !r.Refused() && (r.Param & 0xFF) != 0;
  }
  // EXPECT_EQ is used, not ASSERT_EQ, because a gtest ASSERT cannot stand in a helper that returns
  // a value; the caller's own checks on the fields then show what went wrong.
  QJsonObject UserJson(const std::string& name) {
    ChildResult r = Admin({"--json", "users", "show", Address(), name});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Json(r);
  }

  // Counter behind PasswordFile's file names. The Persian-names test also reads it to give each
  // user a different password.
  int files_ = 0;
};

TEST_F(UsersCliTest, ListAndShow) {
  // The text list holds one user per line: the number, a tab, the name.
  ChildResult list = Admin({"users", "list", Address()});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.out.substr(0, 22), "1\tLIBRARIAN\n2\tREADER\n");

  ChildResult json = Admin({"--json", "users", "list", Address()});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  const QJsonObject o = Json(json);
  // At least two rather than exactly two, because the tests share one server and several add users
  // of their own.
  EXPECT_GE(o["count"].toInt(), 2);
  // Index 1 is the second user, READER, numbered 2.
  EXPECT_EQ(o["users"].toArray()[1].toObject()["name"].toString(), "READER");
  EXPECT_EQ(o["users"].toArray()[1].toObject()["number"].toInt(), 2);

  // Asked for in lower case yet found as number 1, so "users show" matches names without regard to
  // case.
  const QJsonObject librarian = UserJson("librarian");
  EXPECT_EQ(librarian["number"].toInt(), 1);
  // 192 is also the level that "--level high" sets in the edit test.
  EXPECT_EQ(librarian["level"].toInt(), 192);
  EXPECT_EQ(librarian["level_name"].toString(), QStringLiteral("زياد"));
  EXPECT_TRUE(librarian["multiple_stations"].toBool());
  // LIBRARIAN holds one right for each of the two databases; the first names the scheme FULL
  // ACCESS.
  const QJsonArray rights = librarian["rights"].toArray();
  ASSERT_EQ(rights.size(), 2);
  EXPECT_EQ(rights[0].toObject()["db_name"].toString(), QStringLiteral("پايگاه مادر"));
  EXPECT_EQ(rights[0].toObject()["scheme_name"].toString(), "FULL ACCESS");

  ChildResult text = Admin({"users", "show", Address(), "READER"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  // The text form pads the "Level:" label and shows the level number with its name in brackets.
  EXPECT_NE(text.out.find("Level:             0 (ناچيز)"), std::string::npos) << text.out;
  // Each right is indented two spaces and holds, tab-separated, the database number, its name, the
  // scheme key (1 is SEARCH, as the schemes test shows), the scheme name and a final 0.
  EXPECT_NE(text.out.find("  2\tپايگاه فرزند\t1\tSEARCH\t0\n"), std::string::npos) << text.out;

  // An unknown user is a refusal, status 1, not a usage error.
  ChildResult missing = Admin({"users", "show", Address(), "NOBODY"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("no user 'NOBODY'"), std::string::npos) << missing.err;
}

TEST_F(UsersCliTest, APersianUserFromAddToDelete) {
  const std::string name = "مريم احمدي";
  // "--level medium" is stored as 128, and "--web-entry" sets web_data_entry, as the checks below
  // show.
  ChildResult add = Admin({"users", "add", Address(), name, "--level", "medium", "--web-entry",
                           "--new-password-file", PasswordFile("maryam")});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  QJsonObject shown = UserJson(name);
  EXPECT_EQ(shown["name"].toString(), QString::fromStdString(name));
  EXPECT_EQ(shown["level"].toInt(), 128);
  EXPECT_TRUE(shown["web_data_entry"].toBool());
  // A new user starts with no rights until one is granted.
  EXPECT_EQ(shown["rights"].toArray().size(), 0);

  // The same name again is refused with status 1 and the server's message, even with another level
  // and password source.
  ChildResult again = Admin({"users", "add", Address(), name, "--level", "low", "--no-password"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("error: نام استفادهکننده تکراري است."), std::string::npos) << again.err;

  // Rights for two databases at once; a database that has one already stops a grant.
  ChildResult grant = Admin({"--json", "users", "rights", Address(), name, "--db", "1", "--db",
                             "2", "--grant", "1"});
  ASSERT_EQ(grant.exit_code, 0) << grant.err;
  // One --grant with two --db options adds a right to each database in a single run.
  EXPECT_EQ(Json(grant)["rights"].toArray().size(), 2);
  // Database 2 already holds a right from the grant above, so a second one there is refused with
  // the server's message.
  ChildResult twice = Admin({"users", "rights", Address(), name, "--db", "2", "--grant", "2"});
  EXPECT_EQ(twice.exit_code, 1);
  EXPECT_NE(twice.err.find("براي هر پايگاه تنها يک سطح دسترسي ميتوان تعريف کرد."),
            std::string::npos);
  // Database 77 is not on the server: status 1.
  ChildResult unknown = Admin({"users", "rights", Address(), name, "--db", "77", "--grant", "1"});
  EXPECT_EQ(unknown.exit_code, 1);
  // Revoking asks for confirmation; without --yes the run ends at the question with status 1.
  ChildResult asked = Admin({"users", "rights", Address(), name, "--db", "1", "--revoke"});
  EXPECT_EQ(asked.exit_code, 1);
  ChildResult revoke = Admin({"--yes", "--json", "users", "rights", Address(), name, "--db", "1",
                              "--revoke"});
  ASSERT_EQ(revoke.exit_code, 0) << revoke.err;
  // After the confirmed revoke only the right for database 2 is left.
  const QJsonArray left = Json(revoke)["rights"].toArray();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].toObject()["db"].toInt(), 2);

  // The password: its checks, then a change.
  ChildResult short_pw = Admin({"users", "passwd", Address(), name, "--new-password-file",
                                PasswordFile("x")});
  // A one-letter password is below the server's minimum and is refused with status 1.
  EXPECT_EQ(short_pw.exit_code, 1);
  EXPECT_NE(short_pw.err.find("کلمه عبور بايد حداقل 2حرفي باشد."), std::string::npos);
  ChildResult passwd = Admin({"users", "passwd", Address(), name, "--new-password-file",
                              PasswordFile("new-one")});
  // The new password is at least two letters and is accepted.
  EXPECT_EQ(passwd.exit_code, 0) << passwd.err;

  // A copy takes the level, flags and rights, not the password.
  ChildResult copy = Admin({"--json", "users", "copy", Address(), name, "COPY OF MARYAM"});
  ASSERT_EQ(copy.exit_code, 0) << copy.err;
  // The copy has the original's level 128 and its one remaining right.
  const QJsonObject copied = UserJson("COPY OF MARYAM");
  EXPECT_EQ(copied["level"].toInt(), 128);
  EXPECT_EQ(copied["rights"].toArray().size(), 1);
  // The copy logs in with an empty password although the original's was changed, so the password
  // is not copied.
  EXPECT_TRUE(CanLogIn("COPY OF MARYAM", ""));

  // Deleting asks.
  ChildResult no = Admin({"users", "delete", Address(), "COPY OF MARYAM"});
  // Without --yes, delete stops at the confirmation question, printed on standard error, with
  // status 1.
  EXPECT_EQ(no.exit_code, 1);
  EXPECT_NE(no.err.find("تاييد حذف استفاده کننده تحت مکان نما."), std::string::npos);
  // The copy is deleted before the original, and each is then looked up to show that it is gone.
  for (const std::string& n : {std::string("COPY OF MARYAM"), name}) {
    ChildResult yes = Admin({"--yes", "users", "delete", Address(), n});
    EXPECT_EQ(yes.exit_code, 0) << yes.err;
    EXPECT_EQ(Admin({"users", "show", Address(), n}).exit_code, 1);
  }
}

TEST_F(UsersCliTest, PersianNamesAreFoundAsTypedAndListedAsTyped) {
  // Typed with the Persian yeh and with Persian digits; the server's letters have only the
  // Arabic yeh, and the list shows digits as ASCII digits.
  const struct {
    // typed is what goes on the command line; listed is the form the list and the JSON show for
    // it.
    std::string typed, listed;
  } names[] = {
      {"علی رضایی", "علي رضايي"},
      {"کاربر۱", "کاربر1"},
      {"کاربر 12", "کاربر 12"},
  };
  // Each name is added, looked up in both forms, given a password, added again as a duplicate and
  // deleted, so it leaves nothing behind for the next name.
  for (const auto& n : names) {
    SCOPED_TRACE(n.typed);
    ChildResult add =
        Admin({"users", "add", Address(), n.typed, "--level", "low", "--no-password"});
    ASSERT_EQ(add.exit_code, 0) << add.err;
    ChildResult list = Admin({"users", "list", Address()});
    // Matching the tab before the name and the newline after it keeps a name from matching as part
    // of a longer one.
    EXPECT_NE(list.out.find("\t" + n.listed + "\n"), std::string::npos) << list.out;
    // JSON show, asked with the typed form, returns the listed form as the name.
    EXPECT_EQ(UserJson(n.typed)["name"].toString(), QString::fromStdString(n.listed));
    // files_ is read before PasswordFile bumps it, so with files_ at 3 the password is "pw-3",
    // written to the file "pw4"; each pass of the loop sets a different password.
    ChildResult passwd = Admin({"users", "passwd", Address(), n.typed, "--new-password-file",
                                PasswordFile("pw-" + std::to_string(files_))});
    EXPECT_EQ(passwd.exit_code, 0) << passwd.err;
    // What the list shows finds the same user.
    EXPECT_EQ(Admin({"users", "show", Address(), n.listed}).exit_code, 0);
    // The listed form of an existing user counts as the same name, so this add is a duplicate.
    ChildResult again = Admin({"users", "add", Address(), n.listed, "--level", "low",
                               "--no-password"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.err.find("نام استفادهکننده تکراري است."), std::string::npos) << again.err;
    // Deleted by the typed form, and the show below proves it gone.
    ChildResult deleted = Admin({"--yes", "users", "delete", Address(), n.typed});
    EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
    EXPECT_EQ(Admin({"users", "show", Address(), n.typed}).exit_code, 1);
  }

  // Without --level a user starts at the lowest level, as the user dialog does.
  ASSERT_EQ(Admin({"users", "add", Address(), "NOLEVEL", "--no-password"}).exit_code, 0);
  // Level 0, the same as READER's lowest level.
  EXPECT_EQ(UserJson("NOLEVEL")["level"].toInt(), 0);

  // A Persian name with a number between its words would lose the order of its words in the
  // server's left-to-right form: it is refused, saying how it would read.
  ChildResult jumbled = Admin({"users", "add", Address(), "علی 2 رضا", "--level", "low",
                               "--no-password"});
  // The jumbled name is refused with status 1 before anything is stored, as the lookup below
  // confirms.
  EXPECT_EQ(jumbled.exit_code, 1);
  EXPECT_NE(jumbled.err.find("ترتيب اين نام در سرور حفظ نميشود"), std::string::npos)
      << jumbled.err;
  EXPECT_EQ(Admin({"users", "show", Address(), "علی 2 رضا"}).exit_code, 1);
}

TEST_F(UsersCliTest, CopyOfAUserWithoutRightsAsksFirst) {
  // The level is given as the number 64 rather than as a name.
  ASSERT_EQ(Admin({"users", "add", Address(), "NORIGHTS", "--level", "64", "--no-password"})
                .exit_code,
            0);
  // NORIGHTS has no rights, so copy asks first; unanswered, it ends with status 1 and creates
  // nothing.
  ChildResult asked = Admin({"users", "copy", Address(), "NORIGHTS", "NORIGHTS2"});
  EXPECT_EQ(asked.exit_code, 1);
  EXPECT_NE(asked.err.find("اختيارات استفادهکننده تعيين نشده است."), std::string::npos);
  EXPECT_EQ(Admin({"users", "show", Address(), "NORIGHTS2"}).exit_code, 1);
  EXPECT_EQ(Admin({"--yes", "users", "copy", Address(), "NORIGHTS", "NORIGHTS2"}).exit_code, 0);
  // The confirmed copy keeps the numeric level 64.
  EXPECT_EQ(UserJson("NORIGHTS2")["level"].toInt(), 64);

  // NORIGHTS was added with --no-password, so an empty password logs in.
  EXPECT_TRUE(CanLogIn("NORIGHTS", ""));
  // The name in lower case finds the user, as with "users show".
  ASSERT_EQ(Admin({"users", "passwd", Address(), "norights", "--new-password-file",
                   PasswordFile("abc12")})
                .exit_code,
            0);
  EXPECT_TRUE(CanLogIn("NORIGHTS", "abc12"));
  // After the change the empty password no longer works.
  EXPECT_FALSE(CanLogIn("NORIGHTS", ""));
}

// Usage errors end with status 2, and a server that cannot be reached with 3.
TEST_F(UsersCliTest, UsageAndUnreachableServers) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"users", "add", Address(), "X", "--level", ""}, 2},                // empty level
      {{"users", "add", Address(), "X", "--level", "huge"}, 2},            // bad level
      {{"users", "add", Address(), "X", "--level", "low"}, 2},             // no password source
      {{"users", "rights", Address(), "READER", "--grant", "1"}, 2},       // no --db
      {{"users", "rights", Address(), "READER", "--db", "1", "--grant", "1", "--revoke"}, 2},
      {{"users", "list", Address(), "extra"}, 2},
      {{"schemes", "show", Address(), "70000"}, 2},
      {{"settings", "set", Address(), "centre-kind", "5"}, 2},
      {{"settings", "set", Address(), "colour", "red"}, 2},
      {{"settings", "circ-servers", Address(), "add", "http://x"}, 2},
      {{"users", "list", "127.0.0.1:1"}, 3},
  };
  // The failure message shows args[1], the subcommand of the case.
  for (const auto& c : cases) {
    ChildResult r = Admin(c.args);
    EXPECT_EQ(r.exit_code, c.status) << c.args[1] << " " << r.err;
  }
  // A wrong administrator password is refused.
  ChildResult wrong = Run({"users", "list", Address()}, {{"TAVISK_PASSWORD", "wrong"}});
  EXPECT_EQ(wrong.exit_code, 1) << wrong.err;
}

TEST_F(UsersCliTest, Schemes) {
  ChildResult list = Admin({"schemes", "list", Address()});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  // Each scheme line holds its key, a "-" column, the Latin name and a space-separated list of
  // numbers; the second scheme's line follows at once.
  EXPECT_EQ(list.out.substr(0, 20), "1\t-\tSEARCH\t1 2\n2\t-\tF");

  ChildResult json = Admin({"--json", "schemes", "list", Address()});
  ASSERT_EQ(json.exit_code, 0);
  const QJsonArray schemes = Json(json)["schemes"].toArray();
  ASSERT_GE(schemes.size(), 2);
  EXPECT_EQ(schemes[1].toObject()["latin_name"].toString(), "FULL ACCESS");
  // Every scheme lists all 25 options, those that are off included.
  EXPECT_EQ(schemes[1].toObject()["options"].toArray().size(), 25);

  ChildResult show = Admin({"--json", "schemes", "show", Address(), "1"});
  ASSERT_EQ(show.exit_code, 0) << show.err;
  const QJsonObject one = Json(show);
  EXPECT_EQ(one["option_bits"].toString(), "03000000000000000000");
  const QJsonArray options = one["options"].toArray();
  ASSERT_EQ(options.size(), 25);
  EXPECT_TRUE(options[1].toObject()["checked"].toBool());
  EXPECT_FALSE(options[2].toObject()["checked"].toBool());
  // An option's place in the array is not its bit: the seventh option is bit 24.
  EXPECT_EQ(options[6].toObject()["bit"].toInt(), 24);
  EXPECT_EQ(options[0].toObject()["text"].toString(),
            QStringLiteral("ملاحظه رکوردهاي پايگاه اطلاعات"));

  // 99 is a valid key that is not there: status 1, whereas 70000 is out of range and a usage error
  // (2).
  EXPECT_EQ(Admin({"schemes", "show", Address(), "99"}).exit_code, 1);
}

TEST_F(UsersCliTest, SettingsShowAndSet) {
  ChildResult show = Admin({"--json", "settings", "show", Address()});
  ASSERT_EQ(show.exit_code, 0) << show.err;
  QJsonObject o = Json(show);
  EXPECT_EQ(o["centre_persian_name"].toString(), QStringLiteral("کتابخانه مرکزي"));
  EXPECT_TRUE(o["network_server"].toBool());
  EXPECT_TRUE(o["admin_concurrent"].isBool());
  // web_access and digital_resources are nested objects and the circulation servers an array,
  // checked here only by type.
  EXPECT_TRUE(o["web_access"].isObject());
  EXPECT_TRUE(o["digital_resources"].isObject());
  EXPECT_TRUE(o["circulation_servers"].isArray());

  // A Persian value carrying an ASCII number, checked below to come back unchanged.
  const std::string help = "براي اتصال با کتابخانه تماس بگيريد 24";
  const struct {
    const char* key;
    std::string value;
  } sets[] = {{"centre-kind", "2"},
              {"admin-concurrent", "on"},
              {"web-password-needed", "yes"},
              {"web-help-persian", help},
              {"web-help-english", "Call us"},
              {"centre-latin-name", "Test Centre"}};
  // The boolean keys here take "on" and "yes", and each set is a separate run.
  for (const auto& s : sets) {
    ChildResult r = Admin({"settings", "set", Address(), s.key, s.value});
    EXPECT_EQ(r.exit_code, 0) << s.key << r.err;
  }
  o = Json(Admin({"--json", "settings", "show", Address()}));
  EXPECT_EQ(o["centre_kind"].toInt(), 2);
  // The kind number comes back with its Persian name.
  EXPECT_EQ(o["centre_kind_name"].toString(), QStringLiteral("وزارتخانه، سازمان يا شرکت"));
  EXPECT_TRUE(o["admin_concurrent"].toBool());
  const QJsonObject web = o["web_access"].toObject();
  EXPECT_TRUE(web["password_needed"].toBool());
  EXPECT_EQ(web["persian_help"].toString(), QString::fromStdString(help));
  EXPECT_EQ(web["english_help"].toString(), "Call us");
  EXPECT_EQ(o["centre_latin_name"].toString(), "Test Centre");
  // The Persian name was not set and keeps its earlier value.
  EXPECT_EQ(o["centre_persian_name"].toString(), QStringLiteral("کتابخانه مرکزي"));
  // admin-concurrent is turned off again; the other values set here stay as set.
  ASSERT_EQ(Admin({"settings", "set", Address(), "admin-concurrent", "off"}).exit_code, 0);
}

TEST_F(UsersCliTest, CirculationServers) {
  ChildResult add = Admin({"--json", "settings", "circ-servers", Address(), "add",
                           "http://circ.example.org/loan", "امانت مرکزي"});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  // The JSON after add holds the whole list, here one entry.
  QJsonArray servers = Json(add)["circulation_servers"].toArray();
  ASSERT_EQ(servers.size(), 1);
  EXPECT_EQ(servers[0].toObject()["name"].toString(), QStringLiteral("امانت مرکزي"));
  // An empty server name is refused with status 1 and its message.
  ChildResult unnamed = Admin({"settings", "circ-servers", Address(), "add", "http://y", ""});
  EXPECT_EQ(unnamed.exit_code, 1);
  EXPECT_NE(unnamed.err.find("نام سرور امانت تعيين نشده"), std::string::npos);
  // Removing an address that is not in the list is refused with status 1.
  EXPECT_EQ(Admin({"settings", "circ-servers", Address(), "remove", "http://nowhere"}).exit_code,
            1);
  // An address that is in the list asks before removal; unanswered, the status is 1.
  EXPECT_EQ(
      Admin({"settings", "circ-servers", Address(), "remove", "http://circ.example.org/loan"})
          .exit_code,
      1);  // asks
  ChildResult removed = Admin({"--yes", "--json", "settings", "circ-servers", Address(), "remove",
                               "http://circ.example.org/loan"});
  ASSERT_EQ(removed.exit_code, 0) << removed.err;
  // After the confirmed removal the list is empty again.
  EXPECT_TRUE(Json(removed)["circulation_servers"].toArray().isEmpty());
}

TEST_F(UsersCliTest, AdministratorPassword) {
  // Removing it asks, and with ordinary users on the server it is refused (error 90).
  const std::string empty = PasswordFile("");
  EXPECT_EQ(Admin({"settings", "admin-password", Address(), "--new-password-file", empty})
                .exit_code,
            1);
  ChildResult refused =
      Admin({"--yes", "settings", "admin-password", Address(), "--new-password-file", empty});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("حذف کلمه عبور Administrator ميسر نيست."), std::string::npos)
      << refused.err;
  // No password source at all is a usage error (2).
  EXPECT_EQ(Admin({"settings", "admin-password", Address()}).exit_code, 2);  // no source

  // A change, and back.
  ChildResult changed = Admin({"settings", "admin-password", Address(), "--new-password-file",
                               PasswordFile("other")});
  ASSERT_EQ(changed.exit_code, 0) << changed.err;
  // Admin still presents the old password, so after the change its runs are refused with 1.
  EXPECT_EQ(Admin({"users", "list", Address()}).exit_code, 1);
  // Run presents the new password through TAVISK_PASSWORD and sets kPassword back, so Admin's
  // later runs log in again.
  ChildResult back = Run({"settings", "admin-password", Address(), "--new-password-file",
                          PasswordFile(kPassword)},
                         {{"TAVISK_PASSWORD", "other"}});
  EXPECT_EQ(back.exit_code, 0) << back.err;
  EXPECT_EQ(Admin({"users", "list", Address()}).exit_code, 0);
}

// A value that the server's field cannot hold as typed is refused with its limit (exit 1),
// never cut or turned into blanks, and nothing changes; the same values at their limit are
// kept whole.
TEST_F(UsersCliTest, ValuesThatCannotBeKeptAsTypedAreRefused) {
  // A snapshot of all settings, compared after the refusals to prove that none of them wrote
  // anything.
  const QJsonObject before = Json(Admin({"--json", "settings", "show", Address()}));
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"users", "add", Address(), std::string(31, 'A'), "--level", "low", "--no-password"},
       "نام کاربر حداکثر 30 حرف"},
      {{"users", "add", Address(), "کاربر×", "--level", "low", "--no-password"},
       "حرف «×» در نام کاربر"},
      {{"users", "add", Address(), "TOOLONGPW", "--level", "low", "--new-password-file",
        PasswordFile(std::string(31, 'p'))},
       "کلمه عبور حداکثر 30 حرف"},
      {{"settings", "admin-password", Address(), "--new-password-file",
        PasswordFile(std::string(31, 'p'))},
       "کلمه عبور حداکثر 30 حرف"},
      {{"settings", "set", Address(), "centre-latin-name", std::string(81, 'c')},
       "نام مرکز اطلاع رساني (لاتين) حداکثر 80 حرف"},
      {{"settings", "set", Address(), "centre-persian-name", "مرکز ۳×۵"},
       "حرف «×» در نام مرکز اطلاع رساني (فارسي)"},
      {{"settings", "set", Address(), "web-help-english", std::string(256, 'h')},
       "راهنماي اتصال به سرور (انگليسي) حداکثر 255 حرف"},
      {{"settings", "circ-servers", Address(), "add", "http://" + std::string(94, 'x'), "CIRC"},
       "HTTP مسير حداکثر 100 حرف"},
      {{"settings", "circ-servers", Address(), "add", "http://z", std::string(101, 'n')},
       "نام سرور امانت حداکثر 100 حرف"},
  };
  // Each case must end with status 1 and a message naming the limit or the character.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ChildResult r = Admin(c.args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Neither refused user was created.
  EXPECT_EQ(Admin({"users", "show", Address(), std::string(31, 'A')}).exit_code, 1);
  EXPECT_EQ(Admin({"users", "show", Address(), "TOOLONGPW"}).exit_code, 1);
  // An equal JSON object means no refused setting changed anything.
  EXPECT_EQ(Json(Admin({"--json", "settings", "show", Address()})), before);
  // The 31-letter administrator password was refused, so Admin's password still works.
  EXPECT_EQ(Admin({"users", "list", Address()}).exit_code, 0);  // the password stayed

  // At the limits: kept whole.
  ASSERT_EQ(Admin({"users", "add", Address(), std::string(30, 'A'), "--level", "low",
                   "--new-password-file", PasswordFile(std::string(30, 'p'))})
                .exit_code,
            0);
  // A 30-letter name with a 30-letter password logs in, so neither was cut.
  EXPECT_TRUE(CanLogIn(std::string(30, 'A'), std::string(30, 'p')));
  ASSERT_EQ(Admin({"settings", "set", Address(), "web-help-english", std::string(255, 'h')}).exit_code, 0);
  // All 255 letters come back, so the value was stored whole.
  EXPECT_EQ(Json(Admin({"--json", "settings", "show", Address()}))["web_access"]
                .toObject()["english_help"]
                .toString()
                .size(),
            255);
}

// What the demo's users can do, and why: every user by every database, one database, one
// user in one database with each option's reason; a name or a database that is not there.
TEST_F(UsersCliTest, EffectiveRights) {
  ChildResult r = Admin({"--json", "users", "effective", Address()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject doc = Json(r);
  // The server is not a personal one and has two databases.
  EXPECT_FALSE(doc["personal_server"].toBool());
  ASSERT_EQ(doc["databases"].toArray().size(), 2);
  QJsonObject reader;
  // READER is found by name rather than by index, since other tests add users to the shared
  // server.
  for (const QJsonValue& u : doc["users"].toArray()) {
    if (u.toObject()["name"].toString() == "READER") reader = u.toObject();
  }
  ASSERT_FALSE(reader.isEmpty());
  EXPECT_EQ(reader["level_name"].toString(), QStringLiteral("ناچيز"));
  // READER's entry for the first database.
  const QJsonObject db1 = reader["databases"].toArray()[0].toObject();
  EXPECT_EQ(db1["summary"].toString(), QStringLiteral("جستجو"));
  // granted counts the options that are on: 2 of the 25.
  EXPECT_EQ(db1["granted"].toInt(), 2);
  EXPECT_EQ(db1["right"].toObject()["scheme_name"].toString(), "SEARCH");
  const QJsonArray options = db1["options"].toArray();
  ASSERT_EQ(options.size(), 25);
  // Each option carries its reason: the scheme grants it or denies it. Web entry has its own
  // reason, from the user's flag.
  EXPECT_EQ(options[1].toObject()["why"].toString(), "scheme-grants");
  EXPECT_EQ(options[7].toObject()["why"].toString(), "scheme-denies");
  EXPECT_EQ(db1["web_entry"].toObject()["why"].toString(), "flag-off");

  // The text form for one database gives each user's name, a tab and the level name, with an
  // on-of-total count such as 2/25.
  r = Admin({"users", "effective", Address(), "--db", "2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("READER\t" + std::string("ناچيز")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2/25"), std::string::npos) << r.out;

  // One user in one database: the scheme by name and code, then each option with the reason it is
  // held.
  r = Admin({"users", "effective", Address(), "librarian", "--db", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("نوع دستيابي: «FULL ACCESS» (کد 2)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("دارد: حذف مستقيم رکوردهاي فايل اصلي (نوع دستيابي «FULL ACCESS» آن را دارد)"),
            std::string::npos)
      << r.out;

  r = Admin({"users", "effective", Address(), "nobody"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("error: استفادهکننده «nobody» در فهرست کاربران سرور نيست."),
            std::string::npos)
      << r.err;
  // An unknown database number is a refusal (1); a non-number, or no server address, is a usage
  // error (2).
  EXPECT_EQ(Admin({"users", "effective", Address(), "--db", "9"}).exit_code, 1);
  EXPECT_EQ(Admin({"users", "effective", Address(), "--db", "x"}).exit_code, 2);
  EXPECT_EQ(Admin({"users", "effective"}).exit_code, 2);
}


// A refused command line and the exit status it ends with.
struct TRefusal {
  // The arguments given to run, without the program name.
  std::vector<std::string> args;
  int exit_code;
  std::string said;  // a part of what standard error says ("" to skip)
};

// Runs each case through run, so callers can prefix arguments, and checks the exit status and,
// when said is not empty, that standard error contains it.
void ExpectRefusals(const std::vector<TRefusal>& cases,
                    const std::function<ChildResult(std::vector<std::string>)>& run) {
  for (const TRefusal& c : cases) {
    ChildResult r = run(c.args);
    std::string line;
    // The arguments are joined with spaces only to name the case in a failure message.
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(r.exit_code, c.exit_code) << line << "\n" << r.err;
    if (!c.said.empty()) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << line << "\n" << r.err;
    }
  }
}

TEST_F(UsersCliTest, EditAUserByName) {
  const std::string name = "EDITED LATER";
  // No --level, so the user starts at level 0.
  ASSERT_EQ(Admin({"users", "add", Address(), name, "--no-password"}).exit_code, 0);
  const std::string renamed = "ويرايش شده";
  const std::string too_long(31, 'x');
  // Missing or malformed options are usage errors (2); an unknown user, a name in use, a 31-letter
  // name and an unanswered question are refusals (1). The long rename is refused even with --yes.
  ExpectRefusals(
      {
          {{"users", "edit", Address(), name}, 2, "give --level, --flag or --rename"},
          {{"users", "edit", Address(), name, "--level", "huge"}, 2, "LEVEL is"},
          {{"users", "edit", Address(), name, "--flag", "wings=on"}, 2, "multiple-stations"},
          {{"users", "edit", Address(), name, "--flag", "web-entry=maybe"}, 2, ""},
          {{"users", "edit", Address(), "NOBODY", "--level", "low"}, 1, "no user 'NOBODY'"},
          {{"users", "edit", Address(), name, "--rename", "READER"}, 1, "'READER'"},
          {{"--yes", "users", "edit", Address(), name, "--rename", too_long}, 1, ""},
          // A user without rights is saved only after the question.
          {{"users", "edit", Address(), name, "--level", "high"}, 1, "confirmation: "},
      },
      [&](std::vector<std::string> args) { return Admin(args); });
  // Level 0 still, so none of the refusals wrote, the unanswered one included.
  EXPECT_EQ(UserJson(name)["level"].toInt(), 0);  // nothing of the refusals was written

  // With --yes, level, both flags and a rename go in one run, and the JSON names the user by the
  // new name.
  ChildResult edit = Admin({"--yes", "--json", "users", "edit", Address(), name, "--level",
                            "high", "--flag", "web-entry=on", "--flag", "multiple-stations=on",
                            "--rename", renamed});
  ASSERT_EQ(edit.exit_code, 0) << edit.err;
  EXPECT_EQ(Json(edit)["name"].toString(), QString::fromStdString(renamed));
  const QJsonObject shown = UserJson(renamed);
  EXPECT_EQ(shown["level"].toInt(), 192);
  EXPECT_TRUE(shown["web_data_entry"].toBool());
  EXPECT_TRUE(shown["multiple_stations"].toBool());
  // The old name no longer finds the user.
  EXPECT_EQ(Admin({"users", "show", Address(), name}).exit_code, 1);

  // A flag turned off leaves the other as it was.
  ASSERT_EQ(Admin({"--yes", "users", "edit", Address(), renamed, "--flag", "2=off"}).exit_code, 0);
  EXPECT_FALSE(UserJson(renamed)["web_data_entry"].toBool());
  EXPECT_TRUE(UserJson(renamed)["multiple_stations"].toBool());
  // A user's own name, however written, is not a name in use.
  ASSERT_EQ(Admin({"--yes", "users", "edit", Address(), renamed, "--rename", "Final Name"})
                .exit_code,
            0);
  // Lookups ignore case, so "FINAL NAME" finds "Final Name", and renaming to "final name" is not
  // taken as a clash with the user itself.
  ChildResult own = Admin({"--yes", "users", "edit", Address(), "FINAL NAME", "--rename",
                           "final name"});
  EXPECT_EQ(own.exit_code, 0) << own.err;
  // Deleted by yet another case form, so the test leaves no user behind.
  EXPECT_EQ(Admin({"--yes", "users", "delete", Address(), "final name"}).exit_code, 0);
}

TEST_F(UsersCliTest, ArchiveUsersOfAUserAndOfTheAdministrator) {
  ASSERT_EQ(Admin({"users", "add", Address(), "ARCHIVED", "--no-password"}).exit_code, 0);
  // The same checks run on a user's archive account and on the administrator's.
  const std::vector<std::vector<std::string>> commands = {
      {"users", "archive-user", Address(), "ARCHIVED"},
      {"settings", "admin-archive-user", Address()}};
  for (const auto& command : commands) {
    // Builds --json, then the command, then the extra options, and runs them as the administrator.
    auto run = [&](std::vector<std::string> extra) {
      std::vector<std::string> args = {"--json"};
      args.insert(args.end(), command.begin(), command.end());
      args.insert(args.end(), extra.begin(), extra.end());
      return Admin(args);
    };
    SCOPED_TRACE(command[1]);
    ChildResult set = run({"--user", "archive1", "--new-password-file", PasswordFile("pw1")});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    EXPECT_EQ(Json(set)["archive_user"].toString(), "archive1");
    EXPECT_TRUE(Json(set)["password_set"].toBool());
    // The password text never appears on standard output.
    EXPECT_EQ(set.out.find("pw1"), std::string::npos);  // the password is never shown

    // A new name keeps the password; --no-password removes it.
    ChildResult renamed = run({"--user", "archive2"});
    ASSERT_EQ(renamed.exit_code, 0) << renamed.err;
    EXPECT_TRUE(Json(renamed)["password_set"].toBool());
    ASSERT_EQ(run({"--no-password"}).exit_code, 0);
    // With no options the command only shows the values, and changed is false.
    ChildResult shown = run({});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(Json(shown)["archive_user"].toString(), "archive2");
    EXPECT_FALSE(Json(shown)["password_set"].toBool());
    EXPECT_FALSE(Json(shown)["changed"].toBool());

    // --clear with --user, or both password options, is a usage error (2); a 31-letter name is
    // refused citing 30, and a CJK name is refused with status 1.
    ExpectRefusals({{{"--clear", "--user", "x"}, 2, "--clear"},
                    {{"--no-password", "--new-password-file", PasswordFile("p")}, 2, ""},
                    {{"--user", std::string(31, 'a')}, 1, "30"},
                    {{"--user", "名前"}, 1, ""}},
                   run);
    // The refusals left archive2 in place.
    EXPECT_EQ(Json(run({}))["archive_user"].toString(), "archive2");

    // --clear empties the archive user's name.
    ChildResult cleared = run({"--clear"});
    ASSERT_EQ(cleared.exit_code, 0) << cleared.err;
    EXPECT_EQ(Json(run({}))["archive_user"].toString(), "");
  }
  // archive-user for an unknown user is refused with status 1.
  EXPECT_EQ(Admin({"users", "archive-user", Address(), "NOBODY"}).exit_code, 1);
  EXPECT_EQ(Admin({"--yes", "users", "delete", Address(), "ARCHIVED"}).exit_code, 0);
}

TEST_F(UsersCliTest, DigitalResourcesShowAndSet) {
  // Reads the record as JSON; EXPECT is used so the lambda can still return.
  auto resources = [&] {
    ChildResult r = Admin({"--json", "settings", "digital-resources", Address()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Json(r);
  };
  // One set run changes many fields. --search and --display take NAME=on, a number or a Persian
  // text: "4=on" turns on special and the Persian display name turns on text, as checked below.
  ChildResult set = Admin({"settings", "digital-resources", Address(), "set", "--active", "on",
                           "--guest-url", "http://lib.example/guest", "--member-url",
                           "http://lib.example/members", "--broker-user", "broker",
                           "--broker-password-file", PasswordFile("b-secret"), "--search",
                           "full=on", "--search", "4=on", "--display", "thumbnail=on",
                           "--display", "متن=on"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  // The broker password never appears on standard output.
  EXPECT_EQ(set.out.find("b-secret"), std::string::npos);
  QJsonObject o = resources();
  EXPECT_TRUE(o["active"].toBool());
  EXPECT_EQ(o["guest_url"].toString(), "http://lib.example/guest");
  EXPECT_EQ(o["member_url"].toString(), "http://lib.example/members");
  EXPECT_EQ(o["broker_user"].toString(), "broker");
  EXPECT_TRUE(o["broker_password_set"].toBool());
  EXPECT_TRUE(o["search"].toObject()["full"].toBool());
  EXPECT_TRUE(o["search"].toObject()["special"].toBool());
  // simple was not named and stays off.
  EXPECT_FALSE(o["search"].toObject()["simple"].toBool());
  EXPECT_TRUE(o["display"].toObject()["thumbnail"].toBool());
  EXPECT_TRUE(o["display"].toObject()["text"].toBool());
  // The same record as settings show reads.
  EXPECT_EQ(Json(Admin({"--json", "settings", "show", Address()}))["digital_resources"]
                .toObject()["guest_url"]
                .toString(),
            "http://lib.example/guest");

  const std::vector<std::string> dr = {"settings", "digital-resources", Address()};
  // Appends extra arguments to a copy of dr, leaving dr unchanged.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = dr;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // Options without set, set without options, and malformed values are usage errors (2); a
  // 207-character URL against a limit of 128, and a CJK broker user, are refused with 1.
  ExpectRefusals(
      {
          {with({"set"}), 2, "needs at least one"},
          {with({"--active", "off"}), 2, "go with 'set'"},
          {with({"show", "--guest-url", "x"}), 2, "go with 'set'"},
          {with({"set", "--active", "maybe"}), 2, "on or off"},
          {with({"set", "--search", "everything=on"}), 2, "simple, full"},
          {with({"set", "--display", "video"}), 2, "NAME=on"},
          {with({"set", "--broker-password-file", home_ / "missing"}), 2, "broker password"},
          {with({"set", "--active", "off", "--guest-url", "http://" + std::string(200, 'a')}), 1,
           "128"},
          {with({"set", "--broker-user", "名前"}), 1, ""},
      },
      [&](std::vector<std::string> args) { return Admin(args); });
  // The refusals changed nothing.
  o = resources();
  // The refusals left the earlier values in place.
  EXPECT_TRUE(o["active"].toBool());
  EXPECT_EQ(o["broker_user"].toString(), "broker");

  // A set changes only the fields it names.
  ChildResult off = Admin(with({"set", "--active", "off", "--search", "full=off"}));
  ASSERT_EQ(off.exit_code, 0) << off.err;
  o = resources();
  EXPECT_FALSE(o["active"].toBool());
  EXPECT_FALSE(o["search"].toObject()["full"].toBool());
  // special, not named here, stays on, and the guest URL is kept.
  EXPECT_TRUE(o["search"].toObject()["special"].toBool());
  EXPECT_EQ(o["guest_url"].toString(), "http://lib.example/guest");
}

TEST_F(UsersCliTest, SchemesAddEditDeleteByKey) {
  // --yes answers the preset's question, which is still printed on standard error.
  ChildResult add = Admin({"--yes", "--json", "schemes", "add", Address(), "90", "--name",
                           "فقط جستجو", "--preset", "search", "--option", "export=on"});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  EXPECT_NE(add.err.find("confirmation: تاييد اعمال اختيارات کلي جستجو."), std::string::npos)
      << add.err;
  ChildResult options = Admin({"--json", "schemes", "options", Address(), "90"});
  ASSERT_EQ(options.exit_code, 0) << options.err;
  const QJsonArray rows = Json(options)["options"].toArray();
  ASSERT_EQ(rows.size(), 25);
  // Collects the numbers of the options that are on.
  std::vector<int> on;
  for (const auto& v : rows) {
    if (v.toObject()["on"].toBool()) on.push_back(v.toObject()["number"].toInt());
  }
  // The search preset turns on options 1 and 2, and export=on adds 24.
  EXPECT_EQ(on, (std::vector<int>{1, 2, 24}));
  // Row index 23 holds option number 24, export.
  EXPECT_EQ(rows[23].toObject()["name"].toString(), "export");
  EXPECT_EQ(rows[23].toObject()["text"].toString(), QStringLiteral("ايجاد فايل صادره"));
  QJsonObject shown = Json(Admin({"--json", "schemes", "show", Address(), "90"}));
  EXPECT_EQ(shown["persian_name"].toString(), QStringLiteral("فقط جستجو"));

  // A new key, a Latin name, an option off and one on by its Persian text.
  ChildResult edit = Admin({"schemes", "edit", Address(), "90", "--new-key", "91", "--name",
                            "Lookup", "--option", "search=off", "--option",
                            "ملاحظه گزارش هاي آماده شده=on"});
  ASSERT_EQ(edit.exit_code, 0) << edit.err;
  // After --new-key the scheme is no longer found under 90.
  EXPECT_EQ(Admin({"schemes", "show", Address(), "90"}).exit_code, 1);
  shown = Json(Admin({"--json", "schemes", "show", Address(), "91"}));
  EXPECT_EQ(shown["latin_name"].toString(), "Lookup");
  // Setting a Latin name leaves the Persian name empty.
  EXPECT_EQ(shown["persian_name"].toString(), "");

  const std::string too_long(31, 'n');
  // Existing keys, unknown schemes and unanswered questions are refusals (1); a missing name,
  // unknown preset or option, option 26 and key 70000 are usage errors (2).
  ExpectRefusals(
      {
          {{"schemes", "add", Address(), "1", "--name", "Again"}, 1, "access scheme 1"},
          {{"schemes", "add", Address(), "92"}, 2, "--name"},
          {{"schemes", "add", Address(), "92", "--name", "N", "--preset", "most"}, 2, "--preset"},
          {{"schemes", "add", Address(), "92", "--name", "N", "--option", "fly=on"}, 2,
           "backup-disk"},
          {{"schemes", "add", Address(), "92", "--name", "N", "--option", "26=on"}, 2, ""},
          {{"schemes", "add", Address(), "92", "--name", "N", "--preset", "all"}, 1,
           "confirmation: "},
          {{"schemes", "add", Address(), "92", "--name", too_long}, 1, "30"},
          {{"schemes", "add", Address(), "70000", "--name", "N"}, 2, ""},
          {{"schemes", "edit", Address(), "999", "--name", "N"}, 1, "no access scheme 999"},
          {{"schemes", "edit", Address(), "91"}, 2, "give --name"},
          {{"schemes", "edit", Address(), "91", "--new-key", "2"}, 1, "access scheme 2"},
          {{"schemes", "delete", Address(), "91"}, 1, "confirmation: "},
          {{"schemes", "options", Address(), "999"}, 1, ""},
      },
      [&](std::vector<std::string> args) { return Admin(args); });
  // No refused add created scheme 92, and 91 is untouched.
  EXPECT_EQ(Admin({"schemes", "show", Address(), "92"}).exit_code, 1);
  EXPECT_EQ(Admin({"schemes", "show", Address(), "91"}).exit_code, 0);

  ChildResult deleted = Admin({"--yes", "schemes", "delete", Address(), "91"});
  ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_EQ(Admin({"schemes", "show", Address(), "91"}).exit_code, 1);

  // The presets need no server.
  ChildResult presets = Run({"--json", "schemes", "presets"});
  ASSERT_EQ(presets.exit_code, 0) << presets.err;
  const QJsonArray list = Json(presets)["presets"].toArray();
  // Six presets; the first, "all", lists all 25 options.
  ASSERT_EQ(list.size(), 6);
  EXPECT_EQ(list[0].toObject()["name"].toString(), "all");
  EXPECT_EQ(list[0].toObject()["options"].toArray().size(), 25);
  EXPECT_EQ(list[1].toObject()["text"].toString(), QStringLiteral("جستجو"));
}

}  // namespace
}  // namespace orv::test
