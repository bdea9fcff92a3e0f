// The set's byte layouts, date codes, archive names and the BACK.DIR checks; the work
// directory's markers; starting programs without a shell.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>

#include "backup/backup_set.h"
#include "backup/rotation.h"
#include "backup/set_files.h"
#include "backup/work_marker.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace orv::backup {
namespace {

// The round trip covers codes from both calendars, including the highest code each can hold. The
// first dates past those limits, 1408/1/1 Persian and 2029/1/1 Gregorian, encode to 0, which the
// text test shows as "...".
TEST(DateCode, EncodesTheSettledExamplesAndDecodesUnchanged) {
  EXPECT_EQ(EncodeDate({1385, 1, 5, TCalendar::kPersian}), 24184);
  EXPECT_EQ(EncodeDate({2006, 3, 25, TCalendar::kGregorian}), 57002);
  // Beyond 1399/2024, up to what 16 bits hold without running into the other calendar.
  EXPECT_EQ(EncodeDate({1407, 12, 31, TCalendar::kPersian}), 32735);
  EXPECT_EQ(EncodeDate({1408, 1, 1, TCalendar::kPersian}), 0);
  EXPECT_EQ(EncodeDate({2028, 12, 31, TCalendar::kGregorian}), 65471);
  EXPECT_EQ(EncodeDate({2029, 1, 1, TCalendar::kGregorian}), 0);
  for (uint16_t code : {uint16_t{24184}, uint16_t{57002}, uint16_t{32735}, uint16_t{65471}}) {
    const TDate d = DecodeDate(code);
    EXPECT_EQ(EncodeDate(d), code);
  }
  // From the clock: a Gregorian code while one holds the year, then the Persian date.
  EXPECT_EQ(DateCodeFor(2025, 6, 1), EncodeDate({2025, 6, 1, TCalendar::kGregorian}));
  // 2029 is past the Gregorian limit, so the code falls back to the Persian date 1407/12/11, which
  // still fits. By 2030 neither calendar has room, and the code is 0.
  EXPECT_EQ(DateCodeFor(2029, 3, 1), EncodeDate({1407, 12, 11, TCalendar::kPersian}));
  EXPECT_EQ(DateCodeFor(2030, 1, 1), 0);
}

// Whatever calendar a code was stored in, the text is the Persian date with month and day padded
// to two columns by a space. 2006-03-21 shows as the first day of 1385, and the day before as
// 1384/12/29.
TEST(DateCode, TextIsThePersianDate) {
  EXPECT_EQ(DateCodeText(0), "...");
  EXPECT_EQ(DateCodeText(EncodeDate({2006, 3, 21, TCalendar::kGregorian})), "1385/ 1/ 1");
  EXPECT_EQ(DateCodeText(EncodeDate({2006, 3, 20, TCalendar::kGregorian})), "1384/12/29");
  EXPECT_EQ(DateCodeText(24184), "1385/ 1/ 5");
}

// Builds a full-backup signature with n parent records of filler bytes and a DOS path longer than
// its field, so encoding must cut it.
TSignature Sample(size_t parents) {
  TSignature s;
  s.kind = kFullBackup;
  s.set_id = 4711;
  s.db_id = 7;
  s.edb_name = "BOOKS";
  s.dos_path = std::string(300, 'x');  // cut to 255
  s.summary.records = 12;
  s.summary.last_searchable = -1;
  s.summary.parents.assign(parents * kParentRecordSize, 0x41);
  return s;
}

// The encoded size grows by exactly kParentRecordSize per parent. With no parents it is 911 bytes,
// so kSignatureFixedSize is 911. At kMaxParents the records add 18161 − 911 = 17250 bytes.
TEST(Signature, SizesRoundTripAndClampedLengths) {
  for (size_t n : {size_t{0}, size_t{1}, kMaxParents}) {
    const std::vector<uint8_t> b = EncodeSignature(Sample(n));
    ASSERT_EQ(b.size(), kSignatureFixedSize + kParentRecordSize * n);
    EXPECT_EQ(CheckSignature(b), TSignatureProblem::kNone);
    const TSignature back = DecodeSignature(b);
    EXPECT_EQ(back.set_id, 4711);
    EXPECT_EQ(back.dos_path.size(), 255u);
    EXPECT_EQ(back.summary.last_searchable, -1);
    EXPECT_EQ(back.summary.ParentCount(), n);
  }
  EXPECT_EQ(EncodeSignature(Sample(0)).size(), 911u);
  EXPECT_EQ(EncodeSignature(Sample(kMaxParents)).size(), 18161u);
  // A length byte beyond its field and beyond the bytes never reads past them.
  std::vector<uint8_t> b = EncodeSignature(Sample(0));
  // Field offsets come from sgn. A length byte of 255 on the EDB name must still decode to only 60
  // characters.
  b[sgn::kEDBName] = 255;
  EXPECT_EQ(DecodeSignature(b).edb_name.size(), 60u);
  b[sgn::kParentCount] = 200;  // claims more records than are there
  EXPECT_EQ(CheckSignature(b), TSignatureProblem::kSize);
  // The check reports the size mismatch, while decoding yields no parents rather than reading 200
  // records from bytes that hold none.
  EXPECT_EQ(DecodeSignature(b).summary.ParentCount(), 0u);
}

// Each damage is applied to an otherwise valid signature, so the problem reported shows the order
// of checks: length first (26 bytes is short), then magic, then kind, then exact size.
TEST(Signature, ChecksInOrder) {
  std::vector<uint8_t> good = EncodeSignature(Sample(1));
  EXPECT_EQ(CheckSignature(std::span(good).first(26)), TSignatureProblem::kShort);
  std::vector<uint8_t> b = good;
  b[3] = 'X';
  EXPECT_EQ(CheckSignature(b), TSignatureProblem::kMagic);
  b = good;
  // The older magic string written over the first ten bytes is still accepted as a whole
  // signature.
  WriteShortString(b, 0, 10, kOldMagic);
  EXPECT_EQ(CheckSignature(b), TSignatureProblem::kNone);
  // Kind 13 is refused only after the magic check has passed.
  b[sgn::kKind] = 13;
  EXPECT_EQ(CheckSignature(b), TSignatureProblem::kKind);
  b = good;
  // One trailing byte beyond the parents the count implies fails the exact-size check.
  b.push_back(0);
  EXPECT_EQ(CheckSignature(b), TSignatureProblem::kSize);
}

// One named way to damage a valid directory; the callback may change the signature, the entries,
// or the BACK.DIR and BACK.DAT sizes that CheckDirectory is given.
struct TDirCase {
  const char* what;
  void (*damage)(TSignature&, std::vector<TArchiveEntry>&, uint64_t& dir_size, uint64_t& dat_size);
};

// Every case starts from the same valid set, which must give an empty result, and must turn it
// into a problem message, so each check is shown to fire on its own.
TEST(Directory, EveryCheckRefusesItsDamage) {
  const TDirCase cases[] = {
      {"count above 1000", [](TSignature& s, auto&, uint64_t& d, uint64_t&) {
         // The directory file is sized for all 1001 entries, so only the upper limit on the count
         // can refuse it.
         s.entry_count = 1001;
         d = 1001 * kEntrySize;
       }},
      {"count above the file's entries", [](TSignature& s, auto&, uint64_t&, uint64_t&) { s.entry_count = 3; }},
      {"count wrapping at 16 bits", [](TSignature& s, auto&, uint64_t&, uint64_t&) { s.entry_count = 65536 + 2; }},
      {"data size differs", [](TSignature&, auto&, uint64_t&, uint64_t& dat) { dat += 1; }},
      {"beyond BACK.DAT", [](TSignature&, auto& e, uint64_t&, uint64_t&) { e[1].size += 1; }},
      {"wrapping at 32 bits", [](TSignature&, auto& e, uint64_t&, uint64_t&) {
         // Position plus size passes the top of 32 bits, and would wrap to a small number if
         // summed in 32 bits. The check must still see the archive ending past BACK.DAT.
         e[1].position = 0xFFFFFFF0u;
         e[1].size = 0x20;
       }},
      {"offset", [](TSignature&, auto& e, uint64_t&, uint64_t&) { e[0].offset = 0x7FFFFFFF; }},
      {"first piece", [](TSignature&, auto& e, uint64_t&, uint64_t&) { e[0].first = 0; }},
      {"separator in name", [](TSignature&, auto& e, uint64_t&, uint64_t&) { e[0].name = "../X.Z1"; }},
      {"backslash in name", [](TSignature&, auto& e, uint64_t&, uint64_t&) { e[0].name = "A\\B.Z1"; }},
      {"empty name", [](TSignature&, auto& e, uint64_t&, uint64_t&) { e[0].name = ""; }},
      {"unknown subdirectory", [](TSignature&, auto& e, uint64_t&, uint64_t&) { e[0].subdir = "..\\"; }},
      // Archives share bytes: 250 entries on one piece would copy it out 250 times.
      {"overlapping", [](TSignature&, auto& e, uint64_t&, uint64_t&) { e[1].position = 50; }},
      {"the same bytes twice", [](TSignature&, auto& e, uint64_t&, uint64_t&) {
         // Entry 1 covering exactly entry 0's bytes must be refused, though both lie inside
         // BACK.DAT.
         e[1].position = 0;
         e[1].size = 100;
       }},
      {"a gap", [](TSignature&, auto& e, uint64_t&, uint64_t& dat) {
         // Moving entry 1 to 150 and growing BACK.DAT to 350 keeps every archive inside the file,
         // but leaves bytes 100–149 in no archive.
         e[1].position = 150;
         dat = 350;
       }},
      {"BACK.DAT beyond its archives", [](TSignature& s, auto&, uint64_t&, uint64_t& dat) {
         // BACK.DAT and the signature agree on 400 bytes, yet the archives cover only 300 of them.
         dat = 400;
         s.data_size = 400;
       }},
      {"an empty archive", [](TSignature& s, auto& e, uint64_t&, uint64_t& dat) {
         // The sizes are shrunk to match, so the zero-size archive is refused for its emptiness
         // alone.
         e[1].size = 0;
         dat = 100;
         s.data_size = 100;
       }},
      {"a group's name in another's directory", [](TSignature&, auto& e, uint64_t&, uint64_t&) {
         e[0].subdir = "PRNDEF\\";
       }},
      {"two archives of one group", [](TSignature&, auto& e, uint64_t&, uint64_t&) {
         // Gives the DEF group a second archive at the root beside DEFS1.Z1.
         e[1].name = "DEFS2.Z1";
         e[1].subdir = "";
       }},
      {"a data archive in a definitions set", [](TSignature& s, auto& e, uint64_t&, uint64_t&) {
         // A definitions set may not carry a DAT archive, even one whose name and place are
         // otherwise well formed.
         s.kind = kDefinitionsBackup;
         e[1].name = "DATS2.Z1";
         e[1].subdir = "";
       }},
      {"no group's name", [](TSignature&, auto& e, uint64_t&, uint64_t&) { e[0].name = "SERVER.Z1"; }},
  };
  // Fresh inputs each round keep one case's damage out of the next.
  for (const TDirCase& c : cases) {
    TSignature s;
    s.entry_count = 2;
    s.data_size = 300;
    std::vector<TArchiveEntry> e(2);
    // Entry 0 holds bytes 0–99 and entry 1, in PRNDEF\, bytes 100–299. Together they tile the 300
    // bytes of BACK.DAT, with the entry count and directory size in agreement.
    e[0] = {"DEFS1.Z1", "", 100, 0, 0, 1, 0, 0x20};
    e[1] = {"S2.Z1", "PRNDEF\\", 200, 100, 0, 1, 0, 0x20};
    uint64_t dir = 2 * kEntrySize, dat = 300;
    EXPECT_EQ(CheckDirectory(s, dir, dat, e), "") << "the undamaged set";
    c.damage(s, e, dir, dat);
    if (s.entry_count > e.size() && s.entry_count <= 1000) {
      // The reader takes no more entries than the file holds.
      EXPECT_NE(CheckDirectory(s, dir, dat, e), "") << c.what;
    } else {
      EXPECT_NE(CheckDirectory(s, dir, dat, e), "") << c.what;
    }
  }
}

TEST(Directory, ParsedFromBytesNeverPastThem) {
  TSignature s;
  s.entry_count = 5;
  // One whole entry followed by ten bytes of 0xFF, while the signature claims five entries.
  std::vector<uint8_t> bytes = EncodeEntry({"DEFS1.Z1", "", 0, 0, 0, 1, 0, 0x20});
  bytes.resize(bytes.size() + 10, 0xFF);  // a torn second entry
  std::string problem;
  // Parsing keeps the one whole entry and reports a problem, instead of reading the torn bytes or
  // inventing the absent entries.
  std::vector<TArchiveEntry> e = ParseDirectory(bytes, s, 0, problem);
  EXPECT_EQ(e.size(), 1u);
  EXPECT_FALSE(problem.empty());
}

// Directories of random archives against the rule stated another way: every byte of
// BACK.DAT belongs to exactly one archive, none is empty, and they come in BACK.DAT's order.
TEST(Directory, AcceptedExactlyWhenTheArchivesTileBackDat) {
  // A fixed seed makes every round repeatable, so a failing round number can be run again.
  std::mt19937 rng(11);
  const std::vector<TFileGroup> groups = FileGroups(kFullBackup);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    // n runs from 1 to the number of full-backup groups, with one entry per group in the groups'
    // order.
    const size_t n = 1 + rng() % groups.size();
    TSignature s;
    s.kind = kFullBackup;
    s.entry_count = static_cast<uint32_t>(n);
    std::vector<TArchiveEntry> e(n);
    uint64_t next = 0;
    for (size_t i = 0; i < n; ++i) {
      // Names and subdirectories come from the group list, so the naming checks pass and only the
      // layout decides. Sizes are 0 to 3.
      e[i] = {ArchiveName(groups[i].extension, static_cast<int>(i + 1), ".Z1"),
              std::string(groups[i].field), static_cast<uint32_t>(rng() % 4), 0, 0, 1, 0, 0x20};
      // Three times in four an entry starts where the previous one ended. Otherwise it starts at a
      // random byte 0–11, which may overlap, leave a gap or go backwards.
      e[i].position = static_cast<uint32_t>(rng() % 4 == 0 ? rng() % 12 : next);
      next = e[i].position + e[i].size;
    }
    // One time in five BACK.DAT gets a random size 0–15 instead of the exact end of the last
    // archive.
    const uint64_t dat = rng() % 5 == 0 ? rng() % 16 : next;
    s.data_size = static_cast<uint32_t>(dat);
    std::vector<int> cover(dat, 0);
    bool expected = true;
    for (size_t i = 0; i < n; ++i) {
      // The expected result restates the rule directly: no empty archive, none past BACK.DAT,
      // positions strictly rising, and every byte counted exactly once in cover.
      if (e[i].size == 0 || e[i].position + e[i].size > dat) expected = false;
      if (i > 0 && e[i].position <= e[i - 1].position) expected = false;
      for (uint64_t b = e[i].position; b < e[i].position + e[i].size && b < dat; ++b) ++cover[b];
    }
    for (int c : cover) expected = expected && c == 1;
    const std::string problem = CheckDirectory(s, n * kEntrySize, dat, e);
    EXPECT_EQ(problem.empty(), expected) << "round " << round << ": " << problem;
    accepted += expected;
  }
  // More than 100 accepted rounds out of 3000 shows the generator reaches valid layouts, not only
  // rejections.
  EXPECT_GT(accepted, 100);
}

// Spaces, lowercase, non-ASCII letters and no extension are accepted up to 255 characters. Refused
// are empty names, a leading dot, either separator, a drive colon, control characters, and 256
// characters.
TEST(Names, MemberNamesARestoreMayWrite) {
  const struct {
    std::string name;
    bool plain;
  } cases[] = {
      {"FDT.DEF", true},   {"cnvdir.def", true},        {"نمونه.PRN", true},
      {"NO EXT", true},    {std::string(255, 'A'), true},
      {"", false},         {".profile", false},         {"..", false},
      {"PRNDEF/X", false}, {"..\\SERVER.INF", false},  {"C:X", false},
      {"LINE\nBREAK.DEF", false}, {"DEL\x7f.DEF", false}, {std::string(256, 'A'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMemberName(c.name), c.plain) << c.name;
}

TEST(Names, ArchiveNamesMasksAndSuffixes) {
  // The archive name is the group extension, "S", the entry number and the suffix. An empty
  // extension leaves "S4", and the number is neither padded nor held to one digit.
  EXPECT_EQ(ArchiveName("DEF", 1, ".Z1"), "DEFS1.Z1");
  EXPECT_EQ(ArchiveName("", 4, ".Z12"), "S4.Z12");
  EXPECT_EQ(ArchiveName("EDT", 1000, ".Z99"), "EDTS1000.Z99");
  // Only the part from the last dot is replaced, whatever its length.
  EXPECT_EQ(WithRunSuffix("DEFS1.Z1", ".Z7"), "DEFS1.Z7");
  EXPECT_EQ(WithRunSuffix("S4.Z12", ".Z3"), "S4.Z3");
  // Masks match regardless of case. "*.DEF" needs an extension equal to DEF, while "*.*" also
  // matches a name with none.
  EXPECT_TRUE(MatchesMask("CnvDir.Def", "*.DEF"));
  EXPECT_TRUE(MatchesMask("master.dat", "*.DAT"));
  EXPECT_FALSE(MatchesMask("DEF", "*.DEF"));
  EXPECT_FALSE(MatchesMask("A.DEFX", "*.DEF"));
  EXPECT_TRUE(MatchesMask("NOEXT", "*.*"));
  // Four file groups make a definitions set and six a full one.
  EXPECT_EQ(FileGroups(kDefinitionsBackup).size(), 4u);
  EXPECT_EQ(FileGroups(kFullBackup).size(), 6u);
  EXPECT_TRUE(IsArchiveName("DATS5.Z1"));
  // Too long a base name is refused, as is a name with two dots.
  EXPECT_FALSE(IsArchiveName("TOOLONGNAME.Z1"));
  EXPECT_FALSE(IsArchiveName("A.B.C"));
}

TEST(Rotation, FolderNamesSortByTimeAndOnlyTheirOwnShapeIsASet) {
  // 2026-12-14 03:15:00 UTC.
  const int64_t t = 1797218100;
  // Folder names are the UTC time, with a two-digit run number appended for later runs in the same
  // second.
  EXPECT_EQ(backup::SetFolderName(t), "2026-12-14T031500Z");
  EXPECT_EQ(backup::SetFolderName(t, 1), "2026-12-14T031500Z-01");
  // SetFolderDate turns a folder name back into readable text, with the run number in parentheses.
  EXPECT_EQ(backup::SetFolderDate("2026-12-14T031500Z-01"), "2026-12-14 03:15:00 UTC (01)");
  // Later runs, and a second run within the same second, sort after.
  const std::vector<std::string> in_order = {
      backup::SetFolderName(t - 86400), backup::SetFolderName(t), backup::SetFolderName(t, 1),
      backup::SetFolderName(t, 2),      backup::SetFolderName(t, 10), backup::SetFolderName(t + 1),
      backup::SetFolderName(t + 86400 * 400)};
  // Plain string order equals time order, including run numbers up to 10 and a folder more than a
  // year later.
  EXPECT_TRUE(std::is_sorted(in_order.begin(), in_order.end()));
  for (const std::string& n : in_order) EXPECT_TRUE(backup::IsSetFolderName(n)) << n;
  // Anything not exactly in that shape is refused, including run number 00, one or three digits, a
  // trailing dash or slash, and path names such as "..".
  for (const char* not_a_set : {"", "2026-12-14T031500", "2026-12-14T031500Z-", "2026-12-14T031500Z-00",
                                "2026-12-14T031500Z-1", "2026-12-14T031500Z-001", "2026-12-14 031500Z",
                                "2026-12-14T03150aZ", "x2026-12-14T031500Z", "2026-12-14T031500Z/",
                                "..", "12"}) {
    EXPECT_FALSE(backup::IsSetFolderName(not_a_set)) << not_a_set;
  }
}

TEST(Rotation, OnlyAWholeMarkerOfOursSaysWhatTheSetIs) {
  using backup::TMarkerState;
  // A marker records the database number, the folder name and a state. ParseMarker returns the
  // state and, when given a pointer, the database.
  const std::string verified = backup::MarkerText(12, "2026-12-14T031500Z", TMarkerState::kVerified);
  uint16_t db = 0;
  EXPECT_EQ(backup::ParseMarker(verified, &db), TMarkerState::kVerified);
  EXPECT_EQ(db, 12);
  EXPECT_EQ(backup::ParseMarker(backup::MarkerText(7, "x", TMarkerState::kWriting)),
            TMarkerState::kWriting);
  const std::string no_end = verified.substr(0, verified.size() - 1);
  EXPECT_EQ(backup::ParseMarker(no_end), TMarkerState::kVerified) << "a last line without its end";
  struct TCase {
    const char* what;
    std::string text;
  };
  // Each damage must give kNone. The database must be 1 to 65535 without leading zeros, a huge
  // number is refused rather than wrapped, and oversized text is refused.
  const TCase damaged[] = {
      {"empty", ""},
      {"another heading", "some other set\ndatabase 12\nmade x\nstate verified\n"},
      {"no database", "orvane rotated backup set\nmade x\nstate verified\nmore\n"},
      {"database 0", "orvane rotated backup set\ndatabase 0\nmade x\nstate verified\n"},
      {"database too large", "orvane rotated backup set\ndatabase 65536\nmade x\nstate verified\n"},
      {"database with a leading zero", "orvane rotated backup set\ndatabase 012\nmade x\nstate verified\n"},
      {"database beyond any number", "orvane rotated backup set\ndatabase 99999999999999999999999\nmade x\nstate verified\n"},
      {"no state", "orvane rotated backup set\ndatabase 12\nmade x\n\n"},
      {"an unknown state", "orvane rotated backup set\ndatabase 12\nmade x\nstate done\n"},
      {"cut short", verified.substr(0, 40)},
      {"beyond its size", verified + std::string(5000, 'x')},
      {"binary", std::string("\0\xff\n\n\n\n", 6)},
  };
  for (const TCase& c : damaged) {
    EXPECT_EQ(backup::ParseMarker(c.text), TMarkerState::kNone) << c.what;
  }
}

// Two live claims in one directory take the first two numbers, so their suffixes are .Z1 and .Z2.
TEST(WorkMarker, ClaimsExclusivelyAndReclaimsWhatACrashLeft) {
  test::TempDir dir;
  const std::string work = dir.path() + "/";
  TWorkMarker a, b;
  ASSERT_TRUE(a.Claim(work));
  ASSERT_TRUE(b.Claim(work));
  EXPECT_EQ(a.Suffix(), ".Z1");
  EXPECT_EQ(b.Suffix(), ".Z2");
  // DEFS1.Z2 carries b's suffix, while DEFS1.Z21 only begins with it.
  std::ofstream(work + "DEFS1.Z2") << "x";
  std::ofstream(work + "DEFS1.Z21") << "someone else's";
  // Release removes b's CONTROL marker and the archives ending in exactly its suffix, leaving the
  // longer one alone.
  b.Release();
  EXPECT_FALSE(platform::FileExists(work + "CONTROL.Z2"));
  EXPECT_FALSE(platform::FileExists(work + "DEFS1.Z2"));
  EXPECT_TRUE(platform::FileExists(work + "DEFS1.Z21"));

  // Markers left by crashed runs (no lock held) are taken again, their archives removed;
  // one whose lock is held (a running run elsewhere) is skipped.
  std::ofstream(work + "CONTROL.Z2") << "";
  std::ofstream(work + "DATS5.Z2.part") << "half";
  // An exclusive flock on CONTROL.Z3 stands for another run still at work.
  const int held = ::open((work + "CONTROL.Z3").c_str(), O_CREAT | O_RDWR, 0644);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  TWorkMarker c, d;
  ASSERT_TRUE(c.Claim(work));
  // c reclaims number 2 because its marker holds no lock, and removes the partial archive carrying
  // that suffix.
  EXPECT_EQ(c.Suffix(), ".Z2");
  EXPECT_FALSE(platform::FileExists(work + "DATS5.Z2.part"));
  ASSERT_TRUE(d.Claim(work));
  // d skips Z3, whose lock is held, and takes Z4.
  EXPECT_EQ(d.Suffix(), ".Z4");
  ::close(held);

  // All 99 held: no claim.
  std::vector<std::unique_ptr<TWorkMarker>> all;
  // Closing the descriptor dropped Z3's lock, so these 96 claims take Z3 and Z5 through Z99. With
  // a, c and d, every number from 1 to 99 is then held.
  for (int i = 0; i < 96; ++i) {
    all.push_back(std::make_unique<TWorkMarker>());
    ASSERT_TRUE(all.back()->Claim(work)) << i;
  }
  TWorkMarker none;
  // A failed claim leaves the suffix empty.
  EXPECT_FALSE(none.Claim(work));
  EXPECT_EQ(none.Suffix(), "");
}

// Each argument reaches the program as its own argv entry. The script writes $1 into the file
// named by $2 and exits with 255.
TEST(Process, ArgumentsAsTheyStandAndTheFullExitStatus) {
  test::TempDir dir;
  const std::string out = dir / "out file";
  // Spaces, quotes, $HOME, a semicolon and non-ASCII text must arrive unchanged, since no shell
  // parses the arguments.
  const std::string arg = "a b  \"c\" $HOME ;x ك";
  platform::ProcessResult r =
      platform::RunProcess("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\"; exit 255", "sh", arg, out});
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  // The exit code is reported in full, and any nonzero code is not success.
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_FALSE(r.Succeeded());
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, arg);

  // The third argument sets the working directory, so "here" is created inside dir.
  r = platform::RunProcess("/bin/sh", {"-c", "pwd > here"}, dir.path());
  EXPECT_TRUE(r.Succeeded());
  EXPECT_TRUE(platform::FileExists(dir / "here"));

  // A program ended by a signal reports exited as false and gives the signal number.
  r = platform::RunProcess("/bin/sh", {"-c", "kill -9 $$"});
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, 9);
  // A missing program never starts, and its errno is ENOENT.
  r = platform::RunProcess(dir / "missing program", {});
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.start_error, ENOENT);
  // A program named without a directory is not started.
  r = platform::RunProcess("sh", {});  // not an absolute path
  EXPECT_FALSE(r.started);

  // A batch stops starting programs once one failed.
  std::vector<platform::ProcessSpec> jobs = {{"/bin/sh", {"-c", "exit 3"}, ""},
                                              {"/bin/true", {}, ""},
                                              {"/bin/true", {}, ""}};
  // With one program at a time, the first program's exit code 3 stops the batch. Later programs
  // never start and report ECANCELED.
  std::vector<platform::ProcessResult> rs = platform::RunProcesses(jobs, 1);
  EXPECT_EQ(rs[0].exit_code, 3);
  EXPECT_FALSE(rs[1].started);
  EXPECT_EQ(rs[2].start_error, ECANCELED);
}

TEST(Process, AStoppedBatchEndsItsProgramsAndStartsNoMore) {
  // Watched to the end: every program ran, the watch saw each one end.
  std::vector<platform::ProcessSpec> jobs(3, {"/bin/true", {}, ""});
  size_t seen = 0;
  std::vector<platform::ProcessResult> rs =
      platform::RunProcesses(jobs, 2, [&](size_t finished) {
        seen = std::max(seen, finished);
        return true;
      });
  // seen reaching 3 shows the callback was still called after the last program ended.
  EXPECT_EQ(seen, 3u);
  EXPECT_FALSE(platform::BatchCancelled(rs));
  for (const auto& r : rs) EXPECT_TRUE(r.Succeeded());

  // Stopped while two run: both are ended, the third never starts.
  jobs.assign(3, {"/bin/sleep", {"60"}, ""});
  int looks = 0;
  // The third call returns false while both of the first two sleeps are still running.
  rs = platform::RunProcesses(jobs, 2, [&](size_t) { return ++looks < 3; });
  ASSERT_TRUE(platform::BatchCancelled(rs));
  for (int i : {0, 1}) {
    EXPECT_TRUE(rs[i].started && rs[i].cancelled) << i;
    // Programs still running are ended with SIGTERM.
    EXPECT_EQ(rs[i].signal, SIGTERM) << i;
  }
  EXPECT_FALSE(rs[2].started);
  EXPECT_TRUE(rs[2].cancelled);
  EXPECT_EQ(rs[2].start_error, ECANCELED);

  // A program deaf to SIGTERM is killed.
  test::TempDir dir;
  const std::string deaf = dir / "deaf";
  // The script ignores SIGTERM before creating the file. The callback stops the batch only once
  // the file exists, so the trap is in place when the stop comes.
  jobs = {{"/bin/sh", {"-c", "trap '' TERM; : > \"$0\"; exec /bin/sleep 60", deaf}, ""}};
  rs = platform::RunProcesses(jobs, 1, [&](size_t) { return !platform::FileExists(deaf); });
  EXPECT_TRUE(rs[0].cancelled);
  // Since SIGTERM is ignored, the batch ends the program with SIGKILL.
  EXPECT_EQ(rs[0].signal, SIGKILL);

  // A program that failed as the batch was stopped (the same Ctrl+C) counts as stopped.
  jobs = {{"/bin/sh", {"-c", "kill -INT $$"}, ""}};
  // The callback returns false once the program has finished. The stop thus coincides with the
  // program's own SIGINT death, and the result is marked cancelled rather than counted as a plain
  // failure.
  rs = platform::RunProcesses(jobs, 1, [](size_t finished) { return finished == 0; });
  EXPECT_EQ(rs[0].signal, SIGINT);
  EXPECT_TRUE(rs[0].cancelled);
}

}  // namespace
}  // namespace orv::backup
