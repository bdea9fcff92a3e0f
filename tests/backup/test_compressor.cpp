// The compressor programs as backup and restore start them: names relative to the mask's
// directory, matched ignoring case, regular files only (links and pipes passed over, the
// mask's directory never through a link, the archive never written through one); archives
// whose members are not plain relative names (absolute, "..", backslashes, links) refused by
// test and unpack alike, and nothing written outside the target directory; a member whose
// data grows beyond the size it declares, or sizes beyond the free space, never unpacked.
// What a restore reads of an archive before anything is unpacked: its members must be files
// of the archive's own group.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include <sys/stat.h>

#include "backup/archive_members.h"
#include "backup/archivers.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/crafted_zip.h"
#include "support/temp_dir.h"

namespace orv::backup {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so bytes come back unchanged; a file that cannot be opened
// yields an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A ZIP archive with one member of the given name and kind.
void WriteArchive(const std::string& path, const char* name, mode_t type, const char* link = nullptr) {
  // The archive is built with libarchive rather than the compressor under test, so that names and
  // kinds the compressor would never store (links, "..", absolute paths) can be put in front of
  // the decompressor.
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  // ASSERT_EQ is usable here only because the helper returns void; on failure it leaves the helper
  // at once.
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, name);
  archive_entry_set_filetype(e, type);
  archive_entry_set_perm(e, 0644);
  const std::string data = "payload";
  // Only a regular member gets a size and data (the 7 bytes of "payload"); a link or directory is
  // written as a header alone.
  if (type == AE_IFREG) archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
  if (link) archive_entry_set_symlink(e, link);
  archive_write_header(a, e);
  if (type == AE_IFREG) archive_write_data(a, data.data(), data.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
}

// The mask "*.DEF" picks up both "FDT.DEF" and "CnvDir.Def", so matching ignores case; "SUB.DEF"
// is a directory, "notes.src" misses the mask and "LINK.DEF" is a symlink, so exactly two names
// may come out.
TEST(Compressor, PacksTheMatchingRegularFilesByTheirOwnNames) {
  test::TempDir dir;
  const std::string src = dir / "source dir";
  fs::create_directories(src + "/SUB.DEF");  // a directory never matches
  std::ofstream(src + "/FDT.DEF") << "fields";
  std::ofstream(src + "/CnvDir.Def") << "conversions";
  std::ofstream(src + "/notes.src") << "not a definition";
  fs::create_symlink(src + "/FDT.DEF", src + "/LINK.DEF");
  const std::string archive = dir / "DEFS1.Z1";
  // The archive is tested and then unpacked into a separate directory, so the names compared are
  // the members' own, with no source path in them.
  platform::ProcessResult r = platform::RunProcess(
      ArchiverPath(TArchiver::kCompressor), {"-a", archive, src + "/*.DEF"});
  ASSERT_TRUE(r.Succeeded()) << r.exit_code;
  const std::string out = dir / "out";
  fs::create_directories(out);
  ASSERT_TRUE(platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-t", archive}).Succeeded());
  ASSERT_TRUE(platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-o", "-d", archive, out}).Succeeded());
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"CnvDir.Def", "FDT.DEF"}));
  EXPECT_EQ(Slurp(out + "/CnvDir.Def"), "conversions");
  // Nothing matches: no archive, a failure.
  r = platform::RunProcess(ArchiverPath(TArchiver::kCompressor), {"-a", dir / "X.Z1", src + "/*.SFF"});
  // With "*.SFF" nothing matches: the run must fail and leave no archive at all, not an empty one.
  EXPECT_FALSE(r.Succeeded());
  EXPECT_FALSE(platform::FileExists(dir / "X.Z1"));
}

TEST(Compressor, RefusesMembersThatLeaveTheTargetDirectory) {
  struct TCase {
    const char* name;
    mode_t type;
    const char* link;
  };
  // Two names climb out with "..", one is absolute, one uses a backslash, one is a link to an
  // absolute path, and even "sub/inner", which stays inside, is refused for its directory part.
  const TCase cases[] = {
      {"../escaped", AE_IFREG, nullptr},     {"sub/../../escaped", AE_IFREG, nullptr},
      {"/tmp/escaped-absolute", AE_IFREG, nullptr}, {"dir\\escaped", AE_IFREG, nullptr},
      {"link", AE_IFLNK, "/etc/passwd"},   {"sub/inner", AE_IFREG, nullptr},
  };
  // A fresh temp directory for each case keeps one case's leftovers from hiding another's escape.
  for (const TCase& c : cases) {
    test::TempDir dir;
    const std::string archive = dir / "BAD.Z1";
    WriteArchive(archive, c.name, c.type, c.link);
    // The target sits one level down, so a single ".." would land in "target/escaped" and a double
    // one at the temp root; both places are checked.
    const std::string target = dir / "target/inner";
    fs::create_directories(target);
    platform::ProcessResult t = platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-t", archive});
    // Both the test run and the unpack must exit normally with code 4 in every case; checking
    // exited keeps a run killed by a signal from passing.
    EXPECT_TRUE(t.exited && t.exit_code == 4) << c.name << " " << t.exit_code;
    platform::ProcessResult x =
        platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-o", "-d", archive, target});
    EXPECT_TRUE(x.exited && x.exit_code == 4) << c.name << " " << x.exit_code;
    EXPECT_TRUE(fs::is_empty(target)) << c.name;
    EXPECT_FALSE(fs::exists(dir / "target/escaped")) << c.name;
    EXPECT_FALSE(fs::exists(dir / "escaped")) << c.name;
  }
  // The absolute-path case is checked where it would really land, outside any temp directory.
  EXPECT_FALSE(fs::exists("/tmp/escaped-absolute"));
  // A damaged archive is not one that tests well.
  test::TempDir dir;
  std::ofstream(dir / "JUNK.Z1") << "PK\x03\x04 not really";
  EXPECT_FALSE(platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-t", dir / "JUNK.Z1"}).Succeeded());
}

// A ZIP archive of regular members (name, data), written whole.
void WriteMembers(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  // Unlike WriteArchive, every member here is a sized regular file, and names go in as UTF-8 so
  // that line ends and leading dots are stored exactly as written.
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const auto& [name, data] : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname_utf8(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

TEST(Compressor, PassesOverWhatIsNotARegularFileAndWritesNoLink) {
  test::TempDir dir;
  const std::string src = dir / "db";
  fs::create_directories(src + "/PRNDEF");
  fs::create_directories(dir / "elsewhere");
  std::ofstream(dir / "elsewhere/id_rsa") << "private key";
  std::ofstream(src + "/PRNDEF/LIST.PRN") << "layout";
  // A named pipe: opening it for reading would wait for a writer, so the compressor has to pass it
  // over by its type.
  ASSERT_EQ(::mkfifo((src + "/PRNDEF/PIPE.PRN").c_str(), 0644), 0);
  fs::create_symlink(dir / "elsewhere/id_rsa", src + "/PRNDEF/KEY.PRN");
  const std::string work = dir / "work";
  fs::create_directories(work);
  // A link planted where the archive is written in passage.
  fs::create_symlink(dir / "elsewhere/id_rsa", work + "/S4.Z1.part");
  platform::ProcessResult r = platform::RunProcess(ArchiverPath(TArchiver::kCompressor),
                                                   {"-a", work + "/S4.Z1", src + "/PRNDEF/*.*"});
  ASSERT_TRUE(r.Succeeded()) << r.exit_code;
  EXPECT_EQ(Slurp(dir / "elsewhere/id_rsa"), "private key");
  EXPECT_FALSE(fs::exists(fs::symlink_status(work + "/S4.Z1.part")));
  // Masked to its permission bits, the finished archive must be exactly 0600, readable and
  // writable by its owner only.
  EXPECT_EQ(fs::status(work + "/S4.Z1").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string out = dir / "out";
  fs::create_directories(out);
  ASSERT_TRUE(platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-o", "-d", work + "/S4.Z1", out}).Succeeded());
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"LIST.PRN"}));
  // The mask's directory itself is never reached through a link.
  fs::create_directory_symlink(dir / "elsewhere", src + "/LINKED");
  r = platform::RunProcess(ArchiverPath(TArchiver::kCompressor), {"-a", work + "/S5.Z1", src + "/LINKED/*.*"});
  EXPECT_FALSE(r.Succeeded());
  EXPECT_FALSE(fs::exists(work + "/S5.Z1"));
}

TEST(Compressor, UnpacksNoMoreThanTheMembersDeclareAndOnlyWhereThereIsRoom) {
  test::TempDir dir;
  const std::string archive = dir / "DATS5.Z1";
  const std::string data(300000, 'a');
  struct TCase {
    const char* what;
    uint64_t declared;
    int exit_code;
  };
  // Declared equals actual (exit 0); 4096 declared while 300000 bytes arrive (exit 3); 2^50 bytes
  // declared, far past any free space (exit 6).
  const TCase cases[] = {
      {"as it is", data.size(), 0},
      {"a member that grows beyond what it declares", 4096, 3},
      {"sizes beyond any free space", uint64_t{1} << 50, 6},
  };
  for (const TCase& c : cases) {
    test::WriteZipDeclaring(archive, "MASTER.DAT", data, c.declared);
    const std::string out = dir / "out";
    // The output directory is recreated for each case so the emptiness check sees only this run.
    fs::remove_all(out);
    fs::create_directories(out);
    platform::ProcessResult x =
        platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-o", "-d", archive, out});
    EXPECT_TRUE(x.exited && x.exit_code == c.exit_code) << c.what << ": " << x.exit_code;
    if (c.exit_code == 0) {
      EXPECT_EQ(Slurp(out + "/MASTER.DAT"), data);
    } else {
      EXPECT_TRUE(fs::is_empty(out)) << c.what << ": nothing cut short is left";
    }
    platform::ProcessResult t = platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-t", archive});
    // The test run must agree with the unpack: it succeeds only in the case whose declared size is
    // true.
    EXPECT_EQ(t.Succeeded(), c.exit_code == 0) << c.what;
  }
}

TEST(ArchiveMembers, EveryMemberMustBeAFileOfTheArchivesGroup) {
  test::TempDir dir;
  const std::vector<TFileGroup> groups = FileGroups(kFullBackup);
  // Groups are taken by index from FileGroups(kFullBackup), and the trailing comments give the
  // masks they are expected to hold, so reordering the groups changes what these cases check.
  const TFileGroup& defs = groups[0];    // *.DEF
  const TFileGroup& prndef = groups[3];  // PRNDEF\*.*
  struct TCase {
    const char* what;
    const TFileGroup* group;
    std::vector<std::pair<std::string, std::string>> members;
    bool accepted;
  };
  // "NOEXT" is accepted under PRNDEF's "*.*", so that mask takes names without a dot; hidden
  // names, line ends and directory parts are refused.
  const TCase cases[] = {
      {"definitions", &defs, {{"FDT.DEF", "12345"}, {"cnvdir.def", "678"}}, true},
      {"any plain name in PRNDEF", &prndef, {{"LIST.PRN", "x"}, {"NOEXT", "y"}}, true},
      {"SERVER.INF among definitions", &defs, {{"FDT.DEF", "x"}, {"SERVER.INF", "y"}}, false},
      {"DBLIST.PAR among definitions", &defs, {{"DBLIST.PAR", "y"}}, false},
      {"a hidden file", &prndef, {{".profile", "y"}}, false},
      {"a line end in a name", &defs, {{"A\nB.DEF", "y"}}, false},
      {"a directory part", &prndef, {{"sub/X.PRN", "y"}}, false},
  };
  for (const TCase& c : cases) {
    const std::string path = dir / "A.Z1";
    WriteMembers(path, c.members);
    const TArchiveMembers m = ReadArchiveMembers(path, *c.group);
    // m.problem is printed on a mismatch to show why a member was refused.
    EXPECT_EQ(m.ok, c.accepted) << c.what << ": " << m.problem;
    if (c.accepted) {
      // For an accepted archive, declared must equal the sum of member data sizes, e.g. "12345"
      // and "678" give 5 + 3 = 8.
      uint64_t total = 0;
      for (const auto& [name, data] : c.members) total += data.size();
      EXPECT_EQ(m.declared, total) << c.what;
    }
  }
  // Links and directories are never files of a group.
  WriteArchive(dir / "L.Z1", "LINK.DEF", AE_IFLNK, "/etc/passwd");
  EXPECT_FALSE(ReadArchiveMembers(dir / "L.Z1", defs).ok);
  WriteArchive(dir / "D.Z1", "SUB.DEF", AE_IFDIR);
  EXPECT_FALSE(ReadArchiveMembers(dir / "D.Z1", defs).ok);
}

}  // namespace
}  // namespace orv::backup
