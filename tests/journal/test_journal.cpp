// The journal's file: its lines, its reader, its rotation, several writers at once, and what
// it refuses in its place. Real files in a temporary XDG_STATE_HOME.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "journal/journal.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Builds one fully filled entry whose outcome is kDone. Only the object varies, so the tests tell
// entries apart and check their order by that field alone.
journal::TEntry Sample(std::string object = "user ALI") {
  journal::TEntry e;
  e.time = "2026-12-14T02:10:00Z";
  e.station = "desk-7";
  e.server = "127.0.0.1:4100";
  e.server_name = "Central";
  e.admin = "ADMINISTRATOR";
  e.action = "user add";
  e.object = std::move(object);
  e.outcome = std::string(journal::kDone);
  return e;
}

// Reads the whole file in binary mode so bytes and line ends come back unchanged; the tests use it
// to check that a file was never written through.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own XDG_STATE_HOME in a temporary directory, so the journal's directory and
// file land under temp_ and never touch the real state home. The variable's previous value is
// restored afterwards.
class JournalFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_STATE_HOME");
    if (old) saved_ = old;
    // had_ keeps an unset variable apart from one set to an empty string, so TearDown can unset it
    // again instead of leaving it set to an empty value.
    had_ = old != nullptr;
    ::setenv("XDG_STATE_HOME", temp_.path().c_str(), 1);
    // Clears the once-only warning, so a warning left over from an earlier test cannot hide the
    // one this test expects.
    journal::ResetWarningForTests();
  }
  void TearDown() override {
    // Puts the rotation size back to 0, so a small size set by the rotation tests does not carry
    // into the next test.
    journal::SetRotateBytesForTests(0);
    journal::ResetWarningForTests();
    if (had_) {
      ::setenv("XDG_STATE_HOME", saved_.c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
  }
  // These are the paths the tests expect the journal to use under the state home; the permission
  // and refusal tests check them directly.
  std::string Dir() const { return temp_ / "orvane"; }
  std::string File() const { return Dir() + "/journal.jsonl"; }

  TempDir temp_;
  std::string saved_;
  bool had_ = false;
};

// Each encoded entry must survive a round trip unchanged. It must also stay on one line even when
// the object holds CR LF, because the file keeps one entry per line.
TEST(JournalLine, EntriesComeBackAsTheyWereWritten) {
  struct Case {
    const char* what;
    std::string object;
  };
  const Case cases[] = {
      {"plain", "user ALI"},
      {"quotes and backslashes", "a \"quoted\" C:\\path\\"},
      {"line ends and control characters", "one\r\ntwo\tthree\x01"},
      {"Persian", "پايگاه کتابخانه"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    const journal::TEntry e = Sample(c.object);
    const std::string line = journal::EncodeEntry(e);
    EXPECT_EQ(line.find('\n'), std::string::npos) << c.what;
    auto back = journal::DecodeEntry(line);
    ASSERT_TRUE(back) << c.what << ": " << line;
    EXPECT_EQ(back->object, c.object) << c.what;
    EXPECT_EQ(back->server_name, "Central") << c.what;
    EXPECT_EQ(back->outcome, "done") << c.what;
  }
}

TEST(JournalLine, TextsThatAreNotUtf8OrTooLongAreMadeSafe) {
  auto bad = journal::DecodeEntry(journal::EncodeEntry(Sample("ab\xFF\xC3")));
  ASSERT_TRUE(bad);
  // The two bytes that do not form UTF-8 each come back as one three-byte replacement character
  // (U+FFFD), while the valid "ab" is kept.
  EXPECT_EQ(bad->object, "ab\xEF\xBF\xBD\xEF\xBF\xBD");

  // Cut at a character, never inside one, and marked.
  std::string persian;
  while (persian.size() < journal::kMaxFieldBytes + 100) persian += "پ";
  auto cut = journal::DecodeEntry(journal::EncodeEntry(Sample(persian)));
  ASSERT_TRUE(cut);
  // The Persian letter takes two bytes in UTF-8. The kept text plus the three-byte "..." marker
  // stays within kMaxFieldBytes + 3, and an even length before the marker shows that no letter was
  // split.
  EXPECT_LE(cut->object.size(), journal::kMaxFieldBytes + 3);
  // At least five bytes means one whole letter plus the marker, so the substr calls below have
  // something to compare.
  ASSERT_GE(cut->object.size(), 5u);
  EXPECT_EQ(cut->object.substr(cut->object.size() - 3), "...");
  EXPECT_EQ(cut->object.substr(0, cut->object.size() - 3).size() % 2, 0u);
}

TEST(JournalLine, LinesThatAreNotEntriesAreRefused) {
  const std::string good = journal::EncodeEntry(Sample());
  const std::string cases[] = {
      "",
      "not json",
      "[]",
      "{}",                                                        // no time, action, outcome
      R"({"time":"t","action":"a"})",                              // no outcome
      R"({"time":"t","action":"a","outcome":1})",                  // a number
      R"({"time":"t","action":"a","outcome":"done"} x)",           // something after it
      R"({"time":"t","action":"a","outcome":"done",})",            // a trailing comma
      R"({"time":"t","action":"a","outcome":"\ud800"})",           // a lone surrogate
      R"({"time":"t","action":"a","outcome":"\q"})",               // an unknown escape
      std::string("{\"time\":\"\xC0\xAF\",\"action\":\"a\",\"outcome\":\"d\"}"),  // overlong
      good.substr(0, good.size() / 2),                             // cut short
      good + std::string(journal::kMaxLineBytes, ' '),             // beyond the longest line
  };
  // Every case must decode to nothing. The line's first 80 bytes are printed, so the overlong
  // padded case stays readable when it fails.
  for (const std::string& line : cases) {
    EXPECT_FALSE(journal::DecodeEntry(line)) << line.substr(0, 80);
  }
  // Unknown members are ignored, and a line other tools wrote with spaces is taken.
  EXPECT_TRUE(journal::DecodeEntry(
      R"( { "time" : "t", "extra":"x", "action":"a\u00e9", "outcome":"done" } )"));
}

// TZ is set to UTC so that forms written without a zone are read the same as the Z form. With base
// as the day's midnight value, "02:10" gives base + 7800 and "02:10:05" gives base + 7805.
TEST(JournalTime, SinceTakesTheFormsItsHelpNames) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;
  };
  const Case cases[] = {
      {"2026-12-14", 1797206400},
      {"2026-12-14 02:10", 1797206400 + 2 * 3600 + 600},
      {"2026-12-14T02:10:05", 1797206400 + 2 * 3600 + 605},
      {"2026-12-14T02:10:05Z", 1797206400 + 2 * 3600 + 605},
      {"2026-02-30", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-12-14 25:00", std::nullopt},
      {"14/12/2026", std::nullopt},
      {"2026-12-14 02", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(journal::ParseTime(c.text), c.seconds) << c.text;

  journal::TEntry e = Sample();
  // Sample's time of 02:10:00Z gives the same value as the "02:10" form, which lets the next
  // checks test the boundary of since.
  EXPECT_EQ(journal::EntryTime(e), 1797206400 + 2 * 3600 + 600);
  journal::TJournalFilter since;
  since.since = journal::ParseTime("2026-12-14 02:10");
  // The since filter includes its bound: an entry at exactly that time matches, and one minute
  // later excludes it.
  EXPECT_TRUE(journal::Matches(e, since));
  since.since = journal::ParseTime("2026-12-14 02:11");
  EXPECT_FALSE(journal::Matches(e, since));
  ::unsetenv("TZ");
  ::tzset();
}

// The server filter takes either the address or the name. The name "central" matches "Central"
// regardless of case, but an address with a different port does not match.
TEST(JournalFilter, ServerByAddressOrNameAndTextInAnyField) {
  const journal::TEntry e = Sample();
  auto by_server = [&](std::string s) {
    journal::TJournalFilter f;
    f.server = std::move(s);
    return journal::Matches(e, f);
  };
  EXPECT_TRUE(by_server("127.0.0.1:4100"));
  EXPECT_TRUE(by_server("central"));
  EXPECT_FALSE(by_server("127.0.0.1:4101"));
  journal::TJournalFilter text;
  text.text = "ali";
  // The text filter finds "ali" in the object "user ALI" regardless of case. "delete" appears in
  // no field of the entry.
  EXPECT_TRUE(journal::Matches(e, text));
  text.text = "delete";
  EXPECT_FALSE(journal::Matches(e, text));
}

TEST_F(JournalFileTest, AppendedPrivateReadBackAndDamagedLinesCounted) {
  ASSERT_TRUE(journal::Append(Sample("first")));
  ASSERT_TRUE(journal::Append(Sample("second")));
  struct stat st {};
  ASSERT_EQ(::stat(Dir().c_str(), &st), 0);
  // The directory must be mode 0700 and the file mode 0600, so other users cannot read the
  // journal.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Damage between the lines and a last line cut short.
  {
    std::ofstream out(File(), std::ios::app | std::ios::binary);
    // Appends four bad pieces: a garbage line, a blank line, a line missing required members, and
    // an entry cut short with no newline.
    out << "garbage\n\n" << R"({"time":"x"})" << "\n" << journal::EncodeEntry(Sample("cut"));
  }
  journal::TJournalRead read = journal::ReadJournal();
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].object, "first");
  EXPECT_EQ(read.entries[1].object, "second");
  // Only three are counted as damaged, so the blank line is skipped without being counted.
  EXPECT_EQ(read.damaged, 3u);
  // Damaged lines are counted, not reported as problems reading the file.
  EXPECT_TRUE(read.problems.empty());
}

TEST_F(JournalFileTest, AnEntryAfterALineCutShortStandsOnItsOwnLine) {
  ASSERT_TRUE(journal::Append(Sample("before")));
  {
    std::ofstream out(File(), std::ios::app | std::ios::binary);
    const std::string cut = journal::EncodeEntry(Sample("cut"));
    // Leaves an entry with no newline at the end of the file, as a crashed writer would.
    out << cut.substr(0, cut.size() - 5);
  }
  ASSERT_TRUE(journal::Append(Sample("after")));
  auto read = journal::ReadJournal();
  // Append must start its entry on a new line. Otherwise "after" would be glued to the cut text
  // and lost with it; instead only the cut piece counts as damaged.
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[1].object, "after");
  EXPECT_EQ(read.damaged, 1u);
}

TEST_F(JournalFileTest, MissingJournalIsEmptyAndTimeAndStationAreFilledIn) {
  // A journal file that does not exist yet reads as empty rather than failing.
  EXPECT_TRUE(journal::ReadJournal().entries.empty());
  journal::TEntry e = Sample();
  e.time.clear();
  e.station.clear();
  // Append fills in a blank time and a blank station itself; EntryTime succeeding shows the filled
  // time can be parsed.
  ASSERT_TRUE(journal::Append(e));
  auto read = journal::ReadJournal();
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_TRUE(journal::EntryTime(read.entries[0]));
  EXPECT_FALSE(read.entries[0].station.empty());
}

TEST_F(JournalFileTest, RotatedBySizeKeepingThreeOldFilesReadOldestFirst) {
  // One line is the encoded entry plus its newline. Names use "%03d", so every entry has the same
  // size and four fit in each file.
  const size_t line = journal::EncodeEntry(Sample("entry 000")).size() + 1;
  journal::SetRotateBytesForTests(line * 4);  // four entries a file
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "entry %03d", i);
    ASSERT_TRUE(journal::Append(Sample(name)));
  }
  EXPECT_TRUE(fs::exists(File() + ".1"));
  EXPECT_TRUE(fs::exists(File() + ".3"));
  // Only three old files are kept: .1 to .3 exist and .4 never does.
  EXPECT_FALSE(fs::exists(File() + ".4"));
  for (const char* suffix : {"", ".1", ".2", ".3"}) {
    EXPECT_LE(fs::file_size(File() + suffix), line * 4) << suffix;
    struct stat st {};
    ASSERT_EQ(::stat((File() + suffix).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
  }
  // The newest sixteen at most, in order, ending with the last one written.
  auto read = journal::ReadJournal();
  EXPECT_EQ(read.damaged, 0u);
  // Four files of at most four entries give at most 16. The lower bound allows for where rotation
  // falls among the 30 appends.
  ASSERT_GE(read.entries.size(), 13u);
  ASSERT_LE(read.entries.size(), 16u);
  EXPECT_EQ(read.entries.back().object, "entry 029");
  for (size_t i = 1; i < read.entries.size(); ++i) {
    // Zero-padded names sort as strings in the order they were written, so this check proves the
    // reader goes from the oldest file to the newest.
    EXPECT_LT(read.entries[i - 1].object, read.entries[i].object);
  }
}

TEST_F(JournalFileTest, TwoProcessesAppendingAtOnceLeaveWholeLines) {
  const size_t line = journal::EncodeEntry(Sample("writer 0 entry 000")).size() + 1;
  // Rotation happens under the two writers too, with room for every entry in the kept files.
  journal::SetRotateBytesForTests(line * 100);
  constexpr int kEach = 150;
  pid_t children[2];
  for (int w = 0; w < 2; ++w) {
    // Two forked children append at the same time, so the writes really do overlap between
    // processes.
    children[w] = ::fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      bool ok = true;
      for (int i = 0; i < kEach; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "writer %d entry %03d", w, i);
        // Append is called first so that every append still runs after a failure; ok only records
        // whether any append failed.
        ok = journal::Append(Sample(name)) && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    // Each child exits 0 only if all 150 of its appends succeeded.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto read = journal::ReadJournal();
  EXPECT_EQ(read.damaged, 0u);
  // Exactly 300 whole entries and no damage means no line was interleaved with another or lost.
  ASSERT_EQ(read.entries.size(), 2u * kEach);
  // Each writer's entries whole, each once, in the order it wrote them.
  int next[2] = {0, 0};
  for (const journal::TEntry& e : read.entries) {
    int w = -1, i = -1;
    ASSERT_EQ(std::sscanf(e.object.c_str(), "writer %d entry %d", &w, &i), 2) << e.object;
    ASSERT_TRUE(w == 0 || w == 1);
    EXPECT_EQ(i, next[w]++);
  }
}

TEST_F(JournalFileTest, ALinkOrPipeInTheJournalsPlaceIsRefusedAndSaidOnce) {
  ASSERT_TRUE(fs::create_directories(Dir()));
  ::chmod(Dir().c_str(), 0700);
  const std::string victim = temp_ / "victim";
  { std::ofstream(victim) << "keep"; }

  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"link", [&] { fs::create_symlink(victim, File()); }},
      {"pipe", [&] { ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0); }},
      {"directory", [&] { fs::create_directory(File()); }},
  };
  for (const Case& c : cases) {
    // remove_all removes a symlink itself, not its target, so clearing the previous case leaves
    // the victim untouched.
    fs::remove_all(File());
    c.plant();
    // The warning is reset for each case, so each case must produce its own single warning.
    journal::ResetWarningForTests();
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtWarning, "journal.jsonl");
    EXPECT_FALSE(journal::Append(Sample())) << c.what;
    // The second Append is refused without a second dialog; the count of shown dialogs checks
    // this.
    EXPECT_FALSE(journal::Append(Sample())) << c.what;  // said once only
    EXPECT_EQ(ui.shown.size(), 1u) << c.what;
  }
  // The victim still reads "keep", so the journal never wrote through the link.
  EXPECT_EQ(ReadFile(victim), "keep");

  // A link in place of the directory is refused too.
  fs::remove_all(Dir());
  const std::string elsewhere = temp_ / "elsewhere";
  fs::create_directory(elsewhere);
  // The journal's directory is now a symlink to another directory.
  fs::create_directory_symlink(elsewhere, Dir());
  journal::ResetWarningForTests();
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtWarning, "orvane");
  EXPECT_FALSE(journal::Append(Sample()));
  // The directory link is refused with a warning naming the directory, and nothing is created in
  // the place it points to.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace orv::test
