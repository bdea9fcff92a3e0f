// The reorganization: the new files' bytes, the placeholders, the definition files it needs,
// the dictionary's warning and mark, cancelling, the size limit, a result far smaller than
// the old file, and the switch-over stopped at each of its steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "fixture.h"
#include "masterfile/maintenance.h"
#include "masterfile/master_reader.h"
#include "masterfile/master_switch.h"
#include "masterfile/master_texts.h"
#include "masterfile/master_writer.h"
#include "support/scripted_ui.h"
#include "text/display_text.h"

namespace orv::test {
namespace {

using master::TRule;
namespace txt = master_text;

master::TMaintenanceSettings Settings(const std::string& dir) {
  master::TMaintenanceSettings s;
  s.dir = dir;
  s.date = "2026/12/13";
  s.progress_every = std::chrono::milliseconds(0);
  return s;
}

master::TMaintenanceOutcome Reorganize(const std::string& dir, const std::string& final_text,
                                       master::TFileOps* ops = nullptr) {
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtConfirmation, std::string(txt::kConfirmReorganize), mrYes);
  ui.Expect(TMsgDlgType::mtInformation, final_text, mrOk);
  auto s = Settings(dir);
  s.ops = ops;
  return master::ReorganizeMasterFile(s);
}

// Reads every record of a directory's files: MFN -> (rule, leader, data).
struct Seen {
  TRule rule;
  std::string leader, data;
  bool deleted;
};
std::vector<Seen> ReadAll(const std::string& dir) {
  master::TMasterFiles files;
  std::error_code ec;
  std::string name;
  EXPECT_TRUE(files.Open(dir, ec, name));
  master::TControlRecord c;
  master::TMfnRange range;
  EXPECT_TRUE(files.ReadControl(c, ec));
  EXPECT_TRUE(files.ComputeRange(c, range, ec));
  std::vector<Seen> out;
  for (int64_t m = 1; m <= range.highest; ++m) {
    master::TRecordView r;
    Seen s{files.ReadRecord(m, r), "", "", false};
    if (s.rule == TRule::kNone) {
      s.leader.assign(reinterpret_cast<const char*>(r.leader), 18);
      s.data.assign(reinterpret_cast<const char*>(r.data), r.mfrl - r.base);
      s.deleted = r.deleted;
    }
    out.push_back(s);
  }
  return out;
}

TEST(Placeholders, TheirTexts) {
  master::TCriterion en{245, '@', false};
  EXPECT_EQ(master::PlaceholderText(12, false, en), "Timu Detected Damaged Record #12");
  EXPECT_EQ(master::PlaceholderText(7, false, en), "Timu Detected Damaged Record #7.");
  master::TCriterion a{245, 'a', false};
  EXPECT_EQ(master::PlaceholderText(5, true, a), "^aTimu Detected Deleted Damaged Record #5.");
  // Persian: the text in the server's form, a "." when its length is odd.
  master::TCriterion fa{245, '@', true};
  std::string server = DisplayToServerText(std::string(txt::kPlaceholderFa) + "3");
  if (server.size() % 2) server += '.';
  EXPECT_EQ(master::PlaceholderText(3, false, fa), server);
  const auto r = master::PlaceholderRecord(12, false, en);
  ASSERT_EQ(r.size(), 24u + 32u);
  EXPECT_EQ(GetU32(r.data()), 12u);
  EXPECT_EQ(GetU16(r.data() + 4), 56);
  EXPECT_EQ(GetU16(r.data() + 12), 24);
  EXPECT_EQ(GetU16(r.data() + 14), 1);
  EXPECT_EQ(GetU16(r.data() + 18), 245);
  EXPECT_EQ(GetU16(r.data() + 20), 0);
  EXPECT_EQ(GetU16(r.data() + 22), 32);
}

// Sound records come out back to back from byte 16, back pointers 0, each start at an
// offset of at most 498; damaged ones become placeholders; MFN 128 opens XREF's second block;
// the old pair stays as MST.OLD/XRF.OLD; the dictionary is marked out of date.
TEST(Reorganize, TheNewFiles) {
  TempDir dir;
  WriteDefs(dir.path(), {.tag = 245, .code = 'a', .validity = 255});
  mstgen::TMasterBuilder b;
  for (int m = 1; m <= 130; ++m) {
    // Lengths that bring record starts to every offset of a block, 498 and 499 among them.
    b.Add(m, Rec(static_cast<uint32_t>(m), std::string(static_cast<size_t>(7 + (m * 37) % 200), 'x')),
          m == 50);
  }
  b.SetPointer(7, -2048);
  b.SetPointer(12, 0);
  b.SetNextMfn(131);
  Save(b, dir.path());
  const std::string old_master = ReadBytes(dir / "MASTER.DAT");
  const std::string old_xref = ReadBytes(dir / "XREF.DAT");
  const auto before = ReadAll(dir.path());

  auto o = Reorganize(dir.path(), "[تعداد رکوردهاي معيوب: 2]");
  ASSERT_TRUE(o.done);
  EXPECT_EQ(ReadBytes(dir / "MST.OLD"), old_master);
  EXPECT_EQ(ReadBytes(dir / "XRF.OLD"), old_xref);
  EXPECT_FALSE(platform::FileExists(dir / "MST.NEW"));
  EXPECT_FALSE(platform::FileExists(dir / master::kJournalName));
  EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(ReadBytes(dir / "CTRLD.DAT").data()) + 33), 0u);
  EXPECT_EQ(ReadBytes(dir / "MST$LOG.ERR"),
            "Running Reorganize Master File at 2026/12/13\r\nDB Path: " + dir.path() +
                "\r\nMax MFN: 130\r\n\r\n       7 Record is physically deleted\r\n"
                "      12 XRF value is zero\r\n");

  const std::string master = ReadBytes(dir / "MASTER.DAT");
  const std::string xref = ReadBytes(dir / "XREF.DAT");
  const auto* x = reinterpret_cast<const uint8_t*>(xref.data());
  const auto* mm = reinterpret_cast<const uint8_t*>(master.data());
  ASSERT_EQ(xref.size(), 1024u);
  EXPECT_EQ(static_cast<int32_t>(GetU32(x)), 1);
  EXPECT_EQ(static_cast<int32_t>(GetU32(x + 512)), -2);
  EXPECT_EQ(master.size() % 512, 0u);
  EXPECT_EQ(GetU32(mm + 4), 131u);
  // Record 1 at byte 16 of block 1; each record right after the one before, unless it
  // would start past offset 498.
  uint64_t expected = 16;
  for (int64_t m = 1; m <= 130; ++m) {
    const auto p = master::TPointer::From(static_cast<int32_t>(GetU32(x + master::XrefOffset(m))));
    if (expected % 512 > 498) expected = (expected / 512 + 1) * 512;
    ASSERT_EQ(static_cast<uint64_t>(p.Position()), expected) << "MFN " << m;
    EXPECT_EQ(p.Deleted(), m == 50);
    expected += GetU16(mm + expected + 4);
  }
  EXPECT_EQ(GetU32(mm + 8), expected / 512 + 1);
  EXPECT_EQ(GetU16(mm + 12), expected % 512);
  EXPECT_EQ(master.size(), (expected + 511) / 512 * 512);

  const auto after = ReadAll(dir.path());
  ASSERT_EQ(after.size(), 130u);
  for (size_t i = 0; i < after.size(); ++i) {
    ASSERT_EQ(after[i].rule, TRule::kNone) << "MFN " << i + 1;
    if (i + 1 == 7 || i + 1 == 12) continue;
    EXPECT_EQ(after[i].data, before[i].data);
    EXPECT_EQ(after[i].leader, before[i].leader);
    EXPECT_EQ(after[i].deleted, before[i].deleted);
  }
  EXPECT_EQ(after[6].data, "^aTimu Detected Deleted Damaged Record #7.");
  EXPECT_EQ(after[11].data, "^aTimu Detected Damaged Record #12");
  EXPECT_FALSE(after[6].deleted);

  // Again: the .OLD pair from before is replaced by the files just replaced.
  const std::string first_master = master;
  WriteDefs(dir.path(), {.tag = 245, .code = 'a'});
  ASSERT_TRUE(Reorganize(dir.path(), std::string(txt::kReorganizeDone)).done);
  EXPECT_EQ(ReadBytes(dir / "MST.OLD"), first_master);
  EXPECT_EQ(ReadBytes(dir / "MASTER.DAT"), first_master);  // already compact
}

TEST(Reorganize, WhatItNeedsFromTheDefinitions) {
  TempDir dir;
  mstgen::TMasterBuilder b;
  b.Add(1, Rec(1));
  Save(b, dir.path());
  const std::string master = ReadBytes(dir / "MASTER.DAT");
  struct Case {
    const char* name;
    TDefs defs;
    std::function<void()> spoil;
    TMsgDlgType kind;
    std::string text;
    int answer;
  };
  const std::vector<Case> cases = {
      {"no SFIELDS.DEF", {}, [&] { ::unlink((dir / "SFIELDS.DEF").c_str()); }, TMsgDlgType::mtError,
       txt::AccessError(2, "SFIELDS.DEF"), mrOk},
      {"no criterion", {.has_criterion = false}, [] {}, TMsgDlgType::mtError,
       std::string(txt::kNoCriterion), mrOk},
      {"no FDT.DEF", {}, [&] { ::unlink((dir / "FDT.DEF").c_str()); }, TMsgDlgType::mtError,
       txt::AccessError(2, "FDT.DEF"), mrOk},
      {"field missing", {.fdt_has_field = false}, [] {}, TMsgDlgType::mtError,
       std::string(txt::kCriterionNotInFdt), mrOk},
      {"short CTRLD.DAT", {}, [&] { WriteBytes(dir / "CTRLD.DAT", "TIMU"); }, TMsgDlgType::mtError,
       txt::AccessError(5, "CTRLD.DAT"), mrOk},
      {"dictionary warning declined", {.last_searchable = 9, .validity = 255}, [] {},
       TMsgDlgType::mtWarning, std::string(txt::kDictionaryWarning), mrNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDefs(dir.path(), c.defs);
    c.spoil();
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
    ui.Expect(c.kind, c.text, c.answer);
    EXPECT_FALSE(master::ReorganizeMasterFile(Settings(dir.path())).done);
    EXPECT_EQ(ReadBytes(dir / "MASTER.DAT"), master);
    EXPECT_FALSE(platform::FileExists(dir / "MST.OLD"));
    EXPECT_FALSE(platform::FileExists(dir / "MST.NEW"));
  }
  // Validity 255 with last searchable record 0: no warning.
  WriteDefs(dir.path(), {.last_searchable = 0, .validity = 255});
  EXPECT_TRUE(Reorganize(dir.path(), std::string(txt::kReorganizeDone)).done);
}

TEST(Reorganize, CancelLeavesTheFilesAsTheyWere) {
  TempDir dir;
  WriteDefs(dir.path(), {});
  mstgen::TGenOptions g;
  g.records = 3000;
  mstgen::TGenResult r;
  std::string error;
  ASSERT_TRUE(mstgen::Generate(dir.path(), g, r, error)) << error;
  const std::string master = ReadBytes(dir / "MASTER.DAT");
  const std::string xref = ReadBytes(dir / "XREF.DAT");
  for (bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "Ctrl+C" : "the cancel button");
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
    // Said, not left to be guessed.
    ui.Expect(TMsgDlgType::mtInformation, std::string(txt::kReorganizeStopped));
    (interrupt ? ui.interrupt_progress_after_events : ui.cancel_progress_after_events) = 1500;
    const auto o = master::ReorganizeMasterFile(Settings(dir.path()));
    EXPECT_TRUE(o.cancelled);
    EXPECT_EQ(ReadBytes(dir / "MASTER.DAT"), master);
    EXPECT_EQ(ReadBytes(dir / "XREF.DAT"), xref);
    EXPECT_FALSE(platform::FileExists(dir / "MST.NEW"));
    EXPECT_FALSE(platform::FileExists(dir / "XRF.NEW"));
    EXPECT_FALSE(platform::FileExists(dir / "MST.OLD"));
    EXPECT_TRUE(ReadBytes(dir / "MST$LOG.ERR").ends_with(
        "Stopped by the administrator after MFN " + std::to_string(o.walked) + "\r\n"));
  }
}

// A control record whose next MFN was damaged and an XREF.DAT cut short: the new file would
// hold nothing of a master file that has records. The administrator is asked; declining
// keeps the files.
TEST(Reorganize, AFarSmallerResultIsNotSwitchedInUnasked) {
  TempDir dir;
  WriteDefs(dir.path(), {});
  mstgen::TMasterBuilder b;
  for (int m = 1; m <= 40; ++m) b.Add(m, Rec(static_cast<uint32_t>(m)));
  b.SetNextMfn(0);
  Save(b, dir.path());
  WriteBytes(dir / "XREF.DAT", std::string(100, '\0'));
  const std::string master = ReadBytes(dir / "MASTER.DAT");
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
    ui.Expect(TMsgDlgType::mtCustom, txt::FewerRecords(0, 1), mrNo);
    EXPECT_FALSE(master::ReorganizeMasterFile(Settings(dir.path())).done);
    ASSERT_EQ(ui.choices.size(), 1u);
    EXPECT_EQ(ui.choices[0].agree_result, mrNone);  // --yes does not agree
  }
  EXPECT_EQ(ReadBytes(dir / "MASTER.DAT"), master);
  EXPECT_FALSE(platform::FileExists(dir / "MST.NEW"));
  EXPECT_FALSE(platform::FileExists(dir / "MST.OLD"));
  // Half the records unreadable is still far fewer.
  Save(b, dir.path());
  for (int m = 1; m <= 21; ++m) {
    std::string x = ReadBytes(dir / "XREF.DAT");
    PutU32(reinterpret_cast<uint8_t*>(x.data()) + master::XrefOffset(m), 2048 + 4);
    WriteBytes(dir / "XREF.DAT", x);
  }
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
    ui.Expect(TMsgDlgType::mtCustom, txt::FewerRecords(19, 40), mrYes);
    ui.Expect(TMsgDlgType::mtInformation, "[تعداد رکوردهاي معيوب: 21]");
    EXPECT_TRUE(master::ReorganizeMasterFile(Settings(dir.path())).done);
  }
}

// A master file writer whose files go nowhere, fed records of a chosen total length, for the
// tests of where records land.
struct DiscardingWriter {
  struct Discard final : master::TFileOps {
    platform::File Create(const std::string&, std::error_code& ec) override {
      ec.clear();
      return platform::File(::dup(2));
    }
    bool Write(platform::File&, uint64_t, const void*, size_t, std::error_code& ec) override {
      ec.clear();
      return true;
    }
  } ops;
  master::TMasterWriter writer{ops};
  std::error_code ec;
  int64_t m = 1;  // the next record's number

  bool Create() {
    std::string which;
    return writer.Create("a", "b", ec, which);
  }
  master::TMasterWriter::TStatus Add(size_t total) {
    std::vector<uint8_t> r = Rec(static_cast<uint32_t>(m), std::string(total - 24, 'x'));
    EXPECT_EQ(r.size(), total);
    master::TRecordBytes bytes{r.data(), r.data() + 18, r.data() + 24,
                               static_cast<uint16_t>(r.size()), 24};
    return writer.Add(m++, bytes, false, ec);
  }
};

// The writer refuses a record whose padded end would reach 2^29 bytes: the file can never be
// 2^29 bytes long, and no pointer overflows.
TEST(Reorganize, TheSizeLimitCountsThePadding) {
  DiscardingWriter d;
  ASSERT_TRUE(d.Create());
  const master::TMasterWriter& w = d.writer;
  const uint64_t limit = master::kMaxMasterSize;
  while (limit - w.NextPosition() > 100000) {
    ASSERT_EQ(d.Add(60000), master::TMasterWriter::TStatus::kOk);
  }
  if (limit - w.NextPosition() > 65000) {
    ASSERT_EQ(d.Add(static_cast<size_t>(limit - w.NextPosition() - 40000) & ~size_t{1}),
              master::TMasterWriter::TStatus::kOk);
  }
  // A record ending 10 bytes short of 2^29 would make the padded file 2^29 bytes long.
  const size_t last = static_cast<size_t>(limit - 10 - w.NextPosition());
  EXPECT_EQ(d.Add(last), master::TMasterWriter::TStatus::kFull);
  --d.m;
  EXPECT_EQ(d.Add(last - 512), master::TMasterWriter::TStatus::kOk);
  EXPECT_EQ(w.MasterSize(), limit - 512);
}

// A record may start at offset 498 of a block; one that would start further on (records are
// even in length, so at 500) starts the next block.
TEST(Reorganize, RecordStartsNearTheEndOfABlock) {
  DiscardingWriter d;
  ASSERT_TRUE(d.Create());
  const master::TMasterWriter& w = d.writer;
  EXPECT_EQ(w.NextPosition(), 16u);
  d.Add(498 - 16);
  EXPECT_EQ(w.NextPosition(), 498u);  // stays
  d.Add(512 + 2);                      // ends at 1012 = block 2, offset 500
  EXPECT_EQ(w.NextPosition(), 1024u);  // moves on to the next block
}

// The program stopped at this point (a power loss): nothing after it runs.
struct TStopped {};

// The system's file operations, with the n-th made to fail (or to stop the program).
class FaultyOps final : public master::TFileOps {
 public:
  int fail_at = 0;
  bool stop = false;
  bool interrupt = false;  // Ctrl+C at the step instead of a failure
  int count = 0;
  std::vector<std::string> steps;

  platform::File Create(const std::string& path, std::error_code& ec) override {
    if (Hit("create " + platform::BaseName(path), ec)) return {};
    return TFileOps::Create(path, ec);
  }
  platform::File OpenReadWrite(const std::string& path, std::error_code& ec) override {
    if (Hit("open " + platform::BaseName(path), ec)) return {};
    return TFileOps::OpenReadWrite(path, ec);
  }
  bool Write(platform::File& f, uint64_t at, const void* p, size_t n, std::error_code& ec) override {
    return !Hit("write", ec) && TFileOps::Write(f, at, p, n, ec);
  }
  bool Sync(platform::File& f, std::error_code& ec) override {
    return !Hit("sync", ec) && TFileOps::Sync(f, ec);
  }
  bool Rename(const std::string& a, const std::string& b, std::error_code& ec) override {
    return !Hit("rename " + platform::BaseName(a) + " " + platform::BaseName(b), ec) &&
           TFileOps::Rename(a, b, ec);
  }
  bool Remove(const std::string& path, std::error_code& ec) override {
    return !Hit("remove " + platform::BaseName(path), ec) && TFileOps::Remove(path, ec);
  }
  bool SyncDirectory(const std::string& dir, std::error_code& ec) override {
    return !Hit("sync dir", ec) && TFileOps::SyncDirectory(dir, ec);
  }
  bool WriteWhole(const std::string& path, const std::string& text, std::error_code& ec) override {
    return !Hit("journal", ec) && TFileOps::WriteWhole(path, text, ec);
  }

 private:
  bool Hit(const std::string& what, std::error_code& ec) {
    steps.push_back(what);
    if (++count != fail_at) return false;
    if (interrupt) {
      std::raise(SIGINT);
      return false;
    }
    if (stop) throw TStopped{};
    ec = std::make_error_code(std::errc::io_error);
    return true;
  }
};

// A reorganization whose n-th file operation fails, or stops the program, for every n: the
// database is usable afterwards (MASTER.DAT and XREF.DAT the old pair or the new one, never
// a mix, the old pair never lost), and the next check finishes or undoes what was left.
TEST(Reorganize, InterruptedAtEachStep) {
  TempDir base;
  WriteDefs(base.path(), {});
  mstgen::TMasterBuilder b;
  for (int m = 1; m <= 300; ++m) b.Add(m, Rec(static_cast<uint32_t>(m), std::string(40 + m % 90, 'r')));
  b.SetPointer(5, 0);
  b.SetPointer(200, -2048);
  Save(b, base.path());
  WriteBytes(base / "MST.OLD", "older master");
  WriteBytes(base / "XRF.OLD", "older xref");
  const std::string old_m = ReadBytes(base / "MASTER.DAT"), old_x = ReadBytes(base / "XREF.DAT");
  auto copy = [&](const TempDir& to) {
    for (const char* f : {"MASTER.DAT", "XREF.DAT", "MST.OLD", "XRF.OLD", "SFIELDS.DEF", "FDT.DEF",
                          "CTRLD.DAT"}) {
      WriteBytes(to / f, ReadBytes(base / f));
    }
  };
  // A clean run: how many operations, and the new pair.
  FaultyOps counting;
  std::string new_m, new_x;
  {
    TempDir d;
    copy(d);
    ASSERT_TRUE(Reorganize(d.path(), "[تعداد رکوردهاي معيوب: 2]", &counting).done);
    new_m = ReadBytes(d / "MASTER.DAT");
    new_x = ReadBytes(d / "XREF.DAT");
  }
  ASSERT_GT(counting.count, 15);
  for (bool stop : {false, true}) {
    for (int n = 1; n <= counting.count; ++n) {
      const std::string step = counting.steps[static_cast<size_t>(n - 1)];
      SCOPED_TRACE((stop ? "stopped at " : "failed at ") + std::to_string(n) + ": " + step);
      TempDir d;
      copy(d);
      FaultyOps ops;
      ops.fail_at = n;
      ops.stop = stop;
      bool done = false;
      {
        ScriptedUI ui;
        ui.ExpectAny(mrYes);
        ui.AllowUnexpected();
        ui.DontCheckUnused();
        auto s = Settings(d.path());
        s.ops = &ops;
        try {
          done = master::ReorganizeMasterFile(s).done;
        } catch (const TStopped&) {
        }
      }
      const bool journal = platform::FileExists(d / master::kJournalName);
      if (!stop) {
        // A failure: the old pair or the new one at once, whatever the step.
        const std::string m = ReadBytes(d / "MASTER.DAT"), x = ReadBytes(d / "XREF.DAT");
        const bool is_new = m == new_m && x == new_x;
        EXPECT_TRUE(is_new || (m == old_m && x == old_x));
        if (is_new) {
          EXPECT_EQ(ReadBytes(d / "MST.OLD"), old_m);
          EXPECT_EQ(ReadBytes(d / "XRF.OLD"), old_x);
        } else {
          EXPECT_FALSE(done);
          EXPECT_EQ(ReadBytes(d / "MST.OLD"), "older master");
          EXPECT_FALSE(journal);
          EXPECT_FALSE(platform::FileExists(d / "MST.NEW"));
        }
      }
      // The next run finishes the switch (or finds nothing to do) and checks a sound pair.
      master::TMaintenanceOutcome next;
      {
        ScriptedUI ui;
        ui.ExpectAny(mrYes);
        ui.AllowUnexpected();
        ui.DontCheckUnused();
        next = master::CheckMasterFile(Settings(d.path()));
      }
      ASSERT_TRUE(next.done);
      EXPECT_EQ(next.recovered != master::TSwitchState::kNone, journal);
      const std::string m = ReadBytes(d / "MASTER.DAT"), x = ReadBytes(d / "XREF.DAT");
      const bool is_new = m == new_m && x == new_x;
      ASSERT_TRUE(is_new || (m == old_m && x == old_x));
      EXPECT_EQ(next.damaged, is_new ? 0 : 2);
      EXPECT_EQ(ReadBytes(d / "MST.OLD"), is_new ? old_m : "older master");
      EXPECT_EQ(ReadBytes(d / "XRF.OLD"), is_new ? old_x : "older xref");
      EXPECT_FALSE(platform::FileExists(d / master::kJournalName));
      EXPECT_FALSE(platform::FileExists(d / "MST.PRV"));
      EXPECT_FALSE(platform::FileExists(d / "XRF.PRV"));
      if (is_new) {
        EXPECT_FALSE(platform::FileExists(d / "MST.NEW"));
      }
    }
  }
}

TEST(Reorganize, TheJournalReadsBack) {
  master::TSwitchSizes s{123456789012ull, 512};
  master::TSwitchSizes back;
  ASSERT_TRUE(master::ParseJournal(master::JournalText(s), back));
  EXPECT_EQ(back.master, s.master);
  EXPECT_EQ(back.xref, s.xref);
  for (const char* bad : {"", "MST$SWAP 1\r\nMST.NEW 5\r\n", "MST$SWAP 2\r\nMST.NEW 5\r\nXRF.NEW 5\r\n",
                          "MST$SWAP 1\r\nMST.NEW 5\r\nXRF.NEW 5\r\nmore"}) {
    EXPECT_FALSE(master::ParseJournal(bad, back)) << bad;
  }
  // A journal that makes no sense stops the command and changes nothing.
  TempDir d;
  WriteDefs(d.path(), {});
  mstgen::TMasterBuilder b;
  b.Add(1, Rec(1));
  Save(b, d.path());
  WriteBytes(d / master::kJournalName, "garbage");
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
  ui.Expect(TMsgDlgType::mtError, std::string(txt::kSwitchUnknown));
  EXPECT_FALSE(master::CheckMasterFile(Settings(d.path())).done);
  EXPECT_TRUE(platform::FileExists(d / master::kJournalName));
}

// Ctrl+C at each file operation of a reorganization (the walk's writes, the new files'
// last blocks, the dictionary's mark, every step of the switch-over). Until the database's
// files start to change (the dictionary's mark) the run stops, its new files go, the
// database's files are as they were and the message says so; from then on the stop is too
// late: the reorganization completes and says that too.
TEST(Reorganize, CtrlCAtEachStep) {
  TempDir base;
  WriteDefs(base.path(), {});
  mstgen::TMasterBuilder b;
  for (int m = 1; m <= 300; ++m) b.Add(m, Rec(static_cast<uint32_t>(m), std::string(40 + m % 90, 'r')));
  b.SetPointer(5, 0);
  Save(b, base.path());
  const std::string old_m = ReadBytes(base / "MASTER.DAT"), old_x = ReadBytes(base / "XREF.DAT");
  auto copy = [&](const TempDir& to) {
    for (const char* f : {"MASTER.DAT", "XREF.DAT", "SFIELDS.DEF", "FDT.DEF", "CTRLD.DAT"}) {
      WriteBytes(to / f, ReadBytes(base / f));
    }
  };
  FaultyOps counting;
  std::string new_m;
  {
    TempDir d;
    copy(d);
    ASSERT_TRUE(Reorganize(d.path(), "[تعداد رکوردهاي معيوب: 1]", &counting).done);
    new_m = ReadBytes(d / "MASTER.DAT");
  }
  const auto mark = std::find(counting.steps.begin(), counting.steps.end(), "open CTRLD.DAT");
  ASSERT_NE(mark, counting.steps.end());
  const int last_to_stop = static_cast<int>(mark - counting.steps.begin());
  ASSERT_GT(last_to_stop, 3);
  for (int n = 1; n <= counting.count; ++n) {
    SCOPED_TRACE("Ctrl+C at " + std::to_string(n) + ": " + counting.steps[static_cast<size_t>(n - 1)]);
    TempDir d;
    copy(d);
    FaultyOps ops;
    ops.fail_at = n;
    ops.interrupt = true;
    const bool in_time = n <= last_to_stop;
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
    ui.Expect(TMsgDlgType::mtInformation,
              in_time ? std::string(txt::kReorganizeStopped) : std::string(txt::kStopTooLate));
    auto s = Settings(d.path());
    s.ops = &ops;
    const master::TMaintenanceOutcome o = master::ReorganizeMasterFile(s);
    EXPECT_EQ(o.cancelled, in_time);
    EXPECT_EQ(o.done, !in_time);
    EXPECT_FALSE(platform::FileExists(d / "MST.NEW"));
    EXPECT_FALSE(platform::FileExists(d / "XRF.NEW"));
    EXPECT_FALSE(platform::FileExists(d / master::kJournalName));
    EXPECT_EQ(ReadBytes(d / "MASTER.DAT"), in_time ? old_m : new_m);
    if (in_time) {
      EXPECT_EQ(ReadBytes(d / "XREF.DAT"), old_x);
      EXPECT_EQ(ReadBytes(d / "CTRLD.DAT"), ReadBytes(base / "CTRLD.DAT"));
    }
  }
}

}  // namespace
}  // namespace orv::test
