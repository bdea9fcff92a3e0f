// LABEL.DEF: its records byte for byte, and a file on disk through every change and every
// way of going wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "fixtures.h"
#include "labels/label_file.h"
#include "labels/label_texts.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// A missing file leaves the stream failed, so an empty vector comes back.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// "~" and a Persian name already in the server text form (bytes above 80h), and a Latin one.
const std::string kPersianName = std::string("~") + "\x93\xA4\x96\xF4\xA8";
const TLabelLayout kA{kPersianName, 29.7f, {{1.1f, 1.1f, 4.8f, 2.8f}, {6.6f, 1.1f, 4.8f, 2.8f}}};
const TLabelLayout kB{"Avery L7160", 29.7f, {{0.72f, 1.51f, 6.35f, 3.81f}}};
const TLabelLayout kC{"C", 1.0f, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}}};
const TLabelLayout kD{"D", 12.5f, {{0.5f, 0.5f, 2, 2}}};

// The expected bytes come from the fixture's own layout picture, not from EncodeLabelLayout.
Bytes BytesOf(const TLabelLayout& l) { return LayoutBytes(l.Name, l.PageHeight, l.Rects); }

// Each layout is encoded, compared byte for byte with the fixture, and decoded back to an equal
// layout. `why` is printed if decoding refuses it.
TEST(LabelRecords, AreByteExact) {
  const TLabelRecord header = LabelHeaderRecord();
  EXPECT_EQ(Bytes(header.begin(), header.end()), HeaderBytes());
  for (const TLabelLayout& layout : {kA, kB, kC, kD}) {
    const TLabelRecord r = EncodeLabelLayout(layout);
    EXPECT_EQ(Bytes(r.begin(), r.end()), BytesOf(layout)) << layout.Name;
    std::string why;
    EXPECT_EQ(DecodeLabelLayout(r, why), layout) << why;
  }
  // A full page: the thousandth rectangle ends the record; a longer name is cut to 60.
  TLabelLayout full{std::string(70, 'N'), 20, std::vector<TLabelRect>(1000, {1, 2, 3, 4})};
  full.Rects.back() = {9, 8, 7, 6};
  const TLabelRecord r = EncodeLabelLayout(full);
  full.Name.resize(60);
  EXPECT_EQ(Bytes(r.begin(), r.end()), BytesOf(full));
  std::string why;
  EXPECT_EQ(DecodeLabelLayout(r, why), full);
}

// Each record must be refused with a non-empty reason: a count of 0, counts above 1000 although
// only three rectangles are written, a NaN page height, and an infinite width.
TEST(LabelRecords, DamagedOnesAreNotLayouts) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<TLabelRect> three = {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}};
  struct Case {
    const char* what;
    Bytes record;
  } cases[] = {
      {"no rectangles", LayoutBytes("x", 10, {}, 0)},
      {"1001 rectangles", LayoutBytes("x", 10, three, 1001)},
      {"65535 rectangles", LayoutBytes("x", 10, three, 65535)},
      {"page height NaN", LayoutBytes("x", nan, three)},
      {"a width of infinity", LayoutBytes("x", 10, {{0, 0, 1, 1}, {0, 0, inf, 1}})},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(DecodeLabelLayout(AsRecord(c.record), why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// Each test gets a fresh temporary directory with a DBLUSER folder holding the file's path.
class LabelFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "DBLUSER"); }
  std::string Path() const { return dir_ / "DBLUSER/LABEL.DEF"; }
  TempDir dir_;
};

// Opening a missing path creates the file with nothing but its 16067-byte header.
TEST_F(LabelFileTest, AMissingFileIsCreatedWithItsHeaderOnly) {
  TLabelFile file(Path());
  EXPECT_EQ(file.Count(), 0);
  EXPECT_EQ(ReadBytes(Path()), HeaderBytes());
}

TEST_F(LabelFileTest, EveryChangeWritesACompleteNewFile) {
  TLabelFile file(Path());
  for (const TLabelLayout& l : {kA, kB, kC}) file.Append(EncodeLabelLayout(l));
  const Bytes three = Concat({HeaderBytes(), BytesOf(kA), BytesOf(kB), BytesOf(kC)});
  // 64268 = 4 × 16067: the header and three records.
  ASSERT_EQ(three.size(), 64268u);
  EXPECT_EQ(ReadBytes(Path()), three);
  EXPECT_EQ(file.Count(), 3);
  // Layout positions count from 1, because position 0 is the header.
  EXPECT_EQ(file.ReadLayout(2), kB);

  // A second name for the file as it is now: a change that wrote into the file itself would
  // show through it; a new file renamed over the name leaves it whole.
  const std::string before = dir_ / "before";
  // A hard link keeps a second name for the current file, so in-place writes would show through
  // it.
  ASSERT_EQ(::link(Path().c_str(), before.c_str()), 0);
  file.Write(2, EncodeLabelLayout(kD));
  EXPECT_EQ(ReadBytes(Path()), Concat({HeaderBytes(), BytesOf(kA), BytesOf(kD), BytesOf(kC)}));
  EXPECT_EQ(ReadBytes(before), three);

  fs::remove(before);
  const Bytes after_write = ReadBytes(Path());
  ASSERT_EQ(::link(Path().c_str(), before.c_str()), 0);
  // Deleting position 1 removes kA, and the later records move up.
  file.Delete(1);
  EXPECT_EQ(ReadBytes(Path()), Concat({HeaderBytes(), BytesOf(kD), BytesOf(kC)}));
  EXPECT_EQ(ReadBytes(before), after_write);

  // Positions that hold no layout: nothing happens (0 would have been the header).
  for (int index : {0, 3, 250}) file.Delete(index);
  EXPECT_EQ(ReadBytes(Path()), Concat({HeaderBytes(), BytesOf(kD), BytesOf(kC)}));
}

// The file ends in 8000 bytes of an unfinished record. Count ignores them, and Append writes its
// record straight after the last whole one, dropping those bytes.
TEST_F(LabelFileTest, BytesAfterTheLastWholeRecordAreNotALayout) {
  Bytes half = BytesOf(kB);
  half.resize(8000);
  WriteBytes(Path(), Concat({HeaderBytes(), BytesOf(kA), half}));
  TLabelFile file(Path());
  EXPECT_EQ(file.Count(), 1);
  file.Append(EncodeLabelLayout(kC));
  EXPECT_EQ(ReadBytes(Path()), Concat({HeaderBytes(), BytesOf(kA), BytesOf(kC)}));
}

TEST_F(LabelFileTest, AFileOfAnotherKindIsRefusedAndLeftAsItIs) {
  Bytes old_version = HeaderBytes();
  old_version[44] = '1';  // "Ver. 1"
  Bytes no_eof_mark = HeaderBytes();
  no_eof_mark[45] = ' ';
  // A wrong version, a missing end mark, an empty file, a file shorter than the header, and a
  // wrong header followed by a valid record.
  const Bytes cases[] = {old_version, no_eof_mark, Bytes{}, Bytes{'T', 'I', 'M', 'U'},
                         Concat({old_version, BytesOf(kA)})};
  for (const Bytes& content : cases) {
    WriteBytes(Path(), content);
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, std::string(labels::kMsgBadSignature));
    // Two errors are expected, one for each call. Every access reports the bad header again,
    // throws EAbort, and leaves the bytes untouched.
    ui.Expect(TMsgDlgType::mtError, std::string(labels::kMsgBadSignature));
    TLabelFile file(Path());
    EXPECT_THROW(file.Count(), EAbort);
    EXPECT_THROW(file.Append(EncodeLabelLayout(kA)), EAbort);
    EXPECT_EQ(ReadBytes(Path()), content);
  }
}

TEST_F(LabelFileTest, AFileThatCannotBeOpenedIsReportedAndNothingIsCreated) {
  // A name taken by a folder: opening fails for another reason than absence.
  fs::create_directories(Path());
  WriteBytes(Path() + "/keep", {1, 2, 3});
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "I/O error");
    EXPECT_THROW(TLabelFile(Path()).Count(), EAbort);
  }
  EXPECT_TRUE(fs::is_directory(Path()));
  EXPECT_EQ(ReadBytes(Path() + "/keep"), (Bytes{1, 2, 3}));

  // No DBLUSER folder: nothing to create the file in.
  const std::string nowhere = dir_ / "missing/LABEL.DEF";
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "I/O error");
  EXPECT_THROW(TLabelFile(nowhere).Count(), EAbort);
  // A failed open creates nothing, not even the missing parent folder.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// The second record declares 5000 rectangles. Reading it reports and throws, while ReadAll still
// returns both raw records with that count readable.
TEST_F(LabelFileTest, ADamagedLayoutIsRefusedWhenOpenedAndStillListed) {
  WriteBytes(Path(), Concat({HeaderBytes(), BytesOf(kA), LayoutBytes("big", 10, {}, 5000)}));
  TLabelFile file(Path());
  EXPECT_EQ(file.ReadLayout(1), kA);
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, DamagedLayoutText(2));
  EXPECT_THROW(file.ReadLayout(2), EAbort);
  const auto records = file.ReadAll();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(LabelRecordCount(records[1]), 5000);
}

}  // namespace
}  // namespace orv::test
