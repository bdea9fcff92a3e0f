// The DBF reader over small tables written here and over the real tables of others.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "import/dbf_reader.h"
#include "support/sample_data.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::DbfTable;

TEST(DbfReader, HeaderAndRecords) {
  test::TempDir dir;
  // Header length 97: two fields; record length 20.
  test::WriteFile(dir / "t.dbf",
                  DbfTable({{std::string("TITLE", 5), 9}, {"NOTE", 10}},
                           {{"", " X"}, {"Book", "Long note"}, {"Third", ""}, {"Gone", "Del"}}, 97,
                           -1, {' ', ' ', ' ', '*'}));
  TDBFMngr reader(dir / "t.dbf");
  ASSERT_TRUE(reader.Ready());
  EXPECT_EQ(reader.FieldCount(), 2);
  EXPECT_EQ(reader.RecordCount(), 4u);
  EXPECT_EQ(reader.RecordLength(), 20u);
  EXPECT_EQ(reader.FieldName(1), "TITLE");
  EXPECT_EQ(reader.FieldName(2), "NOTE");
  TImpRecord rec;
  // A blank first field and "X" between blanks: one entry (2, 0, 1).
  ASSERT_TRUE(reader.ReadRecord(1, rec));
  EXPECT_EQ(rec.dir, (std::vector<TImpDirEntry>{{2, 0, 1}}));
  EXPECT_EQ(rec.data, "X");
  ASSERT_TRUE(reader.ReadRecord(2, rec));
  EXPECT_EQ(rec.dir, (std::vector<TImpDirEntry>{{1, 0, 4}, {2, 4, 9}}));
  EXPECT_EQ(rec.data, "BookLong note");
  // Record 3 from byte 97 + 2 x 20 = 137.
  ASSERT_TRUE(reader.ReadRecord(3, rec));
  EXPECT_EQ(rec.data, "Third");
  // A record marked deleted is read like the others.
  ASSERT_TRUE(reader.ReadRecord(4, rec));
  EXPECT_EQ(rec.data, "GoneDel");
  std::optional<TSurveyResult> s = reader.FieldSurvey(' ');
  ASSERT_TRUE(s);
  EXPECT_EQ(s->records, 4u);
  ASSERT_EQ(s->fields.size(), 2u);
  // In order of first appearance: field 2 first; named after the table's fields.
  EXPECT_EQ(s->fields[0].fld_Tag, 2);
  EXPECT_EQ(s->fields[0].fld_Name, "NOTE");
  EXPECT_EQ(s->fields[1].fld_Name, "TITLE");
  EXPECT_EQ(s->fields[1].fld_Repeatable, 0);
}

TEST(DbfReader, RefusedHeaders) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"shorter than its header", std::string(20, '\0'), "خطا حين خواندن Header فايل DBF."},
      {"header length 33: no field", DbfTable({{"A", 5}}, {{"x"}}, 33), "فايل DBF فاقد فيلد"},
      {"header length 20: below one field",
       DbfTable({{"A", 5}}, {{"x"}}).replace(8, 2, std::string("\x14\x00", 2)),
       "فايل DBF فاقد فيلد"},
      {"header length 0", DbfTable({{"A", 5}}, {}, 0).replace(8, 2, std::string(2, '\0')),
       "فايل DBF فاقد فيلد"},
      {"header length 8225", DbfTable({{"A", 5}}, {}, 8225),
       "بيش از گنجايش سيستم (??"
       "?)"},
      {"record length above 65000",
       DbfTable({{"A", 5}}, {}).replace(10, 2, std::string("\xE9\xFD", 2)), "(64 کيلوبايت)"},
      {"fields longer than the record",
       DbfTable({{"A", 5}, {"B", 5}}, {}).replace(10, 2, std::string("\x0A\x00", 2)),
       "مجموع اندازه فيلدهاى فايل DBF"},
      {"descriptors cut short", DbfTable({{"A", 5}, {"B", 5}}, {}).substr(0, 70),
       "خطا حين خواندن فهرست فيلدهاى فايل DBF."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "t.dbf", c.bytes);
    test::ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, c.message);
    TDBFMngr reader(dir / "t.dbf");
    EXPECT_FALSE(reader.Ready());
  }
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "خطا حين دستيبابى به فايل DBF.");
  TDBFMngr missing("/nonexistent/t.dbf");
  EXPECT_FALSE(missing.Ready());
}

TEST(DbfReader, FieldsEndAtTheHeadersEndMark) {
  // A header longer than its descriptors (room after the end mark, as some writers leave).
  test::TempDir dir;
  std::string table = DbfTable({{"A", 3}, {"B", 3}}, {{"one", "two"}}, 32 + 2 * 32 + 1 + 263);
  test::WriteFile(dir / "t.dbf", table);
  TDBFMngr reader(dir / "t.dbf");
  ASSERT_TRUE(reader.Ready());
  EXPECT_EQ(reader.FieldCount(), 2);
  TImpRecord rec;
  ASSERT_TRUE(reader.ReadRecord(1, rec));
  EXPECT_EQ(rec.data, "onetwo");
}

TEST(DbfReader, TruncatedTable) {
  test::TempDir dir;
  std::string table = DbfTable({{"A", 4}}, {{"r1"}, {"r2"}, {"r3"}});
  table.resize(table.size() - 2);  // the third record is cut short
  test::WriteFile(dir / "t.dbf", table);
  TDBFMngr reader(dir / "t.dbf");
  ASSERT_TRUE(reader.Ready());
  TImpRecord rec;
  EXPECT_TRUE(reader.ReadRecord(2, rec));
  {
    test::ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "خواندن از فايل DBF ميسر نيست.");
    EXPECT_FALSE(reader.ReadRecord(3, rec));
  }
  // The survey stops there and tells where.
  std::optional<TSurveyResult> s = reader.FieldSurvey(' ');
  ASSERT_TRUE(s);
  EXPECT_EQ(s->records, 2u);
  ASSERT_EQ(reader.Skipped().Items().size(), 1u);
  EXPECT_EQ(reader.Skipped().Items()[0].at, 65u + 2 * 5);  // header 65, records of 5
  EXPECT_EQ(reader.Skipped().Items()[0].bytes, 3u);
  EXPECT_EQ(reader.Skipped().Items()[0].record, 3u);
}

TEST(DbfReader, RealTables) {
  const std::string dir = test::SampleDataDir() + "/dbf/";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no sample data at " << dir;
  struct Case {
    const char* file;
    int fields;
    uint32_t records;
  } cases[] = {
      {"ruby-dbf__dbase_03.dbf", 31, 14},      {"dbffile__WSPMST.DBF", 32, 6802},
      {"pyshp__blockgroups.dbf", 43, 663},     {"pyshp__edit.dbf", 2, 663},
      {"ruby-dbf__dbase_30.dbf", 145, 34},  // a header with room after its end mark
      {"ruby-dbf__foxprodb_calls.dbf", 6, 16}, {"ruby-dbf__dbase_f5.dbf", 59, 975},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TDBFMngr reader(dir + c.file);
    ASSERT_TRUE(reader.Ready());
    EXPECT_EQ(reader.FieldCount(), c.fields);
    EXPECT_EQ(reader.RecordCount(), c.records);
    std::optional<TSurveyResult> s = reader.FieldSurvey(' ');
    ASSERT_TRUE(s);
    EXPECT_EQ(s->records, c.records);
    EXPECT_TRUE(reader.Skipped().Items().empty());
  }
  // Tables this reader cannot take: a dBASE II header, a header without fields.
  for (const char* file : {"ruby-dbf__dbase_02.dbf", "ruby-dbf__polygon.dbf"}) {
    SCOPED_TRACE(file);
    test::ScriptedUI ui;
    ui.ExpectAny();
    TDBFMngr reader(dir + file);
    EXPECT_FALSE(reader.Ready());
  }
}

}  // namespace
}  // namespace orv
