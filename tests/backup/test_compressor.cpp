// The compressor programs as backup and restore start them: names relative to the mask's
// directory, matched ignoring case, regular files only; archives whose members are not plain
// relative names (absolute, "..", backslashes, links) refused by test and unpack alike, and
// nothing written outside the target directory.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "backup/archivers.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace orv::backup {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A ZIP archive with one member of the given name and kind.
void WriteArchive(const std::string& path, const char* name, mode_t type, const char* link = nullptr) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, name);
  archive_entry_set_filetype(e, type);
  archive_entry_set_perm(e, 0644);
  const std::string data = "payload";
  if (type == AE_IFREG) archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
  if (link) archive_entry_set_symlink(e, link);
  archive_write_header(a, e);
  if (type == AE_IFREG) archive_write_data(a, data.data(), data.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
}

TEST(Compressor, PacksTheMatchingRegularFilesByTheirOwnNames) {
  test::TempDir dir;
  const std::string src = dir / "source dir";
  fs::create_directories(src + "/SUB.DEF");  // a directory never matches
  std::ofstream(src + "/FDT.DEF") << "fields";
  std::ofstream(src + "/CnvDir.Def") << "conversions";
  std::ofstream(src + "/notes.src") << "not a definition";
  fs::create_symlink(src + "/FDT.DEF", src + "/LINK.DEF");
  const std::string archive = dir / "DEFS1.Z1";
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
  EXPECT_FALSE(r.Succeeded());
  EXPECT_FALSE(platform::FileExists(dir / "X.Z1"));
}

TEST(Compressor, RefusesMembersThatLeaveTheTargetDirectory) {
  struct TCase {
    const char* name;
    mode_t type;
    const char* link;
  };
  const TCase cases[] = {
      {"../escaped", AE_IFREG, nullptr},     {"sub/../../escaped", AE_IFREG, nullptr},
      {"/tmp/escaped-absolute", AE_IFREG, nullptr}, {"dir\\escaped", AE_IFREG, nullptr},
      {"link", AE_IFLNK, "/etc/passwd"},   {"sub/inner", AE_IFREG, nullptr},
  };
  for (const TCase& c : cases) {
    test::TempDir dir;
    const std::string archive = dir / "BAD.Z1";
    WriteArchive(archive, c.name, c.type, c.link);
    const std::string target = dir / "target/inner";
    fs::create_directories(target);
    platform::ProcessResult t = platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-t", archive});
    EXPECT_TRUE(t.exited && t.exit_code == 4) << c.name << " " << t.exit_code;
    platform::ProcessResult x =
        platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-o", "-d", archive, target});
    EXPECT_TRUE(x.exited && x.exit_code == 4) << c.name << " " << x.exit_code;
    EXPECT_TRUE(fs::is_empty(target)) << c.name;
    EXPECT_FALSE(fs::exists(dir / "target/escaped")) << c.name;
    EXPECT_FALSE(fs::exists(dir / "escaped")) << c.name;
  }
  EXPECT_FALSE(fs::exists("/tmp/escaped-absolute"));
  // A damaged archive is not one that tests well.
  test::TempDir dir;
  std::ofstream(dir / "JUNK.Z1") << "PK\x03\x04 not really";
  EXPECT_FALSE(platform::RunProcess(ArchiverPath(TArchiver::kDecompressor), {"-t", dir / "JUNK.Z1"}).Succeeded());
}

}  // namespace
}  // namespace orv::backup
