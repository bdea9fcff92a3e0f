// DBLIST.PAR and the sub-field select tables, byte for byte, and how damaged tables read.
#include <gtest/gtest.h>

#include <filesystem>

#include "databases/parent_table.h"
#include "db_bytes.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

class ParentTableTest : public ::testing::Test {
 protected:
  std::string File() const { return dir_ / "DBLIST.PAR"; }
  TempDir dir_;
};

TEST_F(ParentTableTest, WritesTheHeaderAndEachEntryInTheirLayout) {
  // Each entry is a number, a name, a connection word and a server id.
  std::vector<TParentRecord> entries = {
      {1, "~\x95\x91\xFE\xF0\x91\xF9", 0xA1B2C3D4, 7},
      {300, "LATIN PARENT", 0, 0},
      {2, std::string(75, 'X'), 0, 0},  // cut to the field's 60 bytes
  };
  std::error_code ec;
  ASSERT_TRUE(WriteParentTable(dir_.path(), entries, ec)) << ec.message();

  Bytes expected = ParentHeaderBytes();
  Append(expected, ParentEntryBytes(1, "~\x95\x91\xFE\xF0\x91\xF9", 0xA1B2C3D4, 7));
  Append(expected, ParentEntryBytes(300, "LATIN PARENT"));
  Append(expected, ParentEntryBytes(2, std::string(60, 'X')));
  EXPECT_EQ(ReadBytes(File()), expected);

  // Reading back gives the same entries. An entry with a non-zero connection and server id counts
  // as connected, and one with both zero does not.
  TParentTable back = ReadParentTable(dir_.path());
  EXPECT_EQ(back.state, TParentTableState::kOk);
  ASSERT_EQ(back.entries.size(), 3u);
  EXPECT_EQ(back.entries[0].connection, 0xA1B2C3D4u);
  EXPECT_EQ(back.entries[0].server_id, 7);
  EXPECT_TRUE(back.entries[0].Connected());
  EXPECT_EQ(back.entries[1].number, 300);
  EXPECT_FALSE(back.entries[1].Connected());
  EXPECT_EQ(back.entries[2].name, std::string(60, 'X'));
}

TEST_F(ParentTableTest, ReadsEachKindOfFile) {
  Bytes one_entry = ParentHeaderBytes();
  Append(one_entry, ParentEntryBytes(4, "ONE", 9, 3));
  Bytes bad_header = one_entry;
  bad_header[40] = 'x';  // one of the spaces
  // A name that claims 200 bytes: it would run over the connection fields.
  Bytes long_name = ParentHeaderBytes();
  Append(long_name, ParentEntryBytes(5, "LONG", 0x01020304, 6, 200));
  Append(long_name, ParentEntryBytes(6, "NEXT"));
  Bytes cut_short = one_entry;
  // Thirty zero bytes, fewer than an entry's 69, trail the last full entry.
  cut_short.resize(cut_short.size() + 30, 0);
  Bytes too_many = ParentHeaderBytes();
  // 251 entries: one more than the table may hold.
  for (int i = 1; i <= 251; ++i) Append(too_many, ParentEntryBytes(static_cast<uint16_t>(i), "P"));

  struct Case {
    const char* what;
    std::optional<Bytes> bytes;  // nullopt: no file
    TParentTableState state;
    size_t entries;
  } cases[] = {
      {"missing", std::nullopt, TParentTableState::kMissing, 0},
      {"empty", Bytes{}, TParentTableState::kEmptyFile, 0},
      {"header only", ParentHeaderBytes(), TParentTableState::kOk, 0},
      {"one entry", one_entry, TParentTableState::kOk, 1},
      {"header differs in a space", bad_header, TParentTableState::kBadHeader, 0},
      {"shorter than a header", Bytes(20, ' '), TParentTableState::kBadHeader, 0},
      {"name length beyond its field", long_name, TParentTableState::kDamaged, 2},
      {"last record cut short", cut_short, TParentTableState::kDamaged, 1},
      {"251 entries", too_many, TParentTableState::kDamaged, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is removed before each case so that the missing and empty cases start clean. A
    // damaged table still returns what it read: both entries around the long name, the one full
    // entry before the cut, and the first 250 of 251.
    std::filesystem::remove(File());
    if (c.bytes) WriteBytes(File(), *c.bytes);
    TParentTable t = ReadParentTable(dir_.path());
    EXPECT_EQ(t.state, c.state);
    EXPECT_EQ(t.entries.size(), c.entries);
  }

  // The damaged name is cut to its field and the fields after it are read where they stand.
  WriteBytes(File(), long_name);
  // The fields after the name sit at fixed offsets, so a bad length spoils only the name.
  TParentTable t = ReadParentTable(dir_.path());
  ASSERT_EQ(t.entries.size(), 2u);
  EXPECT_EQ(t.entries[0].name.size(), 60u);
  EXPECT_EQ(t.entries[0].connection, 0x01020304u);
  EXPECT_EQ(t.entries[0].server_id, 6);
  EXPECT_EQ(t.entries[1].name, "NEXT");
}

TEST_F(ParentTableTest, CountsEntriesAtFullWidthFromTheSize) {
  // With no table the answer is nullopt. Otherwise the count is the size divided by 69, floored,
  // less one for the header and never below 0. So 206 bytes give 2 - 1 = 1, and 69 × 257 gives
  // 256, past the 250 the reader keeps, since only the size is looked at.
  EXPECT_EQ(CountParentEntries(dir_.path()), std::nullopt);
  const std::pair<size_t, size_t> cases[] = {
      {0, 0}, {68, 0}, {69, 0}, {69 * 2, 1}, {69 * 2 + 68, 1}, {69 * 256, 255}, {69 * 257, 256},
  };
  for (auto [size, count] : cases) {
    WriteBytes(File(), Bytes(size, ' '));
    EXPECT_EQ(CountParentEntries(dir_.path()), count) << size << " bytes";
  }
}

TEST_F(ParentTableTest, FindsTheTableWhateverTheCaseOfItsName) {
  Bytes bytes = ParentHeaderBytes();
  Append(bytes, ParentEntryBytes(1, "LOWER"));
  // The reader, the counter and the writer each find the table under its lower-case name.
  WriteBytes(dir_ / "dblist.par", bytes);
  TParentTable t = ReadParentTable(dir_.path());
  ASSERT_EQ(t.state, TParentTableState::kOk);
  ASSERT_EQ(t.entries.size(), 1u);
  EXPECT_EQ(CountParentEntries(dir_.path()), 1u);

  // Rewriting keeps the file's own name: no second table appears beside it.
  std::error_code ec;
  ASSERT_TRUE(WriteParentTable(dir_.path(), {}, ec));
  EXPECT_EQ(ReadBytes(dir_ / "dblist.par"), ParentHeaderBytes());
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(ParentTableTest, SubFieldSelectTablesComeAndGoWithTheirEntry) {
  std::error_code ec;
  ASSERT_TRUE(CreateSubFieldSelectTable(dir_.path(), 12, ec));
  // A new select table is its 28-byte signature plus five spaces, 33 bytes in all.
  Bytes expected = Signature("TIMU Sub Field Select Table");
  AppendFill(expected, 5, ' ');
  ASSERT_EQ(expected.size(), 33u);
  EXPECT_EQ(ReadBytes(dir_ / "FST12.DEF"), expected);

  WriteBytes(dir_ / "FSTFS12.DEF", {1});
  WriteBytes(dir_ / "fstfc12.def", {1});
  WriteBytes(dir_ / "FST1.DEF", {1});
  // Only number 12's three files go, found whatever their case. FST1.DEF differs only by a digit
  // and stays.
  DeleteParentFiles(dir_.path(), 12);
  for (const char* gone : {"FST12.DEF", "FSTFS12.DEF", "fstfc12.def"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / gone)) << gone;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "FST1.DEF"));
  DeleteParentFiles(dir_.path(), 40);  // nothing there: nothing happens
}

}  // namespace
}  // namespace orv::test
