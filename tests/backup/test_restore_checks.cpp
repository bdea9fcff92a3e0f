// Restore's checks and changes in-process against the real server, on the demo parent and
// child: the dictionary emptied when a definitions-only set changes the search fields (and
// reported when that fails), the parent names taken from the set only once every archive
// has passed its test, the severe warning and the refused special number; a parent list
// that a signature cannot hold refused at backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backup/backup_texts.h"
#include "backup/backup_tool.h"
#include "backup/restore_tool.h"
#include "backup/verify.h"
#include "databases/database_files.h"
#include "platform/files.h"
#include "requests/operations.h"
#include "support/scripted_ui.h"
#include "termbanks/server_session.h"
#include "text/display_text.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
namespace texts = backup::texts;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class RestoreChecksTest : public ServerSessionTest, public backup::TRestoreHost {
 protected:
  void SetUp() override {
    ServerSessionTest::SetUp();
    platform::SetProgramDirectory(work_.path());
    for (const char* db : {"parent", "child"}) {
      const std::string dir = Dir(db);
      std::vector<std::string> written;
      std::error_code ec;
      ASSERT_EQ(CreateInitialFiles(dir, written, ec), TCreateFilesResult::kDone);
      // One search field with a key length of 10.
      std::string sfields(82, ' ');
      sfields[41 + 31] = 1;
      sfields[41 + 32] = 10;
      Spit(dir + "SFIELDS.DEF", sfields);
    }
    set_ = work_.path() + "/set/";
    fs::create_directories(set_);
  }
  void TearDown() override {
    platform::SetProgramDirectory("");
    ServerSessionTest::TearDown();
  }
  static std::string Dir(const char* db) { return *temp_ / ("root/databases/" + std::string(db) + "/"); }

  bool ShowIdentification(const backup::TIdentification&) override {
    ++identifications;
    return true;
  }
  bool ShowParentList(const std::vector<backup::TParentRow>& rows, bool allow_confirm) override {
    parent_rows = rows;
    offered_confirm = allow_confirm;
    return allow_confirm;
  }

  void Backup(uint16_t db, uint8_t kind) {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, std::string(texts::kConfirmBackup), mrYes);
    backup::TBackupTool tool(db, kind, backup::WorkDirPath());
    ASSERT_TRUE(tool.Make());
    ASSERT_TRUE(tool.WriteCopy(set_));
  }
  bool Restore(uint16_t db, const char* dir) {
    return backup::RunRestore({backup::TRestoreMode::kRestore, set_, db, Dir(dir)}, *this);
  }

  std::string set_;
  int identifications = 0;
  std::vector<backup::TParentRow> parent_rows;
  bool offered_confirm = false;
};

TEST_F(RestoreChecksTest, ChangedSearchFieldsEmptyTheDictionary) {
  const std::string child = Dir("child");
  Backup(2, backup::kDefinitionsBackup);
  // Other bytes of the field changed: the dictionary stays.
  std::string sfields = Slurp(child + "SFIELDS.DEF");
  sfields[41 + 5] = 'x';
  Spit(child + "SFIELDS.DEF", sfields);
  Spit(child + "POSTING.DAT", "postings of the live dictionary");
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtInformation, std::string(texts::kRestoreDone));
    ASSERT_TRUE(Restore(2, "child"));
  }
  EXPECT_EQ(Slurp(child + "POSTING.DAT"), "postings of the live dictionary");
  // Its key length changed: the four dictionary files start afresh from the set's fields.
  sfields[41 + 32] = 12;
  Spit(child + "SFIELDS.DEF", sfields);
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtInformation, std::string(texts::kRestoreDone));
    ASSERT_TRUE(Restore(2, "child"));
  }
  EXPECT_EQ(Slurp(child + "SFIELDS.DEF")[41 + 32], 10);
  const std::string posting = Slurp(child + "POSTING.DAT");
  ASSERT_EQ(posting.size(), 40u);
  EXPECT_EQ(posting.substr(0, 29), std::string("TIMU Dictionary Posting File\x1A"));
  const std::string ctrl = Slurp(child + "CTRLD.DAT");
  ASSERT_EQ(ctrl.size(), 122u);
  const TControlRecord expected = SearchFieldControlRecord(
      reinterpret_cast<const uint8_t*>(Slurp(child + "SFIELDS.DEF").data()) + 41);
  EXPECT_EQ(ctrl.substr(61), std::string(expected.begin(), expected.end()));
  EXPECT_EQ(Slurp(child + "NODE.DAT").size(), 36u);
  EXPECT_EQ(Slurp(child + "LEAF.DAT").size(), 36u);

  // A dictionary that cannot be written is reported, and the restore is not a success.
  sfields[41 + 32] = 14;
  Spit(child + "SFIELDS.DEF", sfields);
  fs::remove(child + "POSTING.DAT");
  fs::create_directories(child + "POSTING.DAT/in the way");
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, std::string(texts::kDictionaryResetFailed));
    EXPECT_FALSE(Restore(2, "child"));
  }
  fs::remove_all(child + "POSTING.DAT");
}

TEST_F(RestoreChecksTest, ParentNamesChangeOnlyAfterEveryArchivePassed) {
  const std::string child = Dir("child");
  Backup(2, backup::kDefinitionsBackup);
  // The parent has been renamed since: the names differ.
  std::string table = Slurp(child + "DBLIST.PAR");
  ASSERT_EQ(table.size(), 2u * 69);
  const std::string set_table = table;
  table[69 + 3] ^= 0x01;
  Spit(child + "DBLIST.PAR", table);

  // A damaged archive: the question is asked and confirmed, but nothing is written.
  const std::string good_dat = Slurp(set_ + "BACK.DAT");
  std::string bad = good_dat;
  bad[100] ^= 0x55;
  Spit(set_ + "BACK.DAT", bad);
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, std::string(texts::kParentNames), mrYes)
        .Expect(TMsgDlgType::mtError, std::string(texts::kTestFailed));
    EXPECT_FALSE(Restore(2, "child"));
  }
  EXPECT_TRUE(offered_confirm) << "the child has neither records nor data-entry files";
  ASSERT_EQ(parent_rows.size(), 1u);
  EXPECT_EQ(parent_rows[0].tag, 1);
  EXPECT_EQ(Slurp(child + "DBLIST.PAR"), table);

  Spit(set_ + "BACK.DAT", good_dat);
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, std::string(texts::kParentNames), mrYes)
        .Expect(TMsgDlgType::mtInformation, std::string(texts::kRestoreDone));
    EXPECT_TRUE(Restore(2, "child"));
  }
  EXPECT_EQ(Slurp(child + "DBLIST.PAR"), set_table);
}

TEST_F(RestoreChecksTest, ADatabaseRenamedSinceShowsBothPersianNames) {
  Backup(2, backup::kDefinitionsBackup);
  ASSERT_EQ(SetDBNames(1, 2, "CHILD DEMO", DisplayToServerText("پايگاه نو")), kDone);
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtConfirmation,
            "عدم تطابق در نام پايگاه\r\rنام پايگاه پشتيبان: پايگاه فرزند\r"
            "نام پايگاه موجود  : پايگاه نو\r",
            mrNo);
  EXPECT_FALSE(Restore(2, "child"));
}

TEST_F(RestoreChecksTest, AParentWithRecordsAndChildren) {
  const std::string parent = Dir("parent");
  // Records in the master file (next master file number 5).
  std::string master = Slurp(parent + "MASTER.DAT");
  master[4] = 5;
  Spit(parent + "MASTER.DAT", master);
  Backup(1, backup::kFullBackup);
  TServerDBInfo info;
  ASSERT_EQ(GetDBInfo(1, 1, info), kDone);
  ASSERT_EQ(SetDBSpecialNumber(1, 1, info.SpecialNumber + 1), kDone);
  {
    // The severe warning declined: nothing more is asked.
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtCustom, std::string(texts::kSevere1), mrCancel);
    EXPECT_FALSE(Restore(1, "parent"));
  }
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtCustom, std::string(texts::kSevere1), mrYes)
        .Expect(TMsgDlgType::mtError, std::string(texts::kSpecialRefused));
    EXPECT_FALSE(Restore(1, "parent"));
  }
  EXPECT_EQ(identifications, 1);
  ASSERT_EQ(GetDBInfo(1, 1, info), kDone);
  SetDBSpecialNumber(1, 1, info.SpecialNumber - 1);
}

TEST_F(RestoreChecksTest, MoreParentsThanASignatureHoldsAreRefused) {
  const std::string child = Dir("child");
  const std::string table = Slurp(child + "DBLIST.PAR");
  Spit(child + "DBLIST.PAR", std::string(69 * 252, '\0'));
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, std::string(texts::kConfirmBackup), mrYes)
        .Expect(TMsgDlgType::mtError, std::string(texts::kTooManyParents))
        .Expect(TMsgDlgType::mtError, std::string(texts::kSetFailed));
    backup::TBackupTool tool(2, backup::kFullBackup, backup::WorkDirPath());
    ASSERT_TRUE(tool.Make());
    EXPECT_FALSE(tool.WriteCopy(set_));
  }
  EXPECT_FALSE(fs::exists(set_ + "BACK.SGN"));
  Spit(child + "DBLIST.PAR", table);
}

}  // namespace
}  // namespace orv::test
