// The editors of the import definitions hold the server's claim while they are open, and
// release it however they end: another workstation (orvane-cli, a process of its own) is
// refused meanwhile and served afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "conversion_fixtures.h"
#include "fixtures.h"
#include "import/fdt_editor.h"
#include "import/method_list.h"
#include "requests/operations.h"
#include "support/admin_session.h"
#include "support/cli_fixture.h"
#include "support/scripted_ui.h"
#include "ui/messages.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Every test here starts with an administrator session open on the fixture's server and a local
// defs/IMPFDT folder holding table 1 with field 245, which is the folder the other workstation
// copies.
class ImportClaimTest : public CliServerTest {
 protected:
  void SetUp() override {
    CliServerTest::SetUp();
    // A failed ASSERT in SetUp stops the test before any step runs, so no later check can run
    // without this session.
    ASSERT_TRUE(session_.Open(server_->port(), kPassword));
    // The administrator may work from two workstations at once.
    ASSERT_EQ(SetAdminConcurrent(1, true), 10);
    // This folder is local to the workstation, not the server's; OtherWorkstation copies it to the
    // server.
    fs::create_directories(home_ / "defs/IMPFDT");
    WriteDefs(home_ / "defs/IMPFDT", 1, {FieldDef(245, "@")}, {});
  }
  // Another workstation changes the definitions: 0 when it may.
  int OtherWorkstation() {
    // The copy runs with --yes, so a refusal can come only from the server. The tests expect exit
    // 1 while an editor is open and 0 after it closes.
    ChildResult r = RunAsAdmin({"import", "tables", "copy", Address(), home_ / "defs", "--yes"});
    // The child's error output is kept so the next check can search it for "204".
    last_err_ = r.err;
    return r.exit_code;
  }
  std::string last_err_;
  // The trailing slash lets file names such as "DBF.DEF" be appended directly.
  std::string Impfdt() { return ServerRoot() + "/install/IMPFDT/"; }

  AdminSession session_;
};

// Answers the method list's callbacks without dialogs. It declines a server folder and fills
// method 21 with the first offered table's code, or -1 when none is offered.
class MethodHost : public TMethodListHost {
 public:
  std::optional<std::string> AskServerFolder(const std::string&) override { return std::nullopt; }
  bool EditMethod(TMethodEditValues& values, uint16_t original,
                  const std::vector<uint16_t>& numbers,
                  const std::vector<TImpFDTDirEntry>& tables) override {
    // Recorded so the test can check that the list offered the server's tables.
    tables_seen = tables.size();
    values.number_text = "21";
    values.latin_name = "Latin method";
    values.table = tables.empty() ? -1 : tables[0].code;
    // The verdict comes from the real validation, so a refused number would make Add change
    // nothing.
    return CheckMethodValues(values, original, numbers);
  }
  size_t tables_seen = 0;
};

TEST_F(ImportClaimTest, MethodListHoldsTheClaim) {
  ScriptedUI ui;
  ui.AllowUnexpected();
  // Table 3 on the server gives EditMethod a table to choose.
  WriteDefs(Impfdt(), 3, {FieldDef(100, "@")}, {});
  MethodHost host;
  {
    TMethodList list(TMethodKind::kDbf, host);
    ASSERT_TRUE(list.Open());
    EXPECT_EQ(OtherWorkstation(), 1);
    EXPECT_NE(last_err_.find("204"), std::string::npos) << last_err_;
    list.Add();
    ASSERT_EQ(list.Methods().size(), 1u);
    EXPECT_EQ(list.Methods()[0].Number(), 21);
    EXPECT_GE(host.tables_seen, 1u);
    // Add writes through to the server's DBF.DEF while the list is still open: 2 × 89 = 178 bytes.
    EXPECT_EQ(fs::file_size(Impfdt() + "DBF.DEF"), 2u * 89);
    // Delete asks for confirmation first; the scripted answer mrYes lets it go through.
    ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف روش تبديل تحت مکاننما.", mrYes);
    list.Delete();
    EXPECT_TRUE(list.Methods().empty());
  }
  EXPECT_EQ(OtherWorkstation(), 0) << last_err_;
}

// Answers the table list's callbacks. The new table is always number 12 with field 100, and
// abort_inside makes the field editor leave before it saves.
class TableHost : public TFDTListHost {
 public:
  std::optional<std::string> AskServerFolder(const std::string&) override { return std::nullopt; }
  bool AskTableName(TTableNameValues& values, bool lock_number,
                    const std::function<bool(const std::string&)>& check) override {
    // The range checks run only when the number may be changed.
    if (!lock_number) {
      // Codes are 16-bit: above 65535 (and below 1) they are refused, never narrowed.
      EXPECT_FALSE(check("70000"));
      EXPECT_FALSE(check("0"));
    }
    values.number = "12";
    values.latin_name = "Table twelve";
    // Returns the list's own verdict on "12", so Add goes on only if that code is accepted.
    return check(values.number);
  }
  void EditFields(TImpFDTMngr& mngr, int position) override {
    TFDTFieldsEditor editor(mngr, position);
    ASSERT_TRUE(editor.Load());
    TFieldValues v;
    v.tag_text = "100";
    v.latin_name = "Author";
    editor.PutField(0, FieldFromValues(v));
    // With the flag set, the editor is left here, before Save, to show that the claim is released
    // on that path too.
    if (abort_inside) ShowErrorAndAbort("abandoned inside the field editor");
    ASSERT_TRUE(editor.Save());
  }
  bool abort_inside = false;
};

TEST_F(ImportClaimTest, TableListHoldsTheClaimAndReleasesItOnErrors) {
  ScriptedUI ui;
  ui.AllowUnexpected();
  TableHost host;
  {
    TFDTList list(host);
    ASSERT_TRUE(list.Open());
    EXPECT_EQ(OtherWorkstation(), 1);
    EXPECT_NE(last_err_.find("204"), std::string::npos) << last_err_;
    // Add calls AskTableName and then EditFields, so IFDT0012.DEF should exist afterwards, holding
    // field 100.
    list.Add();
    ASSERT_TRUE(fs::exists(Impfdt() + "IFDT0012.DEF"));
    // A separate manager reads the server's folder to see what the editor saved.
    TImpFDTMngr m(Impfdt());
    TImpFDTDirEntry entry;
    TImpFieldTable fields;
    ASSERT_TRUE(m.LoadFDT(m.FindCode(12), entry, fields));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].fld_Tag, 100);
  }
  EXPECT_EQ(OtherWorkstation(), 0);

  // A command abandoned inside the editor still lets the claim go.
  host.abort_inside = true;
  // RunCommand is expected to return false for the abandoned command. The list is built inside the
  // lambda, so it is destroyed when the command is left.
  EXPECT_FALSE(RunCommand([&] {
    TFDTList list(host);
    ASSERT_TRUE(list.Open());
    list.SetCurrent(1);
    list.Edit();
  }));
  EXPECT_EQ(OtherWorkstation(), 0);
}

// The console's editing commands take the same claim: while a window holds it each of them
// is refused and changes nothing; once it is released they go through.
TEST_F(ImportClaimTest, EditingCommandsTakeTheSameClaim) {
  ScriptedUI ui;
  ui.AllowUnexpected();
  // Table 33 with field 100, subfield A, and ISO method 41 on table 33 give every command below
  // something to act on.
  WriteDefs(Impfdt(), 33, {FieldDef(100, "@A")}, {IsoMethod(41, 33)});
  WriteFile(home_ / "in.iso", IsoRecord({{245, "x"}}));
  const std::vector<std::vector<std::string>> commands = {
      {"methods", "add", "iso", "42", "--table", "33", "--name", "M"},
      {"methods", "delete", "iso", "41", "--yes"},
      {"tables", "add", "34", "--name", "T"},
      {"tables", "from-survey", "iso", home_ / "in.iso", "--code", "35", "--name", "S"},
      {"fields", "add", "33", "200", "--name", "F"},
      {"fields", "sort", "33"},
      {"subfields", "delete", "33", "100", "A", "--yes"},
  };
  // Example: {"methods","add","iso",…} becomes {"import","methods","add",Address(),"iso",…};
  // inserting at begin+2 first keeps the address after the two command words.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 2, Address());
    args.insert(args.begin(), "import");
    return RunAsAdmin(args);
  };
  // Both sizes are taken before the claim is held, to show that the refused commands wrote
  // nothing.
  const auto before = fs::file_size(Impfdt() + "IFDT0033.DEF");
  const auto methods_before = fs::file_size(Impfdt() + "ISO.DEF");
  MethodHost host;
  {
    TMethodList list(TMethodKind::kIso, host);
    ASSERT_TRUE(list.Open());
    // Every command must fail with exit 1 and mention "204" while the ISO method list is open.
    for (const auto& c : commands) {
      ChildResult r = run(c);
      EXPECT_EQ(r.exit_code, 1) << c[0] << " " << c[1] << "\n" << r.err;
      EXPECT_NE(r.err.find("204"), std::string::npos) << c[0] << " " << c[1] << "\n" << r.err;
    }
    EXPECT_EQ(fs::file_size(Impfdt() + "IFDT0033.DEF"), before);
    EXPECT_EQ(fs::file_size(Impfdt() + "ISO.DEF"), methods_before);
    EXPECT_FALSE(fs::exists(Impfdt() + "IFDT0034.DEF"));
  }
  // The commands run in the listed order on the same server, so each one sees the changes made by
  // those before it.
  for (const auto& c : commands) {
    ChildResult r = run(c);
    EXPECT_EQ(r.exit_code, 0) << c[0] << " " << c[1] << "\n" << r.err;
  }
  // from-survey created table 35 from the surveyed file.
  EXPECT_TRUE(fs::exists(Impfdt() + "IFDT0035.DEF"));
}

}  // namespace
}  // namespace orv::test
