// A new database's initial file set byte for byte, CTRLD.DAT's search-field record, and the
// facts read from an existing directory (SERVER.INF, FDT.DEF, FST0.DEF, MASTER.DAT).
#include <gtest/gtest.h>

#include <filesystem>

#include "databases/database_files.h"
#include "db_bytes.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

TEST(InitialFilesTest, WritesExactlyTheTwentyFourFilesOfTheLayouts) {
  TempDir dir;
  std::vector<std::string> written;
  std::error_code ec;
  ASSERT_EQ(CreateInitialFiles(dir.path(), written, ec), TCreateFilesResult::kDone) << ec.message();

  const auto expected = ExpectedInitialFiles();
  ASSERT_EQ(written.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, bytes] = expected[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(written[i], dir / name);  // in the order of the table, names as spelled
    EXPECT_EQ(ReadBytes(dir / name), bytes);
  }
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, expected.size());  // and nothing else, no sub-directory

  // A new dictionary is not valid yet; SFIELDS.DEF has only its header, FDT.DEF no field.
  Bytes ctrl = ReadBytes(dir / "CTRLD.DAT");
  // Past its first 29 bytes, CTRLD.DAT holds nothing but 32 zero bytes.
  EXPECT_EQ(Bytes(ctrl.begin() + 29, ctrl.end()), Bytes(32, 0));
  // SFIELDS.DEF is 41 bytes long, which is the same width as the search-field entry handed to
  // SearchFieldControlRecord below.
  EXPECT_EQ(ReadBytes(dir / "SFIELDS.DEF").size(), 41u);
}

TEST(InitialFilesTest, AFileThatCannotBeCreatedStopsTheSetAndTellsWhatWasWritten) {
  TempDir dir;
  fs::create_directory(dir / "SORT.DEF");  // the tenth file's name is taken by a directory
  std::vector<std::string> written;
  std::error_code ec;
  // Creation stops at the first file that fails. The nine files before SORT.DEF are listed, ending
  // with SRCHDLG.DEF, and a later file such as CnvDir.Def is never made.
  EXPECT_EQ(CreateInitialFiles(dir.path(), written, ec), TCreateFilesResult::kCannotCreate);
  ASSERT_EQ(written.size(), 9u);
  EXPECT_EQ(written.back(), dir / "SRCHDLG.DEF");
  EXPECT_FALSE(fs::exists(dir / "CnvDir.Def"));
}

TEST(InitialFilesTest, SearchFieldRecordFollowsTheKeyLength) {
  // The 0xEE fill marks every byte the record must not take from the entry: only bytes 31 to 34
  // are read.
  Bytes entry(41, 0xEE);
  entry[31] = 7;   // search-field number
  entry[32] = 20;  // key length k
  entry[33] = 0x42;
  entry[34] = 0x99;
  TControlRecord r = SearchFieldControlRecord(entry.data());

  // Expected 61 bytes: the number as a low-byte-first word (7, 0), twelve zeros, then k and the
  // two bytes after it. Next come ten words stepping by k + 11 from 1 (1, 32, ... 280) and their
  // end word 311. Last come ten words stepping by k + 23 from 9 (9, 52, ... 396) and their end
  // word 439.
  Bytes expected = {7, 0};
  AppendFill(expected, 12, 0);
  expected.insert(expected.end(), {20, 0x42, 0x99});
  for (int i = 0; i < 10; ++i) AppendU16(expected, static_cast<uint16_t>(1 + 31 * i));
  AppendU16(expected, 311);  // 10 x (20 + 11) + 1
  for (int i = 0; i < 10; ++i) AppendU16(expected, static_cast<uint16_t>(9 + 43 * i));
  AppendU16(expected, 439);  // 10 x (20 + 23) + 9
  ASSERT_EQ(expected.size(), 61u);
  EXPECT_EQ(Bytes(r.begin(), r.end()), expected);

  // The control file's header has the same 61-byte width as each record, filled from its
  // signature.
  TControlRecord h = ControlFileHeader();
  EXPECT_EQ(Bytes(h.begin(), h.end()), SignedFile("TIMU Dictionary Control File", 61));
}

TEST(DirectoryFactsTest, ReadsServerInfAndClampsItsName) {
  // inf lays out SERVER.INF: the signature, the name as a short string of at most 60 bytes whose
  // stated length can be forced, the parent word, and zero fill to 128 bytes. It is then cut or
  // grown to size.
  auto inf = [](const std::string& name, uint16_t parent, int length = -1, size_t size = 128) {
    Bytes b = Signature("TIMU Server Inf File");
    AppendShortStr(b, name, 60, length);
    AppendU16(b, parent);
    AppendFill(b, 128 - b.size(), 0);
    b.resize(size);
    return b;
  };
  // A file too short to hold the parent word yields no facts and is not called damaged. A stated
  // length of 200 cuts the name to its 60 bytes, still reads the parent word and marks the file
  // damaged.
  struct Case {
    const char* what;
    std::optional<Bytes> bytes;
    std::string name;
    uint16_t parent;
    bool damaged;
  } cases[] = {
      {"missing", std::nullopt, "", 0, false},
      {"owned, parent", inf("SRV-1", 1), "SRV-1", 1, false},
      {"no owner", inf("", 0), "", 0, false},
      {"too short for the parent word", inf("SRV-1", 1, -1, 83), "", 0, false},
      {"name length 200", inf(std::string(60, 'N'), 1, 200), std::string(60, 'N'), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.bytes) WriteBytes(dir / "Server.Inf", *c.bytes);
    TServerInfFacts f = ReadServerInfFacts(dir.path());
    EXPECT_EQ(f.server_name, c.name);
    EXPECT_EQ(f.parent_word, c.parent);
    EXPECT_EQ(f.damaged, c.damaged);
  }
}

TEST(DirectoryFactsTest, WalksTheFieldTableForParentLinks) {
  // sub_field builds a 37-byte sub-field with its parent word at byte 33. field builds a 45-byte
  // field whose last byte counts the sub-fields that follow it.
  auto sub_field = [](uint16_t parent) {
    Bytes s(33, 0x55);
    AppendU16(s, parent);
    AppendFill(s, 2, 0);
    return s;
  };
  auto field = [](uint8_t sub_fields) {
    Bytes f(44, 0x33);
    f.push_back(sub_fields);
    return f;
  };
  // The table holds three fields. The first has sub-fields with parents 3 and 0, the second has
  // none, and the third has one with parent 300. A parent word of 0 is not collected as a link.
  Bytes fdt = Signature("TIMU Field Definition File");
  AppendFill(fdt, 4, ' ');
  AppendU16(fdt, 3);
  AppendFill(fdt, 2, 0);
  Append(fdt, field(2));
  Append(fdt, sub_field(3));
  Append(fdt, sub_field(0));
  Append(fdt, field(0));
  Append(fdt, field(1));
  Append(fdt, sub_field(300));

  TempDir dir;
  std::set<uint16_t> links;
  EXPECT_EQ(ReadFieldParentLinks(dir.path(), links), TFileFacts::kMissing);
  WriteBytes(dir / "FDT.DEF", fdt);
  EXPECT_EQ(ReadFieldParentLinks(dir.path(), links), TFileFacts::kRead);
  EXPECT_EQ(links, (std::set<uint16_t>{3, 300}));

  fdt.resize(fdt.size() - 5);  // the last sub-field cut short
  WriteBytes(dir / "FDT.DEF", fdt);
  // A table that ends inside a sub-field is reported damaged rather than read as far as it goes.
  EXPECT_EQ(ReadFieldParentLinks(dir.path(), links), TFileFacts::kDamaged);
}

TEST(DirectoryFactsTest, DictionaryTableComparesTheLowByteItStores) {
  TempDir dir;
  bool used = true;
  // used starts true so the test can show that a missing FST0.DEF clears it.
  EXPECT_EQ(DictionaryTableUsesParent(dir.path(), 1, used), TFileFacts::kMissing);
  EXPECT_FALSE(used);
  Bytes fst0(34, ' ');  // header
  Bytes record(34, 0);
  record[33] = 1;
  Append(fst0, record);
  WriteBytes(dir / "FST0.DEF", fst0);
  // Byte 33 of each 34-byte record keeps only the low byte of a parent number. So 257 matches the
  // stored 1 just as 1 does, while 2 and 256 (low byte 0) do not.
  const std::pair<uint16_t, bool> cases[] = {{1, true}, {257, true}, {2, false}, {256, false}};
  for (auto [number, expected] : cases) {
    ASSERT_EQ(DictionaryTableUsesParent(dir.path(), number, used), TFileFacts::kRead);
    EXPECT_EQ(used, expected) << number;
  }
}

TEST(DirectoryFactsTest, TellsWhetherTheDatabaseHoldsData) {
  TempDir dir;
  // nullopt: there is no MASTER.DAT to tell either way.
  EXPECT_EQ(MasterFileHasRecords(dir.path()), std::nullopt);
  std::vector<std::string> written;
  std::error_code ec;
  ASSERT_EQ(CreateInitialFiles(dir.path(), written, ec), TCreateFilesResult::kDone);
  EXPECT_EQ(MasterFileHasRecords(dir.path()), false);
  Bytes master = ReadBytes(dir / "MASTER.DAT");
  master[4] = 2;  // next record number 2: one record
  WriteBytes(dir / "MASTER.DAT", master);
  EXPECT_EQ(MasterFileHasRecords(dir.path()), true);

  EXPECT_EQ(FirstMissingDatabaseFile(dir.path()), std::nullopt);
  fs::rename(dir / "FDT.DEF", dir / "fdt.def");  // found whatever its case
  EXPECT_EQ(FirstMissingDatabaseFile(dir.path()), std::nullopt);
  fs::remove(dir / "CTRLD.DAT");
  fs::remove(dir / "SRCHDLG.DEF");
  // With two files gone, only one name comes back, because the check ends at the first missing
  // file it meets.
  EXPECT_EQ(FirstMissingDatabaseFile(dir.path()), std::string_view("CTRLD.DAT"));

  // With no DATENT/APPDIR.EDT the answer is nullopt. Once that file exists, its size in bytes is
  // the answer.
  EXPECT_EQ(PendingAppendSize(dir.path()), std::nullopt);
  fs::create_directory(dir / "DATENT");
  WriteBytes(dir / "DATENT/APPDIR.EDT", Bytes(110, 0));
  EXPECT_EQ(PendingAppendSize(dir.path()), 110u);
}

}  // namespace
}  // namespace orv::test
