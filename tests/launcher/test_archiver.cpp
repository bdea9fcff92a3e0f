// The stand-in archiver reached through the launchers: installed by its install script,
// creating, testing and extracting archives, and refusing archives that would write
// outside their target directory, make links that lead out of it, device nodes or pipes, or
// write more than their entries declare or the disk holds.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "layout.h"
#include "support/crafted_zip.h"

namespace orv::test {
namespace {

// Every file and directory below root by relative path: file contents, or "<dir>".
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Keys are paths relative to root, so two trees at different places compare equal when their
  // layout and file contents match; directories map to "<dir>" so empty ones still count.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = e.path().lexically_relative(root).string();
    out[rel] = e.is_directory() ? "<dir>" : ReadText(e.path().string());
  }
  return out;
}

// The size check comes first so that text.size() - tail.size() cannot wrap around when the tail is
// longer.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Each byte is the top 8 bits of the next state of a linear congruential sequence, so the same
// size and seed always give the same bytes, and different seeds give different files.
std::string Noise(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// An entry with a non-empty symlink_target is written as a link and its content is ignored by the
// cases that use it; otherwise it is a regular file of that content.
struct ZipItem {
  std::string name;
  std::string content;
  std::string symlink_target;  // a link when not empty
};

// Writes a zip archive with exactly the entries given, names unchecked.
void WriteZip(const std::string& path, const std::vector<ZipItem>& items) {
  // libarchive writes the names exactly as given, which lets the tests build archives with parent
  // steps, absolute names and links that the archiver must refuse.
  archive* a = archive_write_new();
  ASSERT_EQ(archive_write_set_format_zip(a), ARCHIVE_OK);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const ZipItem& item : items) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, item.name.c_str());
    if (item.symlink_target.empty()) {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      // A regular entry's size goes into its header before any data is written; links get no size
      // and no data.
      archive_entry_set_size(e, static_cast<la_int64_t>(item.content.size()));
    } else {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_perm(e, 0777);
      archive_entry_set_symlink(e, item.symlink_target.c_str());
    }
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    // Links and empty files skip the data write, so only entries with bytes to write call
    // archive_write_data.
    if (!item.content.empty()) {
      ASSERT_EQ(archive_write_data(a, item.content.data(), item.content.size()),
                static_cast<la_ssize_t>(item.content.size()));
    }
    archive_entry_free(e);
  }
  // The archive is only complete once it is closed.
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
}

class Archiver : public ::testing::Test {
 protected:
  // The install script must succeed and print exactly one line naming quellar/quellar32.exe and
  // this world's registry, so every test starts installed, with an empty work/ to run in.
  void SetUp() override {
    ChildResult r = RunChild("/bin/bash", {INSTALL_SCRIPT, "--build", BUILD_DIR, w_ / "quellar"},
                             w_.root(), {{"ORVANE_REGISTRY", w_.registry()}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.out, "registered " + w_ / "quellar/quellar32.exe" + " in " + w_.registry() + "\n");
    fs::create_directories(w_ / "work");
  }

  // Runs a launcher in work/ under the C locale: names on disk and in archives are UTF-8
  // whatever the locale.
  ChildResult Run(const std::string& tool, const std::vector<std::string>& args) {
    return w_.Run(tool, args, w_ / "work", {{"LC_ALL", "C"}, {"LANG", ""}});
  }

  // The tree holds 5 directories (tree, sub, sub/deeper, sub/empty-dir, پوشه) and 6 files, which
  // is the 11 entries and the 6 "already exists" lines the tests count.
  void MakeTree() {
    WriteText(w_ / "work/tree/a.txt", "hello\n");
    WriteText(w_ / "work/tree/empty.txt", "");
    WriteText(w_ / "work/tree/sub/فایل.txt", "سلام دنیا\n");
    // 200000 bytes of noise give one large entry beside the small ones.
    WriteText(w_ / "work/tree/sub/deeper/data.bin", Noise(200000, 7));
    WriteText(w_ / "work/tree/پوشه/x.txt", "x");
    fs::create_directories(w_ / "work/tree/sub/empty-dir");
    WriteText(w_ / "work/tree/run.sh", "#!/bin/sh\n");
    // The owner execute bit is set here so the round trip can check that it survives extraction.
    fs::permissions(w_ / "work/tree/run.sh", fs::perms::owner_exec, fs::perm_options::add);
  }

  LauncherWorld w_;
};

TEST_F(Archiver, RoundTripKeepsTheTree) {
  MakeTree();
  // The archive goes to ../out.zip, outside tree, so it never ends up inside what it archives.
  ChildResult zip = Run("qlzip", {"../out.zip", "tree"});
  ASSERT_EQ(zip.exit_code, 0) << zip.err;
  EXPECT_EQ(zip.err, "");
  EXPECT_NE(zip.out.find("added tree/sub/فایل.txt\n"), std::string::npos) << zip.out;
  EXPECT_TRUE(EndsWith(zip.out, "../out.zip: 11 entries\n")) << zip.out;

  ChildResult test = Run("qlunzip", {"-t", "../out.zip"});
  EXPECT_EQ(test.exit_code, 0) << test.err;
  EXPECT_NE(test.out.find("ok tree/پوشه/x.txt\n"), std::string::npos) << test.out;
  EXPECT_TRUE(EndsWith(test.out, "../out.zip: 11 entries, no errors\n")) << test.out;

  // Extraction goes to w_/elsewhere, so the entries land under elsewhere/tree and can be compared
  // with work/tree.
  ChildResult unzip = Run("qlunzip", {"../out.zip", "-d", "../elsewhere"});
  EXPECT_EQ(unzip.exit_code, 0) << unzip.err;
  EXPECT_TRUE(EndsWith(unzip.out, "../out.zip: 11 entries extracted\n")) << unzip.out;
  EXPECT_EQ(Snapshot(w_ / "elsewhere/tree"), Snapshot(w_ / "work/tree"));
  EXPECT_NE(fs::status(w_ / "elsewhere/tree/run.sh").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST_F(Archiver, KeepsExistingFilesUnlessAskedToReplaceThem) {
  MakeTree();
  ASSERT_EQ(Run("qlzip", {"out.zip", "tree"}).exit_code, 0);
  WriteText(w_ / "work/tree/a.txt", "changed since\n");
  // Extracting back into work/ finds every file already there; the complaints count only files,
  // since existing directories draw none.
  ChildResult kept = Run("qlunzip", {"out.zip"});
  EXPECT_EQ(kept.exit_code, 2);
  for (const char* name :
       {"a.txt", "empty.txt", "sub/فایل.txt", "sub/deeper/data.bin", "پوشه/x.txt", "run.sh"}) {
    EXPECT_NE(kept.err.find(std::string("qlunzip: tree/") + name +
                            ": already exists; kept (-o replaces it)\n"),
              std::string::npos)
        << kept.err;
  }
  EXPECT_EQ(std::count(kept.err.begin(), kept.err.end(), '\n'), 6) << kept.err;
  EXPECT_EQ(ReadText(w_ / "work/tree/a.txt"), "changed since\n");
  ChildResult replaced = Run("qlunzip", {"-o", "out.zip"});
  EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(ReadText(w_ / "work/tree/a.txt"), "hello\n");
}

TEST_F(Archiver, LeavesItselfAndAnEarlierArchiveOutWhenInsideTheTree) {
  MakeTree();
  // With the archive inside the tree, the second run must leave out both itself and the archive
  // from the first run, so the count stays at 11.
  ASSERT_EQ(Run("qlzip", {"tree/out.zip", "tree"}).exit_code, 0);
  ChildResult again = Run("qlzip", {"tree/out.zip", "tree"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out.find("out.zip\n"), std::string::npos) << again.out;
  ChildResult test = Run("qlunzip", {"-t", "tree/out.zip"});
  EXPECT_TRUE(EndsWith(test.out, "tree/out.zip: 11 entries, no errors\n")) << test.out;
  // Nothing is left of the temporary file the archive was written into.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(w_ / "work/tree")) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"a.txt", "empty.txt", "out.zip", "run.sh", "sub", "پوشه"}));
}

TEST_F(Archiver, AFailedRunLeavesTheEarlierArchiveAsItWas) {
  MakeTree();
  ASSERT_EQ(Run("qlzip", {"out.zip", "tree"}).exit_code, 0);
  const std::string before = ReadText(w_ / "work/out.zip");
  ChildResult r = Run("qlzip", {"out.zip", "tree", "no-such-file"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("qlzip: no-such-file: "), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(w_ / "work/out.zip"), before);
  // work/ holds only tree and out.zip: the failed run left no temporary file beside the archive.
  EXPECT_EQ(std::distance(fs::directory_iterator(w_ / "work"), fs::directory_iterator()), 2);
}

TEST_F(Archiver, RefusesAnArchiveWithAnEntryOutsideTheTargetWhole) {
  const std::string area = w_ / "area";
  struct Case {
    const char* what;
    std::vector<ZipItem> evil;
  } cases[] = {
      {"parent step", {{"../evil.txt", "x", ""}}},
      {"parent step inside the name", {{"sub/../../evil.txt", "x", ""}}},
      {"absolute name", {{area + "/evil.txt", "x", ""}}},
      {"backslash parent step", {{"..\\evil.txt", "x", ""}}},
      {"path through a stored link", {{"link", "", area}, {"link/evil.txt", "x", ""}}},
      {"a link to an absolute path", {{"passwd", "", "/etc/passwd"}}},
      {"a link that climbs out", {{"sub/up", "", "../../evil"}}},
      {"a link through a link stored after it", {{"b", "", "a/.."}, {"a", "", "."}}},
  };
  // Each case starts from an empty area, so anything written by an earlier case cannot hide a
  // refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(area);
    fs::create_directories(area);
    // good.txt comes first: the expected empty area shows that the whole archive is refused before
    // even harmless entries or the target directory are written.
    std::vector<ZipItem> items = {{"good.txt", "good", ""}};
    items.insert(items.end(), c.evil.begin(), c.evil.end());
    WriteZip(w_ / "bad.zip", items);

    ChildResult test = Run("qlunzip", {"-t", "../bad.zip"});
    EXPECT_EQ(test.exit_code, 3);
    EXPECT_NE(test.err.find("refused"), std::string::npos) << test.err;

    // The target lies inside area, so a stray write that climbs one step out of it lands in area
    // and shows up in the snapshot.
    ChildResult r = Run("qlunzip", {"../bad.zip", "-d", area + "/target"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.err.find("\" refused: "), std::string::npos) << r.err;
    EXPECT_TRUE(EndsWith(r.err, "qlunzip: ../bad.zip: nothing extracted\n")) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Snapshot(area).empty());
    // The -t run works in work/, where ../evil.txt would be w_/evil.txt.
    EXPECT_FALSE(fs::exists(w_ / "evil.txt"));
  }
}

// The modes carry the file type in their high bits: character device, block device, regular file,
// and, below the loop, a pipe.
TEST_F(Archiver, MakesNoDeviceOrPipeAndNoMoreBytesThanDeclared) {
  const std::string area = w_ / "area";
  struct Case {
    const char* what;
    uint32_t mode;
    uint64_t declared;
    int exit_code;
  } cases[] = {
      {"a character device", 0020644, 0, 3},
      {"a block device", 0060644, 0, 3},
      {"data beyond the declared size", 0100644, 16, 2},
      {"sizes beyond any free space", 0100644, uint64_t{1} << 50, 2},
  };
  // Only regular entries carry these 100000 bytes; with a declared size of 16 they run far past
  // it, and with 1 << 50 they claim more than any disk holds.
  const std::string data(100000, 'z');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(area);
    fs::create_directories(area);
    WriteZipDeclaring(w_ / "bad.zip", "entry", c.mode == 0100644 ? data : "",
                      c.mode == 0100644 ? c.declared : 0, c.mode);
    ChildResult r = Run("qlunzip", {"-o", "../bad.zip", "-d", area + "/target"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // Nothing of the entry is left: no node, no pipe, no file cut anywhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(area + "/target/entry")));
    ChildResult t = Run("qlunzip", {"-t", "../bad.zip"});
    EXPECT_NE(t.exit_code, 0);
  }
  // A pipe: the archive's reader gives it as an empty plain file, and that is all there is.
  fs::remove_all(area);
  WriteZipDeclaring(w_ / "pipe.zip", "entry", "", 0, 0010644);
  ChildResult r = Run("qlunzip", {"-o", "../pipe.zip", "-d", area + "/target"});
  EXPECT_FALSE(fs::is_fifo(fs::symlink_status(area + "/target/entry"))) << r.err;
}

TEST_F(Archiver, FindsADamagedEntry) {
  WriteText(w_ / "work/tree/data.bin", Noise(50000, 3));
  ASSERT_EQ(Run("qlzip", {"out.zip", "tree"}).exit_code, 0);
  // Flip one byte in the middle of the entry's data.
  std::string zip = ReadText(w_ / "work/out.zip");
  const std::string name = "tree/data.bin";
  // Local file headers start with this signature and keep the entry's name right after their fixed
  // 30 bytes, so the loop stops at the header whose name is tree/data.bin.
  size_t header = zip.find(std::string("PK\x03\x04", 4));
  while (header != std::string::npos && zip.compare(header + 30, name.size(), name) != 0) {
    header = zip.find(std::string("PK\x03\x04", 4), header + 4);
  }
  ASSERT_NE(header, std::string::npos);
  // Reads a little-endian 16-bit field.
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(zip[at]) | static_cast<uint8_t>(zip[at + 1])
                                                                   << 8);
  };
  // The data follows the 30-byte header, the name (its length at offset 26) and the extra field
  // (its length at offset 28).
  const size_t data = header + 30 + u16(header + 26) + u16(header + 28);
  // XOR with a non-zero mask always changes the byte, 20000 bytes into the entry's stored data.
  zip[data + 20000] = static_cast<char>(zip[data + 20000] ^ 0x55);
  WriteText(w_ / "work/out.zip", zip);

  ChildResult test = Run("qlunzip", {"-t", "out.zip"});
  // A damaged entry gives exit code 2, unlike the 3 given to refused archives.
  EXPECT_EQ(test.exit_code, 2);
  EXPECT_NE(test.err.find("qlunzip: out.zip: tree/data.bin: "), std::string::npos) << test.err;
  EXPECT_EQ(test.out.find("no errors"), std::string::npos) << test.out;
  ChildResult unzip = Run("qlunzip", {"out.zip", "-d", "../target"});
  EXPECT_EQ(unzip.exit_code, 2);
  EXPECT_NE(unzip.err.find("qlunzip: tree/data.bin: "), std::string::npos) << unzip.err;
}

TEST_F(Archiver, RejectsWrongCommandLinesAndUnreadableArchives) {
  WriteText(w_ / "work/not-a-zip", "plain text, not an archive\n");
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    int exit_code;
    const char* err_start;
  } cases[] = {
      {"qlzip", {"out.zip"}, 1, "qlzip: usage: qlzip ARCHIVE PATH..."},
      {"qlzip", {"out.zip", "/etc"}, 1, "qlzip: /etc: names are kept relative"},
      {"qlzip", {"out.zip", "../work"}, 1, "qlzip: ../work: names are kept relative"},
      {"qlunzip", {}, 1, "qlunzip: usage: qlunzip [-t] [-o] ARCHIVE [-d DIR]"},
      {"qlunzip", {"a.zip", "b.zip"}, 1, "qlunzip: one archive at a time"},
      {"qlunzip", {"-x", "a.zip"}, 1, "qlunzip: unknown option -x"},
      {"qlunzip", {"a.zip", "-d"}, 1, "qlunzip: -d needs a directory"},
      {"qlunzip", {"missing.zip"}, 2, "qlunzip: cannot open missing.zip: "},
      {"qlunzip", {"-t", "not-a-zip"}, 2, "qlunzip: not-a-zip: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err_start);
    ChildResult r = Run(c.tool, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // rfind from position 0 returns 0 only when the error output starts with err_start.
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
    // No case, failing as it does, may leave out.zip behind.
    EXPECT_FALSE(fs::exists(w_ / "work/out.zip"));
  }
}

}  // namespace
}  // namespace orv::test
