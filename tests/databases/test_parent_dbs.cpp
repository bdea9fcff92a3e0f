// The parent table's commands against the real tavisk-server: DBLIST.PAR as each edit leaves
// it, the checks before a delete, connecting and disconnecting through the server.
#include <gtest/gtest.h>

#include <filesystem>

#include "databases/database_files.h"
#include "databases/parent_dbs.h"
#include "db_bytes.h"
#include "define_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class ParentTableEditorTest : public DefineTest {
 protected:
  void SetUp() override {
    DefineTest::SetUp();
    dir_ = tmp_ / "child";
    ScriptedUI ui;
    FakeDefineHost host;
    TDatabaseList list(host);
    list.Refill();
    // Fields(3, dir_) is the definition the list's Add consumes. Every editor below is built with
    // the same 3 and this directory.
    host.definitions.push_back(Fields(3, dir_));
    ASSERT_TRUE(list.Add());
    // The slash goes on only after the database exists, so that dir_ plus a bare file name forms a
    // path in the tests.
    dir_ += "/";
  }
  std::string File() const { return dir_ + "DBLIST.PAR"; }
  void WriteTable(const std::vector<TParentRecord>& entries) {
    std::error_code ec;
    ASSERT_TRUE(WriteParentTable(dir_, entries, ec));
  }
  // Numbers reads DBLIST.PAR back from disk, so it sees what the editor wrote rather than its rows
  // on screen.
  std::vector<uint16_t> Numbers() {
    std::vector<uint16_t> n;
    for (const TParentRecord& e : ReadParentTable(dir_).entries) n.push_back(e.number);
    return n;
  }
  // The field table: one field whose sub-field links to parent `number`.
  void LinkAField(uint16_t number) {
    // Layout: signature, four spaces, field count 1, two zero bytes, a 45-byte field whose last
    // byte says one sub-field follows, then that 37-byte sub-field with number at byte 33.
    Bytes fdt = Signature("TIMU Field Definition File");
    AppendFill(fdt, 4, ' ');
    AppendU16(fdt, 1);
    AppendFill(fdt, 2, 0);
    Bytes field(44, 0);
    field.push_back(1);
    Append(fdt, field);
    Bytes sub(33, 0);
    AppendU16(sub, number);
    AppendFill(sub, 2, 0);
    Append(fdt, sub);
    WriteBytes(dir_ + "FDT.DEF", fdt);
  }

  std::string dir_;
  FakeParentHost host_;
};

TEST_F(ParentTableEditorTest, LoadingMakesTheTableAndRefusesAWrongOne) {
  ScriptedUI ui;
  TParentTableEditor editor(3, dir_, host_);
  editor.Load();  // no DBLIST.PAR yet: made with its header
  EXPECT_EQ(ReadBytes(File()), ParentHeaderBytes());
  EXPECT_TRUE(editor.Rows().empty());

  // An empty DBLIST.PAR is treated like a missing one, and the header is written into it.
  WriteBytes(File(), {});
  editor.Load();
  EXPECT_EQ(ReadBytes(File()), ParentHeaderBytes());

  // Byte 68 is the last byte of the 69-byte header. A changed header and an entry claiming a
  // 90-byte name each bring their own error, and Load leaves the file untouched.
  Bytes wrong = ParentHeaderBytes();
  wrong[68] = 'x';
  Append(wrong, ParentEntryBytes(1, "P"));
  Bytes damaged = ParentHeaderBytes();
  Append(damaged, ParentEntryBytes(1, "P", 0, 0, 90));
  for (const auto& [bytes, message] :
       {std::pair{wrong, "خطاي سيستماتيک در ساختار فايلها"},
        std::pair{damaged, "فايل DBLIST.PAR در محل نصب پايگاه آسيب ديده است"}}) {
    WriteBytes(File(), bytes);
    ui.Expect(TMsgDlgType::mtError, message);
    EXPECT_FALSE(RunCommand([&] { editor.Load(); }));
    EXPECT_EQ(ReadBytes(File()), bytes);  // left as it was
  }
}

TEST_F(ParentTableEditorTest, AddInsertsBeforeTheCurrentRow) {
  WriteTable({{1, "A"}, {2, "B"}, {5, "C"}, {4, "D"}});
  ScriptedUI ui;
  TParentTableEditor editor(3, dir_, host_);
  editor.Load();
  editor.SetCurrent(2);  // the third row
  host_.names.push_back({"", "پدر تازه", "IGNORED"});
  // Add inserts at the current row, so the new entry lands third and the rows from there move down
  // one place.
  ASSERT_TRUE(editor.Add());
  ASSERT_EQ(host_.shown.size(), 1u);
  EXPECT_EQ(host_.shown[0].number, "6");  // the largest number plus one
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{1, 2, 6, 5, 4}));
  TParentTable t = ReadParentTable(dir_);
  EXPECT_EQ(t.entries[2].name.substr(0, 1), "~");  // the Persian name wins over the Latin
  // On screen a Persian name is led by a right-to-left mark.
  EXPECT_EQ(editor.Rows()[2].DBName,
            "\u200F"
            "پدر تازه");
  Bytes fst = Signature("TIMU Sub Field Select Table");
  AppendFill(fst, 5, ' ');
  // Each new parent gets its own select table, FST<number>.DEF, made in its 33-byte empty layout.
  EXPECT_EQ(ReadBytes(dir_ + "FST6.DEF"), fst);
  EXPECT_EQ(editor.Current(), 0);  // the reload stands on the first row

  // A Latin name alone, between left-to-right marks on screen.
  host_.names.push_back({"9", "", "LATIN"});
  // The current row is back at 0, so number 9 goes in first. A typed number is used as given, not
  // the proposed one.
  ASSERT_TRUE(editor.Add());
  EXPECT_EQ(editor.Rows()[0].DBName,
            "\u200E"
            "LATIN"
            "\u200E");
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{9, 1, 2, 6, 5, 4}));
}

TEST_F(ParentTableEditorTest, NumbersAndNamesThatCannotBeStoredAreAskedAgain) {
  ScriptedUI ui;
  TParentTableEditor editor(3, dir_, host_);
  editor.Load();
  // 65537 would be stored as 1; a Persian name of 60 letters loses one after the "~".
  std::string persian60, persian59;
  for (int i = 0; i < 60; ++i) persian60 += "ب";
  for (int i = 0; i < 59; ++i) persian59 += "ب";
  // Each refusal takes the next queued answer. 65537 and 0 are refused as numbers and 60 Persian
  // letters as too long. An empty name is answered No at its confirmation and asked again. 59
  // letters are finally stored.
  ui.Expect(TMsgDlgType::mtError, "شماره مناسبي وارد نشده است.");
  ui.Expect(TMsgDlgType::mtError, "شماره مناسبي وارد نشده است.");
  ui.Expect(TMsgDlgType::mtError, "طولاني تر از 59 حرف");
  ui.Expect(TMsgDlgType::mtConfirmation, "نام پايگاه وارد نشده است. تاييد ميکنيد؟", mrNo);
  host_.names = {{"65537", "", "X"},
                 {"0", "", "X"},
                 {"2", persian60, ""},
                 {"2", "", ""},
                 {"2", persian59, ""}};
  ASSERT_TRUE(editor.Add());
  TParentTable t = ReadParentTable(dir_);
  ASSERT_EQ(t.state, TParentTableState::kOk);
  EXPECT_EQ(t.entries[0].number, 2);
  EXPECT_EQ(t.entries[0].name.size(), 60u);  // "~" and all 59 letters

  // A number already in the table is refused, and the table on disk keeps its single entry.
  host_.names = {{"2", "", "TWICE"}};
  ui.Expect(TMsgDlgType::mtError, "شماره پايگاه پدر تکراري است.");
  EXPECT_FALSE(RunCommand([&] { editor.Add(); }));
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{2}));
  // 65535, the largest value a uint16_t holds, is still a number it accepts.
  EXPECT_EQ(ParseParentNumber("65535"), 65535);
}

TEST_F(ParentTableEditorTest, TwoHundredFiftyEntriesAtMost) {
  std::vector<TParentRecord> many;
  for (uint16_t i = 1; i <= 249; ++i) many.push_back({i, "P"});
  WriteTable(many);
  ScriptedUI ui;
  TParentTableEditor editor(3, dir_, host_);
  editor.Load();
  host_.names.push_back({"", "", "LAST"});
  // 249 entries plus the one added make 250, the most the table takes, so the next Add is refused.
  ASSERT_TRUE(editor.Add());
  EXPECT_EQ(editor.Rows().size(), 250u);
  ui.Expect(TMsgDlgType::mtError, "تعداد پايگاههاي پدر اين پايگاه به حداکثر رسيده است.");
  EXPECT_FALSE(RunCommand([&] { editor.Add(); }));
}

TEST_F(ParentTableEditorTest, RenameKeepsTheNumberAndTheConnection) {
  WriteTable({{1, "~\x95\x91", 77, 1}, {2, "B"}});
  ScriptedUI ui;
  TParentTableEditor editor(3, dir_, host_);
  editor.Load();
  host_.names.push_back({"", "", "RENAMED"});
  // The old name starts with "~", so it is offered in the Persian slot. The new one, given only in
  // Latin, is stored without the "~".
  ASSERT_TRUE(editor.Rename());
  EXPECT_FALSE(host_.shown[0].name_fa.empty());  // the Persian slot held the old name
  TParentTable t = ReadParentTable(dir_);
  // Only the name changes: the number, the connection word and the server id are written back as
  // they were.
  EXPECT_EQ(t.entries[0].number, 1);
  EXPECT_EQ(t.entries[0].name, "RENAMED");
  EXPECT_EQ(t.entries[0].connection, 77u);
  EXPECT_EQ(t.entries[0].server_id, 1);
}

TEST_F(ParentTableEditorTest, DeleteChecksEveryUseFirst) {
  // Each of the first three rows is held by a different use: a live connection, a field's
  // sub-field link and the dictionary build table.
  WriteTable({{1, "CONNECTED", 77, 1}, {2, "LINKED"}, {257, "IN BUILD TABLE"}, {4, "FREE"}});
  LinkAField(2);
  Bytes fst0(34, ' ');
  Bytes record(34, 0);
  record[33] = 1;  // 257 in the byte it is stored in
  Append(fst0, record);
  WriteBytes(dir_ + "FST0.DEF", fst0);
  // Select-table files exist for both 4 and 257, so the delete can be seen to remove only its own
  // number's files.
  for (uint16_t p : {4, 257}) {
    for (const char* name : {"FST%u.DEF", "FSTFS%u.DEF", "FSTFC%u.DEF"}) {
      char buf[32];
      std::snprintf(buf, sizeof buf, name, p);
      WriteBytes(dir_ + buf, {1});
    }
  }
  const Bytes before = ReadBytes(File());
  ScriptedUI ui;
  TParentTableEditor editor(3, dir_, host_);
  editor.Load();
  const std::pair<int, const char*> refused[] = {
      {0, "لازم است قبل از حذف، اتصال آنرا قطع کنيد."},
      {1, "در تعريف فيلدهاي پايگاه بکار رفته است"},
      {2, "در جدول ساخت واژهنامه پايگاه بکار رفته است"},
  };
  for (auto [row, message] : refused) {
    editor.SetCurrent(row);
    ui.Expect(TMsgDlgType::mtError, message);
    EXPECT_FALSE(RunCommand([&] { editor.Delete(); })) << row;
  }
  // None of the three refusals touched DBLIST.PAR.
  EXPECT_EQ(ReadBytes(File()), before);

  // Row 3, number 4, has no use. After a Yes its entry and its three select-table files go, while
  // 257's stay.
  editor.SetCurrent(3);
  ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف پايگاه پدر تحت مکان نما.", mrYes);
  ASSERT_TRUE(editor.Delete());
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{1, 2, 257}));
  for (const char* gone : {"FST4.DEF", "FSTFS4.DEF", "FSTFC4.DEF"}) {
    EXPECT_FALSE(fs::exists(dir_ + gone)) << gone;
  }
  EXPECT_TRUE(fs::exists(dir_ + "FST257.DEF"));
}

TEST_F(ParentTableEditorTest, ConnectAndDisconnectThroughTheServer) {
  WriteTable({{1, "FIRST"}, {2, "SECOND"}});
  ScriptedUI ui;
  TParentTableEditor editor(3, dir_, host_);
  editor.Load();
  // Row 1 (SECOND) is connected to server database 1, picked from the offered list. Row 0 is left
  // unconnected.
  editor.SetCurrent(1);
  host_.picks.push_back(1);
  ASSERT_TRUE(editor.Connect());
  ASSERT_EQ(host_.offered.size(), 1u);
  ASSERT_EQ(host_.offered[0].size(), 1u);  // only the server's parents are offered
  EXPECT_EQ(host_.offered[0][0].DBID, 1);
  TParentTable t = ReadParentTable(dir_);
  EXPECT_FALSE(t.entries[0].Connected());
  EXPECT_EQ(t.entries[1].server_id, 1);  // the server wrote the second record
  EXPECT_NE(t.entries[1].connection, 0u);
  // The row shown for the entry carries the picked server database's id.
  EXPECT_EQ(editor.Rows()[1].DBRelDBID, 1);

  // The same parent again, from another entry; an entry connected already.
  editor.SetCurrent(0);
  host_.picks.push_back(1);
  ui.Expect(TMsgDlgType::mtError, "پايگاه انتخاب شده قبل به يکي از پايگاههاي پدر متصل شده است.");
  EXPECT_FALSE(RunCommand([&] { editor.Connect(); }));
  // Row 1 already holds a connection, so connecting it again is refused.
  editor.SetCurrent(1);
  ui.Expect(TMsgDlgType::mtError, "در حال حاضر داراي اتصال فيزيکي و کامل");
  EXPECT_FALSE(RunCommand([&] { editor.Connect(); }));

  // A field uses the parent and the database holds records: it stays connected.
  LinkAField(2);
  // Byte 4 of MASTER.DAT is the next record number, so 3 means two records. With a field linked to
  // parent 2, the disconnect is refused with a warning.
  Bytes master = ReadBytes(dir_ + "MASTER.DAT");
  master[4] = 3;
  WriteBytes(dir_ + "MASTER.DAT", master);
  ui.Expect(TMsgDlgType::mtWarning, "اين پايگاه حاوي رکورد در فايل اصلي ميباشد.");
  EXPECT_FALSE(RunCommand([&] { editor.Disconnect(); }));
  // 1 means no record yet, so the disconnect goes on to its confirmation even though the field
  // link remains.
  master[4] = 1;
  WriteBytes(dir_ + "MASTER.DAT", master);
  ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف اتصال فيزيکي پايگاه پدر.", mrYes);
  ASSERT_TRUE(editor.Disconnect());
  EXPECT_FALSE(ReadParentTable(dir_).entries[1].Connected());
  // The reload after the disconnect puts the current row back at 0, so row 1 is chosen again
  // before the second attempt.
  editor.SetCurrent(1);
  ui.Expect(TMsgDlgType::mtError, "به هيچيک از پايگاههاي سرور اتصال فيزيکي ندارد.");
  EXPECT_FALSE(RunCommand([&] { editor.Disconnect(); }));
}

}  // namespace
}  // namespace orv::test
