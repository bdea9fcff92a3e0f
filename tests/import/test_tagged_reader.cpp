// The tagged text reader over small files written here and over the real files of others.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "import/tagged_reader.h"
#include "support/sample_data.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// Start text "*** ", one header line under field 1, tags in columns 1-3, text from column 5.
TTaggedSettings Stars(int header_lines = 1) {
  TTaggedSettings s;
  s.start_text = "*** ";
  s.header_lines = header_lines;
  s.header_field = 1;
  s.tag_column = 1;
  s.tag_width = 3;
  s.content_column = 5;
  return s;
}

using Fields = std::vector<std::pair<uint16_t, std::string>>;

struct Read {
  std::vector<Fields> records;
  TReadResult last = TReadResult::kEnd;
  std::vector<TSkippedStretch> skipped;
};

Read ReadText(const std::string& text, const TTaggedSettings& settings) {
  test::TempDir dir;
  test::WriteFile(dir / "in.txt", text);
  TTaggedTextMngr reader(dir / "in.txt", settings);
  Read r;
  EXPECT_TRUE(reader.Start());
  TImpRecord rec;
  // Bounded: a reader that never moves on fails here instead of hanging.
  for (int guard = 0; guard < 1000; ++guard) {
    r.last = reader.ReadRecord(rec);
    if (r.last != TReadResult::kRecord) break;
    Fields f;
    for (size_t i = 0; i < rec.dir.size(); ++i) f.emplace_back(rec.dir[i].tag, rec.Field(i));
    r.records.push_back(f);
  }
  EXPECT_NE(r.last, TReadResult::kRecord) << "the reader does not move on";
  r.skipped = reader.Skipped().Items();
  reader.End();
  return r;
}

TEST(TaggedReader, Records) {
  const std::string example = "*** 12\n245 Title\n    of the book\n100 Author\n";
  struct Case {
    const char* name;
    std::string text;
    TTaggedSettings settings;
    std::vector<Fields> records;
    size_t skipped;
  } cases[] = {
      {"the layout's example",
       example,
       Stars(),
       {{{1, "*** 12"}, {245, "Title of the book"}, {100, "Author"}}},
       0},
      {"CR LF, lone CR and LF all end lines",
       "*** 12\r\n245 Title\r    of the book\n100 Author",
       Stars(),
       {{{1, "*** 12"}, {245, "Title of the book"}, {100, "Author"}}},
       0},
      {"a blank line between field lines",
       "*** 1\n245 A\n   \n\n100 B\n",
       Stars(),
       {{{1, "*** 1"}, {245, "A"}, {100, "B"}}},
       0},
      {"a line of letters ends the record; lines up to the next start skipped",
       "*** 1\n245 A\nABC stray\n100 lost\n*** 2\n300 C\n",
       Stars(),
       {{{1, "*** 1"}, {245, "A"}}, {{1, "*** 2"}, {300, "C"}}},
       1},
      {"no start line at all", "245 A\n100 B\n", Stars(), {}, 1},
      {"start text compared in upper case",
       "  *** x\n245 a\n",
       [] {
         TTaggedSettings s = Stars();
         s.start_text = "*** X";
         return s;
       }(),
       {{{1, "*** x"}, {245, "a"}}},
       0},
      {"a tab is no blank", "*** 1\n\t\n245 A\n", Stars(), {{{1, "*** 1"}}}, 1},
      {"column 0 counts as 1",
       "*** 1\n245 A\n",
       [] {
         TTaggedSettings s = Stars();
         s.tag_column = 0;
         return s;
       }(),
       {{{1, "*** 1"}, {245, "A"}}},
       0},
      {"two header lines",
       "*** 1\nsecond\n245 A\n",
       Stars(2),
       {{{1, "*** 1"}, {1, "second"}, {245, "A"}}},
       0},
      {"header lines up to the first numbered line",
       "*** 1\nmore\n000 cont\n245 A\n",
       Stars(0),
       {{{1, "*** 1"}, {1, "more"}, {1, "000 cont"}, {245, "A"}}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = ReadText(c.text, c.settings);
    EXPECT_EQ(r.last, TReadResult::kEnd);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.skipped.size(), c.skipped);
  }
}

TEST(TaggedReader, LongLinesAndLimits) {
  // A line of 300 bytes gives its first 255.
  Read r = ReadText("*** 1\n245 " + std::string(296, 'x') + "\n", Stars());
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0][1].second, std::string(251, 'x'));
  // With every line up to the first field line in the header, the header still keeps to
  // 500 entries.
  std::string many = "*** 1\n";
  for (int i = 0; i < 700; ++i) many += "header line " + std::to_string(i) + "\n";
  many += "245 A\n";
  r = ReadText(many, Stars(0));
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].size(), 500u);
  // A field whose continuations pass 65530 bytes keeps what fits.
  std::string big = "*** 1\n245 start\n";
  for (int i = 0; i < 300; ++i) big += "    " + std::string(250, 'c') + "\n";
  r = ReadText(big, Stars());
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_LE(r.records[0][1].second.size(), 65530u);
  EXPECT_GT(r.records[0][1].second.size(), 65000u);
}

// With no header line count and a start text that is itself a field number, the reader
// still moves from record to record.
TEST(TaggedReader, NumericStartLineMovesOn) {
  TTaggedSettings s = Stars(0);
  s.start_text = "001";
  Read r = ReadText("001 one\n245 A\n001 two\n245 B\n", s);
  EXPECT_EQ(r.last, TReadResult::kEnd);
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0], (Fields{{1, "001 one"}, {245, "A"}}));
  EXPECT_EQ(r.records[1], (Fields{{1, "001 two"}, {245, "B"}}));
  // An empty start text: every line starts a record (the last one, with no line after its
  // header, is a failed read).
  s.start_text = "";
  r = ReadText("a\nb\nc\n", s);
  EXPECT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.last, TReadResult::kFailed);
}

TEST(TaggedReader, FileEndingInsideAHeader) {
  Read r = ReadText("*** 1\n245 A\n*** 2\n", Stars(2));
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.last, TReadResult::kFailed);
  ASSERT_EQ(r.skipped.size(), 1u);
  EXPECT_EQ(r.skipped[0].at, 12u);
  EXPECT_NE(r.skipped[0].why.find("header"), std::string::npos);
}

TEST(TaggedReader, Survey) {
  test::TempDir dir;
  test::WriteFile(dir / "in.txt",
                  "*** 1\n650 x^aOne\n650 y^bTwo\n245 T\n*** 2\n650 z\n245 t^\n100 n^dd\n");
  TTaggedTextMngr reader(dir / "in.txt", Stars());
  std::optional<TSurveyResult> s = reader.FieldSurvey('^');
  ASSERT_TRUE(s);
  EXPECT_EQ(s->records, 2u);
  ASSERT_EQ(s->fields.size(), 4u);
  EXPECT_EQ(s->fields[0].fld_Tag, 1);
  EXPECT_EQ(s->fields[0].fld_Name, "Record Header");
  EXPECT_EQ(s->fields[1].fld_Tag, 650);
  EXPECT_EQ(s->fields[1].fld_Repeatable, 1);
  EXPECT_EQ(s->fields[1].fld_SubFieldSet, 1u | 2u | 4u);
  EXPECT_EQ(s->fields[2].fld_Tag, 245);
  EXPECT_EQ(s->fields[2].fld_SubFieldSet, 1u);
  EXPECT_EQ(s->fields[3].fld_SubFieldSet, 1u | 16u);
  // No field at all.
  test::WriteFile(dir / "none.txt", "nothing here\n");
  TTaggedTextMngr empty(dir / "none.txt", Stars());
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "هيچ فيلدى در فايل يافت نشد.");
  EXPECT_FALSE(empty.FieldSurvey('^'));
}

TEST(TaggedReader, RealFiles) {
  const std::string dir = test::SampleDataDir() + "/tagged/";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no sample data at " << dir;
  TTaggedSettings mrk;  // "=LDR  ..." then "=245  10$a..."
  mrk.start_text = "=LDR";
  mrk.header_lines = 1;
  mrk.header_field = 0;
  mrk.tag_column = 2;
  mrk.tag_width = 3;
  mrk.content_column = 7;
  TTaggedSettings mab;  // "### 00001nM2..." then "100 Bellmann, Lutz"
  mab.start_text = "### ";
  mab.header_lines = 1;
  mab.header_field = 1;
  mab.tag_column = 1;
  mab.tag_width = 3;
  mab.content_column = 5;
  struct Case {
    const char* file;
    TTaggedSettings settings;
    uint64_t records;
    size_t skipped;
  } cases[] = {
      {"marc4j__brkrtest.mrk", mrk, 8, 0},
      {"nyu__per_273r_pkgd_marc_final.mrk", mrk, 273, 0},
      {"nyu__ARA-75r.mrk", mrk, 75, 0},
      // 65 fields go on in lines without a field number (the rest of such a record is
      // passed over).
      {"xbib__mab_diskette_DE-Bo410-sample.ma2", mab, 503, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TTaggedTextMngr reader(dir + c.file, c.settings);
    std::optional<TSurveyResult> s = reader.FieldSurvey('$');
    ASSERT_TRUE(s);
    EXPECT_EQ(s->records, c.records);
    EXPECT_EQ(reader.Skipped().Items().size(), c.skipped);
  }
}

}  // namespace
}  // namespace orv
