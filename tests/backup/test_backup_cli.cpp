// The backup commands against the real server: the whole cycle (create, identify, verify,
// restore into another database with the special number adopted, every file byte-identical),
// damaged sets, compressor programs that fail, a disk-full write, a target path with blanks
// and Persian letters, each long step stopped with Ctrl+C, and rotated sets (the newest kept,
// nothing else under DIR/ID touched, nothing old removed by a failed run) with their listing.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <fstream>

#include "backup/backup_texts.h"
#include "backup/rotation.h"
#include "support/cli_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The files a full backup takes, relative to the database directory.
std::map<std::string, std::string> GroupFiles(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = e.path().lexically_relative(dir).string();
    std::string upper = rel;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string ext = upper.size() > 4 ? upper.substr(upper.size() - 4) : "";
    const bool top = rel.find('/') == std::string::npos;
    if ((top && (ext == ".DEF" || ext == ".SRC" || ext == ".SFF" || ext == ".DAT")) ||
        upper.rfind("PRNDEF/", 0) == 0 || (upper.rfind("DATENT/", 0) == 0 && ext == ".EDT")) {
      out[rel] = Slurp(e.path().string());
    }
  }
  return out;
}

class BackupCliTest : public CliServerTest {
 protected:
  void SetUp() override {
    sets_ = home_ / "sets with blanks/پشتيبان شبانه";
    fs::create_directories(sets_);
  }
  // A new database with its initial files, some content of every group.
  std::string AddDatabase(int id, bool parent) {
    const std::string dir = home_ / ("db " + std::to_string(id));
    ChildResult r = RunAsAdmin({"db", "add", Address(), "--id", std::to_string(id), "--name-en",
                                "DB" + std::to_string(id), "--path", dir});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (parent) {
      r = RunAsAdmin({"--yes", "db", "to-parent", Address(), std::to_string(id)});
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    fs::create_directories(dir + "/PRNDEF");
    Spit(dir + "/PRNDEF/LIST.PRN", "print layout " + std::to_string(id));
    Spit(dir + "/NOTES.SRC", std::string(5000, 'n'));
    Spit(dir + "/form.sff", "screen form");
    return dir;
  }
  ChildResult Create(int id, const std::string& to, std::vector<std::string> more = {},
                     std::map<std::string, std::string> env = {}) {
    std::vector<std::string> args = {"--yes", "backup", "create", Address(), "--db",
                                     std::to_string(id), "--to", to};
    args.insert(args.end(), more.begin(), more.end());
    env.emplace("TAVISK_PASSWORD", kPassword);
    // The program directory (and so the work directory) with blanks and Persian letters.
    env.emplace("ORVANE_PROGRAM_DIR", home_ / "برنامه و کار");
    return Run(args, env);
  }
  std::map<std::string, std::string> SetFiles(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename()] = Slurp(e.path());
    return out;
  }
  std::string sets_;
};

TEST_F(BackupCliTest, FullCycleIntoAnotherDatabase) {
  const std::string a = AddDatabase(61, true);
  const std::string b = AddDatabase(62, true);
  fs::create_directories(home_ / "copy");
  ChildResult r = Create(61, sets_, {"--json", "--copy-to", home_ / "copy"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject out = Json(r);
  const QJsonObject set = out["sets"].toArray()[0].toObject();
  EXPECT_TRUE(set["verified"].toBool());
  EXPECT_EQ(set["targets"].toArray().size(), 2);
  EXPECT_EQ(set["archives"].toInt(), 6);
  EXPECT_TRUE(fs::is_empty(home_ / "برنامه و کار/Temp")) << "the work directory is left clean";
  // The copy has its own set identifier, the same archives.
  EXPECT_EQ(Slurp(sets_ + "/BACK.DAT"), Slurp(home_ / "copy/BACK.DAT"));

  r = Run({"--json", "backup", "identify", sets_});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const QJsonObject id = Json(r);
  EXPECT_EQ(id["db"].toInt(), 61);
  EXPECT_EQ(id["kind"].toString(), "full");
  EXPECT_TRUE(id["complete"].toBool());

  r = RunAsAdmin({"backup", "verify", Address(), sets_, "--db", "61"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("عمليات تعيين صحت فايل پشتيبان با موفقيت انجام گرفت"), std::string::npos);

  // Onto the other (empty) parent: every question agreed, its special number adopted.
  r = RunAsAdmin({"--yes", "backup", "restore", Address(), sets_, "--db", "62"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("عدم تطابق در شماره پايگاه"), std::string::npos);
  EXPECT_NE(r.err.find("شماره ويژه آنها يکسان نيست"), std::string::npos);
  EXPECT_NE(r.err.find("عمليات بازيابي با موفقيت انجام گرفت"), std::string::npos);
  EXPECT_TRUE(GroupFiles(b) == GroupFiles(a));
  EXPECT_FALSE(GroupFiles(a).empty());
  EXPECT_FALSE(fs::exists(b + "/RESTORE.Z1"));

  // The server took the set's special number for database 62.
  fs::create_directories(home_ / "after");
  r = Create(62, home_ / "after");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(Run({"--json", "backup", "identify", home_ / "after"}))["special"],
            id["special"]);
  // Both databases were released: they can be backed up again.
  EXPECT_EQ(Create(61, sets_).exit_code, 0);
}

TEST_F(BackupCliTest, DamagedSetsAreRefusedBeforeAnythingIsCopied) {
  AddDatabase(63, false);
  ASSERT_EQ(Create(63, sets_).exit_code, 0);
  const auto good = SetFiles(sets_);
  struct TCase {
    const char* what;
    std::function<void(std::map<std::string, std::string>&)> damage;
    const char* message;
  };
  auto put32 = [](std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  const std::vector<TCase> cases = {
      {"no signature", [](auto& f) { f.erase("BACK.SGN"); }, "فاقد اطلاعات پشتيبان است."},
      {"26 bytes", [](auto& f) { f["BACK.SGN"].resize(26); }, "ديسکت )دايرکتوري) "},
      {"another kind", [](auto& f) { f["BACK.SGN"][16] = 13; }, "مربوط به اين نرمافزار نيست."},
      {"a byte more", [](auto& f) { f["BACK.SGN"] += '\0'; }, "فاقد اطلاعات پشتيبان صحيح است."},
      {"unfinished", [](auto& f) { f["BACK.SGN"][13] = 0; }, "ديسکت داخل درايو ديسکت شماره 2"},
      {"count 1001", [&](auto& f) { put32(f["BACK.SGN"], 19, 1001); }, "پشتيبان داراي اشکال است."},
      {"count wraps", [&](auto& f) { put32(f["BACK.SGN"], 19, 65536 + 6); }, "پشتيبان داراي اشکال است."},
      {"data size", [&](auto& f) { put32(f["BACK.SGN"], 23, 12); }, "پشتيبان داراي اشکال است."},
      {"BACK.DAT grown", [](auto& f) { f["BACK.DAT"] += "x"; }, "پشتيبان داراي اشکال است."},
      {"position", [&](auto& f) { put32(f["BACK.DIR"], 48, 0xFFFFFFF0u); }, "پشتيبان داراي اشکال است."},
      {"offset", [&](auto& f) { put32(f["BACK.DIR"], 52, 0x7FFFFFFF); }, "پشتيبان داراي اشکال است."},
      {"first piece", [](auto& f) { f["BACK.DIR"][56] = 0; }, "پشتيبان داراي اشکال است."},
      {"name", [](auto& f) { f["BACK.DIR"].replace(1, 3, "../"); }, "پشتيبان داراي اشکال است."},
      {"length byte", [](auto& f) { f["BACK.DIR"][0] = static_cast<char>(200); }, "پشتيبان داراي اشکال است."},
      {"subdirectory", [](auto& f) { f["BACK.DIR"].replace(13, 4, std::string("\x03..\\", 4)); }, "پشتيبان داراي اشکال است."},
      {"archive bytes", [](auto& f) { f["BACK.DAT"][200] ^= 0x55; }, "خطا در آزمايش صحت فايل فشرده"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string dir = home_ / ("damaged" + std::to_string(++n));
    fs::create_directories(dir);
    auto files = good;
    c.damage(files);
    for (const auto& [name, bytes] : files) Spit(dir + "/" + name, bytes);
    ChildResult r = RunAsAdmin({"backup", "verify", Address(), dir});
    EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
  }
  ChildResult r = RunAsAdmin({"backup", "verify", Address(), home_ / "no such dir"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(" وجود ندارد يا نادرست است."), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(home_ / "Temp"));
}

// A set made on another server: verifying it is an ordinary question; restoring it needs
// --accept-foreign-set (--yes alone stops there, changing nothing). --check-only asks every
// question and tests every archive, then lists the files a restore would write with their
// sizes and those of the files they replace, and changes nothing: not the files, and not the
// work of another station in the database.
TEST_F(BackupCliTest, ASetFromAnotherServerAndTheDryRun) {
  const std::string db = AddDatabase(68, false);
  ASSERT_EQ(Create(68, sets_).exit_code, 0);
  const std::string foreign = home_ / "foreign";
  fs::create_directories(foreign);
  for (const auto& [name, bytes] : SetFiles(sets_)) Spit(foreign + "/" + name, bytes);
  std::string signature = Slurp(foreign + "/BACK.SGN");
  signature.replace(28, 6, std::string("\x05OTHER", 6));  // the server's name
  Spit(foreign + "/BACK.SGN", signature);
  Spit(db + "/NOTES.SRC", "changed since the backup");
  const auto before = GroupFiles(db);
  const std::string probe = Slurp(db + "/INITCHK.TMP");
  // Another station works in the database meanwhile.
  Client other;
  ASSERT_TRUE(other.Open(server_->port(), kPassword));
  ASSERT_FALSE(other.Call(0x015D, 1).Refused());  // SetAdminConcurrent
  WriteProbe(db, 4242);
  ASSERT_FALSE(other.Call(0x0A0C, 0, 68, 4242).Refused());  // OpenDatabase
  Spit(db + "/INITCHK.TMP", probe);

  ChildResult verify = RunAsAdmin({"--yes", "backup", "verify", Address(), foreign});
  EXPECT_EQ(verify.exit_code, 0) << verify.err;
  EXPECT_NE(verify.err.find("عدم تطابق در نام سرور"), std::string::npos) << verify.err;

  const std::vector<std::string> dry_run = {"--yes", "--accept-foreign-set", "backup", "restore",
                                            Address(), foreign, "--db", "68", "--check-only"};
  std::vector<std::string> json_run = dry_run;
  json_run.insert(json_run.begin(), "--json");
  ChildResult dry = RunAsAdmin(json_run);
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  const QJsonObject plan = Json(dry);
  EXPECT_TRUE(plan["check_only"].toBool());
  EXPECT_TRUE(plan["unlisted_archives"].toArray().isEmpty());
  EXPECT_EQ(plan["other_stations_processes"].toInt(), 1) << "said, not stopped";
  std::map<std::string, QJsonObject> files;
  for (const QJsonValue& f : plan["files"].toArray()) {
    files[f.toObject()["name"].toString().toStdString()] = f.toObject();
  }
  EXPECT_EQ(files.size(), before.size());
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(files.count(name)) << name << "\n" << dry.out;
    const qint64 in_set = name == "NOTES.SRC" ? 5000 : static_cast<qint64>(bytes.size());
    EXPECT_EQ(files[name]["size"].toInteger(), in_set) << name;
    EXPECT_EQ(files[name]["replaces"].toInteger(-1), static_cast<qint64>(bytes.size())) << name;
  }
  ChildResult text = RunAsAdmin(dry_run);
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("Check only: nothing was changed."), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("NOTES.SRC"), std::string::npos) << text.out;
  EXPECT_EQ(text.err.find("عمليات بازيابي با موفقيت انجام گرفت"), std::string::npos) << text.err;
  EXPECT_TRUE(GroupFiles(db) == before) << "a dry run changes nothing";
  EXPECT_EQ(Slurp(db + "/INITCHK.TMP"), probe) << "nor proves the path with a probe";
  EXPECT_EQ(Json(RunAsAdmin(json_run))["other_stations_processes"].toInt(), 1)
      << "the other station still works in it";
  EXPECT_TRUE(fs::is_empty(home_ / "Temp"));
  EXPECT_FALSE(fs::exists(db + "/RESTORE.Z1") || fs::exists(db + "/REPLACED.Z1"));

  ChildResult refused = RunAsAdmin(
      {"--yes", "--force-active", "backup", "restore", Address(), foreign, "--db", "68"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("not answered: run again with --accept-foreign-set to agree"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(GroupFiles(db) == before);

  ChildResult restored = RunAsAdmin({"--yes", "--accept-foreign-set", "--force-active", "backup",
                                     "restore", Address(), foreign, "--db", "68"});
  EXPECT_EQ(restored.exit_code, 0) << restored.err;
  EXPECT_EQ(Slurp(db + "/NOTES.SRC"), std::string(5000, 'n'));
}

// Compressor programs of the test's making in a directory of their own.
std::string FakeArchivers(const std::string& dir, const std::string& compressor,
                          const std::string& decompressor) {
  fs::create_directories(dir);
  for (auto [name, body] : {std::pair{"WCOMP.SYS", compressor}, {"WDCOMP.SYS", decompressor}}) {
    Spit(dir + "/" + name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(dir + "/" + name, fs::perms::owner_all);
  }
  return dir;
}

TEST_F(BackupCliTest, AFailingCompressorOrDiskLeavesTheOldSetIntact) {
  const std::string db = AddDatabase(64, false);
  ASSERT_EQ(Create(64, sets_).exit_code, 0);
  const auto old_set = SetFiles(sets_);
  // Two archives that each stay below the file-size limit used below, together beyond it.
  std::string noise(120000, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  Spit(db + "/MORE.DAT", noise);  // does not compress
  for (char& c : noise) c = static_cast<char>(random());
  Spit(db + "/MORE.SRC", noise);
  const std::string real = fs::path(ORVANE_CLI_BIN).parent_path().string();
  struct TCase {
    const char* what;
    std::string compressor;
    const char* message;
  };
  const TCase cases[] = {
      {"writes nothing, exits 0", "exit 0", "فايل فشرده ايجاد نشد"},
      {"writes an empty archive", ": > \"$2\"; exit 0", "فايل فشرده ايجاد نشد"},
      {"exits 3", "exit 3", "Dos Exit Code: 3"},
      {"is killed", "kill -9 $$", "Dos Exit Code: signal 9"},
  };
  for (const TCase& c : cases) {
    const std::string dir = FakeArchivers(home_ / "fake", c.compressor, "exec " + real + "/WDCOMP.SYS \"$@\"");
    ChildResult r = Create(64, sets_, {}, {{"ORVANE_ARCHIVER_DIR", dir}});
    EXPECT_EQ(r.exit_code, 1) << c.what << r.err;
    EXPECT_NE(r.err.find("خطا در فشرده سازي فايل)هاي( "), std::string::npos) << c.what << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << r.err;
    EXPECT_TRUE(SetFiles(sets_) == old_set) << c.what;
  }
  // The new set does not pass its test: a failed backup, the old set kept.
  {
    const std::string dir = FakeArchivers(home_ / "fake", "exec " + real + "/WCOMP.SYS \"$@\"",
                                          "[ \"$1\" = -t ] && exit 9; exec " + real + "/WDCOMP.SYS \"$@\"");
    ChildResult r = Create(64, sets_, {"--json"}, {{"ORVANE_ARCHIVER_DIR", dir}});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("فايل پشتيبان پس از ايجاد بررسي شد و سالم نيست"), std::string::npos) << r.err;
    EXPECT_FALSE(Json(r)["ok"].toBool());
    EXPECT_TRUE(SetFiles(sets_) == old_set);
  }
  // A file-size limit below the new BACK.DAT: the write fails, the old set stays.
  ChildResult r = RunChild("/usr/bin/prlimit",
                           {"--fsize=150000", ORVANE_CLI_BIN, "--yes", "backup", "create", Address(),
                            "--db", "64", "--to", sets_},
                           home_.path(), {{"ORVANE_PROGRAM_DIR", home_.path()}, {"TAVISK_PASSWORD", kPassword}});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err.find("خطا در فشرده سازي"), std::string::npos) << "the archives fit; BACK.DAT does not";
  EXPECT_NE(r.err.find("اشکال در ايجاد فايل پشتيبان"), std::string::npos) << r.err;
  EXPECT_TRUE(SetFiles(sets_) == old_set);
  // An old set of another database is never overwritten.
  AddDatabase(65, false);
  r = Create(65, sets_);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(" متعلق به پايگاه ديگري است."), std::string::npos) << r.err;
  EXPECT_TRUE(SetFiles(sets_) == old_set);
}

TEST_F(BackupCliTest, AFailedUnpackLeavesTheDatabaseAsItWas) {
  const std::string db = AddDatabase(66, false);
  ASSERT_EQ(Create(66, sets_).exit_code, 0);
  Spit(db + "/FDT.DEF", "changed since the backup");
  const auto before = GroupFiles(db);
  const std::string real = fs::path(ORVANE_CLI_BIN).parent_path().string();
  // Tests pass; unpacking the third archive fails after the first ones were unpacked.
  const std::string dir = FakeArchivers(
      home_ / "fake", "exec " + real + "/WCOMP.SYS \"$@\"",
      "case \"$3\" in *DATS*) exit 7;; esac; exec " + real + "/WDCOMP.SYS \"$@\"");
  ChildResult r = RunAsAdmin({"--yes", "backup", "restore", Address(), sets_, "--db", "66"});
  ASSERT_EQ(r.exit_code, 0) << r.err;  // the real programs: restored
  Spit(db + "/FDT.DEF", "changed again");
  const auto changed = GroupFiles(db);
  r = Run({"--yes", "backup", "restore", Address(), sets_, "--db", "66"},
          {{"TAVISK_PASSWORD", kPassword}, {"ORVANE_ARCHIVER_DIR", dir}});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("خطا در باز کردن فايل فشرده "), std::string::npos) << r.err;
  EXPECT_TRUE(GroupFiles(db) == changed);
  (void)before;
}

// Ctrl+C while the compressor programs run: the fake program interrupts orvane-cli (its
// parent) as a terminal would and then either dies of the same interrupt or goes on until
// it is ended. Whichever step is stopped, the command fails with the cancel message and
// nothing it touched has changed: the old set, the database's files, the work directory.
TEST_F(BackupCliTest, CtrlCStopsEachLongStepAndChangesNothing) {
  const std::string db = AddDatabase(67, false);
  ASSERT_EQ(Create(67, sets_).exit_code, 0);
  const auto old_set = SetFiles(sets_);
  Spit(db + "/NOTES.SRC", "changed since the backup");
  const auto files = GroupFiles(db);
  const std::string real = fs::path(ORVANE_CLI_BIN).parent_path().string();
  const std::string go_on = "exec " + real;
  const std::string dies = "kill -INT $PPID; kill -INT $$";
  const std::string waits = "kill -INT $PPID; exec /bin/sleep 60";
  struct TCase {
    const char* what;
    std::vector<std::string> args;
    std::string compressor, decompressor;  // bodies of the fake programs
    const char* message;
  };
  const std::string address = Address();
  const std::vector<std::string> create = {"--yes", "backup", "create", address, "--db", "67", "--to", sets_};
  const std::vector<std::string> restore = {"--yes", "backup", "restore", address, sets_, "--db", "67"};
  const std::string backup_stopped = "عمليات تهيه پشتيبان لغو شد.";
  const std::string restore_stopped = "عمليات بازيابي لغو شد.";
  const std::vector<TCase> cases = {
      {"packing, interrupted too", create, dies, go_on + "/WDCOMP.SYS \"$@\"", backup_stopped.c_str()},
      {"packing, ended", create, waits, go_on + "/WDCOMP.SYS \"$@\"", backup_stopped.c_str()},
      {"testing the new set", create, go_on + "/WCOMP.SYS \"$@\"",
       "[ \"$1\" = -t ] && { " + waits + "; }; " + go_on + "/WDCOMP.SYS \"$@\"", backup_stopped.c_str()},
      {"verification", {"backup", "verify", address, sets_}, go_on + "/WCOMP.SYS \"$@\"", dies,
       "عمليات تعيين صحت فايل پشتيبان لغو شد."},
      {"restore, testing", restore, go_on + "/WCOMP.SYS \"$@\"", waits, restore_stopped.c_str()},
      {"restore, unpacking", restore, go_on + "/WCOMP.SYS \"$@\"",
       "[ \"$1\" = -t ] || { " + dies + "; }; " + go_on + "/WDCOMP.SYS \"$@\"", restore_stopped.c_str()},
  };
  for (const TCase& c : cases) {
    const std::string dir = FakeArchivers(home_ / "fake", c.compressor, c.decompressor);
    ChildResult r = Run(c.args, {{"TAVISK_PASSWORD", kPassword}, {"ORVANE_ARCHIVER_DIR", dir}});
    EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("error:"), std::string::npos) << c.what << ": a cancel is no failure\n" << r.err;
    EXPECT_TRUE(SetFiles(sets_) == old_set) << c.what;
    EXPECT_TRUE(GroupFiles(db) == files) << c.what;
    EXPECT_TRUE(fs::is_empty(home_ / "Temp")) << c.what;
    EXPECT_FALSE(fs::exists(db + "/RESTORE.Z1") || fs::exists(db + "/REPLACED.Z1")) << c.what;
  }
  // The database was released each time: a real backup goes through.
  EXPECT_EQ(Create(67, sets_).exit_code, 0);
}

// Identification reads the signature, but a signature is not a set: BACK.DIR and BACK.DAT
// must be there and agree with it, and the set must have been finished; what is missing is
// said, and the set is not reported complete (exit 1).
TEST_F(BackupCliTest, IdentifySaysWhatASetLacks) {
  AddDatabase(68, false);
  ASSERT_EQ(Create(68, sets_).exit_code, 0);
  const auto whole = SetFiles(sets_);
  ChildResult good = Run({"--json", "backup", "identify", sets_});
  ASSERT_EQ(good.exit_code, 0) << good.err;
  EXPECT_TRUE(Json(good)["complete"].toBool());
  EXPECT_TRUE(Json(good)["problems"].toArray().isEmpty());

  const std::string& dat = whole.at("BACK.DAT");
  std::string unfinished = whole.at("BACK.SGN");
  unfinished[13] = 0;  // the completion flag
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // the set's files as left
    const char* said;
  } cases[] = {
      {"the signature alone", {{"BACK.SGN", whole.at("BACK.SGN")}}, "BACK.DIR وجود ندارد"},
      {"no BACK.DAT", {{"BACK.SGN", whole.at("BACK.SGN")}, {"BACK.DIR", whole.at("BACK.DIR")}},
       "BACK.DAT وجود ندارد"},
      {"BACK.DAT cut to half",
       {{"BACK.SGN", whole.at("BACK.SGN")}, {"BACK.DIR", whole.at("BACK.DIR")}, {"BACK.DAT", dat.substr(0, dat.size() / 2)}},
       "فايل BACK.DAT "},
      {"BACK.DIR cut short",
       {{"BACK.SGN", whole.at("BACK.SGN")}, {"BACK.DIR", whole.at("BACK.DIR").substr(0, 63)}, {"BACK.DAT", dat}},
       "BACK.DIR"},
      {"never finished", {{"BACK.SGN", unfinished}, {"BACK.DIR", whole.at("BACK.DIR")}, {"BACK.DAT", dat}},
       "تهيه اين پشتيبان به پايان نرسيده است"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = home_ / "partial";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, bytes] : c.files) Spit(dir + "/" + name, bytes);
    ChildResult r = Run({"--json", "backup", "identify", dir});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("پشتيبان موجود در اين مسير کامل نيست:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    const QJsonObject o = Json(r);
    EXPECT_FALSE(o["complete"].toBool());
    EXPECT_FALSE(o["problems"].toArray().isEmpty());
    EXPECT_EQ(o["db"].toInt(), 68);  // what the signature says is still shown
  }
}

// A set written inside the database's directory would be packed by its next backup (BACK.DAT
// matches *.DAT), growing every night: such a target, or a copy's, is refused before anything
// is packed or made there, by whatever name it is given.
TEST_F(BackupCliTest, ATargetInsideTheDatabaseIsRefused) {
  const std::string db = AddDatabase(69, false);
  fs::create_directory_symlink(db, home_ / "db link");
  const auto files = GroupFiles(db);
  const std::vector<std::vector<std::string>> cases = {
      {"--to", db},
      {"--to", db + "/"},
      {"--to", db + "/nightly"},
      {"--to", db + "/PRNDEF"},
      {"--to", home_ / "db link/nightly"},
      {"--to", sets_, "--copy-to", db + "/copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.back());
    ChildResult r = Create(69, c[1], {c.begin() + 2, c.end()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("درون محل نصب پايگاه است"), std::string::npos) << r.err;
    EXPECT_TRUE(GroupFiles(db) == files);
    EXPECT_FALSE(fs::exists(db + "/nightly") || fs::exists(db + "/copy"));
    EXPECT_FALSE(fs::exists(sets_ + "/BACK.SGN"));
  }
  // Beside it is fine, and the database was released each time.
  ChildResult beside = Create(69, home_ / "beside");
  EXPECT_EQ(beside.exit_code, 0) << beside.err;
}

// Rotated sets: DIR/ID/DATE/ per run, the newest N kept. ---------------------------------

// Every entry under a directory (links and pipes as what they are) with each file's bytes:
// what a run must leave as it was.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) return out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(dir).string();
    const fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) {
      out[rel] = "link to " + fs::read_symlink(it->path()).string();
    } else if (fs::is_regular_file(st)) {
      out[rel] = Slurp(it->path());
    } else {
      out[rel] = fs::is_directory(st) ? "directory" : "other";
    }
  }
  return out;
}

std::vector<std::string> SetFolders(const std::string& place) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(place)) {
    const std::string name = e.path().filename();
    if (!e.is_symlink() && e.is_directory() && fs::exists(e.path() / "ORVANE.SET") &&
        backup::IsSetFolderName(name) && name.rfind("2000-", 0) != 0) {
      out.push_back(name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(BackupCliTest, RotatedSetsKeepTheNewestAndLeaveEverythingElseAlone) {
  AddDatabase(80, false);
  const std::string place = sets_ + "/80";
  // Beside the sets, things that are not ours, several with a set's name and older than any
  // (the first to go if they were taken for sets).
  fs::create_directories(place + "/notes");
  Spit(place + "/notes/keep.txt", "mine");
  fs::create_directories(place + "/2000-01-01T000000Z");
  Spit(place + "/2000-01-01T000000Z/BACK.SGN", "no marker");
  fs::create_directories(place + "/2000-01-02T000000Z");
  Spit(place + "/2000-01-02T000000Z/ORVANE.SET",
       backup::MarkerText(81, "2000-01-02T000000Z", backup::TMarkerState::kVerified));
  ChildResult r = Create(80, home_ / "elsewhere", {"--keep", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string real_set = home_ / ("elsewhere/80/" + SetFolders(home_ / "elsewhere/80").at(0));
  fs::create_directory_symlink(real_set, place + "/2000-01-03T000000Z");
  ASSERT_EQ(::mkfifo((place + "/2000-01-04T000000Z").c_str(), 0600), 0);
  Spit(place + "/README", "x");
  const auto foreign = Tree(place);
  const auto elsewhere = Tree(home_ / "elsewhere");
  auto still_there = [&] {
    auto now = Tree(place);
    for (const auto& [name, bytes] : foreign) {
      EXPECT_EQ(now[name], bytes) << name;
    }
    EXPECT_TRUE(Tree(home_ / "elsewhere") == elsewhere) << "the link was not followed";
  };

  std::vector<std::string> made;
  for (int run = 0; run < 3; ++run) {
    r = Create(80, sets_, {"--keep", "2", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const QJsonObject set = Json(r)["sets"].toArray()[0].toObject();
    const std::string target = set["targets"].toArray()[0].toString().toStdString();
    made.push_back(fs::path(target).parent_path().filename());
    EXPECT_EQ(target, place + "/" + made.back() + "/");
    EXPECT_TRUE(set["verified"].toBool());
    // Each thing left alone is named.
    for (const char* name : {"notes", "README", "2000-01-01T000000Z", "2000-01-02T000000Z",
                             "2000-01-03T000000Z", "2000-01-04T000000Z"}) {
      EXPECT_NE(r.err.find(std::string(place) + "/" + name), std::string::npos) << name << r.err;
    }
    EXPECT_NE(r.err.find(backup::texts::kLeftAlone), std::string::npos);
    EXPECT_EQ(set["left_alone"].toArray().size(), 6) << r.out;
    const QJsonArray removed = set["removed"].toArray();
    if (run < 2) {
      EXPECT_TRUE(removed.isEmpty()) << run;
    } else {
      ASSERT_EQ(removed.size(), 1);
      EXPECT_EQ(removed[0].toString().toStdString(), place + "/" + made[0] + "/");
    }
    still_there();
  }
  EXPECT_EQ(SetFolders(place), (std::vector<std::string>{made[1], made[2]}));
  EXPECT_TRUE(std::is_sorted(made.begin(), made.end())) << "names sort by the time of the run";

  // A set of ours that someone put another file into is not removed with it, and is named.
  Spit(place + "/" + made[1] + "/extra.txt", "someone's");
  r = Create(80, sets_, {"--keep", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("extra.txt"), std::string::npos) << r.err;
  const std::vector<std::string> now = SetFolders(place);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0], made[1]);
  EXPECT_EQ(Slurp(place + "/" + made[1] + "/extra.txt"), "someone's");
  EXPECT_TRUE(fs::exists(place + "/" + made[1] + "/BACK.DAT"));
  EXPECT_FALSE(fs::exists(place + "/" + made[2]));
  still_there();
}

TEST_F(BackupCliTest, AFailedRotatedRunRemovesNothingOld) {
  AddDatabase(81, false);
  const std::string place = sets_ + "/81";
  ASSERT_EQ(Create(81, sets_, {"--keep", "1"}).exit_code, 0);
  ASSERT_EQ(Create(81, sets_, {"--keep", "1"}).exit_code, 0);
  const auto before = Tree(place);
  ASSERT_EQ(SetFolders(place).size(), 1u);
  const std::string real = fs::path(ORVANE_CLI_BIN).parent_path().string();
  struct TCase {
    const char* what;
    std::string compressor, decompressor;
    const char* message;
  };
  const TCase cases[] = {
      {"the compressor fails", "exit 3", "exec " + real + "/WDCOMP.SYS \"$@\"", "Dos Exit Code: 3"},
      {"the new set fails its test", "exec " + real + "/WCOMP.SYS \"$@\"",
       "[ \"$1\" = -t ] && exit 9; exec " + real + "/WDCOMP.SYS \"$@\"",
       "فايل پشتيبان پس از ايجاد بررسي شد و سالم نيست"},
      {"the new set's test is stopped with Ctrl+C", "exec " + real + "/WCOMP.SYS \"$@\"",
       "[ \"$1\" = -t ] && { kill -INT $PPID; exec /bin/sleep 60; }; exec " + real +
           "/WDCOMP.SYS \"$@\"",
       "عمليات تهيه پشتيبان لغو شد."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = FakeArchivers(home_ / "fake", c.compressor, c.decompressor);
    ChildResult r = Create(81, sets_, {"--keep", "1", "--json"}, {{"ORVANE_ARCHIVER_DIR", dir}});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(Json(r)["ok"].toBool());
    EXPECT_TRUE(Tree(place) == before) << "the old set kept, the new folder gone";
  }
  // A count that cannot be kept is refused with its limit, before anything is done.
  for (const char* keep : {"0", "1001", "-1", "two"}) {
    ChildResult r = Create(81, sets_, {"--keep", keep});
    EXPECT_EQ(r.exit_code, 2) << keep;
    EXPECT_NE(r.err.find("1 to 1000"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(Tree(place) == before);
  // A database folder that is a link is not entered: nothing is written where it leads.
  fs::create_directories(home_ / "led to");
  fs::create_directories(home_ / "linked root");
  fs::create_directory_symlink(home_ / "led to", home_ / "linked root/81");
  ChildResult r = Create(81, home_ / "linked root", {"--keep", "1"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(fs::is_empty(home_ / "led to"));
  EXPECT_TRUE(fs::is_symlink(home_ / "linked root/81"));
}

TEST_F(BackupCliTest, ListShowsTheSetsAndVerifyFindsOnesDamagedAfterwards) {
  AddDatabase(82, false);
  AddDatabase(83, false);
  const std::string root = home_ / "listed";
  ASSERT_EQ(Create(82, root, {"--keep", "3"}).exit_code, 0);
  ASSERT_EQ(Create(82, root, {"--keep", "3", "--kind", "definitions"}).exit_code, 0);
  ASSERT_EQ(Create(83, root, {"--keep", "3"}).exit_code, 0);
  Spit(root + "/stray.txt", "not a set");

  ChildResult r = Run({"--json", "backup", "list", root});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject out = Json(r);
  QJsonArray sets = out["sets"].toArray();
  ASSERT_EQ(sets.size(), 3);
  const std::pair<int, const char*> expected[] = {{82, "full"}, {82, "definitions"}, {83, "full"}};
  for (int i = 0; i < 3; ++i) {
    const QJsonObject s = sets[i].toObject();
    EXPECT_EQ(s["db"].toInt(), expected[i].first);
    EXPECT_EQ(s["name_en"].toString().toStdString(), "DB" + std::to_string(expected[i].first));
    EXPECT_EQ(s["kind"].toString().toStdString(), expected[i].second);
    const std::string path = s["path"].toString().toStdString();
    uint64_t bytes = 0;
    for (const char* f : {"BACK.SGN", "BACK.DIR", "BACK.DAT"}) bytes += fs::file_size(path + f);
    EXPECT_EQ(s["bytes"].toInteger(), static_cast<qint64>(bytes));
    EXPECT_TRUE(s["complete"].toBool());
    EXPECT_TRUE(s["verified"].isNull()) << "not tested without --verify";
    EXPECT_EQ(s["made"].toString().toStdString(),
              backup::SetFolderDate(s["folder"].toString().toStdString()));
  }
  ASSERT_EQ(out["left_alone"].toArray().size(), 1);
  EXPECT_NE(out["left_alone"][0].toString().indexOf("stray.txt"), -1);
  // One database's folder alone.
  r = Run({"--json", "backup", "list", root + "/82"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["sets"].toArray().size(), 2);

  r = Run({"--json", "backup", "list", root, "--verify"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const QJsonValue s : Json(r)["sets"].toArray()) EXPECT_TRUE(s["verified"].toBool());

  // Damaged after the fact: archive bytes changed in one set, BACK.DAT cut short in another.
  const std::string first = sets[0].toObject()["path"].toString().toStdString();
  const std::string third = sets[2].toObject()["path"].toString().toStdString();
  std::string dat = Slurp(first + "BACK.DAT");
  for (size_t i = dat.size() / 2; i < dat.size() / 2 + 64 && i < dat.size(); ++i) dat[i] ^= 0x5A;
  Spit(first + "BACK.DAT", dat);
  fs::resize_file(third + "BACK.DAT", fs::file_size(third + "BACK.DAT") / 2);

  r = Run({"--json", "backup", "list", root, "--verify"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  out = Json(r);
  EXPECT_FALSE(out["ok"].toBool());
  sets = out["sets"].toArray();
  ASSERT_EQ(sets.size(), 3);
  EXPECT_FALSE(sets[0].toObject()["verified"].toBool());
  EXPECT_FALSE(sets[0].toObject()["detail"].toString().isEmpty());
  EXPECT_TRUE(sets[0].toObject()["complete"].toBool()) << "whole, but no longer passes its test";
  EXPECT_TRUE(sets[1].toObject()["verified"].toBool());
  EXPECT_FALSE(sets[2].toObject()["complete"].toBool());
  EXPECT_FALSE(sets[2].toObject()["verified"].toBool());
  EXPECT_FALSE(sets[2].toObject()["problems"].toArray().isEmpty());
  EXPECT_TRUE(fs::is_empty(home_.path() + "/Temp")) << "the tests' copies are removed";

  // Without --verify the cut set is still seen; the text form says which.
  r = Run({"backup", "list", root});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("incomplete"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\tcomplete\t"), std::string::npos) << r.out;
  // Not a directory of sets at all.
  r = Run({"backup", "list", root + "/stray.txt"});
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace orv::test
