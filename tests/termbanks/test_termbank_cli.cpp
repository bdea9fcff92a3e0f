// orvane-cli's banks and words commands against the real server: output, --json, exit
// status, and the files they leave.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "bank_bytes.h"
#include "support/cli_fixture.h"

namespace orv::test {
namespace {

class TermBankCliTest : public CliServerTest {
 protected:
  ChildResult Cli(std::vector<std::string> args) {
    for (auto& a : args) {
      if (a == "@") a = Address();
    }
    return RunAsAdmin(args);
  }
  static std::string Bank(uint16_t id, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "/install/DBLUSER/BANK%04u%s", id, ext);
    return ServerRoot() + name;
  }
};

TEST_F(TermBankCliTest, DefineRenameShowAndDeleteBanks) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* err;  // a part of standard error
  };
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
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[1] << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }

  ChildResult add =
      Cli({"--json", "banks", "add", "@", "--id", "20", "--name", "سرعنوانها", "--method", "3",
           "--separator", "/", "--rtl", "--unique", "--length", "40"});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  QJsonObject row = Json(add);
  EXPECT_EQ(row["name"].toString(), QString::fromUtf8("سرعنوانها"));
  EXPECT_EQ(row["method_name"].toString(), QString::fromUtf8("حرف به حرف با جداکننده \"/\""));
  EXPECT_TRUE(row["sorted"].toBool());
  EXPECT_EQ(ReadFileBytes(Bank(20, ".TXT")), TextSignature());

  ChildResult again = Cli({"banks", "add", "@", "--id", "20", "--name", "X", "--length", "20"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("شماره مشخصه بانک عبارت تکراري است."), std::string::npos) << again.err;

  ASSERT_EQ(Cli({"banks", "rename", "@", "20", "Headings"}).exit_code, 0);
  ChildResult show = Cli({"--json", "banks", "show", "@", "20"});
  ASSERT_EQ(show.exit_code, 0) << show.err;
  EXPECT_EQ(Json(show)["name"].toString(), "Headings");
  EXPECT_EQ(Json(show)["text_bytes"].toInt(), 25);

  // Deleting asks; unanswered, nothing is deleted.
  ChildResult asked = Cli({"banks", "delete", "@", "20"});
  EXPECT_EQ(asked.exit_code, 1);
  EXPECT_NE(asked.err.find("not answered"), std::string::npos) << asked.err;
  EXPECT_TRUE(std::filesystem::exists(Bank(20, ".DIR")));
  ASSERT_EQ(Cli({"--yes", "banks", "delete", "@", "20"}).exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(Bank(20, ".DIR")));
  ChildResult list = Cli({"--json", "banks", "list", "@"});
  for (const auto& b : Json(list)["banks"].toArray()) EXPECT_NE(b.toObject()["id"].toInt(), 20);
}

TEST_F(TermBankCliTest, ImportExportAndMaintenance) {
  ASSERT_EQ(Cli({"banks", "add", "@", "--id", "21", "--name", "Words", "--length", "10"}).exit_code,
            0);
  WriteFileBytes(home_ / "in.txt", "pear\r\n  apple\n\nPEAR\napple\nwatermelon-long\nfig\n");
  ChildResult imported =
      Cli({"--json", "banks", "import", "@", "21", home_ / "in.txt", "--from", "3", "--to", "10"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(Json(imported)["added"].toInt(), 6);
  EXPECT_EQ(Json(imported)["cut"].toInt(), 1);
  EXPECT_NE(imported.err.find("در حال فراخواني اطلاعات فايل"), std::string::npos) << imported.err;

  ChildResult out = Cli({"banks", "export", "@", "21", "-"});
  EXPECT_EQ(out.out, "pear\napple\nPEAR\napple\nwatermelon\nfig\n");

  // Declined without --yes: nothing changes.
  EXPECT_EQ(Cli({"banks", "sort", "@", "21"}).exit_code, 1);
  EXPECT_EQ(Cli({"banks", "dedupe", "@", "21"}).exit_code, 1);  // not sorted
  ASSERT_EQ(Cli({"--yes", "banks", "sort", "@", "21"}).exit_code, 0);
  EXPECT_EQ(Cli({"banks", "export", "@", "21", "-"}).out,
            "PEAR\napple\napple\nfig\npear\nwatermelon\n");
  ChildResult dedupe = Cli({"--yes", "banks", "dedupe", "@", "21"});
  ASSERT_EQ(dedupe.exit_code, 0) << dedupe.err;
  EXPECT_NE(dedupe.err.find("1 عبارت تکراري از بانک حذف خواهد شد."), std::string::npos);
  ChildResult defrag = Cli({"--yes", "banks", "defragment", "@", "21"});
  ASSERT_EQ(defrag.exit_code, 0) << defrag.err;
  EXPECT_NE(defrag.err.find("100%"), std::string::npos) << defrag.err;
  EXPECT_EQ(ReadFileBytes(Bank(21, ".TXT")), TextSignature() + "PEARapplefigpearwatermelon");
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
  const std::string lines = "کتابخانه ملي\nسال ۱۴۰۲\nشعر\n";
  WriteFileBytes(home_ / "fa.txt", lines);
  ASSERT_EQ(Cli({"banks", "import", "@", "22", home_ / "fa.txt"}).exit_code, 0);
  EXPECT_EQ(Cli({"banks", "export", "@", "22", "-"}).out, "کتابخانه ملي\nسال 1402\nشعر\n");
  // --raw keeps the file's bytes.
  WriteFileBytes(home_ / "raw.txt", "\x91\x92\n");
  ASSERT_EQ(Cli({"banks", "import", "@", "22", home_ / "raw.txt", "--raw"}).exit_code, 0);
  const std::string text = ReadFileBytes(Bank(22, ".TXT"));
  EXPECT_EQ(text.substr(text.size() - 2), "\x91\x92");
}

TEST_F(TermBankCliTest, WordLists) {
  ChildResult list = Cli({"--json", "words", "list", "@", "articles"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(Json(list)["words"].toArray().size(), 3);
  EXPECT_EQ(Cli({"words", "list", "@", "nouns"}).exit_code, 2);

  ChildResult add = Cli({"words", "add", "@", "low-value", "OF", "از", "و"});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  EXPECT_EQ(Cli({"words", "list", "@", "low-value"}).out, "OF\nاز\nو\n");
  // One word refused: nothing saved.
  ChildResult duplicate = Cli({"words", "add", "@", "low-value", "IN", "OF"});
  EXPECT_EQ(duplicate.exit_code, 1);
  EXPECT_NE(duplicate.err.find("واژه مورد نظر تکراري ميباشد"), std::string::npos);
  ChildResult missing = Cli({"words", "remove", "@", "low-value", "از", "AT"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(Cli({"words", "list", "@", "low-value"}).out, "OF\nاز\nو\n");
  ASSERT_EQ(Cli({"words", "remove", "@", "low-value", "از", "OF"}).exit_code, 0);
  EXPECT_EQ(Cli({"words", "list", "@", "low-value"}).out, "و\n");
}

}  // namespace
}  // namespace orv::test
