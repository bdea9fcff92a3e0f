// The copy of the conversion definitions to the server, against the real tavisk-server: the
// table written here reaches the server's conversion runs byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "import/copy_defs.h"
#include "import/fdt_file.h"
#include "requests/operations.h"
#include "support/admin_session.h"
#include "support/scripted_ui.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Each test starts a server with an admin password under tmp_/root and opens an admin session on
// it. It also writes a local IMPFDT folder holding table 12, named "Twelve", and a NOTES.TXT.
class CopyDefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start(tmp_ / "root", {"--admin-password", "pw"}));
    ASSERT_TRUE(session_.Open(server_.port(), "pw"));
    // A local IMPFDT folder with one table of one field and two sub-fields.
    fs::create_directories(tmp_ / "local/IMPFDT");
    ScriptedUI ui;
    TImpFDTMngr m(tmp_ / "local/IMPFDT");
    ASSERT_TRUE(m.Ready());
    TImportFieldEntry f;
    f.fld_Tag = 245;
    f.fld_Name = "Title";
    f.fld_Dir = 1;
    f.fld_LastSubField = 'A';
    f.fld_SubFieldSet = 3;
    f.fld_RightSubFieldSet = 2;
    for (char id : {'@', 'A'}) {
      TImportSubFieldEntry s;
      s.sf_Char = static_cast<uint8_t>(id);
      s.sf_Name = std::string("sub ") + id;
      // Only sub-field "A" is right to left. The server is later expected to give back that sf_Dir
      // of 1.
      s.sf_Dir = id == 'A';
      f.SubFields.push_back(s);
    }
    // Writing table 12 is what produces the IFDT0012.DEF and IFDTDIR.DEF files that the copy
    // report later lists.
    ASSERT_TRUE(m.InsFDT(1, {12, "Twelve"}, {f}));
    // A file outside the table format is still copied as a plain file.
    WriteFile(tmp_ / "local/IMPFDT/NOTES.TXT", "not read here");
  }

  // The source question is answered by checking the given folder. The server question is answered
  // with an empty optional.
  TImportDefsCopyHost Host(const std::string& from) {
    TImportDefsCopyHost host;
    host.ask_source = [from] { return CheckImportDefsSource(from); };
    host.ask_server = [](const std::string&) { return std::optional<std::string>(); };
    return host;
  }

  TempDir tmp_;
  ServerProcess server_;
  AdminSession session_;
};

TEST_F(CopyDefsTest, CopiesEveryFileAndTheServerReadsTheTable) {
  const std::string target = tmp_ / "root/install/IMPFDT/";
  ScriptedUI ui;
  // A confirmation about overwriting is expected only when the server's folder already exists.
  if (fs::exists(target)) ui.Expect(TMsgDlgType::mtConfirmation, "مطمئن هستيد", mrYes);
  ui.Expect(TMsgDlgType::mtInformation, "عمل کپي بدرستي انجام شد.");
  std::optional<TImportDefsCopyReport> report = CopyImportDefsToServer(Host(tmp_ / "local"));
  ASSERT_TRUE(report);
  EXPECT_EQ(fs::path(report->target), fs::path(target));
  // The copied names are listed in sorted order.
  EXPECT_EQ(report->copied, (std::vector<std::string>{"IFDT0012.DEF", "IFDTDIR.DEF", "NOTES.TXT"}));
  // The server serves the table as it was written.
  TImportDefLists lists;
  uint16_t error = 0;
  // The table is read back through the server's own requests, to show that the copy reached its
  // conversion side.
  ASSERT_EQ(GetImportDefLists(1, lists, error), kDone);
  std::vector<TImportFieldEntry> fields;
  ASSERT_EQ(GetImportFieldTable(1, lists.Version, 12, fields, error), kDone);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].fld_Tag, 245);
  EXPECT_EQ(fields[0].fld_Name, "Title");
  EXPECT_EQ(fields[0].fld_RightSubFieldSet, 2u);
  ASSERT_EQ(fields[0].SubFields.size(), 2u);
  EXPECT_EQ(fields[0].SubFields[0].sf_Char, '@');
  EXPECT_EQ(fields[0].SubFields[1].sf_Char, 'A');
  EXPECT_EQ(fields[0].SubFields[1].sf_Name, "sub A");
  EXPECT_EQ(fields[0].SubFields[1].sf_Dir, 1);

  // Copied again over the server's folder: the administrator is asked; No copies nothing.
  WriteFile(tmp_ / "local/IMPFDT/NOTES.TXT", "changed");
  // Answering No returns no report and copies nothing, so NOTES.TXT keeps the size of its first
  // copy.
  ui.Expect(TMsgDlgType::mtConfirmation, "آيا از بازنويسي آن مطمئن هستيد؟", mrNo);
  EXPECT_FALSE(CopyImportDefsToServer(Host(tmp_ / "local")));
  EXPECT_EQ(fs::file_size(target + "NOTES.TXT"), std::string("not read here").size());
}

TEST_F(CopyDefsTest, FailedAndSkippedFilesAreReported) {
  const std::string target = tmp_ / "root/install/IMPFDT/";
  // A folder sits where NOTES.TXT must go, so that single copy fails and the other files still go
  // through.
  fs::create_directories(target + "NOTES.TXT");  // a folder where a file must go: that copy fails
  fs::create_directories(tmp_ / "local/IMPFDT/SUB");
  // A dangling link and a subfolder are not files, so both are skipped and listed by name.
  fs::create_symlink(tmp_ / "nowhere", tmp_ / "local/IMPFDT/DANGLING.DEF");
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
  ui.Expect(TMsgDlgType::mtError, "کپي اين فايلها انجام نشد:");
  std::optional<TImportDefsCopyReport> report = CopyImportDefsToServer(Host(tmp_ / "local"));
  ASSERT_TRUE(report);
  ASSERT_EQ(report->failed.size(), 1u);
  EXPECT_EQ(report->failed[0].first, "NOTES.TXT");
  EXPECT_EQ(report->skipped, (std::vector<std::string>{"DANGLING.DEF", "SUB"}));
  EXPECT_EQ(report->copied, (std::vector<std::string>{"IFDT0012.DEF", "IFDTDIR.DEF"}));
  // The error shown lists the failed file and then the skipped ones, one per line.
  const std::string shown = ui.shown.back().text;
  EXPECT_NE(shown.find("NOTES.TXT"), std::string::npos);
  EXPECT_NE(shown.find("اين موارد فايل نيستند و کپي نشدند:\nDANGLING.DEF\nSUB"), std::string::npos);
  // Nothing half-written stays behind.
  for (const auto& e : fs::directory_iterator(target)) {
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

// The source checks cover an empty path, a missing folder, and a folder without IMPFDT. A trailing
// slash is dropped from the path named in the message, and a lower-case "impfdt" is also found.
TEST_F(CopyDefsTest, SourceFolderChecks) {
  fs::create_directories(tmp_ / "empty");
  fs::create_directories(tmp_ / "lower/impfdt");
  struct Case {
    std::string folder;
    const char* message;
  } cases[] = {
      {"", "مسير تعيين نشده است."},
      {tmp_ / "missing", "نادرست است."},
      {tmp_ / "empty", "زير شاخه فايلهاي تبديل در محل ذکر شده يافت نشد."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, c.message);
    EXPECT_FALSE(CheckImportDefsSource(c.folder));
  }
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "مسير وارد شده (" + (tmp_ / "missing") + ") نادرست است.");
  EXPECT_FALSE(CheckImportDefsSource(tmp_ / "missing/"));
  EXPECT_EQ(CheckImportDefsSource(tmp_ / "local/"), tmp_ / "local/IMPFDT");
  EXPECT_EQ(CheckImportDefsSource(tmp_ / "lower"), tmp_ / "lower/impfdt");
}

}  // namespace
}  // namespace orv::test
