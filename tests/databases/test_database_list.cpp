// The database list's commands against the real tavisk-server: adding (the whole initial
// file set, the probe, the list refreshed), taking back a failed attempt, introducing with
// and without missing parents, renumbering and deleting past refusal 121, editing, children.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "databases/database_files.h"
#include "databases/db_common.h"
#include "databases/parent_table.h"
#include "db_bytes.h"
#include "define_fixture.h"
#include "platform/byte_order.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kAddDatabaseCode = 0x0A04;

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A database directory made elsewhere: the initial files, owned by `owner`.
void MakeDatabaseDir(const std::string& dir, const std::string& owner = "",
                     uint16_t parent_word = 0, int name_length = -1) {
  fs::create_directories(dir);
  std::vector<std::string> written;
  std::error_code ec;
  ASSERT_EQ(CreateInitialFiles(dir, written, ec), TCreateFilesResult::kDone);
  Bytes inf = Signature("TIMU Server Inf File");
  AppendShortStr(inf, owner, 60, name_length);
  AppendU16(inf, parent_word);
  AppendFill(inf, 128 - inf.size(), 0);
  WriteBytes(dir + "/SERVER.INF", inf);
}

class DatabaseListTest : public DefineTest {
 protected:
  // Adds database `id` in `dir` through the list's add command.
  void AddDatabaseAt(uint16_t id, const std::string& dir) {
    ScriptedUI ui;
    FakeDefineHost host;
    TDatabaseList list(host);
    list.Refill();
    host.definitions.push_back(Fields(id, dir));
    ASSERT_TRUE(list.Add());
  }
};

TEST_F(DatabaseListTest, AddWritesTheWholeSetProvesThePathAndShowsTheNewRow) {
  ScriptedUI ui;
  FakeDefineHost host;
  TDatabaseList list(host);
  list.Refill();
  ASSERT_EQ(list.Rows().size(), 2u);
  const std::string dir = tmp_ / "new db";  // missing: the add makes it
  host.definitions.push_back(Fields(3, dir));
  ASSERT_TRUE(list.Add());

  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, "3");  // the proposed id
  for (const auto& [name, bytes] : ExpectedInitialFiles()) {
    EXPECT_EQ(ReadBytes(dir + "/" + name), bytes) << name;
  }
  // The probe stays, two bytes; the server took the database on (SERVER.INF, DATENT/).
  EXPECT_EQ(ReadBytes(dir + "/INITCHK.TMP").size(), 2u);
  EXPECT_TRUE(fs::exists(dir + "/SERVER.INF"));

  EXPECT_TRUE(InSessionList(3));
  ASSERT_EQ(list.Rows().size(), 3u);
  ASSERT_GE(list.Current(), 0);
  const TDatabaseRow& row = list.Rows()[static_cast<size_t>(list.Current())];
  EXPECT_EQ(row.DBID, 3);
  EXPECT_EQ(row.DosPath, dir + "/");
  EXPECT_EQ(row.DBPath, dir + "/");
  EXPECT_EQ(row.FDBName, "پايگاه آزمايشي");
  EXPECT_EQ(row.EDBName, "TRIAL");
  EXPECT_FALSE(row.DBIsParent);
}

TEST_F(DatabaseListTest, AFailedAttemptTakesBackExactlyWhatItWrote) {
  const std::string existing = tmp_ / "existing";
  struct Case {
    const char* what;
    uint16_t id;
    std::string dir;
    bool make_dir;
    std::function<void()> arrange;
    std::string message;      // the failure's text, shown before the dialog opens again
    bool shown_by_operation;  // a refusal the operation shows, then "Operation aborted"
  } cases[] = {
      {"id taken (checked)", 1, tmp_ / "made", false, [] {}, "شماره مشخصه پايگاه تکراري است.",
       false},
      {"server path taken at the add", 3, existing, true,
       [&] { ASSERT_TRUE(RefuseNext(kAddDatabaseCode, 127)); },
       "محل نصب پايگاه از ديد سرور تکراري است.", false},
      {"another refusal at the add", 3, tmp_ / "made", false,
       [&] { ASSERT_TRUE(RefuseNext(kAddDatabaseCode, 36)); }, "Operation aborted", true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.make_dir) fs::create_directories(c.dir);
    c.arrange();
    ScriptedUI ui;
    if (c.shown_by_operation) ui.Expect(TMsgDlgType::mtError, "");
    ui.Expect(TMsgDlgType::mtError, c.message);
    FakeDefineHost host;
    TDatabaseList list(host);
    list.Refill();
    host.definitions.push_back(Fields(c.id, c.dir));
    EXPECT_FALSE(list.Add());
    // The dialog opened again with the values as entered, the path normalised.
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[1].definition_path, c.dir + "/");
    EXPECT_EQ(fs::exists(c.dir), c.make_dir);
    if (c.make_dir) {
      EXPECT_TRUE(fs::is_empty(c.dir));
    }
    EXPECT_FALSE(InSessionList(3));
  }

  // The same path again: nothing is left in the way.
  ScriptedUI ui;
  FakeDefineHost host;
  TDatabaseList list(host);
  list.Refill();
  host.definitions.push_back(Fields(3, existing));
  EXPECT_TRUE(list.Add());
  EXPECT_TRUE(InSessionList(3));
}

TEST_F(DatabaseListTest, AnOccupiedOrUntypedLocationIsRefusedUntouched) {
  const std::string occupied = tmp_ / "occupied";
  fs::create_directories(occupied);
  WriteBytes(occupied + "/keep.txt", {1, 2, 3});
  WriteBytes(occupied + "/INITCHK.TMP", {1, 2});  // an old probe alone would not count
  const std::string cwd = fs::current_path();
  TempDir here;
  fs::current_path(here.path());
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError,
              "محل ذکر شده خالي نيست. تعريف پايگاه جديد در اين محل ميسر نيست.");
    ui.Expect(TMsgDlgType::mtError, "محل نصب پايگاه وارد نشده است.");
    ui.Expect(TMsgDlgType::mtError, "طولاني تر از 255 بايت است");
    FakeDefineHost host;
    TDatabaseList list(host);
    list.Refill();
    host.definitions.push_back(Fields(3, occupied));
    TDefinitionFields untyped = Fields(3, occupied);
    untyped.definition_path.clear();  // a network server needs both paths
    host.definitions.push_back(untyped);
    // A server path that would travel cut: refused, and the attempt's probe taken back.
    TDefinitionFields long_server_path = Fields(3, here.path() + "/fresh");
    long_server_path.server_path = "/" + std::string(300, 's');
    host.definitions.push_back(long_server_path);
    EXPECT_FALSE(list.Add());
  }
  fs::current_path(cwd);
  EXPECT_EQ(Names(occupied), (std::set<std::string>{"keep.txt"}));
  EXPECT_TRUE(fs::is_empty(here.path()));  // the program's own directory was never probed
}

// A refusal never loses what was typed: the dialog comes back with every box as it was (the
// path in its normalised form) and the focus on the box at fault; the message about a path
// names it. Ids typed with Persian or Arabic-Indic digits are numbers.
TEST_F(DatabaseListTest, ARefusalKeepsWhatWasTypedWithTheBoxAtFault) {
  const std::string occupied = tmp_ / "taken";
  fs::create_directories(occupied);
  WriteBytes(occupied + "/keep.txt", {1});
  const std::string fresh = tmp_ / "fresh";
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "شماره مشخصه پايگاه صحيح نيست.");
  ui.Expect(TMsgDlgType::mtError,
            "محل ذکر شده خالي نيست. تعريف پايگاه جديد در اين محل ميسر نيست.\n" + occupied + "/");
  FakeDefineHost host;
  TDatabaseList list(host);
  list.Refill();
  TDefinitionFields not_a_number = Fields(3, fresh);
  not_a_number.id = "سه";
  TDefinitionFields persian_digits = Fields(3, occupied);
  persian_digits.id = "۱۲";
  TDefinitionFields arabic_digits = Fields(3, fresh);
  arabic_digits.id = "١٣";
  host.definitions = {not_a_number, persian_digits, arabic_digits};
  ASSERT_TRUE(list.Add());
  ASSERT_EQ(host.shown.size(), 3u);
  EXPECT_EQ(host.shown[0].fault, TDefinitionBox::kNone);
  // Back after the id: everything as typed.
  EXPECT_EQ(host.shown[1].fault, TDefinitionBox::kId);
  EXPECT_EQ(host.shown[1].id, "سه");
  EXPECT_EQ(host.shown[1].name_fa, not_a_number.name_fa);
  EXPECT_EQ(host.shown[1].definition_path, fresh);
  // Back after the path: the path in its normalised form.
  EXPECT_EQ(host.shown[2].fault, TDefinitionBox::kDefinitionPath);
  EXPECT_EQ(host.shown[2].id, "۱۲");
  EXPECT_EQ(host.shown[2].definition_path, occupied + "/");
  EXPECT_TRUE(InSessionList(13));
  EXPECT_EQ(list.Rows()[static_cast<size_t>(list.Current())].DBID, 13);
}

TEST_F(DatabaseListTest, APersonalLibraryServerUsesTheOnePathForBoth) {
  ASSERT_TRUE(session_.Hook(6, {0}));
  ASSERT_TRUE(session_.Open(server_.port(), kPassword));  // the kind comes with the login
  const std::string cwd = fs::current_path();
  TempDir here;
  fs::current_path(here.path());
  ScriptedUI ui;
  FakeDefineHost host;
  TDatabaseList list(host);
  list.Refill();
  const std::string dir = tmp_ / "personal";
  TDefinitionFields f = Fields(3, dir);
  f.definition_path.clear();  // hidden on this server
  host.definitions.push_back(f);
  const bool added = list.Add();
  fs::current_path(cwd);
  ASSERT_TRUE(added);
  EXPECT_TRUE(host.personal);
  EXPECT_TRUE(fs::is_empty(here.path()));
  const TDatabaseRow& row = list.Rows()[static_cast<size_t>(list.RowOf(3))];
  EXPECT_EQ(row.DosPath, dir + "/");
  EXPECT_EQ(row.DBPath, dir + "/");
}

TEST_F(DatabaseListTest, IntroduceBringsBackADeletedDatabase) {
  const std::string dir = tmp_ / "kept";
  AddDatabaseAt(3, dir);
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف پايگاه تحت مکان نما.", mrYes);
    FakeDefineHost host;
    TDatabaseList list(host);
    list.Refill();
    list.SetCurrent(list.RowOf(3));
    ASSERT_TRUE(list.Delete());
    EXPECT_EQ(list.RowOf(3), -1);
  }
  EXPECT_FALSE(InSessionList(3));
  EXPECT_TRUE(fs::exists(dir + "/MASTER.DAT"));  // deleting leaves the directory alone

  ScriptedUI ui;
  FakeDefineHost host;
  TDatabaseList list(host);
  list.Refill();
  host.definitions.push_back(Fields(3, dir));
  ASSERT_TRUE(list.Introduce());
  EXPECT_TRUE(InSessionList(3));
  EXPECT_GE(list.RowOf(3), 0);
}

TEST_F(DatabaseListTest, IntroduceRefusesBeforeTheServerIsAsked) {
  constexpr TDefinitionBox kPath = TDefinitionBox::kDefinitionPath;
  constexpr TDefinitionBox kParentBox = TDefinitionBox::kParent;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    bool parent_box;
    std::string message;
    TDefinitionBox box;  // where the dialog puts the focus when it comes back
  } cases[] = {
      {"missing", [](const std::string&) {}, false, "محل ذکرشده يافت نشد.", kPath},
      {"empty", [](const std::string& d) { fs::create_directories(d); }, false,
       "محل ذکرشده خالي است.", kPath},
      {"without SRCHDLG.DEF",
       [](const std::string& d) {
         MakeDatabaseDir(d);
         fs::remove(d + "/SRCHDLG.DEF");
       },
       false, "محل ذکر شده حاوي فايل SRCHDLG.DEF نميباشد.", kPath},
      {"owned by another server", [](const std::string& d) { MakeDatabaseDir(d, "OTHER-SRV"); },
       false, "پايگاه موجود در محل ذکرشده متعلق به سرور ديگري است.", kPath},
      {"owner's name beyond its field",
       [](const std::string& d) { MakeDatabaseDir(d, std::string(60, 'S'), 0, 200); }, false,
       "فايل SERVER.INF در محل ذکر شده آسيب ديده است.", kPath},
      {"a parent introduced as a child", [](const std::string& d) { MakeDatabaseDir(d, "", 1); },
       false, "يک پايگاه پدر است و نميتوان آنرا به عنوان يک پايگاه فرزند", kParentBox},
      {"a child with parents introduced as a parent",
       [](const std::string& d) {
         MakeDatabaseDir(d);
         std::vector<TParentRecord> one = {{1, "P", 0, 0}};
         std::error_code ec;
         ASSERT_TRUE(WriteParentTable(d, one, ec));
       },
       true, "محل ذکرشده حاوي يک پايگاه فرزند ميباشد", kParentBox},
  };
  int n = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = tmp_ / ("intro" + std::to_string(++n));
    c.make(dir);
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, c.message);
    FakeDefineHost host;
    TDatabaseList list(host);
    list.Refill();
    host.definitions.push_back(Fields(5, dir, c.parent_box));
    bool introduced = true;
    EXPECT_TRUE(RunCommand([&] { introduced = list.Introduce(); }));
    EXPECT_FALSE(introduced);
    EXPECT_EQ(D().DBCount(), 2);
    // The dialog came back with what was typed, the box at fault named; a message about
    // the location names it.
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[1].fault, c.box);
    EXPECT_EQ(host.shown[1].id, "5");
    EXPECT_EQ(host.shown[1].parent, c.parent_box);
    if (c.box == kPath) {
      ASSERT_FALSE(ui.shown.empty());
      EXPECT_NE(ui.shown.back().text.find(dir), std::string::npos) << ui.shown.back().text;
    }
  }
}

class MissingParentsTest : public DatabaseListTest {
 protected:
  // A database directory whose first parent entry is connected to a parent this server does
  // not have; the second is not connected.
  void SetUp() override {
    DatabaseListTest::SetUp();
    dir_ = tmp_ / "orphan";
    MakeDatabaseDir(dir_);
    std::error_code ec;
    ASSERT_TRUE(WriteParentTable(dir_, {{7, "GONE PARENT", 1234, 99}, {8, "OTHER", 0, 0}}, ec));
    table_ = ReadBytes(dir_ + "/DBLIST.PAR");
  }
  // The field table: one field with a sub-field linked to parent number 7.
  void LinkAFieldToTheParent() {
    Bytes fdt = Signature("TIMU Field Definition File");
    AppendFill(fdt, 4, ' ');
    AppendU16(fdt, 1);
    AppendFill(fdt, 2, 0);
    Bytes field(44, 0);
    field.push_back(1);
    Append(fdt, field);
    Bytes sub(33, 0);
    AppendU16(sub, 7);
    AppendFill(sub, 2, 0);
    Append(fdt, sub);
    WriteBytes(dir_ + "/FDT.DEF", fdt);
  }
  bool Introduce() {
    FakeDefineHost host;
    TDatabaseList list(host);
    list.Refill();
    host.definitions.push_back(Fields(4, dir_));
    bool done = false;
    RunCommand([&] { done = list.Introduce(); });
    return done;
  }
  std::string dir_;
  Bytes table_;
};

TEST_F(MissingParentsTest, DisconnectedAfterAgreementThenIntroduced) {
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtInformation, "اين پايگاههاي پدر عبارتند از:\n1 - GONE PARENT\n", mrYes);
  ASSERT_TRUE(Introduce());
  EXPECT_TRUE(InSessionList(4));
  TParentTable t = ReadParentTable(dir_);
  ASSERT_EQ(t.entries.size(), 2u);
  EXPECT_FALSE(t.entries[0].Connected());
  EXPECT_EQ(t.entries[0].name, "GONE PARENT");
  EXPECT_EQ(t.entries[1].number, 8);
}

TEST_F(MissingParentsTest, KeptWhenDeclinedOrWhenDataDependsOnThem) {
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtInformation, "بررسي عدم استفاده از پايگاههاي پدر", mrCancel);
    EXPECT_FALSE(Introduce());
  }
  LinkAFieldToTheParent();
  Bytes master = ReadBytes(dir_ + "/MASTER.DAT");
  master[4] = 5;  // four records
  WriteBytes(dir_ + "/MASTER.DAT", master);
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtInformation, "", mrYes);
    ui.Expect(TMsgDlgType::mtError, "اين پايگاه حاوي رکورد در فايل اصلي ميباشد");
    EXPECT_FALSE(Introduce());
  }
  master[4] = 1;
  WriteBytes(dir_ + "/MASTER.DAT", master);
  fs::create_directories(dir_ + "/DATENT");
  WriteBytes(dir_ + "/DATENT/EDTDIR.EDT", Bytes(25 + 83, 0));
  {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtInformation, "", mrYes);
    ui.Expect(TMsgDlgType::mtError, "اين پايگاه حاوي فايل اصلاح ميباشد");
    EXPECT_FALSE(Introduce());
  }
  EXPECT_EQ(ReadBytes(dir_ + "/DBLIST.PAR"), table_);
  EXPECT_FALSE(InSessionList(4));
}

TEST_F(MissingParentsTest, OnlyRecordsOfTheTableAreAccepted) {
  const std::vector<uint16_t> bad[] = {{0}, {3}, {1, 1}, {}};
  for (const auto& records : bad) {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "با فايل DBLIST.PAR مطابقت ندارد");
    EXPECT_FALSE(RunCommand([&] { ResolveMissingParents(dir_, records); }));
  }
  EXPECT_EQ(ReadBytes(dir_ + "/DBLIST.PAR"), table_);
}

TEST_F(DatabaseListTest, RenumberAsksBeforeForcingPastRefusal121) {
  AddDatabaseAt(3, tmp_ / "busy");
  auto renumber = [&](int in_use_answer) {
    // Two ordinary processes, one station.
    EXPECT_TRUE(session_.ReportActivity(3, {2, 0, 0, 0, 0, 0, 0, 0}, 1));
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtCustom, "پايگاه در حال انجام 2 پردازه", mrOk);
    ui.Expect(TMsgDlgType::mtConfirmation, "تعداد ايستگاههاي استفاده کننده: 1", in_use_answer);
    FakeDefineHost host;
    TDatabaseList list(host);
    list.Refill();
    list.SetCurrent(list.RowOf(3));
    host.edits.push_back([](TEditFields& f) {
      f.choice = TEditChoice::kId;
      f.id = "9";
    });
    return list.Edit();
  };
  EXPECT_FALSE(renumber(mrCancel));
  EXPECT_TRUE(InSessionList(3));
  EXPECT_TRUE(renumber(mrOk));
  EXPECT_FALSE(InSessionList(3));
  EXPECT_TRUE(InSessionList(9));
}

TEST_F(DatabaseListTest, DeleteInUseParentsAndTheConnectedChild) {
  {
    // A parent with a child is refused by the server.
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف پايگاه تحت مکان نما.", mrYes);
    ui.Expect(TMsgDlgType::mtError, "توسط پايگاه(هاي) فرزند در حال استفاده است.");
    FakeDefineHost host;
    TDatabaseList list(host);
    list.Refill();
    list.SetCurrent(list.RowOf(1));
    EXPECT_FALSE(RunCommand([&] { list.Delete(); }));
  }
  // The child is connected to its parent, and in use.
  ASSERT_TRUE(session_.ReportActivity(2, {1, 0, 0, 0, 0, 0, 0, 0}, 2));
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف پايگاه تحت مکان نما.", mrYes);
  ui.Expect(TMsgDlgType::mtConfirmation, "تصويب حذف پايگاه از فهرست پايگاهها", mrYes);
  ui.Expect(TMsgDlgType::mtCustom, "پايگاه در حال انجام 1 پردازه", mrOk);
  ui.Expect(TMsgDlgType::mtConfirmation, "حذف پايگاه را در اين شرايط تاييد ميکنيد؟", mrYes);
  FakeDefineHost host;
  TDatabaseList list(host);
  list.Refill();
  list.SetCurrent(list.RowOf(2));
  EXPECT_TRUE(list.Delete());
  EXPECT_FALSE(InSessionList(2));
  EXPECT_EQ(list.Rows().size(), 1u);
}

TEST_F(DatabaseListTest, EditNamesAndTheDefinitionPath) {
  fs::create_directory_symlink(DemoDir("child"), tmp_ / "link");
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "محل ذکر شده يافت نشد.");
  FakeDefineHost host;
  TDatabaseList list(host);
  list.Refill();
  list.SetCurrent(list.RowOf(2));
  host.edits.push_back([](TEditFields& f) {
    EXPECT_EQ(f.name_en, "CHILD DEMO");
    EXPECT_EQ(f.name_fa, "پايگاه فرزند");
    f.choice = TEditChoice::kName;
    f.name_fa = "پايگاه نو";
    f.name_en = "RENAMED";
  });
  ASSERT_TRUE(list.Edit());
  const TDatabaseRow* row = &list.Rows()[static_cast<size_t>(list.RowOf(2))];
  EXPECT_EQ(row->FDBName, "پايگاه نو");
  EXPECT_EQ(row->EDBName, "RENAMED");

  // A path that is not there opens the dialog again on its second page.
  host.edits.push_back([&](TEditFields& f) {
    f.choice = TEditChoice::kPath;
    f.definition_path = tmp_ / "nowhere";
  });
  host.edits.push_back([&](TEditFields& f) {
    EXPECT_EQ(f.choice, TEditChoice::kPath);
    f.definition_path = tmp_ / "link";  // another way to the same directory
  });
  list.SetCurrent(list.RowOf(2));
  ASSERT_TRUE(list.Edit());
  EXPECT_EQ(host.edit_pages, (std::vector<bool>{false, false, true}));
  row = &list.Rows()[static_cast<size_t>(list.Current())];
  EXPECT_EQ(row->DBID, 2);
  EXPECT_EQ(row->DosPath, tmp_ / "link/");
}

TEST_F(DatabaseListTest, ChildrenOfAParent) {
  ScriptedUI ui;
  FakeDefineHost host;
  TDatabaseList list(host);
  list.Refill();
  list.SetCurrent(list.RowOf(1));
  list.ShowChildren();
  ASSERT_EQ(host.child_lists.size(), 1u);
  ASSERT_EQ(host.child_lists[0].size(), 1u);
  EXPECT_EQ(host.child_lists[0][0].chID, 2);
  EXPECT_EQ(host.child_lists[0][0].chName, "پايگاه فرزند");
  EXPECT_EQ(host.child_lists[0][0].chPath, DemoDir("child") + "/");

  ui.Expect(TMsgDlgType::mtConfirmation, "تاييد بازسازي فهرست پايگاههاي فرزند.", mrYes);
  EXPECT_TRUE(list.RebuildChildren());

  // A child has neither children nor a child list to rebuild; nor can it become a parent
  // while it is connected to its parent.
  list.SetCurrent(list.RowOf(2));
  ui.Expect(TMsgDlgType::mtError, "اين پايگاه يک پايگاه فرزند است.");
  EXPECT_FALSE(RunCommand([&] { list.ShowChildren(); }));
  ui.Expect(TMsgDlgType::mtError, "اين پايگاه يک پايگاه فرزند است.");
  EXPECT_FALSE(RunCommand([&] { list.RebuildChildren(); }));
  ui.Expect(TMsgDlgType::mtConfirmation, "تصويب تغيير حالت پايگاه از فرزند به پدر", mrYes);
  ui.Expect(TMsgDlgType::mtError, "(به آنها متصل است).");
  host.edits.push_back([](TEditFields& f) { f.choice = TEditChoice::kToParent; });
  EXPECT_FALSE(RunCommand([&] { list.Edit(); }));
}

TEST(TypedIdTest, TheStandardConversionThenTheLowSixteenBits) {
  const std::pair<const char*, uint16_t> good[] = {
      {"12", 12}, {" 7", 7}, {"70000", 4464}, {"$1F", 31}, {"-1", 65535}, {"+3", 3},
      {"۷۰", 70}, {"٥", 5}};
  for (auto [text, id] : good) EXPECT_EQ(TypedId(text), id) << text;
  for (const char* bad : {"", "x", "12a", "--1", "99999999999", "1 "}) {
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "is not a valid integer value");
    EXPECT_FALSE(RunCommand([&] { TypedId(bad); })) << bad;
  }
}

}  // namespace
}  // namespace orv::test
