// The ISO 2709 reader over small files written here and over the real files of others.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "fixtures.h"
#include "import/iso_reader.h"
#include "support/sample_data.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::Digits;
using test::IsoRecord;
using test::Utf8Characters;
using test::WithStatedLength;

struct ReadAll {
  std::optional<uint64_t> counted;
  std::vector<TImpRecord> records;
  std::vector<TSkippedStretch> skipped;         // of the reading pass
  std::vector<TSkippedStretch> count_skipped;   // of the counting pass
  std::vector<TRepairedRecord> repaired;        // of the reading pass
  std::vector<TRepairedRecord> count_repaired;  // of the counting pass
};

ReadAll ReadFile(const std::string& path) {
  ReadAll r;
  TIsoMngr reader(path);
  EXPECT_TRUE(reader.Ready());
  r.counted = reader.CountRecords();
  r.count_skipped = reader.Skipped().Items();
  r.count_repaired = reader.Skipped().Repaired();
  EXPECT_TRUE(reader.Open());
  TImpRecord rec;
  TReadResult result;
  while ((result = reader.ReadRecord(rec)) == TReadResult::kRecord) r.records.push_back(rec);
  EXPECT_EQ(result, TReadResult::kEnd);
  EXPECT_TRUE(reader.Eof());
  r.skipped = reader.Skipped().Items();
  r.repaired = reader.Skipped().Repaired();
  reader.Close();
  return r;
}

ReadAll ReadBytes(const std::string& bytes) {
  test::TempDir dir;
  test::WriteFile(dir / "in.iso", bytes);
  return ReadFile(dir / "in.iso");
}

std::string FieldText(const TImpRecord& r, size_t i) { return std::string(r.Field(i)); }

// The record of the layout's own example: length 93, base 49, entries 245/0013/00000 and
// 100/0005/00013.
TEST(IsoReader, LayoutExampleSortsByTagAndDropsTerminators) {
  const std::string data =
      std::string("A title here\x1E") + "Auth\x1E" + std::string(25, 'x') + "\x1D";
  const std::string record =
      "00093nam a2200049   4500"
      "245001300000"
      "100000500013"
      "\x1E" +
      data;
  ASSERT_EQ(record.size(), 93u);
  ReadAll r = ReadBytes(record);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.counted, 1u);
  const std::vector<TImpDirEntry> expected{{100, 13, 4}, {245, 0, 12}};
  EXPECT_EQ(r.records[0].dir, expected);
  EXPECT_EQ(r.records[0].data, data);
  EXPECT_TRUE(r.skipped.empty());
}

TEST(IsoReader, WellFormedShapes) {
  const std::string two = IsoRecord({{245, "Title"}, {650, "One"}, {100, "Author"}, {650, "Two"}});
  std::string wrapped;  // CR LF after every 80 bytes, even inside the data
  for (size_t i = 0; i < two.size(); i += 80) wrapped += two.substr(i, 80) + "\r\n";
  const std::string no_fields =
      "00027nam a2200025   4500\x1E"
      "x\x1D";
  struct Case {
    const char* name;
    std::string bytes;
    size_t records;
  } cases[] = {
      {"empty file", "", 0},
      {"one record", two, 1},
      {"broken into lines", wrapped, 1},
      {"base address 25: no directory", no_fields, 1},
      {"three records", two + two + two, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadAll r = ReadBytes(c.bytes);
    EXPECT_EQ(r.counted, c.records);
    ASSERT_EQ(r.records.size(), c.records);
    EXPECT_TRUE(r.skipped.empty());
    EXPECT_TRUE(r.count_skipped.empty());
  }
  ReadAll r = ReadBytes(wrapped);
  ReadAll plain = ReadBytes(two);
  EXPECT_EQ(r.records[0].data, plain.records[0].data);
  EXPECT_EQ(r.records[0].dir, plain.records[0].dir);
  // Two entries of tag 650 keep their order.
  ASSERT_EQ(plain.records[0].dir.size(), 4u);
  EXPECT_EQ(FieldText(plain.records[0], 0), "Author");
  EXPECT_EQ(FieldText(plain.records[0], 2), "One");
  EXPECT_EQ(FieldText(plain.records[0], 3), "Two");
  ReadAll empty = ReadBytes(no_fields);
  EXPECT_TRUE(empty.records[0].dir.empty());
  EXPECT_EQ(empty.records[0].data, "x\x1D");
}

// What damage does: which records survive and which stretches are reported, where.
TEST(IsoReader, DamagedStretchesAreSkippedAndReported) {
  const std::string a = IsoRecord({{245, "First"}});
  const std::string b = IsoRecord({{245, "Second"}, {100, "B"}});
  const std::string third = IsoRecord({{245, "Third"}});
  // A directory entry whose start needs 17 bits (70531).
  std::string far_start = IsoRecord({{245, "Far"}});
  far_start.replace(24 + 7, 5, "70531");
  std::string one_past = IsoRecord({{245, "Past"}});  // length 6 at start 0 of 6 data bytes
  one_past.replace(24 + 3, 4, "0007");
  std::string bad_leader = IsoRecord({{245, "Leader"}});
  bad_leader[14] = 'x';
  std::string bad_directory = IsoRecord({{245, "Dir"}});
  bad_directory[24 + 1] = 'A';
  std::string too_many;  // 501 entries
  {
    std::string dir;
    for (int i = 0; i < 501; ++i) dir += "245000000000";
    too_many = Digits(24 + dir.size() + 1 + 1, 5) + "nam a22" + Digits(24 + dir.size() + 1, 5) +
               "   4500" + dir + "\x1E\x1D";
  }
  const std::string big_record = IsoRecord({{245, std::string(70000, 'b')}});  // 70002 data bytes
  const std::string tiny = "00003";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> firsts;                        // the first field of each record read
    std::vector<std::pair<uint64_t, std::string>> skipped;  // (at, part of why)
  } cases[] = {
      {"1Dh between records", a + "\x1D" + b, {"First", "Second"}, {{a.size(), "begin no record"}}},
      {"1Ah between records", a + "\x1A" + b, {"First", "Second"}, {{a.size(), "begin no record"}}},
      {"00h between records",
       a + std::string(1, '\0') + b,
       {"First", "Second"},
       {{a.size(), "begin no record"}}},
      {"newline between records", a + "\n" + b, {"First", "Second"}, {}},
      {"three junk bytes at the end",
       a + b + "\x1A\x00\x1D",
       {"First", "Second"},
       {{a.size() + b.size(), "begin no record"}}},
      {"12a45 where the third record begins",
       a + b + "12a45" + third.substr(5) + a,
       {"First", "Second", "First"},
       {{a.size() + b.size(), "begin no record"}}},
      {"start beyond 16 bits",
       a + far_start + b,
       {"First", "Second"},
       {{a.size(), "outside the data"}}},
      {"field one byte past the data",
       a + one_past + b,
       {"First", "Second"},
       {{a.size(), "outside the data"}}},
      {"bad leader", a + bad_leader + b, {"First", "Second"}, {{a.size(), "leader"}}},
      {"bad directory", a + bad_directory + b, {"First", "Second"}, {{a.size(), "not all digits"}}},
      {"501 directory entries", a + too_many + b, {"First", "Second"}, {{a.size(), "at most 500"}}},
      {"more than 65530 data bytes",
       a + big_record + b,
       {"First", "Second"},
       {{a.size(), "at most 65530"}}},
      {"record length below 5", a + tiny + b, {"First", "Second"}, {{a.size(), "below 25"}}},
      {"truncated last record",
       a + b.substr(0, b.size() - 7),
       {"First"},
       {{a.size(), "past the end of the file"}}},
      {"truncated leader", a + "0012", {"First"}, {{a.size(), "begin no record"}}},
      // A length that leaves out the record terminator: the record ends with the directory's
      // closing byte as its length says, and the terminator after it is passed over.
      {"length one short of the record terminator",
       a + WithStatedLength(b, b.size() - 1) + a,
       {"First", "Second", "First"},
       {{a.size() + b.size() - 1, "begin no record"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadAll r = ReadBytes(c.bytes);
    ASSERT_EQ(r.records.size(), c.firsts.size());
    EXPECT_EQ(r.counted, c.firsts.size());
    for (size_t i = 0; i < c.firsts.size(); ++i) {
      const TImpRecord& rec = r.records[i];
      ASSERT_FALSE(rec.dir.empty());
      // The first field of tag 245 (tag 100 sorts first in b).
      EXPECT_EQ(FieldText(rec, rec.dir.size() - 1), c.firsts[i]);
    }
    EXPECT_TRUE(r.repaired.empty());
    ASSERT_EQ(r.skipped.size(), c.skipped.size());
    for (size_t i = 0; i < c.skipped.size(); ++i) {
      EXPECT_EQ(r.skipped[i].at, c.skipped[i].first);
      EXPECT_NE(r.skipped[i].why.find(c.skipped[i].second), std::string::npos) << r.skipped[i].why;
      EXPECT_GT(r.skipped[i].bytes, 0u);
      // The counting pass finds the same stretches.
      EXPECT_EQ(r.count_skipped[i].at, r.skipped[i].at);
      EXPECT_EQ(r.count_skipped[i].bytes, r.skipped[i].bytes);
    }
  }
}

// A directory entry with one byte that is no digit, at each of its twelve places, is refused:
// bytes just below and above the digits, letters, blanks, control bytes, terminators and bytes
// at the top of the range.
TEST(IsoReader, EveryByteOfADirectoryEntryMustBeADigit) {
  const std::string a = IsoRecord({{245, "First"}});
  const std::string b = IsoRecord({{245, "Second"}});
  const std::string good = IsoRecord({{100, "Name"}, {245, "Title"}});
  const char bad_bytes[] = {'/', ':', '?', ' ', 'A', '\x00', '\x1E', '\x1D', '\xB0', '\xFA', '\xFF'};
  for (size_t place = 0; place < 12; ++place) {
    for (const char bad : bad_bytes) {
      std::string damaged = good;
      damaged[24 + 12 + place] = bad;  // the second entry
      SCOPED_TRACE("place " + std::to_string(place) + ", byte " +
                   std::to_string(static_cast<uint8_t>(bad)));
      const ReadAll r = ReadBytes(a + damaged + b);
      ASSERT_EQ(r.records.size(), 2u);
      EXPECT_EQ(r.counted, 2u);
      ASSERT_EQ(r.skipped.size(), 1u);
      EXPECT_EQ(r.skipped[0].at, a.size());
      EXPECT_NE(r.skipped[0].why.find("directory entry 2 is not all digits"), std::string::npos)
          << r.skipped[0].why;
    }
  }
  // Undamaged, it reads with both fields.
  const ReadAll r = ReadBytes(a + good + b);
  ASSERT_EQ(r.records.size(), 3u);
  ASSERT_EQ(r.records[1].dir.size(), 2u);
  EXPECT_EQ(r.records[1].dir[0], (TImpDirEntry{100, 0, 4}));
  EXPECT_EQ(r.records[1].dir[1], (TImpDirEntry{245, 5, 5}));
}

// Records whose stated length is wrong while their directory, their field terminators and a
// record terminator agree on another length: each kind made from a well-formed record, read
// exactly as that record reads, and logged as repaired where it stands.
TEST(IsoReader, RecordsWithAWrongLengthAreTakenAtTheLengthTheirPartsAgreeOn) {
  const std::string a = IsoRecord({{245, "First"}});
  const std::string b = IsoRecord({{245, "Second"}, {100, "B"}});
  // Persian text in UTF-8: two bytes a letter.
  const std::string good =
      IsoRecord({{245, "\xDA\xA9\xD8\xAA\xD8\xA7\xD8\xA8 \xD9\x81\xD8\xA7\xD8\xB1\xD8\xB3\xDB\x8C"},
                 {100, "\xD9\x86\xD9\x88\xDB\x8C\xD8\xB3\xD9\x86\xD8\xAF\xD9\x87"}});
  const TImpRecord expected = ReadBytes(good).records.at(0);
  const size_t n = good.size();
  const std::string in_characters = WithStatedLength(good, Utf8Characters(good));
  ASSERT_EQ(Utf8Characters(good) + 16, n);  // 16 letters of two bytes
  auto hashes = [](std::string s) {
    for (char& c : s) {
      if (c == '\x1E' || c == '\x1D') c = '#';
    }
    return s;
  };
  std::string wrapped;  // CR LF after every 50 bytes
  for (size_t i = 0; i < in_characters.size(); i += 50)
    wrapped += in_characters.substr(i, 50) + "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    size_t records;                // in all; the repaired ones read as `good`
    std::vector<size_t> repaired;  // the places of the repaired records among those read, from 0
    std::vector<std::pair<uint64_t, uint64_t>> at;  // (at, bytes) of each repair in the file
    std::vector<uint64_t> stated;
    size_t skipped = 0;
  } cases[] = {
      {"one record whose leader length is 15 bytes short",
       WithStatedLength(good, n - 15),
       1,
       {0},
       {{0, n}},
       {n - 15}},
      {"length counted in characters, records after it",
       a + in_characters + b,
       3,
       {1},
       {{a.size(), n}},
       {Utf8Characters(good)}},
      {"two in a row counted in characters",
       a + in_characters + in_characters + b,
       4,
       {1, 2},
       {{a.size(), n}, {a.size() + n, n}},
       {Utf8Characters(good), Utf8Characters(good)}},
      {"length counted in characters, last in the file",
       a + in_characters,
       2,
       {1},
       {{a.size(), n}},
       {Utf8Characters(good)}},
      {"terminator 3 bytes before the stated length",
       a + WithStatedLength(good, n + 3) + b,
       3,
       {1},
       {{a.size(), n}},
       {n + 3}},
      {"terminator 3 bytes before the stated length, at the end of the file",
       a + WithStatedLength(good, n + 3),
       2,
       {1},
       {{a.size(), n}},
       {n + 3}},
      {"terminator 4 bytes after the stated length",
       a + WithStatedLength(good, n - 4) + b,
       3,
       {1},
       {{a.size(), n}},
       {n - 4}},
      {"stated length below 25", WithStatedLength(good, 7) + b, 2, {0}, {{0, n}}, {7}},
      {"after bytes that begin no record",
       a + "\x1A\x1A" + in_characters + b,
       3,
       {1},
       {{a.size() + 2, n}},
       {Utf8Characters(good)},
       1},
      {"broken into lines",
       a + wrapped,
       2,
       {1},
       {{a.size(), wrapped.size()}},
       {Utf8Characters(good)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadAll r = ReadBytes(c.bytes);
    EXPECT_EQ(r.counted, c.records);
    ASSERT_EQ(r.records.size(), c.records);
    EXPECT_EQ(r.skipped.size(), c.skipped);
    ASSERT_EQ(r.repaired.size(), c.repaired.size());
    for (size_t i = 0; i < c.repaired.size(); ++i) {
      const TImpRecord& rec = r.records[c.repaired[i]];
      EXPECT_EQ(rec.dir, expected.dir);
      EXPECT_EQ(rec.data, expected.data);
      const TRepairedRecord& log = r.repaired[i];
      EXPECT_EQ(log.at, c.at[i].first);
      EXPECT_EQ(log.bytes, c.at[i].second);
      EXPECT_EQ(log.stated, c.stated[i]);
      EXPECT_EQ(log.record, c.repaired[i] + 1);
      EXPECT_NE(log.why.find("agree on " + std::to_string(n)), std::string::npos) << log.why;
      // The counting pass repairs the same records.
      ASSERT_EQ(r.count_repaired.size(), r.repaired.size());
      EXPECT_EQ(r.count_repaired[i].at, log.at);
      EXPECT_EQ(r.count_repaired[i].bytes, log.bytes);
    }
  }

  // Files that end fields and records with one byte.
  ReadAll r = ReadBytes(hashes(a) + hashes(WithStatedLength(good, n + 3)) + hashes(b));
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(r.counted, 3u);
  ASSERT_EQ(r.repaired.size(), 1u);
  EXPECT_EQ(r.repaired[0].at, a.size());
  EXPECT_EQ(r.repaired[0].bytes, n);
  EXPECT_EQ(r.records[1].dir, expected.dir);
  EXPECT_TRUE(r.skipped.empty());
}

// A wrong length whose record does not agree with itself on another one stays skipped, and
// the records around it are read.
TEST(IsoReader, WrongLengthsWithoutAgreementStaySkipped) {
  const std::string a = IsoRecord({{245, "First"}});
  const std::string b = IsoRecord({{245, "Second"}});
  const std::string good = IsoRecord({{245, "Title"}, {100, "Name"}});
  const size_t n = good.size();
  auto damaged = [&](size_t at, char c) {
    std::string s = WithStatedLength(good, n + 3);
    s[at] = c;
    return s;
  };
  const size_t data = 24 + 2 * 12 + 1;  // where the data begins
  std::string no_field =
      "00027nam a2200025   4500\x1E"
      "x\x1D";
  no_field = WithStatedLength(no_field, 30);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a directory entry not all digits", damaged(24 + 4, 'A')},
      {"a field length one short", damaged(24 + 6, '5')},  // 245 ends before its terminator
      {"a field terminator overwritten", damaged(data + 5, 'x')},
      {"no record terminator after the last field", damaged(n - 1, 'x')},
      {"a damaged base address", damaged(14, 'x')},
      {"no field at all", no_field},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadAll r = ReadBytes(a + c.bytes + b);
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.counted, 2u);
    EXPECT_EQ(FieldText(r.records[1], 0), "Second");
    EXPECT_TRUE(r.repaired.empty());
    EXPECT_TRUE(r.count_repaired.empty());
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].at, a.size());
    EXPECT_EQ(r.skipped[0].bytes, c.bytes.size());
  }
  // Cut short by the end of the file: its last field is not there to agree.
  ReadAll r = ReadBytes(a + WithStatedLength(good, n + 3).substr(0, n - 8));
  EXPECT_EQ(r.records.size(), 1u);
  EXPECT_TRUE(r.repaired.empty());
  EXPECT_EQ(r.skipped.size(), 1u);
}

TEST(IsoReader, RefusedRecordKeepsItsNumber) {
  const std::string a = IsoRecord({{245, "A"}});
  std::string bad = IsoRecord({{245, "B"}});
  bad[24 + 1] = 'A';
  ReadAll r = ReadBytes(a + a + bad + a);
  ASSERT_EQ(r.skipped.size(), 1u);
  EXPECT_EQ(r.skipped[0].record, 3u);
  EXPECT_EQ(r.skipped[0].at, 2 * a.size());
  EXPECT_EQ(r.skipped[0].bytes, bad.size());
  EXPECT_EQ(r.records.size(), 3u);
}

// A damaged stretch longer than the reader's window, and files that end fields and records
// with one byte ("#"): the reader finds the next record after either.
TEST(IsoReader, ResynchronisesAfterLongStretchesAndOneTerminatorFiles) {
  const std::string a = IsoRecord({{245, "First"}});
  const std::string b = IsoRecord({{245, "Second"}});
  ReadAll r = ReadBytes(a + std::string(400000, 'x') + b);
  ASSERT_EQ(r.records.size(), 2u);
  ASSERT_EQ(r.skipped.size(), 1u);
  EXPECT_EQ(r.skipped[0].at, a.size());
  EXPECT_EQ(r.skipped[0].bytes, 400000u);

  auto hashes = [](std::string s) {
    for (char& c : s) {
      if (c == '\x1E' || c == '\x1D') c = '#';
    }
    return s;
  };
  std::string damaged = hashes(IsoRecord({{245, "Damaged"}}));
  damaged.replace(0, 5, Digits(damaged.size() + 3, 5));  // its length no longer matches
  damaged[24 + 1] = 'A';                                 // nor does its directory
  r = ReadBytes(hashes(a) + damaged + hashes(b));
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(FieldText(r.records[1], 0), "Second");
  ASSERT_EQ(r.skipped.size(), 1u);
  EXPECT_EQ(r.skipped[0].bytes, damaged.size());
}

TEST(IsoReader, FieldWithoutTerminatorKeepsItsLastByte) {
  std::string record = IsoRecord({{245, "Title"}, {100, "Name"}});
  // Field 245 as "Title" without its terminator: its length says 5, the byte after it
  // belongs to no field.
  record.replace(24 + 3, 4, "0005");
  ReadAll r = ReadBytes(record);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(FieldText(r.records[0], 1), "Title");
  EXPECT_EQ(FieldText(r.records[0], 0), "Name");
}

// Trailing CR LF wherever the loads of the file fall.
TEST(IsoReader, EndOfFileDoesNotDependOnWhereLoadsFall) {
  const std::string a = IsoRecord({{245, std::string(200, 'a')}});  // 239 bytes
  for (size_t total : {size_t{1024}, size_t{128 * 1024}, size_t{256 * 1024}}) {
    SCOPED_TRACE(total);
    std::string bytes;
    size_t records = 0;
    while (total - bytes.size() >= a.size() + 40) {
      bytes += a;
      ++records;
    }
    // A last record of the right size to end exactly at `total` (a record of one field of
    // n bytes takes n + 39).
    bytes += IsoRecord({{245, std::string(total - bytes.size() - 39, 'z')}});
    ++records;
    ASSERT_EQ(bytes.size(), total);
    ReadAll r = ReadBytes(bytes + "\r\n\r\n");
    EXPECT_EQ(r.counted, records);
    EXPECT_EQ(r.records.size(), records);
    EXPECT_TRUE(r.skipped.empty());
  }
}

TEST(IsoReader, SurveyTakesLettersAfterTheSeparator) {
  test::TempDir dir;
  test::WriteFile(dir / "in.iso", IsoRecord({{245, "x^aAAA^bBBB^1CCC"}, {650, "y"}, {650, "z^"}}) +
                                      IsoRecord({{245, "t^Dd"}, {100, "n"}}));
  TIsoMngr reader(dir / "in.iso");
  std::optional<TSurveyResult> s = reader.FieldSurvey('^');
  ASSERT_TRUE(s);
  EXPECT_EQ(s->records, 2u);
  ASSERT_EQ(s->fields.size(), 3u);
  EXPECT_EQ(s->fields[0].fld_Tag, 245);
  EXPECT_EQ(s->fields[0].fld_SubFieldSet, 1u | 2u | 4u | 16u);  // @, A, B, D
  EXPECT_EQ(s->fields[0].fld_LastSubField, 'D');
  ASSERT_EQ(s->fields[0].SubFields.size(), 4u);
  EXPECT_EQ(s->fields[0].SubFields[3].sf_Char, 'D');
  EXPECT_EQ(s->fields[0].fld_Repeatable, 0);
  EXPECT_EQ(s->fields[1].fld_Tag, 650);
  EXPECT_EQ(s->fields[1].fld_Repeatable, 1);
  EXPECT_EQ(s->fields[1].fld_SubFieldSet, 1u);  // a separator in the last byte names nothing
  EXPECT_EQ(s->fields[2].fld_Tag, 100);
  // The generated name: "~", the caption, the tag in the stored digits, reversed.
  EXPECT_EQ(s->fields[2].fld_Name, "~\xEA\xFE\xF3\xA2\x20\xAA\xF5\x91\xA4\xF9\x20\x80\x80\x81");
  EXPECT_EQ(s->fields[0].SubFields[0].sf_Name, "~\xEA\xFE\xF3\xA2\x20\x9B\xA5\xFE\xFC\x20*");
  // Without a separator only "@".
  std::optional<TSurveyResult> plain = reader.FieldSurvey(' ');
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->fields[0].fld_SubFieldSet, 1u);
}

TEST(IsoReader, MissingFileIsRefused) {
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "فايل ISO يافت نشد.");
  TIsoMngr reader("/nonexistent/in.iso");
  EXPECT_FALSE(reader.Ready());
}

// The real files of others: the good records each holds, and the stretches passed over.
TEST(IsoReader, RealFiles) {
  const std::string dir = test::SampleDataDir() + "/iso2709/";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no sample data at " << dir;
  struct Case {
    const char* file;
    uint64_t records;
    uint64_t skipped;
  } cases[] = {
      {"nyu__per_273r_pkgd_marc_final.mrc", 273, 0},
      {"nyu__per_ret_20160422_98r.mrc", 98, 0},
      {"nyu__ara_171r_pkgd_marc_final.mrc", 171, 0},
      {"xbib__periouni.mrc", 3064, 0},
      {"marc4j__pride-and-prejudice-fixed.mrc", 383, 0},
      {"cdsisis__carlossosa_sample.iso", 52, 0},  // lines of 80, "#" ends fields and records
      {"file-marc__music.mrc", 3, 0},
      // 16 records whose length counts characters, not bytes.
      {"catmandu__bu_bibs.mrc", 84, 16},
      // One stray record terminator after the record.
      {"marc4j__error.mrc", 1, 1},
      {"pymarc__bad_subfield_code.dat", 1, 1},
      // Directory entries pointing outside their records.
      {"marc4j__pride-and-prejudice-with-many-errors.mrc", 367, 16},
      {"marc4j__bad_oversize_field_bad_directory.mrc", 4, 1},
      // A record cut short at the end.
      {"xbib__zdblokutf8.mrc", 292, 1},
      {"marc4j__008008027.mrc", 18, 1},
      // Not ISO 2709 at all.
      {"ruby-marc__marc8-vectors_test_utf8.txt", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir + c.file;
    ReadAll r = ReadFile(path);
    EXPECT_EQ(r.counted, c.records);
    EXPECT_EQ(r.records.size(), c.records);
    EXPECT_EQ(r.skipped.size(), c.skipped);
    // None of them has a record whose parts agree on another length than it states.
    EXPECT_TRUE(r.repaired.empty());
    const uint64_t size = std::filesystem::file_size(path);
    uint64_t end = 0;
    for (const TSkippedStretch& s : r.skipped) {
      EXPECT_GE(s.at, end);  // in order, not overlapping
      end = s.at + s.bytes;
      EXPECT_LE(end, size);
    }
    for (const TImpRecord& rec : r.records) {
      for (const TImpDirEntry& e : rec.dir) ASSERT_LE(e.start + e.length, rec.data.size());
    }
  }
}

}  // namespace
}  // namespace orv
