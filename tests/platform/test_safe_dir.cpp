// The one safe way into a directory others can write: every operation against every kind of
// planted entry (a link to a file outside, a link to a directory outside, a dangling link, a
// pipe, a directory where a file is expected), checking the outcome and that nothing outside
// changed; recursive removal that meets links; the program's own directories and password
// files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/files.h"
#include "platform/safe_dir.h"
#include "support/temp_dir.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A directory holding the hostile entries, and "outside" with what they point at.
class SafeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_ / "db";
    outside_ = tmp_ / "outside";
    fs::create_directories(dir_);
    fs::create_directories(outside_ + "/keys");
    std::ofstream(outside_ + "/secret") << "private key";
    std::ofstream(outside_ + "/keys/id") << "id";
    std::ofstream(dir_ + "/PLAIN.DEF") << "plain";
    fs::create_symlink(outside_ + "/secret", dir_ + "/FILELINK.DEF");
    fs::create_directory_symlink(outside_ + "/keys", dir_ + "/DIRLINK");
    fs::create_symlink(outside_ + "/not-there", dir_ + "/DANGLING.DEF");
    ASSERT_EQ(::mkfifo((dir_ + "/PIPE.PAR").c_str(), 0644), 0);
    fs::create_directories(dir_ + "/SUBDIR.DEF");
  }
  // Nothing outside was changed, deleted or added.
  void ExpectOutsideUntouched(const std::string& what) {
    EXPECT_EQ(Slurp(outside_ + "/secret"), "private key") << what;
    EXPECT_EQ(Slurp(outside_ + "/keys/id"), "id") << what;
    EXPECT_FALSE(fs::exists(outside_ + "/not-there")) << what;
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(outside_)) {
      (void)e;
      ++n;
    }
    EXPECT_EQ(n, 3u) << what;
  }

  test::TempDir tmp_;
  std::string dir_, outside_;
};

TEST_F(SafeDirTest, EveryOperationAgainstEveryPlantedEntry) {
  enum Outcome { kOk, kRefused };
  struct TCase {
    const char* entry;
    Outcome read, write, create_fresh, replace, remove, open_dir;
  };
  // A file is read, written, created afresh, replaced and removed; a link is never
  // followed (removed and replaced as itself); a pipe is never opened (and never waited
  // on); a directory is no file.
  const TCase cases[] = {
      {"PLAIN.DEF", kOk, kOk, kOk, kOk, kOk, kRefused},
      {"FILELINK.DEF", kRefused, kRefused, kOk, kOk, kOk, kRefused},
      {"DIRLINK", kRefused, kRefused, kOk, kOk, kOk, kRefused},
      {"DANGLING.DEF", kRefused, kRefused, kOk, kOk, kOk, kRefused},
      {"PIPE.PAR", kRefused, kRefused, kRefused, kOk, kOk, kRefused},
      {"SUBDIR.DEF", kRefused, kRefused, kRefused, kRefused, kRefused, kOk},
  };
  using Op = std::function<bool(const TSafeDir&, const std::string&)>;
  const std::map<std::string, std::pair<Op, Outcome TCase::*>> ops = {
      {"read", {[](const TSafeDir& d, const std::string& n) {
                  std::error_code ec;
                  return d.ReadWhole(n, 1024, ec).has_value();
                }, &TCase::read}},
      {"write", {[](const TSafeDir& d, const std::string& n) {
                   std::error_code ec;
                   File f = d.OpenReadWrite(n, ec);
                   return f.IsOpen() && f.WriteAt(0, "W", 1, ec);
                 }, &TCase::write}},
      {"create afresh", {[](const TSafeDir& d, const std::string& n) {
                           std::error_code ec;
                           File f = d.CreateFresh(n, 0600, ec);
                           return f.IsOpen() && f.Write("new", 3, ec);
                         }, &TCase::create_fresh}},
      {"replace", {[](const TSafeDir& d, const std::string& n) {
                     std::error_code ec;
                     return d.WriteReplacing(n, "replaced", 8, 0644, ec);
                   }, &TCase::replace}},
      {"remove", {[](const TSafeDir& d, const std::string& n) {
                    std::error_code ec;
                    return d.Remove(n, ec);
                  }, &TCase::remove}},
      {"open as directory", {[](const TSafeDir& d, const std::string& n) {
                               std::error_code ec;
                               return d.OpenDir(n, ec).IsOpen();
                             }, &TCase::open_dir}},
  };
  for (const auto& [op_name, op] : ops) {
    for (const TCase& c : cases) {
      TearDown();
      fs::remove_all(tmp_.path());
      fs::create_directories(tmp_.path());
      SetUp();
      const std::string what = op_name + " " + c.entry;
      std::error_code ec;
      const TSafeDir dir = TSafeDir::Open(dir_, ec);
      ASSERT_TRUE(dir.IsOpen()) << ec.message();
      const bool done = op.first(dir, c.entry);
      EXPECT_EQ(done, c.*(op.second) == kOk) << what;
      ExpectOutsideUntouched(what);
    }
  }
}

TEST_F(SafeDirTest, RefusalsSayWhatWasFound) {
  std::error_code ec;
  const TSafeDir dir = TSafeDir::Open(dir_, ec);
  ASSERT_TRUE(dir.IsOpen());
  dir.OpenRead("FILELINK.DEF", ec);
  EXPECT_EQ(ec, MakeSafetyError(TUnsafe::kLink));
  dir.OpenRead("PIPE.PAR", ec);
  EXPECT_EQ(ec, MakeSafetyError(TUnsafe::kNotRegular));
  dir.OpenDir("DIRLINK", ec);
  EXPECT_EQ(ec, MakeSafetyError(TUnsafe::kLink));
  dir.OpenRead("../outside/secret", ec);
  EXPECT_EQ(ec, MakeSafetyError(TUnsafe::kUnsafeName));
  // The directory itself is not reached through a final link.
  EXPECT_FALSE(TSafeDir::Open(dir_ + "/DIRLINK", ec).IsOpen());
  EXPECT_EQ(ec, MakeSafetyError(TUnsafe::kLink));
  EXPECT_FALSE(TSafeDir::Open(dir_ + "/DIRLINK/", ec).IsOpen());
  EXPECT_EQ(ec, MakeSafetyError(TUnsafe::kLink));
  EXPECT_NE(ec.message().find("link"), std::string::npos);
  // The path forms: the last component is never followed, the directory not through a link.
  EXPECT_FALSE(OpenFileNoFollow(dir_ + "/FILELINK.DEF", ec).IsOpen());
  EXPECT_FALSE(OpenFileNoFollow(dir_ + "/DIRLINK/id", ec).IsOpen());
  EXPECT_FALSE(OpenEntryRead(dir_ + "/PIPE.PAR", ec).IsOpen());
  EXPECT_TRUE(OpenEntryRead(dir_ + "/DIRLINK/id", ec).IsOpen()) << "the path's own directories";
  EXPECT_TRUE(CreateEntryAfresh(dir_ + "/FILELINK.DEF", 0644, ec).IsOpen());
  ExpectOutsideUntouched("path forms");
}

TEST_F(SafeDirTest, RecursiveRemovalNeverCrossesALink) {
  // A staging directory whose name an attacker took with a link, and one holding links.
  fs::create_directory_symlink(outside_ + "/keys", dir_ + "/RESTORE.Z1");
  fs::create_directories(dir_ + "/REPLACED.Z1/PRNDEF");
  fs::create_directory_symlink(outside_, dir_ + "/REPLACED.Z1/PRNDEF/up");
  fs::create_symlink(outside_ + "/secret", dir_ + "/REPLACED.Z1/s");
  std::error_code ec;
  const TSafeDir dir = TSafeDir::Open(dir_, ec);
  ASSERT_TRUE(dir.IsOpen());
  EXPECT_TRUE(dir.RemoveTree("RESTORE.Z1", ec)) << ec.message();
  EXPECT_TRUE(dir.RemoveTree("REPLACED.Z1", ec)) << ec.message();
  EXPECT_TRUE(dir.RemoveTree("NOT.THERE", ec));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ + "/RESTORE.Z1")));
  EXPECT_FALSE(fs::exists(dir_ + "/REPLACED.Z1"));
  ExpectOutsideUntouched("remove tree");
  // Made afresh under the same name, the new directory is an ordinary one of ours.
  const TSafeDir staging = dir.MakeDir("RESTORE.Z1", 0700, ec);
  ASSERT_TRUE(staging.IsOpen());
  EXPECT_EQ(fs::status(dir_ + "/RESTORE.Z1").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::is_symlink(dir_ + "/RESTORE.Z1"));
}

TEST_F(SafeDirTest, ListingAndNamesIgnoringCase) {
  std::error_code ec;
  const TSafeDir dir = TSafeDir::Open(dir_, ec);
  std::vector<TSafeEntry> entries;
  ASSERT_TRUE(dir.List(entries, ec));
  std::map<std::string, TEntryKind> kinds;
  for (const TSafeEntry& e : entries) kinds[e.name] = e.kind;
  EXPECT_EQ(kinds["PLAIN.DEF"], TEntryKind::kFile);
  EXPECT_EQ(kinds["FILELINK.DEF"], TEntryKind::kLink);
  EXPECT_EQ(kinds["DIRLINK"], TEntryKind::kLink);
  EXPECT_EQ(kinds["PIPE.PAR"], TEntryKind::kOther);
  EXPECT_EQ(kinds["SUBDIR.DEF"], TEntryKind::kDirectory);
  EXPECT_EQ(dir.FindName("plain.def"), "PLAIN.DEF");
  EXPECT_EQ(dir.FindName("dirlink"), "DIRLINK");
  EXPECT_FALSE(dir.FindName("NONE"));
}

TEST(PrivateDirectory, OnlyTheUsersOwnDirectoriesAreUsed) {
  test::TempDir tmp;
  std::error_code ec;
  // Made when missing, with its parents; mode 0700.
  EXPECT_TRUE(EnsurePrivateDirectory(tmp / "a/b", 0700, ec)) << ec.message();
  EXPECT_EQ(fs::status(tmp / "a/b").permissions() & fs::perms::all, fs::perms::owner_all);
  struct TCase {
    const char* what;
    std::function<void(const std::string&)> plant;
    TUnsafe refused;  // kUnsafeName: accepted
  };
  const TCase cases[] = {
      {"writable by others", [](const std::string& p) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms::all);
       }, TUnsafe::kWritableByOthers},
      {"writable by its group", [](const std::string& p) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms::owner_all | fs::perms::group_all);
       }, TUnsafe::kWritableByOthers},
      {"a link to a directory of ours", [&](const std::string& p) {
         fs::create_directory_symlink(tmp / "a/b", p);
       }, TUnsafe::kLink},
      {"a file", [](const std::string& p) { std::ofstream(p) << "x"; }, TUnsafe::kNotDirectory},
      {"another account's", [](const std::string& p) {
         fs::create_directory(p);
         if (::chown(p.c_str(), 65534, 65534) != 0) fs::remove(p);
       }, TUnsafe::kForeignOwner},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string path = tmp / ("planted" + std::to_string(++n));
    c.plant(path);
    if (!fs::exists(fs::symlink_status(path))) continue;  // not root: cannot give it away
    EXPECT_FALSE(EnsurePrivateDirectory(path, 0700, ec)) << c.what;
    EXPECT_EQ(ec, MakeSafetyError(c.refused)) << c.what << ": " << ec.message();
  }
  // A directory of ours that others may read is narrowed when asked to.
  fs::create_directory(tmp / "wide");
  fs::permissions(tmp / "wide", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(EnsurePrivateDirectory(tmp / "wide", 0700, ec, true));
  EXPECT_EQ(fs::status(tmp / "wide").permissions() & fs::perms::all, fs::perms::owner_all);
  // The work directory inside a program directory that others could write is refused.
  std::string refused;
  fs::create_directory(tmp / "shared");
  fs::permissions(tmp / "shared", fs::perms::all);
  EXPECT_FALSE(PreparePrivateDirectory(tmp / "shared/Temp", refused, ec));
  EXPECT_EQ(refused, tmp / "shared");
  EXPECT_FALSE(fs::exists(tmp / "shared/Temp"));
}

TEST(PrivateFile, APasswordFileOpenToOthersIsRefused) {
  test::TempDir tmp;
  const std::string path = tmp / "pw";
  std::ofstream(path) << "secret\n";
  struct TCase {
    fs::perms perms;
    bool accepted;
  };
  const TCase cases[] = {
      {fs::perms::owner_read | fs::perms::owner_write, true},
      {fs::perms::owner_read, true},
      {fs::perms::owner_read | fs::perms::group_read, false},
      {fs::perms::owner_read | fs::perms::others_read, false},
      {fs::perms::owner_read | fs::perms::others_write, false},
  };
  for (const TCase& c : cases) {
    fs::permissions(path, c.perms);
    std::error_code ec;
    const auto text = ReadPrivateFile(path, 1024, ec);
    EXPECT_EQ(text.has_value(), c.accepted) << static_cast<int>(c.perms);
    if (c.accepted) {
      EXPECT_EQ(*text, "secret\n");
    } else {
      EXPECT_EQ(ec, MakeSafetyError(TUnsafe::kOpenToOthers));
      EXPECT_NE(ec.message().find("chmod 600"), std::string::npos);
    }
  }
  // A pipe is not waited on.
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  std::error_code ec;
  EXPECT_FALSE(ReadPrivateFile(tmp / "fifo", 1024, ec));
  EXPECT_EQ(ec, MakeSafetyError(TUnsafe::kNotRegular));
}

}  // namespace
}  // namespace orv::platform
