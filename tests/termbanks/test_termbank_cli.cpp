// orvane-cli's banks and words commands against the real server: output, --json, exit
// status, and the files they leave.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "bank_bytes.h"
#include "support/cli_fixture.h"

namespace orv::test {
namespace {

// Runs the command-line tool as admin against the server that CliServerTest starts, and finds a
// bank's files under that server's root.
class TermBankCliTest : public CliServerTest {
 protected:
  // Any argument equal to "@" is replaced by the server's Address(), so case tables can hold "@"
  // and be written without knowing the address.
  ChildResult Cli(std::vector<std::string> args) {
    for (auto& a : args) {
      if (a == "@") a = Address();
    }
    return RunAsAdmin(args);
  }
  // Builds the path of a bank's file with the id zero-padded to four digits, e.g. Bank(20, ".TXT")
  // gives ServerRoot() + "/install/DBLUSER/BANK0020.TXT".
  static std::string Bank(uint16_t id, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "/install/DBLUSER/BANK%04u%s", id, ext);
    return ServerRoot() + name;
  }
};

TEST_F(TermBankCliTest, DefineRenameShowAndDeleteBanks) {
  // exit_code is 2 where the command line itself has no valid form (a missing or unknown option)
  // and 1 where a check on a value refuses it.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* err;  // a part of standard error
  };
  // Every case here must fail without creating bank 20, or the add below, which asserts success,
  // would fail on the taken id.
  const Case refused[] = {
      // The window's comparison length starts at 0, which it refuses: no default here.
      {{"banks", "add", "@", "--id", "20", "--name", "X"}, 2, "needs --length N"},
      {{"banks", "add", "@", "--id", "20", "--name", "X", "--length", "0"},
       1,
       "عددي بين 10 و 250 وارد نماييد."},
      {{"banks", "add", "@", "--id", "0", "--name", "X", "--length", "20"}, 1, "9999"},
      {{"banks", "add", "@", "--id", "20", "--name", "X", "--length", "20", "--method", "7"},
       2,
       "--method"},
      {{"banks", "show", "@", "99"}, 1, "no term bank 99"},
      {{"banks", "show", "@"}, 2, "usage"},
      {{"banks", "rename", "@", "1", ""}, 1, "نام بانک عبارت نبايد خالي باشد."},
  };
  for (const Case& c : refused) {
    ChildResult r = Cli(c.args);
    // The streamed subcommand and stderr show which case failed.
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[1] << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }

  // --unique, method 3 with "/" as its separator, and right to left; the JSON reply is the stored
  // definition.
  ChildResult add =
      Cli({"--json", "banks", "add", "@", "--id", "20", "--name", "سرعنوانها", "--method", "3",
           "--separator", "/", "--rtl", "--unique", "--length", "40"});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  QJsonObject row = Json(add);
  EXPECT_EQ(row["name"].toString(), QString::fromUtf8("سرعنوانها"));
  // method_name is built from the method and the separator, which is shown inside quotes.
  EXPECT_EQ(row["method_name"].toString(), QString::fromUtf8("حرف به حرف با جداکننده \"/\""));
  // A bank created with --unique is already marked sorted.
  EXPECT_TRUE(row["sorted"].toBool());
  // A new bank's text file holds only the signature and no terms.
  EXPECT_EQ(ReadFileBytes(Bank(20, ".TXT")), TextSignature());

  // A second add with id 20 is refused with exit 1 because the id is already taken.
  ChildResult again = Cli({"banks", "add", "@", "--id", "20", "--name", "X", "--length", "20"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("شماره مشخصه بانک عبارت تکراري است."), std::string::npos) << again.err;

  ASSERT_EQ(Cli({"banks", "rename", "@", "20", "Headings"}).exit_code, 0);
  ChildResult show = Cli({"--json", "banks", "show", "@", "20"});
  ASSERT_EQ(show.exit_code, 0) << show.err;
  EXPECT_EQ(Json(show)["name"].toString(), "Headings");
  // text_bytes is the text file's size; with no terms that is the signature alone, 25 bytes, the
  // same figure Redefine counts on.
  EXPECT_EQ(Json(show)["text_bytes"].toInt(), 25);

  // Deleting asks; unanswered, nothing is deleted.
  ChildResult asked = Cli({"banks", "delete", "@", "20"});
  // Without --yes the prompt goes unanswered, the command exits 1, and stderr says so.
  EXPECT_EQ(asked.exit_code, 1);
  EXPECT_NE(asked.err.find("not answered"), std::string::npos) << asked.err;
  EXPECT_TRUE(std::filesystem::exists(Bank(20, ".DIR")));
  // --yes answers the prompt, so the same command now deletes the bank's files.
  ASSERT_EQ(Cli({"--yes", "banks", "delete", "@", "20"}).exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(Bank(20, ".DIR")));
  ChildResult list = Cli({"--json", "banks", "list", "@"});
  // After deletion, id 20 no longer appears in the listing.
  for (const auto& b : Json(list)["banks"].toArray()) EXPECT_NE(b.toObject()["id"].toInt(), 20);
}

TEST_F(TermBankCliTest, ImportExportAndMaintenance) {
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "21", "--name", "Words", "--length", "10"}).exit_code,
            0);
  // Input lines: a CRLF line, one with leading blanks, an empty line, repeats differing in case,
  // and one of 15 characters. With --from 3 --to 10: "pear", "apple", "PEAR", "apple",
  // "watermelon" (cut from "watermelon-long") and "fig" (3 characters, at the minimum) give 6
  // added and 1 cut; the empty line is skipped.
  WriteFileBytes(home_ / "in.txt", "pear\r\n  apple\n\nPEAR\napple\nwatermelon-long\nfig\n");
  ChildResult imported =
      Cli({"--json", "banks", "import", "@", "21", home_ / "in.txt", "--from", "3", "--to", "10"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(Json(imported)["added"].toInt(), 6);
  EXPECT_EQ(Json(imported)["cut"].toInt(), 1);
  // The import reports its progress on stderr.
  EXPECT_NE(imported.err.find("در حال فراخواني اطلاعات فايل"), std::string::npos) << imported.err;

  // "-" as the target sends the export to stdout.
  ChildResult out = Cli({"banks", "export", "@", "21", "-"});
  EXPECT_EQ(out.out, "pear\napple\nPEAR\napple\nwatermelon\nfig\n");

  // Declined without --yes: nothing changes.
  EXPECT_EQ(Cli({"banks", "sort", "@", "21"}).exit_code, 1);
  // The sort above was not answered, so the bank is still unsorted and dedupe refuses it.
  EXPECT_EQ(Cli({"banks", "dedupe", "@", "21"}).exit_code, 1);  // not sorted
  ASSERT_EQ(Cli({"--yes", "banks", "sort", "@", "21"}).exit_code, 0);
  // In this order "PEAR" comes before "apple", and "PEAR" and "pear" are still two different terms
  // under this bank's comparison.
  EXPECT_EQ(Cli({"banks", "export", "@", "21", "-"}).out,
            "PEAR\napple\napple\nfig\npear\nwatermelon\n");
  ChildResult dedupe = Cli({"--yes", "banks", "dedupe", "@", "21"});
  ASSERT_EQ(dedupe.exit_code, 0) << dedupe.err;
  // Only the second "apple" is counted as a duplicate, so dedupe reports 1.
  EXPECT_NE(dedupe.err.find("1 عبارت تکراري از بانک حذف خواهد شد."), std::string::npos);
  ChildResult defrag = Cli({"--yes", "banks", "defragment", "@", "21"});
  ASSERT_EQ(defrag.exit_code, 0) << defrag.err;
  // The defragment progress reaches 100% on stderr.
  EXPECT_NE(defrag.err.find("100%"), std::string::npos) << defrag.err;
  // Defragmenting rewrites the text file with only the remaining terms, in bank order and with no
  // separators between them.
  EXPECT_EQ(ReadFileBytes(Bank(21, ".TXT")), TextSignature() + "PEARapplefigpearwatermelon");
  // Reversing turns the bank right to left and reverses each term's bytes in the text file: "PEAR"
  // becomes "RAEP" and "watermelon" becomes "nolemretaw".
  ASSERT_EQ(Cli({"--yes", "banks", "reverse", "@", "21"}).exit_code, 0);
  ChildResult show = Cli({"--json", "banks", "show", "@", "21"});
  EXPECT_TRUE(Json(show)["right_to_left"].toBool());
  EXPECT_EQ(ReadFileBytes(Bank(21, ".TXT")), TextSignature() + "RAEPelppagifraepnolemretaw");
}

// A right-to-left bank stores typed Persian in the server form; export gives it back.
TEST_F(TermBankCliTest, PersianTermsRoundTrip) {
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "22", "--name", "فارسي", "--rtl", "--length", "30"})
                .exit_code,
            0);
  // The typed line holds Persian digits; on export they come back as "1402", so this round trip
  // keeps the letters but not those digits.
  const std::string lines = "کتابخانه ملي\nسال ۱۴۰۲\nشعر\n";
  WriteFileBytes(home_ / "fa.txt", lines);
  ASSERT_EQ(Cli({"banks", "import", "@", "22", home_ / "fa.txt"}).exit_code, 0);
  EXPECT_EQ(Cli({"banks", "export", "@", "22", "-"}).out, "کتابخانه ملي\nسال 1402\nشعر\n");
  // --raw keeps the file's bytes.
  WriteFileBytes(home_ / "raw.txt", "\x91\x92\n");
  ASSERT_EQ(Cli({"banks", "import", "@", "22", home_ / "raw.txt", "--raw"}).exit_code, 0);
  const std::string text = ReadFileBytes(Bank(22, ".TXT"));
  // The new term is the last one stored, so its bytes end the text file.
  EXPECT_EQ(text.substr(text.size() - 2), "\x91\x92");
}

TEST_F(TermBankCliTest, WordLists) {
  ChildResult list = Cli({"--json", "words", "list", "@", "articles"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  // The server's "articles" list holds three words at the start.
  EXPECT_EQ(Json(list)["words"].toArray().size(), 3);
  // A list name the command does not know is a usage error, exit 2.
  EXPECT_EQ(Cli({"words", "list", "@", "nouns"}).exit_code, 2);

  ChildResult add = Cli({"words", "add", "@", "low-value", "OF", "از", "و"});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  // Words are listed in the order they were added.
  EXPECT_EQ(Cli({"words", "list", "@", "low-value"}).out, "OF\nاز\nو\n");
  // One word refused: nothing saved.
  ChildResult duplicate = Cli({"words", "add", "@", "low-value", "IN", "OF"});
  // "OF" is already in the list, so the whole add is refused and "IN" is not saved either; the
  // listing at the next check shows this.
  EXPECT_EQ(duplicate.exit_code, 1);
  EXPECT_NE(duplicate.err.find("واژه مورد نظر تکراري ميباشد"), std::string::npos);
  ChildResult missing = Cli({"words", "remove", "@", "low-value", "از", "AT"});
  // "AT" is not in the list, so the removal is refused and "از" is not removed either.
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(Cli({"words", "list", "@", "low-value"}).out, "OF\nاز\nو\n");
  ASSERT_EQ(Cli({"words", "remove", "@", "low-value", "از", "OF"}).exit_code, 0);
  // Once every named word is present, the removal goes through.
  EXPECT_EQ(Cli({"words", "list", "@", "low-value"}).out, "و\n");
}

// A named output never lands on a file the command reads or keeps: the bank's own two files,
// anything in the server's DBLUSER folder (every bank, LABEL.DEF), the program's SLIST.DAT
// (there or not yet), the password file the run reads; by any name that leads there. Each
// is refused with exit 1 and left as it was.
TEST_F(TermBankCliTest, ExportNeverWritesOverAFileItReadsOrKeeps) {
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "23", "--name", "Kept", "--length", "10"}).exit_code, 0);
  WriteFileBytes(home_ / "in.txt", "one\ntwo\nthree\n");
  ASSERT_EQ(Cli({"banks", "import", "@", "23", home_ / "in.txt"}).exit_code, 0);
  // The server's DBLUSER folder; a new file there must be refused even when it is not a bank file.
  const std::string dbluser = ServerRoot() + "/install/DBLUSER";
  // A symlink in home that leads to the bank's text file, so a refusal by path name alone would
  // not catch it.
  std::filesystem::create_symlink(Bank(23, ".TXT"), home_ / "link.txt");
  // A password file that only its owner can read and write; the password-file case passes it to
  // the run.
  WriteFileBytes(home_ / "pw", std::string(kPassword) + "\n");
  std::filesystem::permissions(home_ / "pw", std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_write);
  // Snapshots of both bank files; each refused export must leave them byte for byte as they were.
  const std::string index = ReadFileBytes(Bank(23, ".DIR")), text = ReadFileBytes(Bank(23, ".TXT"));
  struct Case {
    const char* what;
    // The file the export is aimed at.
    std::string target;
    // When set, the run takes its password from home_/pw through Run instead of RunAsAdmin, so
    // that file is one this run reads.
    bool password_file = false;
  } cases[] = {
      {"its text file", Bank(23, ".TXT")},
      {"its index file", Bank(23, ".DIR")},
      {"its text file by another name", dbluser + "/../DBLUSER/BANK0023.TXT"},
      {"a link to its text file", home_ / "link.txt"},
      {"another bank's file, not there yet", Bank(24, ".TXT")},
      {"a new file in DBLUSER", dbluser + "/terms.txt"},
      {"the server list, not there yet", home_ / "SLIST.DAT"},
      {"the password file", home_ / "pw", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Targets that are not there yet must still not be there afterwards, so record whether each
    // one exists.
    const bool existed = std::filesystem::exists(c.target);
    const std::string before = existed ? ReadFileBytes(c.target) : "";
    ChildResult r = c.password_file
                        ? Run({"--password-file", home_ / "pw", "banks", "export", Address(), "23", c.target})
                        : Cli({"banks", "export", "@", "23", c.target});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("انتخاب کنيد."), std::string::npos) << r.err;
    // "terms written" must not appear on stdout.
    EXPECT_EQ(r.out.find("terms written"), std::string::npos) << r.out;
    // A refused export neither creates nor removes its target.
    EXPECT_EQ(std::filesystem::exists(c.target), existed);
    if (existed) {
      EXPECT_EQ(ReadFileBytes(c.target), before);
    }
    // Neither of the bank's files may change, whatever the target was.
    EXPECT_EQ(ReadFileBytes(Bank(23, ".DIR")), index);
    EXPECT_EQ(ReadFileBytes(Bank(23, ".TXT")), text);
  }
  // A fresh file in home is accepted and gets the terms one per line.
  ChildResult good = Cli({"banks", "export", "@", "23", home_ / "out.txt"});
  EXPECT_EQ(good.exit_code, 0) << good.err;
  EXPECT_EQ(ReadFileBytes(home_ / "out.txt"), "one\ntwo\nthree\n");
}

// A file to import is taken as text in its encoding or not at all: bytes that are not UTF-8,
// a NUL, a character the bank cannot keep are refused with the line that holds them, before
// anything is stored; --encoding cp1256 reads a file of that code page.
TEST_F(TermBankCliTest, ImportTakesTextAsGivenOrNothing) {
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "25", "--name", "Latin", "--length", "10"}).exit_code, 0);
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "26", "--name", "فارسي", "--rtl", "--length", "10"})
                .exit_code,
            0);
  // Snapshots of both new banks; every refused import below must leave them unchanged.
  const std::string latin_text = ReadFileBytes(Bank(25, ".TXT"));
  const std::string persian_text = ReadFileBytes(Bank(26, ".TXT"));
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> extra;
    // Bank 25 is left to right and bank 26 right to left, so letters are checked against what each
    // can keep.
    const char* bank;
    const char* err;
  } cases[] = {
      {"Latin-1 text", "tea\ncaf\xE9\n", {}, "25", "سطر 2 فايل متن: متن UTF-8 معتبر نيست"},
      {"a cut sequence at the end", "tea\ncoffee\n\xD8", {}, "25", "سطر 3 فايل متن: متن UTF-8"},
      {"binary bytes", std::string("ab\ncd\x00\x01\n", 8), {}, "25", "سطر 2 فايل متن: کاراکتر NUL"},
      {"a NUL read as code page 1256", std::string("x\x00", 2), {"--encoding", "cp1256"}, "25",
       "سطر 1 فايل متن: کاراکتر NUL"},
      {"a NUL in the raw bytes", std::string("x\ny\x00", 4), {"--raw"}, "25",
       "سطر 2 فايل متن: کاراکتر NUL"},
      {"a letter code page 1256 lacks", "tea\nчай\n", {}, "25", "سطر 2 فايل متن: حرف «ч»"},
      {"a sign the server form lacks", "کتاب\n۳×۵\n", {}, "26", "سطر 2 فايل متن: حرف «×»"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same input file.
    WriteFileBytes(home_ / "in.txt", c.bytes);
    std::vector<std::string> args = {"banks", "import", "@", c.bank, home_ / "in.txt"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ChildResult r = Cli(args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // Each message names the line it found the fault on, e.g. the second line for
    // "tea\ncaf\xE9\n".
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Nothing from any refused file was stored, not even the lines before the faulty one.
  EXPECT_EQ(ReadFileBytes(Bank(25, ".TXT")), latin_text);
  EXPECT_EQ(ReadFileBytes(Bank(26, ".TXT")), persian_text);

  // The same café in code page 1256, read as such; a byte-order mark is no character.
  WriteFileBytes(home_ / "in.txt", "caf\xE9\n");
  ASSERT_EQ(Cli({"banks", "import", "@", "25", home_ / "in.txt", "--encoding", "cp1256"}).exit_code, 0);
  // A UTF-8 file that starts with a byte-order mark, read without --encoding.
  WriteFileBytes(home_ / "in.txt", "\xEF\xBB\xBFtea\n");
  ASSERT_EQ(Cli({"banks", "import", "@", "25", home_ / "in.txt"}).exit_code, 0);
  // Export gives UTF-8 back, and the mark left no term and no byte of its own.
  EXPECT_EQ(Cli({"banks", "export", "@", "25", "-"}).out, "café\ntea\n");
  // The text file holds the code page byte as it was read, straight after "caf" and with no
  // separator.
  EXPECT_EQ(ReadFileBytes(Bank(25, ".TXT")), TextSignature() + "caf\xE9tea");
  // latin1 is not an accepted --encoding, so it is a usage error, exit 2.
  EXPECT_EQ(Cli({"banks", "import", "@", "25", home_ / "in.txt", "--encoding", "latin1"}).exit_code, 2);
}

// The length range of an import is checked as the window checks it: whole numbers from 1 to
// 32000, the shortest not above the longest.
TEST_F(TermBankCliTest, ImportLengthRange) {
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "27", "--name", "Range", "--length", "10"}).exit_code, 0);
  WriteFileBytes(home_ / "in.txt", "one\n");
  const struct {
    std::vector<std::string> range;
    const char* err;
  } cases[] = {
      {{"--from", "0"}, "حداقل طول عبارتها بايد عددي بين 1 و 32000 باشد."},
      {{"--from", "32001"}, "حداقل طول عبارتها بايد عددي بين 1 و 32000 باشد."},
      {{"--from", "x"}, "حداقل طول عبارتها بايد عددي بين 1 و 32000 باشد."},
      {{"--to", "0"}, "حداکثر طول عبارتها بايد عددي بين 1 و 32000 باشد."},
      {{"--to", "32001"}, "حداکثر طول عبارتها بايد عددي بين 1 و 32000 باشد."},
      {{"--from", "10", "--to", "5"}, "حداقل طول عبارتها نبايد از حداکثر آن بيشتر باشد."},
  };
  for (const auto& c : cases) {
    // Each case is labelled by its option and value.
    SCOPED_TRACE(c.range[0] + " " + c.range[1]);
    std::vector<std::string> args = {"banks", "import", "@", "27", home_ / "in.txt"};
    args.insert(args.end(), c.range.begin(), c.range.end());
    ChildResult r = Cli(args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // No refused import stored a term, so the export is empty.
  EXPECT_EQ(Cli({"banks", "export", "@", "27", "-"}).out, "");
  // Equal bounds are allowed: "one" is 3 characters and is imported with --from 3 --to 3.
  EXPECT_EQ(Cli({"banks", "import", "@", "27", home_ / "in.txt", "--from", "3", "--to", "3"}).exit_code, 0);
}

// Names that a bank's 40 bytes cannot hold as typed are refused, never cut; an empty name is
// refused by add as it is by rename; so are a word list's words.
TEST_F(TermBankCliTest, ValuesThatCannotBeKeptAsTypedAreRefused) {
  // Bank 31 exists so the rename case has a bank to rename.
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "31", "--name", "Short", "--length", "20"}).exit_code, 0);
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"banks", "add", "@", "--id", "30", "--name", "", "--length", "20"}, "نام بانک عبارت نبايد خالي باشد."},
      {{"banks", "add", "@", "--id", "30", "--name", std::string(41, 'L'), "--length", "20"},
       "نام لاتين حداکثر 40 حرف"},
      {{"banks", "add", "@", "--id", "30", "--name", "Sep", "--length", "20", "--method", "3",
        "--separator", "ab"},
       "جداکننده حداکثر 1 حرف"},
      {{"banks", "add", "@", "--id", "30", "--name", "برچسب ۳×۵", "--length", "20"}, "حرف «×»"},
      {{"banks", "rename", "@", "31", std::string(41, 'L')}, "نام لاتين حداکثر 40 حرف"},
      {{"words", "add", "@", "articles", std::string(256, 'w')}, "کلمه لاتين حداکثر 255 حرف"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ChildResult r = Cli(c.args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // None of the refused adds created bank 30.
  for (const auto& b : Json(Cli({"--json", "banks", "list", "@"}))["banks"].toArray()) {
    EXPECT_NE(b.toObject()["id"].toInt(), 30);
  }
  // At the limit: kept whole.
  ChildResult forty = Cli({"--json", "banks", "add", "@", "--id", "30", "--name", std::string(40, 'L'), "--length", "20"});
  ASSERT_EQ(forty.exit_code, 0) << forty.err;
  EXPECT_EQ(Json(forty)["name"].toString().size(), 40);
}

// Single terms as the terms editor adds, changes and deletes them: an unsorted bank keeps
// the order of adding, a sorted one places each term by its comparison; a term is named by
// its position or by its text, and the listing shows every term whole.
TEST_F(TermBankCliTest, SingleTermsByPositionAndByText) {
  // Method 1 without --unique: an unsorted bank, so terms stay in the order they are added.
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "40", "--name", "Single", "--method", "1", "--length",
                 "10"})
                .exit_code,
            0);
  for (const char* t : {"b", "a", "c"}) {
    ChildResult r = Cli({"--json", "banks", "term", "@", "40", "add", t});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // Each listed line is the 1-based position, a tab, and the term.
  EXPECT_EQ(Cli({"banks", "terms", "@", "40"}).out, "1\tb\n2\ta\n3\tc\n");
  // One term from position 2; count in the reply is the bank's total, not the number of terms
  // returned.
  ChildResult page = Cli({"--json", "banks", "terms", "@", "40", "--from", "2", "--count", "1"});
  ASSERT_EQ(page.exit_code, 0) << page.err;
  EXPECT_EQ(Json(page)["count"].toInt(), 3);
  ASSERT_EQ(Json(page)["terms"].toArray().size(), 1);
  EXPECT_EQ(Json(page)["terms"].toArray()[0].toObject()["position"].toInt(), 2);
  EXPECT_EQ(Json(page)["terms"].toArray()[0].toObject()["text"].toString(), "a");
  // A starting position past the end gives empty output.
  EXPECT_EQ(Cli({"banks", "terms", "@", "40", "--from", "9"}).out, "");

  // Changed by its text, in place in an unsorted bank; the old text stays in the text file.
  ChildResult changed =
      Cli({"--json", "banks", "term", "@", "40", "change", "--term", "a", "a-long"});
  ASSERT_EQ(changed.exit_code, 0) << changed.err;
  EXPECT_EQ(Json(changed)["position"].toInt(), 2);
  // The new text "a-long" is added after "b", "a" and "c" in the text file; the old "a" is not
  // removed from it.
  EXPECT_EQ(ReadFileBytes(Bank(40, ".TXT")), TextSignature() + "baca-long");
  // Deleting asks; unanswered, the term stays.
  ChildResult asked = Cli({"banks", "term", "@", "40", "delete", "1"});
  EXPECT_EQ(asked.exit_code, 1);
  EXPECT_NE(asked.err.find("تاييد حذف عبارت تحت مکان نما."), std::string::npos) << asked.err;
  EXPECT_EQ(Cli({"banks", "terms", "@", "40"}).out, "1\tb\n2\ta-long\n3\tc\n");
  ChildResult deleted =
      Cli({"--yes", "--json", "banks", "term", "@", "40", "delete", "--term", "b"});
  ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
  // deleted counts the terms removed and count the ones left; the remaining terms are numbered
  // again from 1.
  EXPECT_EQ(Json(deleted)["deleted"].toInt(), 1);
  EXPECT_EQ(Json(deleted)["count"].toInt(), 2);
  EXPECT_EQ(Cli({"banks", "terms", "@", "40"}).out, "1\ta-long\n2\tc\n");

  // Sorted: a new term and a changed one go where the comparison puts them (letter by letter:
  // the hyphen is ignored, case too), and the command says where.
  ASSERT_EQ(Cli({"--yes", "banks", "sort", "@", "40"}).exit_code, 0);
  // Under method 1 hyphen and case are ignored, so "B" falls between "a-long" (compared as
  // "along") and "c": position 2.
  ChildResult placed = Cli({"--json", "banks", "term", "@", "40", "add", "B"});
  ASSERT_EQ(placed.exit_code, 0) << placed.err;
  EXPECT_EQ(Json(placed)["position"].toInt(), 2);
  // Position 1, "a-long", is changed to "d", and the term moves to 3, after "c".
  ChildResult moved = Cli({"--json", "banks", "term", "@", "40", "change", "1", "d"});
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  EXPECT_EQ(Json(moved)["position"].toInt(), 3);
  EXPECT_EQ(Cli({"banks", "terms", "@", "40"}).out, "1\tB\n2\tc\n3\td\n");

  // Found by the bank's comparison, not byte for byte.
  ChildResult found = Cli({"--json", "banks", "find", "@", "40", "--", "-b-"});
  ASSERT_EQ(found.exit_code, 0) << found.err;
  ASSERT_EQ(Json(found)["terms"].toArray().size(), 1);
  EXPECT_EQ(Json(found)["terms"].toArray()[0].toObject()["text"].toString(), "B");
  // Plain output is position, tab, and the term as stored.
  EXPECT_EQ(Cli({"banks", "find", "@", "40", "C"}).out, "2\tc\n");

  // Unsorted again: a new term goes at the end.
  ChildResult unsort_asked = Cli({"banks", "unsort", "@", "40"});
  EXPECT_EQ(unsort_asked.exit_code, 1);
  EXPECT_NE(unsort_asked.err.find("تاييد تغيير وضعيت بانک عبارت به حالت مرتب نشده."),
            std::string::npos);
  ASSERT_EQ(Cli({"--yes", "banks", "unsort", "@", "40"}).exit_code, 0);
  // Back in an unsorted bank, "a" is added at the end and not before "B".
  ASSERT_EQ(Cli({"banks", "term", "@", "40", "add", "a"}).exit_code, 0);
  EXPECT_EQ(Cli({"banks", "terms", "@", "40"}).out, "1\tB\n2\tc\n3\td\n4\ta\n");
}

// What a term command refuses, each with its message and exit 1 (exit 2 for a command line
// of no form), leaving the bank's files as they were.
TEST_F(TermBankCliTest, TermCommandsRefuse) {
  // Bank 41 keeps unique terms under method 1 with length 10; bank 42 allows repeats.
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "41", "--name", "Unique", "--method", "1", "--unique",
                 "--length", "10"})
                .exit_code,
            0);
  ASSERT_EQ(
      Cli({"banks", "add", "@", "--id", "42", "--name", "Repeats", "--length", "10"}).exit_code, 0);
  ASSERT_EQ(Cli({"banks", "term", "@", "41", "add", "Abc"}).exit_code, 0);
  ASSERT_EQ(Cli({"banks", "term", "@", "41", "add", "xyz"}).exit_code, 0);
  ASSERT_EQ(Cli({"banks", "term", "@", "42", "add", "same"}).exit_code, 0);
  // "same" is added twice, so naming it by text later matches two terms.
  ASSERT_EQ(Cli({"banks", "term", "@", "42", "add", "same"}).exit_code, 0);
  // Snapshots of both banks' files, compared once every refusal has run.
  const std::string files[] = {ReadFileBytes(Bank(41, ".DIR")), ReadFileBytes(Bank(41, ".TXT")),
                               ReadFileBytes(Bank(42, ".DIR")), ReadFileBytes(Bank(42, ".TXT"))};
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  } cases[] = {
      // Equal to "Abc" letter by letter, within the first 10 characters.
      {{"banks", "term", "@", "41", "add", "a-B-c"}, 1, "عبارت وارد شده تکراري است."},
      {{"banks", "term", "@", "41", "change", "2", "ABC"}, 1, "عبارت وارد شده تکراري است."},
      {{"banks", "term", "@", "42", "add", std::string(32001, 'x')}, 1, "عبارت حداکثر 32000 حرف"},
      {{"banks", "term", "@", "42", "change", "1", std::string(32001, 'x')},
       1,
       "عبارت حداکثر 32000 حرف"},
      {{"banks", "term", "@", "42", "add", "чай"}, 1, "حرف «ч»"},
      {{"banks", "term", "@", "42", "change", "3", "x"}, 1, "has no term 3 (it holds 2)"},
      {{"banks", "term", "@", "42", "change", "--term", "other", "x"}, 1, "has no term 'other'"},
      {{"--yes", "banks", "term", "@", "42", "delete", "--term", "same"},
       1,
       "two terms read 'same' (1 and 2)"},
      {{"banks", "term", "@", "42", "delete", "1", "--term", "same"}, 2, "usage"},
      {{"banks", "term", "@", "42", "delete", "0"}, 2, "K"},
      {{"banks", "term", "@", "42", "rename", "1"}, 2, "usage"},
      {{"banks", "term", "@", "99", "add", "x"}, 1, "no term bank 99"},
      {{"banks", "terms", "@", "42", "--count", "0"}, 2, "--count"},
      {{"banks", "find", "@", "41", "nothing"}, 1, "has no term equal to 'nothing'"},
      {{"--yes", "banks", "unsort", "@", "41"},
       1,
       "به علت لزوم حذف خودکار عبارتهاي تکراري، انصراف از مرتب سازي اين بانک ميسر نيست."},
      {{"--yes", "banks", "unsort", "@", "42"}, 1, "اين بانک عبارت مرتب شده نيست."},
  };
  for (const auto& c : cases) {
    // Each case is labelled by its subcommand and, when there is one, its sixth argument.
    SCOPED_TRACE(c.args[1] + " " + c.args[c.args.size() > 5 ? 5 : 1]);
    ChildResult r = Cli(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Every refusal above left all four files as they were.
  EXPECT_EQ(ReadFileBytes(Bank(41, ".DIR")), files[0]);
  EXPECT_EQ(ReadFileBytes(Bank(41, ".TXT")), files[1]);
  EXPECT_EQ(ReadFileBytes(Bank(42, ".DIR")), files[2]);
  EXPECT_EQ(ReadFileBytes(Bank(42, ".TXT")), files[3]);
  // A failure with --json is one document naming it.
  ChildResult json = Cli({"--json", "banks", "term", "@", "41", "add", "ABC"});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_EQ(Json(json)["error"].toObject()["exit"].toInt(), 1);
}

// A full bank takes no further term by hand.
TEST_F(TermBankCliTest, AFullBankTakesNoTerm) {
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "43", "--name", "Full", "--length", "10"}).exit_code,
            0);
  std::string lines;
  // Lines "t0" to "t9999" fill the bank; this test expects 10000 terms to be its limit.
  for (int i = 0; i < 10000; ++i) lines += "t" + std::to_string(i) + "\n";
  WriteFileBytes(home_ / "full.txt", lines);
  ASSERT_EQ(Cli({"banks", "import", "@", "43", home_ / "full.txt"}).exit_code, 0);
  ChildResult r = Cli({"banks", "term", "@", "43", "add", "one more"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("تعداد عبارتهاي موجود در اين بانک به حداکثر رسيده است."), std::string::npos)
      << r.err;
  // The refused add left the count at 10000.
  EXPECT_EQ(Json(Cli({"--json", "banks", "show", "@", "43"}))["count"].toInt(), 10000);
}

// Redefining as the definition dialog does: what is not given stays; making the bank unique
// sorts it and removes its duplicates once agreed; a new direction reverses the terms.
TEST_F(TermBankCliTest, Redefine) {
  ASSERT_EQ(
      Cli({"banks", "add", "@", "--id", "44", "--name", "Redefined", "--length", "10"}).exit_code,
      0);
  // Under method 1 "B" equals "b" and the second "a" repeats the first, so making the bank unique
  // finds 2 duplicates.
  WriteFileBytes(home_ / "in.txt", "b\na\nB\na\n");
  ASSERT_EQ(Cli({"banks", "import", "@", "44", home_ / "in.txt"}).exit_code, 0);
  // A snapshot of the index; every refused redefine below must leave it unchanged.
  const std::string index = ReadFileBytes(Bank(44, ".DIR"));
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  } refused[] = {
      {{"banks", "redefine", "@", "44", "--unique", "--not-unique"}, 2, "exclude each other"},
      {{"banks", "redefine", "@", "44", "--rtl", "--ltr"}, 2, "exclude each other"},
      {{"banks", "redefine", "@", "44", "--method", "5"}, 2, "--method"},
      {{"banks", "redefine", "@", "44", "--length", "5"}, 1, "عددي بين 10 و 250 وارد نماييد."},
      {{"banks", "redefine", "@", "44", "--method", "3", "--separator", "ab"},
       1,
       "جداکننده حداکثر 1 حرف"},
      // The question on the duplicates, unanswered.
      {{"banks", "redefine", "@", "44", "--unique", "--method", "1"},
       1,
       "2 عبارت تکراري از بانک حذف خواهد شد."},
      {{"banks", "redefine", "@", "98"}, 1, "no term bank 98"},
  };
  for (const auto& c : refused) {
    // Each case is labelled by its fifth argument, or by the first when there are fewer.
    SCOPED_TRACE(c.args[4 < c.args.size() ? 4 : 0]);
    ChildResult r = Cli(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // No refusal changed the definition, not even the unanswered question on the duplicates.
  EXPECT_EQ(ReadFileBytes(Bank(44, ".DIR")), index);

  // With --yes the duplicates are removed; options not given keep their old values.
  ChildResult unique =
      Cli({"--yes", "--json", "banks", "redefine", "@", "44", "--unique", "--method", "1"});
  ASSERT_EQ(unique.exit_code, 0) << unique.err;
  QJsonObject row = Json(unique);
  EXPECT_TRUE(row["unique"].toBool());
  EXPECT_TRUE(row["sorted"].toBool());
  EXPECT_EQ(row["method"].toInt(), 1);
  EXPECT_EQ(row["length"].toInt(), 10);  // as it was
  EXPECT_EQ(row["name"].toString(), "Redefined");
  // Two terms are left, sorted under method 1.
  EXPECT_EQ(Cli({"banks", "terms", "@", "44"}).out, "1\ta\n2\tB\n");

  // Repeats allowed again, same comparison: still sorted. Then turned right to left.
  ChildResult repeats = Cli({"--json", "banks", "redefine", "@", "44", "--not-unique"});
  ASSERT_EQ(repeats.exit_code, 0) << repeats.err;
  // Only repeats changed and the comparison did not, so the bank stays sorted.
  EXPECT_TRUE(Json(repeats)["sorted"].toBool());
  EXPECT_FALSE(Json(repeats)["unique"].toBool());
  // "ab" is placed by the comparison, giving bank order a, ab, B.
  ASSERT_EQ(Cli({"banks", "term", "@", "44", "add", "ab"}).exit_code, 0);
  // Turning the bank right to left marks it unsorted and rewrites each term reversed: a, ba, B,
  // stored as "abaB".
  ChildResult rtl = Cli({"--json", "banks", "redefine", "@", "44", "--rtl", "--length", "20"});
  ASSERT_EQ(rtl.exit_code, 0) << rtl.err;
  EXPECT_TRUE(Json(rtl)["right_to_left"].toBool());
  EXPECT_FALSE(Json(rtl)["sorted"].toBool());
  EXPECT_EQ(Json(rtl)["length"].toInt(), 20);
  EXPECT_EQ(ReadFileBytes(Bank(44, ".TXT")), TextSignature() + "abaB");
  // Persian terms in the right-to-left bank: stored in the server form, shown and named as typed.
  ASSERT_EQ(Cli({"banks", "term", "@", "44", "add", "کتاب ملي"}).exit_code, 0);
  // The term sits at position 4, the end of the now unsorted bank, and is shown as it was typed.
  EXPECT_EQ(Cli({"banks", "terms", "@", "44", "--from", "4"}).out, "4\tکتاب ملي\n");
  EXPECT_EQ(ReadFileBytes(Bank(44, ".TXT")).find("کتاب"), std::string::npos);  // not UTF-8
  // 25 signature bytes, 4 bytes for "abaB", and 8 for the 8 characters of the Persian term, one
  // byte each.
  EXPECT_EQ(ReadFileBytes(Bank(44, ".TXT")).size(), 25u + 4 + 8);
  ASSERT_EQ(Cli({"--yes", "banks", "term", "@", "44", "delete", "--term", "کتاب ملي"}).exit_code,
            0);
  // Deleting by the typed text finds the stored term, and 3 terms are left.
  EXPECT_EQ(Json(Cli({"--json", "banks", "show", "@", "44"}))["count"].toInt(), 3);
}

// The window's advanced import from the console: the terms between a start and an end
// phrase, a line each or the whole text between them as one, the file's bytes as they are.
TEST_F(TermBankCliTest, AdvancedImportBetweenPhrases) {
  ASSERT_EQ(
      Cli({"banks", "add", "@", "--id", "45", "--name", "Phrases", "--length", "10"}).exit_code, 0);
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> options;
    std::string terms;  // as banks terms lists them afterwards
  } cases[] = {
      {"whole text between the phrases",
       "x BEGIN a END y BEGIN b END",
       {"--start", "BEGIN", "--end", "END", "--whole-text"},
       "1\ta\n2\tb\n"},
      {"phrases of any case, kept",
       "x\nbegin\none\ntwo\nend\ny\n",
       {"--start", "BEGIN", "--end", "END", "--keep-start", "--keep-end"},
       "3\tbegin\n4\tone\n5\ttwo\n6\tend\n"},
      {"a start phrase alone: to the next one",
       "<r>first\n<r>second\n",
       {"--start", "<r>", "--from", "2"},
       "7\tfirst\n8\tsecond\n"},
  };
  // Total terms added so far, so each case lists only its own new terms from position count + 1.
  size_t count = 0;
  // The cases in order: the text between each start and end becomes one term, trimmed; the phrases
  // match in any case by default and are kept as their own lines with --keep-start and --keep-end;
  // and with a start phrase alone each term runs to the next start.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(home_ / "in.txt", c.text);
    std::vector<std::string> args = {"--json", "banks", "import", "@", "45", home_ / "in.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ChildResult r = Cli(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const ChildResult terms =
        Cli({"banks", "terms", "@", "45", "--from", std::to_string(count + 1)});
    EXPECT_EQ(terms.out, c.terms);
    // The count comes from the reply's added field.
    count += static_cast<size_t>(Json(r)["added"].toInt());
  }

  // A snapshot of the text file after the successful imports; no refused import below may change
  // it.
  const std::string text = ReadFileBytes(Bank(45, ".TXT"));
  WriteFileBytes(home_ / "in.txt", "x BEGIN a END\n");
  const struct {
    std::vector<std::string> options;
    int exit_code;
    std::string err;
  } refused[] = {
      {{"--start", std::string(41, 'S')}, 1, "عبارت شروع حداکثر 40 حرف"},
      {{"--end", "чай"}, 1, "حرف «ч» در عبارت خاتمه"},
      {{"--start", "NOWHERE"}, 1, "عبارت شروع در فايل متن يافت نشد."},
      {{"--start", "BEGIN", "--end", "NOWHERE"}, 1, "عبارت خاتمه در فايل متن يافت نشد."},
      {{"--start", "begin", "--case-sensitive"}, 1, "عبارت شروع در فايل متن يافت نشد."},
      {{"--start", "BEGIN", "--from", "0"}, 1, "حداقل طول عبارتها بايد عددي بين 1 و 32000 باشد."},
      {{"--start", "BEGIN", "--encoding", "cp1256"}, 2, "--encoding"},
      {{"--whole-text", "--raw"}, 2, "--raw"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"banks", "import", "@", "45", home_ / "in.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ChildResult r = Cli(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // A file that does not exist is refused with exit 1 and its own message.
  ChildResult missing = Cli({"banks", "import", "@", "45", home_ / "none.txt", "--start", "B"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("فايل مورد نظر يافت نشد"), std::string::npos) << missing.err;
  EXPECT_TRUE(ReadFileBytes(Bank(45, ".TXT")) == text);
}

}  // namespace
}  // namespace orv::test
