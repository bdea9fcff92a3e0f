// Whole conversion runs from fixture files into exchange files, read back field by field.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "conversion_fixtures.h"
#include "fixtures.h"
#include "import/dbf_reader.h"
#include "import/imp_run.h"
#include "import/iso_reader.h"
#include "import/tagged_reader.h"
#include "import/xmf_file.h"
#include "platform/files.h"
#include "support/sample_data.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Fields = std::vector<std::pair<uint16_t, std::string>>;

// The written records of an exchange file, and its slot count.
struct Xmf {
  // Stays -1 when the file can't be opened, so a test can tell that apart from an exchange file
  // with 0 slots.
  int32_t slots = -1;
  std::vector<Fields> records;
};

Xmf ReadXmf(const std::string& path) {
  Xmf out;
  TAdminXMFMngr x(path);
  if (!x.Ready() || !x.Open()) return out;
  out.slots = x.RecordCount();
  TImpRecord rec;
  // Slots are 1-based; a slot not written is skipped, while a written record with no fields still
  // enters as an empty list.
  for (int32_t r = 1; r <= x.RecordCount(); ++r) {
    bool written = false;
    if (!x.ReadRec(r, rec, written) || !written) continue;
    Fields f;
    // Each directory entry's tag with its field text, in directory order.
    for (size_t i = 0; i < rec.dir.size(); ++i) f.emplace_back(rec.dir[i].tag, rec.Field(i));
    out.records.push_back(f);
  }
  x.Close();
  return out;
}

// Lists the names in the folder that begin with a dot, which the runs below must not leave behind.
std::vector<std::string> TempLeftovers(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // rfind from position 0 can only match at the start, so this is a prefix test.
    if (name.rfind(".", 0) == 0) out.push_back(name);
  }
  return out;
}

class Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The definitions folder inside the temporary folder: WriteDefs fills it and TFolderDefSource
    // reads it.
    defs_ = dir_ / "IMPFDT";
    // Tags 100, 245 and 1 are defined, 245 with subfields A and B; any other tag in the input has
    // no definition.
    table_ = {test::FieldDef(100, "@"), test::FieldDef(245, "@AB"), test::FieldDef(1, "@")};
  }
  TRunReport Run(TMethodKind kind, const std::string& in, uint16_t method = 1,
                 std::string out = "") {
    TFolderDefSource source(defs_);
    // The output defaults to OUT.XMF in the temporary folder.
    TGetFileRec files{in, out.empty() ? dir_ / "OUT.XMF" : out, "desc", method};
    return RunConversion(source, kind, files);
  }

  test::TempDir dir_;
  std::string defs_;
  TImpFieldTable table_;
};

TEST_F(Runs, IsoFileConvertsFieldByField) {
  // Table number 3 holds table_, and method 1 uses table 3 with 0x1F as subfield mark.
  test::WriteDefs(defs_, 3, table_, {test::IsoMethod(1, 3, 0x1F)});
  std::string iso;
  iso += test::IsoRecord({{100, "Author"},
                          {245,
                           "Title\x1F"
                           "aSub A\x1F"
                           "bSub B"},
                          {650, "x"}});
  iso += test::IsoRecord({{245,
                           "Only\x1F"
                           "bB\x1F"
                           "aA"}});
  iso += test::IsoRecord({{999, "nothing defined"}});
  test::WriteFile(dir_ / "in.iso", iso);
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtInformation, "عمل تبديل فايل ISO به پايان رسيد.");
  const TRunReport r = Run(TMethodKind::kIso, dir_ / "in.iso");
  EXPECT_EQ(r.outcome, TRunOutcome::kDone);
  EXPECT_EQ(r.counted, 3u);
  EXPECT_EQ(r.read, 3u);
  EXPECT_EQ(r.converted, 3u);
  EXPECT_TRUE(r.kept);
  const Xmf x = ReadXmf(dir_ / "OUT.XMF");
  EXPECT_EQ(x.slots, 3);
  ASSERT_EQ(x.records.size(), 3u);
  // Tag 650 isn't in the table and is dropped; each 0x1F and subfield letter becomes ^ and the
  // upper-case letter.
  EXPECT_EQ(x.records[0], (Fields{{100, "Author"}, {245, "Title^ASub A^BSub B"}}));
  // Subfields are written in the table's order A, B, not in the input's order B, A.
  EXPECT_EQ(x.records[1], (Fields{{245, "Only^AA^BB"}}));
  // A record with no defined field is still written, empty.
  EXPECT_EQ(x.records[2], Fields{});
  // No temporary file is left after a run that succeeds.
  EXPECT_TRUE(TempLeftovers(dir_.path()).empty());
}

TEST_F(Runs, DbfCountBoundedByTheFileSize) {
  test::WriteDefs(defs_, 3, table_, {test::IsoMethod(2, 3, '^', 0, 0, 0, TMethodKind::kDbf)});
  // The header promises four billion records; the file holds two.
  test::WriteFile(dir_ / "in.dbf", test::DbfTable({{"A", 8}, {"B", 10}},
                                                  {{"one", "x^ay"}, {"two", ""}}, 0, 4000000000L));
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtInformation, "عمل تبديل فايل DBF به پايان رسيد.");
  const TRunReport r = Run(TMethodKind::kDbf, dir_ / "in.dbf", 2);
  EXPECT_EQ(r.outcome, TRunOutcome::kDone);
  // The count follows what the file holds, two records, not the header's 4000000000.
  EXPECT_EQ(r.counted, 2u);
  ASSERT_EQ(r.skipped.size(), 1u);
  // The header's claim is reported as a skip with the promised number.
  EXPECT_NE(r.skipped[0].why.find("promises 4000000000"), std::string::npos);
  // A small file shows that no slots were set aside for the promised count.
  EXPECT_LT(fs::file_size(dir_ / "OUT.XMF"), 4096u);
  const Xmf x = ReadXmf(dir_ / "OUT.XMF");
  ASSERT_EQ(x.records.size(), 2u);
  EXPECT_EQ(x.records[0], (Fields{{1, "one"}}));  // field B (tag 2) is not in the table
}

TEST_F(Runs, TaggedTextRefusesTagsAbove65535) {
  TConvMethod m = test::TaggedMethod(4, 3, "*** ", '$');
  m.text.TagWidth = 5;
  // The tag is read from 5 columns and the content from column 7, so "245   T$aA" gives tag 245
  // and content "T$aA".
  m.text.ContentColumn = 7;
  test::WriteDefs(defs_, 3, table_, {m});
  test::WriteFile(dir_ / "in.txt",
                  "*** head\n245   T$aA\n65781 not field 245\n      continued\n100   Au\n"
                  "*** second\n100   B\n");
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtInformation, "عمل تبديل فايل متني به پايان رسيد.");
  const TRunReport r = Run(TMethodKind::kTagged, dir_ / "in.txt", 4);
  EXPECT_EQ(r.outcome, TRunOutcome::kDone);
  ASSERT_EQ(r.skipped.size(), 1u);
  // 65781 doesn't fit a 16-bit tag, so that field is skipped with the number in its reason; the
  // indented line after it doesn't reach the output either.
  EXPECT_NE(r.skipped[0].why.find("65781"), std::string::npos);
  const Xmf x = ReadXmf(dir_ / "OUT.XMF");
  EXPECT_EQ(x.slots, 2);
  ASSERT_EQ(x.records.size(), 2u);
  // The start line is kept as field 1, and fields come out in tag order 1, 100, 245 whatever their
  // order in the file.
  EXPECT_EQ(x.records[0], (Fields{{1, "*** head"}, {100, "Au"}, {245, "T^AA"}}));
  EXPECT_EQ(x.records[1], (Fields{{1, "*** second"}, {100, "B"}}));
}

TEST_F(Runs, TaggedTextEmptyAndWithoutRecords) {
  test::WriteDefs(defs_, 3, table_, {test::TaggedMethod(4, 3, "*** ")});
  test::WriteFile(dir_ / "empty.txt", "");
  test::WriteFile(dir_ / "none.txt", "no start line here\n100 x\n");
  {
    test::ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "Tagged Format")
        .Expect(TMsgDlgType::mtError, "عمل تبديل فايل متني با خطا متوقف گرديد.");
    // An empty file is an error: the run fails without creating the exchange file.
    EXPECT_EQ(Run(TMethodKind::kTagged, dir_ / "empty.txt", 4).outcome, TRunOutcome::kFailed);
    EXPECT_FALSE(fs::exists(dir_ / "OUT.XMF"));
  }
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtInformation, "به پايان رسيد");
  // A file without a start line holds no record, and the run ends normally with an exchange file
  // of 0 slots.
  const TRunReport r = Run(TMethodKind::kTagged, dir_ / "none.txt", 4);
  EXPECT_EQ(r.outcome, TRunOutcome::kDone);
  EXPECT_EQ(ReadXmf(dir_ / "OUT.XMF").slots, 0);
}

TEST_F(Runs, TheIncomingFileIsNeverTheExchangeFile) {
  test::WriteDefs(defs_, 3, table_, {test::IsoMethod(1, 3)});
  const std::string iso = test::IsoRecord({{100, "A"}});
  test::WriteFile(dir_ / "in.iso", iso);
  // The hard link is the same file under another name, so the run must compare the files
  // themselves, not only their paths.
  fs::create_hard_link(dir_ / "in.iso", dir_ / "link.xmf");
  for (const std::string& out : {dir_ / "in.iso", dir_ / "link.xmf"}) {
    test::ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "همان فايل وارده");
    EXPECT_EQ(Run(TMethodKind::kIso, dir_ / "in.iso", 1, out).outcome, TRunOutcome::kFailed);
    std::error_code ec;
    auto bytes = platform::ReadWholeFile(dir_ / "in.iso", ec);
    ASSERT_TRUE(bytes);
    // The refused run must leave the incoming file byte for byte as it was.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), iso);
  }
}

TEST_F(Runs, AFailedRunLeavesTheOldExchangeFile) {
  TConvMethod m = test::TaggedMethod(4, 3, "*** ");
  // Each record's start line must be followed by two header lines.
  m.text.HeaderLines = 2;
  test::WriteDefs(defs_, 3, table_, {m});
  // The second record ends inside its header.
  test::WriteFile(dir_ / "in.txt", "*** one\nheader\n100 x\n*** two\n");
  test::WriteFile(dir_ / "OUT.XMF", "the old exchange file");
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "عمل تبديل فايل متني با خطا متوقف گرديد.");
  EXPECT_EQ(Run(TMethodKind::kTagged, dir_ / "in.txt", 4).outcome, TRunOutcome::kFailed);
  std::error_code ec;
  auto bytes = platform::ReadWholeFile(dir_ / "OUT.XMF", ec);
  ASSERT_TRUE(bytes);
  // The failed run keeps the old exchange file as it was and leaves no temporary file beside it.
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "the old exchange file");
  EXPECT_TRUE(TempLeftovers(dir_.path()).empty());
}

// The exchange file is written in large pieces: a write that fails anywhere (here a limit on
// the size of the files the run may write, at the index, amid the records, a byte before the
// end) fails the run, which leaves the old exchange file and nothing else.
TEST_F(Runs, AnExchangeFileThatCannotBeWrittenWholeFailsTheRun) {
  test::WriteDefs(defs_, 3, table_, {test::IsoMethod(1, 3, 0x1F)});
  std::string iso;
  // 4000 records of over 600 bytes each make an exchange file of more than 2 MiB.
  for (int i = 0; i < 4000; ++i) {
    iso += test::IsoRecord({{100, "Author " + std::to_string(i)},
                            {245, "Title " + std::string(600, 't') + "\x1F" "aand more"}});
  }
  test::WriteFile(dir_ / "in.iso", iso);
  // The whole exchange file, without a limit.
  {
    test::ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtInformation, "عمل تبديل فايل ISO به پايان رسيد.");
    ASSERT_EQ(Run(TMethodKind::kIso, dir_ / "in.iso", 1, dir_ / "FULL.XMF").outcome,
              TRunOutcome::kDone);
  }
  const uint64_t full = fs::file_size(dir_ / "FULL.XMF");
  // 2 << 20 is 2 MiB.
  ASSERT_GT(full, uint64_t{2} << 20);  // more than one piece
  test::WriteFile(dir_ / "OUT.XMF", "the old exchange file");
  // Each limit makes the write fail at a different point: the index, early records, the middle,
  // the last byte.
  for (const uint64_t limit : {uint64_t{300}, uint64_t{40000}, full / 2, full - 1}) {
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    // The child runs under the limit and reports through its exit code, 0 only if the run failed,
    // since assertions made in the child don't reach the parent's results.
    if (pid == 0) {
      // Without this, exceeding the limit would raise a signal that ends the child instead of
      // letting the write fail.
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      rlimit r{limit, limit};
      setrlimit(RLIMIT_FSIZE, &r);
      test::ScriptedUI ui;
      // Any dialog is accepted and unused expectations aren't checked, since only the outcome is
      // tested here.
      ui.AllowUnexpected();
      ui.DontCheckUnused();
      _exit(Run(TMethodKind::kIso, dir_ / "in.iso").outcome == TRunOutcome::kFailed ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "limit " << limit;
    std::error_code ec;
    auto bytes = platform::ReadWholeFile(dir_ / "OUT.XMF", ec);
    ASSERT_TRUE(bytes) << "limit " << limit;
    // After every failing limit the old exchange file must still be there unchanged.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "the old exchange file");
    EXPECT_TRUE(TempLeftovers(dir_.path()).empty()) << "limit " << limit;
  }
}

TEST_F(Runs, CancelStopsAfterNRecordsAndKeepsOnlyWhenAsked) {
  // Methods 1, 2 and 3 for ISO, DBF and tagged text, all using table 3.
  test::WriteDefs(defs_, 3, table_,
                  {test::IsoMethod(1, 3), test::IsoMethod(2, 3, '^', 0, 0, 0, TMethodKind::kDbf),
                   test::TaggedMethod(3, 3, "*** ")});
  std::string iso;
  for (int i = 0; i < 5; ++i) iso += test::IsoRecord({{100, "R" + std::to_string(i)}});
  test::WriteFile(dir_ / "in.iso", iso);
  test::WriteFile(dir_ / "in.dbf", test::DbfTable({{"A", 4}}, {{"a"}, {"b"}, {"c"}, {"d"}}));
  test::WriteFile(dir_ / "in.txt", "*** 1\n100 a\n*** 2\n100 b\n*** 3\n100 c\n");
  const std::map<TMethodKind, std::pair<std::string, uint16_t>> inputs = {
      {TMethodKind::kIso, {dir_ / "in.iso", 1}},
      {TMethodKind::kDbf, {dir_ / "in.dbf", 2}},
      {TMethodKind::kTagged, {dir_ / "in.txt", 3}}};
  for (bool keep : {true, false}) {
    for (const auto& [kind, input] : inputs) {
      std::error_code ec;
      // Removed first, so whether OUT.XMF exists afterwards shows only this run's choice.
      platform::RemoveFile(dir_ / "OUT.XMF", ec);
      test::ScriptedUI ui;
      // The confirmation after the cancel is answered Yes to keep the partial file or No to drop
      // it; keeping adds a notice.
      ui.Expect(TMsgDlgType::mtConfirmation, "پس از 2 رکورد متوقف شد.", keep ? mrYes : mrNo);
      if (keep) ui.Expect(TMsgDlgType::mtInformation, "پس از 2 رکورد متوقف شد.");
      // The tagged run lets the window repaint once before its first record.
      ui.cancel_progress_after_events = kind == TMethodKind::kTagged ? 3 : 2;
      const TRunReport r = Run(kind, input.first, input.second);
      EXPECT_EQ(r.outcome, TRunOutcome::kStopped);
      EXPECT_EQ(r.converted, 2u);
      EXPECT_EQ(r.kept, keep);
      EXPECT_EQ(fs::exists(dir_ / "OUT.XMF"), keep);
      if (keep) {
        const Xmf x = ReadXmf(dir_ / "OUT.XMF");
        // A kept file holds just the two converted records, with no empty slots for the rest.
        EXPECT_EQ(x.slots, 2);
        EXPECT_EQ(x.records.size(), 2u);
      }
      EXPECT_TRUE(TempLeftovers(dir_.path()).empty());
    }
  }
}

TEST_F(Runs, OversizedRecordsAreReportedWithTheirNumber) {
  // Field 245 doubles in the conversion (its whole text again in "C").
  table_[1] = test::FieldDef(245, "@ABC", 0, 0, 'C');
  test::WriteDefs(defs_, 3, table_, {test::IsoMethod(1, 3)});
  std::string iso = test::IsoRecord({{100, "fine"}});
  std::vector<std::pair<int, std::string>> big = {{100, "x"}};
  // Six 245 fields of 9000 bytes each; doubled, they can't all fit in one record.
  for (int i = 0; i < 6; ++i) big.emplace_back(245, std::string(9000, 'b'));
  iso += test::IsoRecord(big);
  test::WriteFile(dir_ / "in.iso", iso);
  test::ScriptedUI ui;
  // The record that is too large is reported by its number, 2, and the run still goes on to
  // finish.
  ui.Expect(TMsgDlgType::mtError, "شماره رکورد: 2")
      .Expect(TMsgDlgType::mtInformation, "به پايان رسيد");
  const TRunReport r = Run(TMethodKind::kIso, dir_ / "in.iso");
  EXPECT_EQ(r.outcome, TRunOutcome::kDone);
  const Xmf x = ReadXmf(dir_ / "OUT.XMF");
  ASSERT_EQ(x.records.size(), 2u);
  ASSERT_EQ(x.records[1].size(), 4u);  // 100 and the three 245s that fit
  // A doubled field is 9000 bytes, ^C, then 9000 bytes again: 9000 + 2 + 9000 = 18002.
  EXPECT_EQ(x.records[1][3].second.size(), 18002u);
  // The two messages are the oversize error and the completion notice.
  EXPECT_EQ(r.messages.size(), 2u);
}

// Records whose stated length is wrong but whose parts agree on another: the counting pass,
// the survey and the run find the same records, and the exchange file holds what the same
// file with right lengths gives.
TEST_F(Runs, RepairedRecordsAreCountedSurveyedAndConvertedAlike) {
  // UTF-8 text through the Unicode converter.
  test::WriteDefs(defs_, 3, table_, {test::IsoMethod(1, 3, 0x1F, 0, 1, kContentUnicode)});
  const std::string persian =
      "\xDA\xA9\xD8\xAA\xD8\xA7\xD8\xA8\x1F"
      "a\xD9\x81\xD8\xA7\xD8\xB1\xD8\xB3\xDB\x8C";
  std::vector<std::string> records;
  for (int i = 0; i < 5; ++i) {
    records.push_back(test::IsoRecord({{245, persian + std::to_string(i)}, {100, "Name"}}));
  }
  const std::string& r1 = records[1];
  const std::string& r2 = records[2];
  const std::string& r3 = records[3];
  std::string twin, damaged;
  for (const std::string& r : records) twin += r;
  // Record 2's stated length counts UTF-8 characters instead of bytes, record 3's is 3 too many
  // and record 4's 4 too few; the bytes are unchanged, so the damaged file is as long as the twin.
  damaged = records[0] + test::WithStatedLength(r1, test::Utf8Characters(r1)) +
            test::WithStatedLength(r2, r2.size() + 3) + test::WithStatedLength(r3, r3.size() - 4) +
            records[4];
  ASSERT_EQ(damaged.size(), twin.size());
  test::WriteFile(dir_ / "twin.iso", twin);
  test::WriteFile(dir_ / "in.iso", damaged);

  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtInformation, "عمل تبديل فايل ISO به پايان رسيد.")
      .Expect(TMsgDlgType::mtInformation, "عمل تبديل فايل ISO به پايان رسيد.");
  const TRunReport r = Run(TMethodKind::kIso, dir_ / "in.iso");
  EXPECT_EQ(r.outcome, TRunOutcome::kDone);
  EXPECT_EQ(r.counted, 5u);
  EXPECT_EQ(r.read, 5u);
  EXPECT_EQ(r.converted, 5u);
  EXPECT_TRUE(r.skipped.empty());
  // Each repair gives its 1-based record, its byte offset in the file and its real length; the
  // first starts right after record 1's bytes.
  ASSERT_EQ(r.repaired.size(), 3u);
  EXPECT_EQ(r.repaired_total, 3u);
  uint64_t at = records[0].size();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.repaired[i].record, i + 2);
    EXPECT_EQ(r.repaired[i].at, at);
    EXPECT_EQ(r.repaired[i].bytes, records[i + 1].size());
    at += records[i + 1].size();
  }
  const Xmf x = ReadXmf(dir_ / "OUT.XMF");
  // The twin, with right lengths, converts into the expected contents.
  ASSERT_EQ(Run(TMethodKind::kIso, dir_ / "twin.iso", 1, dir_ / "TWIN.XMF").converted, 5u);
  const Xmf expected = ReadXmf(dir_ / "TWIN.XMF");
  EXPECT_EQ(x.slots, 5);
  ASSERT_EQ(x.records.size(), 5u);
  EXPECT_EQ(x.records, expected.records);

  // The survey pass must find the same five records and three repairs, and the same tags and
  // subfield sets as the twin.
  TIsoMngr reader(dir_ / "in.iso");
  std::optional<TSurveyResult> survey = reader.FieldSurvey(0x1F);
  ASSERT_TRUE(survey);
  EXPECT_EQ(survey->records, 5u);
  EXPECT_EQ(reader.Skipped().RepairedTotal(), 3u);
  EXPECT_EQ(reader.Skipped().Total(), 0u);
  TIsoMngr twin_reader(dir_ / "twin.iso");
  std::optional<TSurveyResult> twin_survey = twin_reader.FieldSurvey(0x1F);
  ASSERT_TRUE(twin_survey);
  ASSERT_EQ(survey->fields.size(), twin_survey->fields.size());
  for (size_t i = 0; i < survey->fields.size(); ++i) {
    EXPECT_EQ(survey->fields[i].fld_Tag, twin_survey->fields[i].fld_Tag);
    EXPECT_EQ(survey->fields[i].fld_SubFieldSet, twin_survey->fields[i].fld_SubFieldSet);
  }
}

TEST_F(Runs, PreviewShowsTheFirstRecords) {
  test::WriteDefs(defs_, 3, table_, {test::IsoMethod(1, 3, 0x1F, kStandardUtf8)});
  std::string iso;
  for (int i = 0; i < 4; ++i)
    iso += test::IsoRecord({{245, "T" + std::to_string(i) +
                                      "\x1F"
                                      "aA"}});
  test::WriteFile(dir_ / "in.iso", iso);
  TFolderDefSource source(defs_);
  // Asks for at most 2 records converted with method 1.
  auto p = PreviewConversion(source, TMethodKind::kIso, dir_ / "in.iso", 1, 2);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->records.size(), 2u);
  EXPECT_EQ(p->records[1].converted.Field(0), "T1^AA");
  // The incoming text shows the subfield mark as '|', the converted text as ^ and the upper-case
  // letter.
  EXPECT_EQ(IncomingFieldText(p->records[1].incoming.Field(0), p->method), "T1|aA");
  EXPECT_EQ(ConvertedFieldText(p->records[1].converted.Field(0), &p->fields[1]), "T1^AA");
}

TEST_F(Runs, MissingDefinitionsAreReported) {
  // Method 1 refers to table 9, which isn't written.
  test::WriteDefs(defs_, 3, table_, {test::IsoMethod(1, 9)});
  test::WriteFile(dir_ / "in.iso", test::IsoRecord({{100, "A"}}));
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "روش تبديل شماره 5 تعريف نشده است.")
      .Expect(TMsgDlgType::mtError, "جدول تعريف فيلد شماره 9 تعريف نشده است.");
  // Method 5 isn't defined, and method 1 finds no table 9; neither run creates output.
  EXPECT_EQ(Run(TMethodKind::kIso, dir_ / "in.iso", 5).outcome, TRunOutcome::kFailed);
  EXPECT_EQ(Run(TMethodKind::kIso, dir_ / "in.iso", 1).outcome, TRunOutcome::kFailed);
  EXPECT_FALSE(fs::exists(dir_ / "OUT.XMF"));
}

// The real files of others: each converts with a table made by surveying it, and the
// exchange file holds every record the reader found.
TEST(RealFiles, ConvertWithTheirSurveyedTables) {
  const std::string data = test::SampleDataDir();
  // Skipped, not failed, where the sample data isn't present.
  if (!fs::exists(data)) GTEST_SKIP() << "no sample data at " << data;
  struct Case {
    TMethodKind kind;
    const char* file;
  } cases[] = {
      {TMethodKind::kIso, "iso2709/nyu__per_273r_pkgd_marc_final.mrc"},
      {TMethodKind::kIso, "iso2709/xbib__periouni.mrc"},
      {TMethodKind::kIso, "iso2709/cdsisis__carlossosa_sample.iso"},
      {TMethodKind::kIso, "iso2709/marc4j__pride-and-prejudice-with-many-errors.mrc"},
      {TMethodKind::kDbf, "dbf/dbffile__dbase_not_latin1.dbf"},
      {TMethodKind::kDbf, "dbf/pyshp__corrupt_too_long.dbf"},
      {TMethodKind::kTagged, "tagged/nyu__per_273r_pkgd_marc_final.mrk"},
  };
  for (const Case& c : cases) {
    const std::string path = data + "/" + c.file;
    // A single missing file is passed over.
    if (!fs::exists(path)) continue;
    SCOPED_TRACE(c.file);
    test::TempDir dir;
    test::ScriptedUI ui;
    ui.AllowUnexpected();
    std::optional<TSurveyResult> survey;
    // UTF-8 text is read by the Unicode converter (UTF-8 "by field" keeps the bytes as they
    // are, and the run would ask first).
    TConvMethod method = test::IsoMethod(1, 1, 0x1F, 0, 1, kContentUnicode, c.kind);
    // The survey of each file gives the field table written as table 1.
    if (c.kind == TMethodKind::kIso) {
      TIsoMngr r(path);
      survey = r.FieldSurvey(0x1F);
    } else if (c.kind == TMethodKind::kDbf) {
      TDBFMngr r(path);
      if (r.Ready()) survey = r.FieldSurvey(kNoSeparator);
      // DBF fields are read without a subfield separator.
      method.iso.Separator = 0;
    } else {
      method = test::TaggedMethod(1, 1, "=LDR ", '$');
      // Tagged lines: tag at column 2, 3 wide, content from column 7, and records begin at "=LDR
      // ".
      method.text.TagColumn = 2;
      method.text.TagWidth = 3;
      method.text.ContentColumn = 7;
      method.text.DirByContent = 1;
      method.text.ContentKind = kContentUnicode;
      TTaggedTextMngr r(path, TaggedSettingsOf(method.text));
      survey = r.FieldSurvey('$');
    }
    ASSERT_TRUE(survey);
    test::WriteDefs(dir / "IMPFDT", 1, survey->fields, {method});
    TFolderDefSource source(dir / "IMPFDT");
    const TRunReport r = RunConversion(source, c.kind, {path, dir / "OUT.XMF", "real", 1});
    EXPECT_EQ(r.outcome, TRunOutcome::kDone);
    EXPECT_GT(r.converted, 0u);
    // Every record read must be converted, and the exchange file must hold one written slot per
    // converted record.
    EXPECT_EQ(r.converted, r.read);
    const Xmf x = ReadXmf(dir / "OUT.XMF");
    EXPECT_EQ(static_cast<uint64_t>(x.slots), r.converted);
    EXPECT_EQ(x.records.size(), r.converted);
  }
}

}  // namespace
}  // namespace orv
