// The record rules, the highest MFN and the check's log, on small files built byte by byte;
// the control record's damage that the check must not trust.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

#include "fixture.h"
#include "masterfile/maintenance.h"
#include "masterfile/master_log.h"
#include "masterfile/master_reader.h"
#include "masterfile/master_texts.h"
#include "support/scripted_ui.h"

namespace orv::test {
namespace {

using master::TRule;
namespace txt = master_text;

void PutAt(std::vector<uint8_t>& v, size_t at, uint16_t value) { PutU16(v.data() + at, value); }

// Runs the check with the confirmation answered Yes and returns its outcome; `final_text` is
// what the last message must contain.
master::TMaintenanceOutcome RunCheck(const std::string& dir, const std::string& final_text) {
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtConfirmation, std::string(txt::kConfirmCheck), mrYes);
  ui.Expect(TMsgDlgType::mtInformation, final_text, mrOk);
  master::TMaintenanceSettings s;
  s.dir = dir;
  s.date = "2026/12/13";
  s.progress_every = std::chrono::milliseconds(0);
  return master::CheckMasterFile(s);
}

struct RuleCase {
  const char* name;
  std::function<void(mstgen::TMasterBuilder&)> make;  // makes MFN 2 (MFN 1 is sound)
  TRule rule;
};

std::vector<RuleCase> RuleCases() {
  auto spoiled = [](std::function<void(std::vector<uint8_t>&)> spoil) {
    return [spoil](mstgen::TMasterBuilder& b) {
      std::vector<uint8_t> r = Rec(2, "Second title", "more");
      spoil(r);
      b.Add(2, r);
    };
  };
  return {
      {"sound", spoiled([](auto&) {}), TRule::kNone},
      {"pointer_zero", [](auto& b) { b.SetPointer(2, 0); }, TRule::kXrefZero},
      {"physically_deleted", [](auto& b) { b.SetPointer(2, -2048); }, TRule::kPhysicallyDeleted},
      {"below_16", [](auto& b) { b.SetPointer(2, 2048 + 8); }, TRule::kSeekBelowMinimum},
      {"block_zero", [](auto& b) { b.SetPointer(2, 100); }, TRule::kSeekBelowMinimum},
      {"leader_past_end", [](auto& b) { b.SetPointer(2, mstgen::PointerAt(1020)); },
       TRule::kLeaderRead},
      {"mfn_mismatch", spoiled([](auto& r) { r[0] = 9; }), TRule::kMfnMismatch},
      {"mfrl_odd", spoiled([](auto& r) { r[4] += 1; }), TRule::kMfrlOdd},
      {"nvf_negative", spoiled([](auto& r) { PutAt(r, 14, 0xFFFF); }), TRule::kNvfNegative},
      {"nvf_501", spoiled([](auto& r) { PutAt(r, 14, 501); }), TRule::kNvfTooLarge},
      {"base_38_for_nvf_3",
       [](auto& b) {
         auto r = mstgen::MakeRecord(2, {{1, "a"}, {2, "b"}, {3, "c"}});
         PutAt(r, 12, 38);
         b.Add(2, r);
       },
       TRule::kBaseMismatch},
      {"base_beyond_mfrl", spoiled([](auto& r) { PutAt(r, 4, static_cast<uint16_t>(GetU16(r.data() + 12) - 2)); }),
       TRule::kBaseBeyondMfrl},
      {"beyond_file_size", spoiled([](auto& r) { PutAt(r, 4, 4000); }), TRule::kBeyondFileSize},
      {"tag_zero", spoiled([](auto& r) { PutAt(r, 18, 0); }), TRule::kTagRange},
      {"tag_10000", spoiled([](auto& r) { PutAt(r, 24, 10000); }), TRule::kTagRange},
      {"start_beyond", spoiled([](auto& r) { PutAt(r, 20, static_cast<uint16_t>(GetU16(r.data() + 4) - 30)); }),
       TRule::kStartBeyond},
      {"len_zero", spoiled([](auto& r) { PutAt(r, 22, 0); }), TRule::kLengthZero},
      {"len_beyond", spoiled([](auto& r) { PutAt(r, 28, 6); }), TRule::kLengthBeyond},
      // Entry by entry: the first entry's length breaks rule 16 before the second's tag.
      {"entry_order", spoiled([](auto& r) { PutAt(r, 22, 0); PutAt(r, 24, 0); }), TRule::kLengthZero},
  };
}

TEST(MasterRules, EachRuleCatchesItsDamage) {
  for (const RuleCase& c : RuleCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    mstgen::TMasterBuilder b;
    b.Add(1, Rec(1));
    c.make(b);
    b.SetNextMfn(3);
    Save(b, dir.path());
    master::TMasterFiles files;
    std::error_code ec;
    std::string name;
    ASSERT_TRUE(files.Open(dir.path(), ec, name));
    master::TRecordView r;
    EXPECT_EQ(files.ReadRecord(1, r), TRule::kNone);
    EXPECT_EQ(static_cast<int>(files.ReadRecord(2, r)), static_cast<int>(c.rule));
  }
}

TEST(MasterRules, BordersThatPass) {
  TempDir dir;
  mstgen::TMasterBuilder b;
  auto first = Rec(0, "x");  // MFN 1 stored with a leader MFN of 0
  b.Add(1, first);
  b.Add(2, mstgen::MakeRecord(2, {{1, "a"}, {2, "b"}, {9999, "cd"}}));  // NVF 3, Base 36
  auto third = Rec(3, "deleted one");  // with a back pointer, which the reading clears
  third[6] = 5;
  third[10] = 7;
  b.Add(3, third, /*deleted=*/true);
  // A field that ends at the last data byte.
  auto exact = mstgen::MakeRecord(4, {{10, "ab"}});
  b.Add(4, exact);
  b.SetNextMfn(5);
  Save(b, dir.path());
  master::TMasterFiles files;
  std::error_code ec;
  std::string name;
  ASSERT_TRUE(files.Open(dir.path(), ec, name));
  master::TRecordView r;
  EXPECT_EQ(files.ReadRecord(1, r), TRule::kNone);
  EXPECT_EQ(files.ReadRecord(2, r), TRule::kNone);
  EXPECT_EQ(r.base, 36);
  EXPECT_EQ(files.ReadRecord(3, r), TRule::kNone);
  EXPECT_TRUE(r.deleted);
  EXPECT_EQ(GetU16(r.leader + 16), 1);
  for (int i = 6; i < 12; ++i) EXPECT_EQ(r.leader[i], 0);
  EXPECT_EQ(files.ReadRecord(4, r), TRule::kNone);
  EXPECT_FALSE(r.deleted);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data), 2), "ab");
  EXPECT_EQ(files.ReadRecord(200, r), TRule::kXrefRead);  // beyond XREF.DAT
}

TEST(MasterRules, PointersAndOffsetsAreTakenApartIn64Bits) {
  EXPECT_EQ(master::XrefOffset(1), 4u);
  EXPECT_EQ(master::XrefOffset(127), 508u);
  EXPECT_EQ(master::XrefOffset(128), 516u);
  // Past 2^31 no wrap: MFN 532,676,609 is the first whose pointer lies beyond 2^31.
  EXPECT_LT(master::XrefOffset(532676608), uint64_t{1} << 31);
  EXPECT_EQ(master::XrefOffset(532676609), (uint64_t{1} << 31) + 4);
  EXPECT_EQ(master::XrefOffset(2147483647), 4ull * (2147483647ull + 2147483646ull / 127));
  EXPECT_EQ(master::XrefCapacity(0), 0);
  EXPECT_EQ(master::XrefCapacity(511), 126);
  EXPECT_EQ(master::XrefCapacity(512), 127);
  EXPECT_EQ(master::XrefCapacity(520), 128);
  const auto deleted = master::TPointer::From(-2 * 2048 + 16);
  EXPECT_TRUE(deleted.Deleted());
  EXPECT_EQ(deleted.Position(), 512 + 16);
  const auto flagged = master::TPointer::From(3 * 2048 + 1024 + 512 + 20);
  EXPECT_EQ(flagged.Position(), 2 * 512 + 20);  // the flags 512 and 1024 are ignored

  // A pointer far out in a (sparse) XREF.DAT is read from its own place.
  TempDir dir;
  mstgen::TMasterBuilder b;
  b.Add(1, Rec(1));
  Save(b, dir.path());
  const int64_t m = 532676700;
  {
    std::error_code ec;
    platform::File x = platform::File::OpenReadWrite(dir / "XREF.DAT", ec);
    uint8_t v[4];
    PutU32(v, static_cast<uint32_t>(mstgen::PointerAt(16)));
    ASSERT_TRUE(x.WriteAt(master::XrefOffset(m), v, 4, ec));
  }
  master::TMasterFiles files;
  std::error_code ec;
  std::string name;
  ASSERT_TRUE(files.Open(dir.path(), ec, name));
  master::TRecordView r;
  EXPECT_EQ(files.ReadRecord(m, r), TRule::kMfnMismatch);  // record 1 is there, not m
  EXPECT_EQ(files.ReadRecord(1, r), TRule::kNone);
}

// MASTER.DAT cut short by another program while it is walked: no crash, the bytes past the
// new end read as zeros, and the walk knows its result does not stand.
TEST(MasterRules, AFileCutShortDuringTheWalk) {
  TempDir dir;
  mstgen::TMasterBuilder b;
  for (int m = 1; m <= 200; ++m) b.Add(m, Rec(static_cast<uint32_t>(m), std::string(100, 'z')));
  Save(b, dir.path());
  master::TMasterFiles files;
  std::error_code ec;
  std::string name;
  ASSERT_TRUE(files.Open(dir.path(), ec, name));
  master::TRecordView r;
  EXPECT_EQ(files.ReadRecord(1, r), TRule::kNone);
  EXPECT_FALSE(files.Shrank());
  ASSERT_EQ(::truncate((dir / "MASTER.DAT").c_str(), 4096), 0);
  for (int64_t m = 2; m <= 200; ++m) files.ReadRecord(m, r);
  EXPECT_TRUE(files.Shrank());
}

// A file with ordinary damage: the log's bytes exactly.
TEST(MasterCheck, TheLogOfOrdinaryDamage) {
  TempDir dir;
  mstgen::TMasterBuilder b;
  b.Add(1, Rec(1));
  b.SetPointer(7, 0);
  for (int m = 2; m <= 6; ++m) b.Add(m, Rec(static_cast<uint32_t>(m)));
  b.SetPointer(3, -2048);
  b.Add(8, Rec(8));
  auto bad = Rec(9);
  PutAt(bad, 22, 0);
  b.Add(9, bad);
  b.Add(10, Rec(10), true);
  b.SetNextMfn(11);
  Save(b, dir.path());
  auto o = RunCheck(dir.path(), std::string(txt::kCheckDone) + "\r[تعداد رکوردهاي معيوب: 3]");
  EXPECT_TRUE(o.done);
  EXPECT_EQ(o.damaged, 3);
  EXPECT_EQ(o.readable, 7);
  EXPECT_EQ(ReadBytes(dir / "MST$LOG.ERR"),
            "Running Check Master File at 2026/12/13\r\n"
            "DB Path: " + dir.path() + "\r\n"
            "Max MFN: 10\r\n"
            "\r\n"
            "       3 Record is physically deleted\r\n"
            "       7 XRF value is zero\r\n"
            "       9 Field Len zero\r\n");
  ASSERT_EQ(o.list.size(), 3u);
  EXPECT_EQ(o.list[1].mfn, 7);
  EXPECT_EQ(o.list[1].rule, TRule::kXrefZero);
}

TEST(MasterCheck, LogLinesWidenForLongNumbers) {
  EXPECT_EQ(master::LogLine(7, TRule::kXrefZero), "       7 XRF value is zero\r\n");
  EXPECT_EQ(master::LogLine(12345678, TRule::kXrefZero), "12345678 XRF value is zero\r\n");
  EXPECT_EQ(master::LogLine(2147483647, TRule::kTagRange), "2147483647 Field Tag out of range\r\n");
}

// A database made and never filled: next MFN 1, one empty XREF block, nothing to walk.
TEST(MasterCheck, AnEmptyDatabase) {
  TempDir dir;
  mstgen::TMasterBuilder b;
  Save(b, dir.path());
  auto o = RunCheck(dir.path(), std::string(txt::kCheckDone));
  EXPECT_TRUE(o.done);
  EXPECT_EQ(o.range.highest, 0);
  EXPECT_EQ(ReadBytes(dir / "MST$LOG.ERR"),
            "Running Check Master File at 2026/12/13\r\nDB Path: " + dir.path() +
                "\r\nMax MFN: 0\r\n\r\n");
}

// A huge next MFN: the walk stops at what XREF.DAT can hold and says so, instead of writing
// a line per MFN up to 2^31.
TEST(MasterCheck, AHugeNextMfnIsBoundedByXref) {
  TempDir dir;
  mstgen::TMasterBuilder b;
  for (int m = 1; m <= 5; ++m) b.Add(m, Rec(static_cast<uint32_t>(m)));
  b.SetNextMfn(0x7FFFFFFF);
  Save(b, dir.path());
  auto o = RunCheck(dir.path(), "آزمايش تا رکورد 127");
  EXPECT_TRUE(o.done);
  EXPECT_EQ(o.range.highest, 127);
  EXPECT_EQ(o.damaged, 122);  // 6 to 127: pointers 0
  const std::string log = ReadBytes(dir / "MST$LOG.ERR");
  EXPECT_NE(log.find("Max MFN: 127\r\nNext MFN 2147483647 in the control record is beyond what "
                     "XREF.DAT holds; walk limited to MFN 127\r\n\r\n       6 XRF value is zero\r\n"),
            std::string::npos);
  EXPECT_LT(log.size(), 10000u);
}

// A damaged-low next MFN with an empty last XREF block: the records above it are found and
// reported, not hidden behind a clean result.
TEST(MasterCheck, RecordsBeyondALowNextMfnAreReported) {
  TempDir dir;
  mstgen::TMasterBuilder b;
  for (int m = 1; m <= 300; ++m) b.Add(m, Rec(static_cast<uint32_t>(m)));
  b.SetPointer(508, 0);  // a fourth XREF block, empty
  b.SetNextMfn(1);
  Save(b, dir.path());
  auto o = RunCheck(dir.path(), txt::BeyondNextMfn(300, 1));
  EXPECT_TRUE(o.done);
  EXPECT_EQ(o.range.last_block_mfn, 0);
  EXPECT_EQ(o.range.highest, 300);
  EXPECT_EQ(o.beyond, 300);
  EXPECT_EQ(o.damaged, 0);
  EXPECT_NE(ReadBytes(dir / "MST$LOG.ERR")
                .find("Max MFN: 300\r\nNext MFN 1 in the control record is below the records of "
                      "XREF.DAT, which reach MFN 300\r\n\r\n"),
            std::string::npos);
}

// A pointer beyond next MFN - 1 in the last block takes the walk up to it; a negative next
// MFN counts as nothing claimed.
TEST(MasterCheck, ThePointersOfXrefExtendTheWalk) {
  TempDir dir;
  mstgen::TMasterBuilder b;
  for (int m = 1; m <= 4; ++m) b.Add(m, Rec(static_cast<uint32_t>(m)));
  b.SetPointer(3, 0);
  b.SetNextMfn(-5);
  Save(b, dir.path());
  auto o = RunCheck(dir.path(), "[تعداد رکوردهاي معيوب: 1]");
  EXPECT_EQ(o.range.highest, 4);
  EXPECT_EQ(o.range.last_block_mfn, 4);
}

TEST(MasterCheck, FilesThatCannotBeOpenedOrRead) {
  TempDir dir;
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
    // The message says which file is missing, and where.
    ui.Expect(TMsgDlgType::mtError,
              txt::AccessError(2, "MASTER.DAT") + "\n" + dir.path() + "/MASTER.DAT");
    master::TMaintenanceSettings s;
    s.dir = dir.path();
    EXPECT_FALSE(master::CheckMasterFile(s).done);
  }
  mstgen::TMasterBuilder b;
  b.Add(1, Rec(1));
  Save(b, dir.path());
  ::unlink((dir / "XREF.DAT").c_str());
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
    ui.Expect(TMsgDlgType::mtError, txt::AccessError(2, "XREF.DAT"));
    master::TMaintenanceSettings s;
    s.dir = dir.path();
    EXPECT_FALSE(master::CheckMasterFile(s).done);
  }
  // No room for a control record (an empty file, or one under 16 bytes): said so, naming the
  // file, and no log.
  for (size_t size : {0, 10}) {
    Save(b, dir.path());
    WriteBytes(dir / "MASTER.DAT", std::string(size, '\0'));
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
    ui.Expect(TMsgDlgType::mtError, txt::NoControlRecord(dir / "MASTER.DAT", size));
    master::TMaintenanceSettings s;
    s.dir = dir.path();
    EXPECT_FALSE(master::CheckMasterFile(s).done);
    EXPECT_FALSE(platform::FileExists(dir / "MST$LOG.ERR"));
  }
  // A log that cannot be created (a directory in its place).
  Save(b, dir.path());
  std::filesystem::create_directory(dir / "MST$LOG.ERR");
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
    ui.Expect(TMsgDlgType::mtError, txt::CreateError(21, "RRE.GOL$TSM"));
    master::TMaintenanceSettings s;
    s.dir = dir.path();
    EXPECT_FALSE(master::CheckMasterFile(s).done);
  }
  // Declined: nothing happens.
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrNo);
    master::TMaintenanceSettings s;
    s.dir = dir.path();
    EXPECT_FALSE(master::CheckMasterFile(s).done);
  }
}

// The administrator's cancel, or Ctrl+C: the walk stops where it is, the log says so, and
// the message says how far the check came.
TEST(MasterCheck, AStoppedWalkSaysHowFarItCame) {
  TempDir dir;
  mstgen::TGenOptions g;
  g.records = 2000;
  mstgen::TGenResult r;
  std::string error;
  ASSERT_TRUE(mstgen::Generate(dir.path(), g, r, error)) << error;
  const std::string master = ReadBytes(dir / "MASTER.DAT");
  for (bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "Ctrl+C" : "the cancel button");
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
    ui.Expect(TMsgDlgType::mtInformation, "آزمايش صحت فايل اصلي لغو شد؛ فايلهاي پايگاه تغيير نکردند.");
    (interrupt ? ui.interrupt_progress_after_events : ui.cancel_progress_after_events) = 1000;
    master::TMaintenanceSettings s;
    s.dir = dir.path();
    s.progress_every = std::chrono::milliseconds(0);
    const master::TMaintenanceOutcome o = master::CheckMasterFile(s);
    EXPECT_TRUE(o.cancelled);
    EXPECT_FALSE(o.done);
    EXPECT_GT(o.walked, 0);
    EXPECT_LT(o.walked, o.range.highest);
    EXPECT_NE(ui.shown.back().text.find("[آزمايش تا رکورد " + std::to_string(o.walked) + " انجام شد"),
              std::string::npos)
        << ui.shown.back().text;
    const std::string log = ReadBytes(dir / "MST$LOG.ERR");
    EXPECT_TRUE(log.ends_with("Stopped by the administrator after MFN " + std::to_string(o.walked) +
                              "\r\n"))
        << log.substr(log.size() > 200 ? log.size() - 200 : 0);
    EXPECT_EQ(ReadBytes(dir / "MASTER.DAT"), master);
  }
}

// The log as the specified check writes it, byte for byte, when XREF.DAT is empty or cut
// short: the MFNs up to next MFN - 1 that XREF.DAT has no pointer for are listed under rule 1,
// none left out, no note added.
TEST(MasterCheck, AShortOrEmptyXrefLogsTheSpecifiedLines) {
  struct TCase {
    const char* name;
    int records;
    size_t xref_bytes;  // XREF.DAT cut to this
    int64_t first_unreadable;
  };
  const TCase cases[] = {
      {"empty XREF.DAT, next MFN 4", 3, 0, 1},
      {"cut after its first block", 300, 512, 128},
      {"cut inside its second block", 300, 600, 149},
      {"cut inside a pointer", 300, 602, 149},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    mstgen::TMasterBuilder b;
    for (int m = 1; m <= c.records; ++m) b.Add(m, Rec(static_cast<uint32_t>(m)));
    Save(b, dir.path());
    std::string xref = ReadBytes(dir / "XREF.DAT");
    xref.resize(c.xref_bytes);
    WriteBytes(dir / "XREF.DAT", xref);
    std::string expected = "Running Check Master File at 2026/12/13\r\nDB Path: " + dir.path() +
                           "\r\nMax MFN: " + std::to_string(c.records) + "\r\n\r\n";
    for (int64_t m = c.first_unreadable; m <= c.records; ++m) {
      expected += master::LogLine(m, TRule::kXrefRead);
    }
    const int64_t damaged = c.records - c.first_unreadable + 1;
    const master::TMaintenanceOutcome o =
        RunCheck(dir.path(), "[تعداد رکوردهاي معيوب: " + std::to_string(damaged) + "]");
    EXPECT_TRUE(o.done);
    EXPECT_EQ(o.damaged, damaged);
    EXPECT_TRUE(o.DamageFound());
    EXPECT_FALSE(o.range.Limited());
    EXPECT_EQ(ReadBytes(dir / "MST$LOG.ERR"), expected);
  }
}

// The log lists at most its bound of damaged records and then one line with how many more;
// the outcome counts them all.
TEST(MasterCheck, TheLogListsABoundedNumberOfDamagedRecords) {
  TempDir dir;
  // Next MFN 100006 over an XREF.DAT of zero pointers: 100005 records that do not exist.
  const int64_t records = master::kLogLineLimit + 5;
  std::string control(512, '\0');
  PutU32(reinterpret_cast<uint8_t*>(control.data()) + 4, static_cast<uint32_t>(records + 1));
  WriteBytes(dir / "MASTER.DAT", control);
  WriteBytes(dir / "XREF.DAT", std::string(static_cast<size_t>(master::XrefOffset(records) + 4), '\0'));
  const master::TMaintenanceOutcome o = RunCheck(dir.path(), "[تعداد رکوردهاي معيوب: 100005]");
  EXPECT_EQ(o.damaged, records);
  const std::string log = ReadBytes(dir / "MST$LOG.ERR");
  EXPECT_NE(log.find(master::LogLine(master::kLogLineLimit, TRule::kXrefZero) +
                     "5 more damaged records are not listed; the log lists the first 100000\r\n"),
            std::string::npos);
  EXPECT_TRUE(log.ends_with("the first 100000\r\n"));
  EXPECT_EQ(log.find(master::LogLine(master::kLogLineLimit + 1, TRule::kXrefZero)), std::string::npos);

  // A smaller bound, and the same in a reorganization's log.
  master::TMaintenanceSettings s;
  s.dir = dir.path();
  s.date = "2026/12/13";
  s.progress_every = std::chrono::milliseconds(0);
  s.log_limit = 2;
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
  ui.Expect(TMsgDlgType::mtInformation, "[تعداد رکوردهاي معيوب: 100005]");
  EXPECT_EQ(master::CheckMasterFile(s).damaged, records);
  EXPECT_EQ(ReadBytes(dir / "MST$LOG.ERR"),
            "Running Check Master File at 2026/12/13\r\nDB Path: " + dir.path() +
                "\r\nMax MFN: 100005\r\n\r\n       1 XRF value is zero\r\n       2 XRF value is "
                "zero\r\n100003 more damaged records are not listed; the log lists the first 2\r\n");
}

// A log name that is a link (to MASTER.DAT, or a hard link to it) is replaced, never written
// through.
TEST(MasterCheck, TheLogIsANewFileNeverOneLinkedToAnother) {
  TempDir dir;
  mstgen::TMasterBuilder b;
  b.Add(1, Rec(1));
  Save(b, dir.path());
  const std::string master = ReadBytes(dir / "MASTER.DAT");
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    ::unlink((dir / "MST$LOG.ERR").c_str());
    if (hard) {
      ASSERT_EQ(::link((dir / "MASTER.DAT").c_str(), (dir / "MST$LOG.ERR").c_str()), 0);
    } else {
      ASSERT_EQ(::symlink("MASTER.DAT", (dir / "MST$LOG.ERR").c_str()), 0);
    }
    EXPECT_TRUE(RunCheck(dir.path(), std::string(txt::kCheckDone)).done);
    EXPECT_EQ(ReadBytes(dir / "MASTER.DAT"), master);
    EXPECT_EQ(ReadBytes(dir / "MST$LOG.ERR").rfind("Running Check Master File", 0), 0u);
  }
}

// The generator's mix: every damaged MFN is found with the rule it was spoiled for.
TEST(MasterCheck, AGeneratedFileGivesItsKnownDamage) {
  TempDir dir;
  mstgen::TGenOptions g;
  g.records = 5000;
  g.damaged_per_mille = 40;
  g.seed = 7;
  mstgen::TGenResult r;
  std::string error;
  ASSERT_TRUE(mstgen::Generate(dir.path(), g, r, error)) << error;
  auto o = RunCheck(dir.path(), "[تعداد رکوردهاي معيوب: " + std::to_string(r.damaged) + "]");
  ASSERT_TRUE(o.done);
  ASSERT_EQ(o.list.size(), r.expected.size());
  for (size_t i = 0; i < o.list.size(); ++i) {
    EXPECT_EQ(o.list[i].mfn, r.expected[i].first);
    EXPECT_EQ(static_cast<int>(o.list[i].rule), static_cast<int>(r.expected[i].second))
        << "MFN " << o.list[i].mfn;
  }
  EXPECT_EQ(o.readable, r.records - r.damaged);
}

}  // namespace
}  // namespace orv::test
