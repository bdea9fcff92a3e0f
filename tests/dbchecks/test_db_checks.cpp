// The checks the database commands share and the active database's procedures, against the
// real tavisk-server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "databases/active_database.h"
#include "databases/db_checks.h"
#include "requests/dispatcher.h"
#include "support/admin_session.h"
#include "support/scripted_ui.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Writes the bytes in binary mode and truncates any earlier file. The stream is a temporary, so
// the file is closed at the end of the statement, before any check reads the folder. The one-byte
// default is enough to make the file non-empty.
void Touch(const std::string& path, const std::string& bytes = "x") {
  std::ofstream(path, std::ios::binary) << bytes;
}

// CheckDefinitionPath takes the path by reference and rewrites it in place: doubled slashes and
// ".." are resolved, and exactly one trailing "/" is added. It returns what lies there. A folder
// that holds only the probe file counts as empty; a subfolder or a dot file makes it not empty.
TEST(DefinitionPath, NormalisesAndTellsWhatIsThere) {
  TempDir tmp;
  fs::create_directories(tmp / "empty");
  fs::create_directories(tmp / "probe-only");
  Touch(tmp / "probe-only/INITCHK.TMP");
  fs::create_directories(tmp / "full/sub");
  fs::create_directories(tmp / "hidden");
  // A single hidden (dot) file is enough to make the folder count as not empty, so hidden names
  // are counted too.
  Touch(tmp / "hidden/.x");
  struct Case {
    std::string typed;
    std::string normalised;
    TPathState state;
  } cases[] = {
      {tmp / "empty", tmp / "empty/", TPathState::kEmpty},
      {tmp.path() + "//empty//", tmp / "empty/", TPathState::kEmpty},
      {tmp / "probe-only", tmp / "probe-only/", TPathState::kEmpty},
      {tmp / "full", tmp / "full/", TPathState::kNotEmpty},
      {tmp / "hidden", tmp / "hidden/", TPathState::kNotEmpty},
      {tmp / "full/../empty", tmp / "empty/", TPathState::kEmpty},
      {tmp / "missing", tmp / "missing/", TPathState::kMissing},
  };
  // Each case works on a copy of the typed text, so the normalised result can be compared on its
  // own. Streaming c.typed names the failing case in the output.
  for (Case& c : cases) {
    std::string path = c.typed;
    EXPECT_EQ(CheckDefinitionPath(path), c.state) << c.typed;
    EXPECT_EQ(path, c.normalised);
  }
  // The old probe went with the check.
  EXPECT_FALSE(fs::exists(tmp / "probe-only/INITCHK.TMP"));
}

// The path is 301 characters long, past the 255 limit. The check must return kTooLong and show one
// error whose text contains "255", rather than cutting the path down to fit.
TEST(DefinitionPath, TooLongIsRefusedNotCut) {
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "255");
  std::string path = "/" + std::string(300, 'a');
  EXPECT_EQ(CheckDefinitionPath(path), TPathState::kTooLong);
}

// WriteProbe writes INITCHK.TMP into the folder it is given (a path with a trailing slash) and
// returns the number it stored; a falsy result means it failed. Each of the eight rounds
// overwrites the file, so every read sees only the latest draw.
TEST(Probe, TwoBytesLittleEndianDrawnAfresh) {
  TempDir tmp;
  std::set<uint16_t> drawn;
  for (int i = 0; i < 8; ++i) {
    auto n = orv::WriteProbe(tmp.path() + "/");
    ASSERT_TRUE(n);
    // The value 65535 is never drawn.
    EXPECT_LT(*n, 65535);
    std::ifstream in(tmp / "INITCHK.TMP", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 2u);
    // Rebuilds the number with the low byte first. For example, the bytes 0x34 then 0x12 give
    // 0x1234, which must equal the returned value.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8), *n);
    drawn.insert(*n);
  }
  // Eight draws in the same instant are not one number repeated.
  EXPECT_GT(drawn.size(), 1u);
  // A folder that does not exist cannot take the probe, so no number comes back.
  EXPECT_FALSE(orv::WriteProbe(tmp / "missing/"));
}

// Each test gets its own server on a fresh root with the demo databases and test hooks, and opens
// an admin session on its port, so Start must come before Open. The members are destroyed in
// reverse order: the session first, then the server process, so the temporary folder outlives
// both.
class ActiveDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start(tmp_ / "root", {"--demo", "--admin-password", "pw", "--test-hooks"}));
    ASSERT_TRUE(session_.Open(server_.port(), "pw"));
  }
  // Returns the folder without a trailing slash. Tests add "/" themselves when comparing with the
  // dispatcher's paths.
  std::string DatabaseDir(const char* name) { return tmp_ / ("root/databases/" + std::string(name)); }
  const TRequestDispatcher& D() { return *RequestDispatcher(); }

  TempDir tmp_;
  ServerProcess server_;
  AdminSession session_;
};

// Database 1 is the demo parent. Opening it records the ID, the slash-ended path and the parent
// flag in the dispatcher, and leaves a fresh probe file in its folder.
TEST_F(ActiveDatabaseTest, OpenAndCloseKeepTheOpenDatabase) {
  ScriptedUI ui;
  ASSERT_TRUE(OpenDatabaseForAdmin(1));
  EXPECT_EQ(D().OpenDBID, 1);
  EXPECT_EQ(D().OpenDBPath, DatabaseDir("parent") + "/");
  EXPECT_TRUE(D().OpenDBIsParent);
  EXPECT_TRUE(fs::exists(DatabaseDir("parent") + "/INITCHK.TMP"));
  // Closing a database other than the open one is refused, and the open state stays as it was.
  EXPECT_FALSE(CloseDatabaseForAdmin(0));
  ASSERT_TRUE(CloseDatabaseForAdmin(1));
  EXPECT_EQ(D().OpenDBID, 0);
  EXPECT_EQ(D().OpenDBPath, "");
}

// Database 2 is the demo child. Each failure must show its own error, and neither attempt may
// leave anything recorded as open.
TEST_F(ActiveDatabaseTest, AnEmptiedOrMissingDirectoryFailsBeforeTheServerIsAsked) {
  // Removes everything inside the folder but keeps the folder itself, which gives the "empty"
  // case.
  for (const auto& e : fs::directory_iterator(DatabaseDir("child"))) fs::remove_all(e.path());
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "محل نصب پايگاه (هنگام تعريف) خالي است.");
    EXPECT_TRUE(RunCommand([] { OpenDatabaseForAdmin(2); }) == false);
  }
  // Now the folder itself is gone, which gives the "not found" case.
  fs::remove_all(DatabaseDir("child"));
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "محل نصب پايگاه (هنگام تعريف) يافت نشد.");
    EXPECT_FALSE(RunCommand([] { OpenDatabaseForAdmin(2); }));
  }
  EXPECT_EQ(D().OpenDBID, 0);
}

// The dialog for pending work is answered three ways. Cancel aborts the open. Yes leads through
// the details to the in-use warning, and a No there aborts. OK goes straight to the editing
// warning, and a Yes there opens the database.
TEST_F(ActiveDatabaseTest, WorkInProgressIsShownAndStoppedOnlyWhenAgreed) {
  // Three ordinary processes and two stations on the parent.
  ASSERT_TRUE(session_.ReportActivity(1, {3, 0, 0, 0, 0, 1, 0, 0}, 2));
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtCustom, "پايگاه در حال انجام 3 پردازه", mrCancel);
    EXPECT_FALSE(OpenDatabaseForAdmin(1));
    ASSERT_EQ(ui.choices.size(), 1u);
    EXPECT_EQ(ui.choices[0].window_name, "TDbsDefineConfirmCancelOps");
    // The dialog for pending work offers three buttons, and its window name is checked so the
    // scripted answer reaches the right form.
    EXPECT_EQ(ui.choices[0].buttons.size(), 3u);
  }
  {
    // The details, then the server's in-use refusal, declined.
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtCustom, "", mrYes);
    ui.Expect(TMsgDlgType::mtInformation, "تعداد پردازههاي عادي: 3\n", mrYes);
    ui.Expect(TMsgDlgType::mtWarning, "تعداد ايستگاههاي استفاده کننده: 2", mrNo);
    EXPECT_FALSE(OpenDatabaseForAdmin(1));
    // Each of them stops other stations' work: agreed to only on purpose.
    ASSERT_EQ(ui.choices.size(), 1u);
    EXPECT_EQ(ui.choices[0].consent, TConsent::kStopOtherWork);
    ASSERT_EQ(ui.shown.size(), 3u);
    EXPECT_EQ(ui.shown[1].consent, TConsent::kStopOtherWork);
    EXPECT_EQ(ui.shown[2].consent, TConsent::kStopOtherWork);
  }
  EXPECT_EQ(D().OpenDBID, 0);
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtCustom, "", mrOk);
    ui.Expect(TMsgDlgType::mtWarning, "در اختيار گرفتن پايگاه براي اصلاح", mrYes);
    EXPECT_TRUE(OpenDatabaseForAdmin(1));
  }
  EXPECT_EQ(D().OpenDBID, 1);
}

// The in-use question of every command that meets error 121 stops other stations' work.
TEST(InUseQuestion, EveryFormIsAgreedToOnPurpose) {
  // Every form is cancelled through ExpectAny. Each must show exactly one message marked as
  // stopping other stations' work, and return false. The streamed integer names the form that
  // failed.
  for (TInUseQuestion q : {TInUseQuestion::kDelete, TInUseQuestion::kChange, TInUseQuestion::kOpen}) {
    ScriptedUI ui;
    ui.ExpectAny(mrCancel);
    TInUseCounts counts;
    counts.Databases = 1;
    counts.Stations = 2;
    EXPECT_FALSE(ConfirmInUse(counts, q));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].consent, TConsent::kStopOtherWork) << static_cast<int>(q);
  }
}

// The demo has two databases. The first row is the parent, database 1, with one child. The second
// row's DOS path is the child's folder with a trailing slash.
TEST_F(ActiveDatabaseTest, DatabaseRowsForThePickers) {
  ScriptedUI ui;
  std::vector<TDatabaseRow> rows = ReadDatabaseRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].DBID, 1);
  EXPECT_EQ(rows[0].EDBName, "PARENT DEMO");
  EXPECT_FALSE(rows[0].FDBName.empty());
  EXPECT_TRUE(rows[0].DBIsParent);
  EXPECT_EQ(rows[0].DBChildCount, 1);
  EXPECT_EQ(rows[1].DosPath, DatabaseDir("child") + "/");
}

}  // namespace
}  // namespace orv::test
