// Everything an administrator does in a window is there in the console too. This test makes
// every window that does work (offscreen, without a server: their actions exist from the
// start), collects its actions (menu items, tool-bar buttons, buttons that do work) and
// checks each against the command table: it has the commands listed for it, or is a
// deliberate exception with its reason, or waits for a command not written yet (the known
// gaps, which shrink as those commands are written).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backup/windows/backup_forms.h"
#include "cli/cli.h"
#include "databases/windows/dbs_define_form.h"
#include "databases/windows/parent_dbs_form.h"
#include "import/fdt_file.h"
#include "import/imp_run.h"
#include "import/windows/fdt_forms.h"
#include "import/windows/get_files_form.h"
#include "import/windows/method_forms.h"
#include "journal/windows/journal_form.h"
#include "labels/label_pages.h"
#include "labels/windows/label_generate_form.h"
#include "labels/windows/label_prn_edit_form.h"
#include "labels/windows/label_prn_form.h"
#include "servers/windows/slist_form.h"
#include "shell/windows/main_form.h"
#include "support/temp_dir.h"
#include "termbanks/bank_file.h"
#include "termbanks/term_editor.h"
#include "termbanks/windows/text_bank_form.h"
#include "termbanks/windows/word_bank_form.h"
#include "termbanks/windows/word_db_form.h"
#include "termbanks/bank_bytes.h"
#include "ui/messages.h"
#include "users/user_rights.h"
#include "users/windows/schemes_form.h"
#include "users/windows/effective_form.h"
#include "users/windows/settings_forms.h"
#include "users/windows/users_form.h"

namespace orv::test {
namespace {

// ---- the table this test keeps ----

// Commands the windows have and the console does not have yet. A command written is taken
// off this list: the test fails while a command listed here exists.
const std::set<std::string> kKnownGaps = {
    // Window work the console has no command for yet: none today. A command named here must
    // not exist, so the list is emptied as commands land.
};

// Each window action and the commands that do its work. A command is named as the table
// names it, "command --option" for one of its options, "command <word>" for a form of it
// with that word.
const std::map<std::string, std::vector<std::string>> kCommandsOf = {
    // The main window's menus.
    {"TMainForm.mi_EditServers", {"servers"}},
    {"TMainForm.mi_Journal", {"journal"}},
    {"TJournalForm.tb_Reload", {"journal"}},
    {"TMainForm.mi_ServerList", {"db list"}},
    {"TMainForm.mi_EdtName", {"settings set"}},
    {"TMainForm.mi_EditCenterKind", {"settings set"}},
    {"TMainForm.mi_UsrSec", {"schemes list"}},
    {"TMainForm.mi_AdminPas", {"settings admin-password"}},
    {"TMainForm.mi_Sync", {"settings set"}},
    {"TMainForm.mi_AdminRepositoryInf", {"settings admin-archive-user"}},
    {"TMainForm.mi_DefUser", {"users list"}},
    {"TMainForm.mi_Web", {"settings set"}},
    {"TMainForm.mi_WordBank", {"banks list"}},
    {"TMainForm.N3", {"words list"}},
    {"TMainForm.N4", {"words list"}},
    {"TMainForm.mi_CircSrvs", {"settings circ-servers"}},
    {"TMainForm.mi_ERSpec", {"settings show", "settings digital-resources"}},
    {"TMainForm.mi_Backup", {"backup create"}},
    {"TMainForm.mi_Identify", {"backup identify"}},
    {"TMainForm.mi_Control", {"backup verify"}},
    {"TMainForm.miTag2Timu", {"import convert"}},
    {"TMainForm.ISO2709Timu2", {"import convert"}},
    {"TMainForm.DBFTimu2", {"import convert"}},
    {"TMainForm.TaggedFormat1", {"import methods list"}},
    {"TMainForm.ISO27091", {"import methods list"}},
    {"TMainForm.ISO27092", {"import methods list"}},
    {"TMainForm.mi_FDTFiles", {"import tables list"}},
    {"TMainForm.mi_CopyFDT", {"import tables copy"}},
    {"TMainForm.mi_Label", {"labels list"}},
    {"TMainForm.mi_Parent", {"db parents"}},
    {"TMainForm.mi_Restore", {"backup restore"}},
    {"TMainForm.mi_CheckMstr", {"master check"}},
    {"TMainForm.mi_ReorgMstr", {"master reorganize"}},
    // The server list.
    {"TSListForm.tb_Insert", {"servers add"}},
    {"TSListForm.tb_Edit", {"servers edit"}},
    {"TSListForm.tb_del", {"servers remove"}},
    {"TSListForm.tb_Connect", {"check"}},
    // The database list and a parent table.
    {"TDBsDefine.tb_Add", {"db add"}},
    {"TDBsDefine.tb_Introduce", {"db introduce"}},
    {"TDBsDefine.tb_Delete", {"db delete"}},
    {"TDBsDefine.tb_Edit", {"db edit", "db renumber", "db to-parent", "db edit --definition-path"}},
    {"TDBsDefine.tb_Rebuild", {"db rebuild-children"}},
    {"TDBsDefine.tb_ChildList", {"db show"}},
    {"TDBsDefine.tb_Print", {"db print"}},
    {"TParentDBS.tb_Add", {"db parents <add>"}},
    {"TParentDBS.tb_Connect", {"db parents <add>"}},
    {"TParentDBS.tb_Disconnect", {"db parents <remove>"}},
    {"TParentDBS.tb_Delete", {"db parents <remove>"}},
    {"TParentDBS.tb_Edit", {"db parents <rename>"}},
    // Access schemes, users, settings.
    {"TUserSchems.tb_Insert", {"schemes add"}},
    {"TUserSchems.tb_Edit", {"schemes edit"}},
    {"TUserSchems.tb_Delete", {"schemes delete"}},
    {"TUserSchems.tb_Options", {"schemes options"}},
    {"TSrvUsrsEdit.tb_Add", {"users add"}},
    {"TSrvUsrsEdit.tb_Edit", {"users edit"}},
    {"TSrvUsrsEdit.tb_Copy", {"users copy"}},
    {"TSrvUsrsEdit.tb_Delete", {"users delete"}},
    {"TSrvUsrsEdit.tb_Rights", {"users rights"}},
    {"TSrvUsrsEdit.tb_Repository", {"users archive-user"}},
    {"TSrvUsrsEdit.tb_Effective", {"users effective"}},
    {"TSrvUsrAdd.bt_OK", {"users add", "users edit"}},
    {"TSrvUsrAdd.bt_Password", {"users passwd"}},
    {"TSrvUsrAdd.bt_Rights", {"users rights"}},
    {"TSrvUserFascs.tb_Add", {"users rights --grant"}},
    {"TSrvUserFascs.tb_Delete", {"users rights --revoke"}},
    {"TSrvUserFascs.tb_Save", {"users rights"}},
    {"TSrvUserFascs.bt_OK", {"users rights"}},
    {"TRepositoryInfDlg.bt_OK", {"users archive-user"}},
    {"TRepositoryInfDlg.bt_Password", {"users archive-user"}},
    {"TCircSrvs.tb_Add", {"settings circ-servers <add>"}},
    {"TCircSrvs.tb_Delete", {"settings circ-servers <remove>"}},
    {"TCircSrvs.tb_Save", {"settings circ-servers"}},
    // Term banks and word lists.
    {"TWordBank.tb_Insert", {"banks add"}},
    {"TWordBank.tb_Delete", {"banks delete"}},
    {"TWordBank.tb_Edit", {"banks rename"}},
    {"TWordBank.tb_Redefine", {"banks redefine"}},
    {"TWordBank.tb_Sort", {"banks sort"}},
    {"TWordBank.tb_Unsort", {"banks unsort"}},
    {"TWordBank.tb_Defrag", {"banks defragment"}},
    {"TWordBank.tb_Terms", {"banks export", "banks terms"}},
    {"TTextBank.tb_Insert", {"banks term <add>"}},
    {"TTextBank.tb_Edit", {"banks term <change>"}},
    {"TTextBank.tb_Delete", {"banks term <delete>"}},
    {"TTextBank.tb_ImportSimple", {"banks import"}},
    {"TTextBank.tb_ImportAdvanced", {"banks import --start"}},
    {"TWordDB.tb_Insert", {"words add"}},
    {"TWordDB.tb_Edit", {"words remove", "words add"}},
    {"TWordDB.tb_Delete", {"words remove"}},
    // Backup.
    {"TBackUpDBs.tb_Add", {"backup create --db"}},
    {"TBackUpDBs.tb_AddAll", {"backup create --db"}},
    {"TBackUpDBs.tb_Delete", {"backup create --db"}},
    {"TBackUpDBs.tb_Backup", {"backup create"}},
    // Import definitions and runs.
    {"TImpDefineConv.tb_Insert", {"import methods add"}},
    {"TImpDefineConv.tb_Edit", {"import methods edit"}},
    {"TImpDefineConv.tb_Delete", {"import methods delete"}},
    {"TImportFDT.tb_Insert", {"import tables add"}},
    {"TImportFDT.tb_Edit", {"import tables edit", "import tables show"}},
    {"TImportFDT.tb_Delete", {"import tables delete"}},
    {"TImpFDTFields.tb_Insert", {"import fields add"}},
    {"TImpFDTFields.tb_Edit", {"import fields edit"}},
    {"TImpFDTFields.tb_Delete", {"import fields delete"}},
    {"TImpFDTFields.tb_Sort", {"import fields sort"}},
    {"TImpFDTFields.tb_CopyTable", {"import fields copy-from"}},
    {"TImpFDTFields.tb_ImportFile", {"import survey", "import tables from-survey"}},
    {"TImpFDTFields.bt_Save", {"import fields add", "import fields edit", "import fields delete"}},
    {"TImpFDTSubFields.tb_Insert", {"import subfields add"}},
    {"TImpFDTSubFields.tb_Edit", {"import subfields edit"}},
    {"TImpFDTSubFields.tb_Delete", {"import subfields delete"}},
    {"TImpFDTSubFields.bt_Save", {"import subfields add", "import subfields edit",
                                  "import subfields delete"}},
    {"TImpGetFiles.bt_OK", {"import convert"}},
    {"TImpGetFiles.bt_Preview", {"import preview"}},
    // Labels.
    {"TLabelPrn.tb_Insert", {"labels add-grid", "labels rect <add>"}},
    {"TLabelPrn.tb_Edit", {"labels edit", "labels rect <change>"}},
    {"TLabelPrn.tb_Copy", {"labels copy"}},
    {"TLabelPrn.tb_Delete", {"labels delete"}},
    {"TLabelPrn.tb_Preview", {"labels sheet"}},
    {"TLabelPrn.tb_Pdf", {"labels sheet"}},
    {"TLabelPrnEdit.bt_Add", {"labels rect <add>"}},
    {"TLabelPrnEdit.bt_Delete", {"labels rect <delete>"}},
    {"TLabelPrnEdit.bt_Generate", {"labels add-grid --replace"}},
    {"TLabelPrnEdit.bt_Save", {"labels edit", "labels rect <change>"}},
};

// Actions that have no command on purpose, with the reason.
constexpr const char* kSession =
    "connecting, logging in and out: every command logs in on its SERVER argument and out "
    "when it ends";
// The reasons are shared by several entries of kExceptions below; the test requires only that an
// entry's reason is not empty, so their wording is read by people and checked by nothing.
constexpr const char* kActive =
    "the active database: every command names its database by id and takes it for its own "
    "length";
constexpr const char* kClose = "closes its window (a console command ends by itself)";
// The reason used for the Cancel buttons of dialogs, whose only work is to give the dialog's
// answer back to the window that opened it.
constexpr const char* kDialog =
    "the dialog's own answer: a console command takes its answers from its command line";
constexpr const char* kReload = "reads the list again: every command reads it afresh";
// Given to the save buttons of windows that hold their edits until saved; each matching console
// command writes its change as it runs.
constexpr const char* kSaved = "saves the window's edits: a console command saves its change itself";
constexpr const char* kNavigation = "window-only navigation among the rows shown";
// Used only for print buttons of lists whose rows a list command already prints, so that a script
// can produce the same output.
constexpr const char* kPrintList =
    "prints the list the window shows; the list command gives the same rows to a script";
constexpr const char* kPathChooser = "a file chooser: the console takes the path as an argument";
// Keys have the same "Window.action" form that ActionsOf builds, so an entry must match an object
// name exactly, case included (TSListForm.Tb_saveData keeps its capital T). An action may be here
// or in kCommandsOf but never in both, and every key must still be found among the windows'
// actions, or the test fails.
const std::map<std::string, std::string> kExceptions = {
    {"TMainForm.mi_ConnectServer", kSession},
    {"TMainForm.mi_LogOut", kSession},
    {"TMainForm.mi_Exit", "leaves the program"},
    {"TMainForm.mi_DBSelect", kActive},
    {"TMainForm.mi_ChangeDB", kActive},
    {"TMainForm.mi_DBDisconnect", kActive},
    {"TSListForm.tb_ConnectToServer", kSession},
    {"TSListForm.bt_OK", kSession},
    {"TSListForm.bt_Cancel", kClose},
    {"TSListForm.Tb_saveData", kSaved},
    {"TDBsDefine.tb_Refresh", kReload},
    {"TDBsDefine.tb_LineRefresh", "re-reads the row under the cursor as it moves: window-only"},
    {"TParentDBS.tb_Reload", kReload},
    {"TParentDBS.tb_Print", kPrintList},
    {"TUserSchems.tb_Reload", kReload},
    {"TUserSchems.tb_Save", kSaved},
    {"TSrvUsrsEdit.tb_Reload", kReload},
    {"TSrvUsrsEdit.bt_OK", kClose},
    {"TSrvUsrsEdit.bt_Cancel", kClose},
    {"TSrvUsrsEffective.tb_Print", kPrintList},
    {"TSrvUsrsEffective.tb_Reload", kReload},
    {"TSrvUsrsEffective.bt_Close", kClose},
    {"TJournalForm.bt_Close", kClose},
    {"TSrvUsrAdd.bt_Cancel", kDialog},
    {"TSrvUserFascs.bt_Cancel", kDialog},
    {"TRepositoryInfDlg.bt_Cancel", kDialog},
    {"TWordBank.tb_Refresh", kReload},
    {"TWordBank.tb_Print", kPrintList},
    {"TWordBank.tb_Close", kClose},
    {"TTextBank.tb_First", kNavigation},
    {"TTextBank.tb_Prior", kNavigation},
    {"TTextBank.tb_Next", kNavigation},
    {"TTextBank.tb_Last", kNavigation},
    {"TTextBank.tb_Close", kClose},
    {"TWordDB.tb_Save", kSaved},
    {"TWordDB.tb_Print", kPrintList},
    {"TImpDefineConv.tb_Close", kClose},
    {"TImportFDT.tb_Close", kClose},
    {"TImpFDTFields.bt_Close", kClose},
    {"TImpFDTSubFields.bt_Cancel", kDialog},
    {"TImpGetFiles.bt_InFile", kPathChooser},
    {"TImpGetFiles.bt_OutFile", kPathChooser},
    {"TImpGetFiles.bt_Cancel", kDialog},
    {"TLabelPrn.tb_Refresh", kReload},
    {"TLabelPrn.bt_Close", kClose},
    {"TLabelPrnEdit.bt_Cancel", kDialog},
};

// ---- what the windows offer ----

// "Window.action" for every action of `window`: its menu items and tool-bar buttons (QAction)
// and its buttons, those with the program's names (mi_, tb_, bt_...) or, for menu items, any
// name.
std::set<std::string> ActionsOf(QWidget& window, const std::string& name) {
  // A set, so an action that turns up twice (as a QAction and as a button with the same object
  // name, say) is counted once.
  std::set<std::string> out;
  // Case-sensitive prefix test: "Tb_" is listed beside "tb_" because one window names a button
  // that way. Names such as N3 or ISO27091 pass no prefix and are kept only by the menu test
  // below.
  auto named = [](const QString& n) {
    for (const char* prefix : {"mi_", "tb_", "Tb_", "bt_", "btn_"}) {
      if (n.startsWith(QLatin1String(prefix))) return true;
    }
    return false;
  };
  // findChildren searches all descendants, not only direct children, so actions of nested tool
  // bars, menus and sub-widgets are all collected.
  for (QAction* a : window.findChildren<QAction*>()) {
    const QString n = a->objectName();
    // Skips actions without a name (no table key could match them), separators, and actions that
    // only open a submenu; the items of such a submenu are collected on their own.
    if (n.isEmpty() || a->isSeparator() || a->menu()) continue;
    bool in_menu = false;
    // associatedObjects lists every object the action was added to; if any of them is a QMenu, the
    // action is a menu item and counts whatever its name, which is how TMainForm.N3 and
    // TMainForm.ISO27091 reach the table.
    for (QObject* o : a->associatedObjects()) in_menu = in_menu || qobject_cast<QMenu*>(o);
    if (named(n) || in_menu) out.insert(name + "." + n.toStdString());
  }
  // Buttons count only by prefix; an unnamed or differently named button, however much work it
  // does, is not collected and so is not checked.
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    if (named(b->objectName())) out.insert(name + "." + b->objectName().toStdString());
  }
  return out;
}

// Does the table have what `reference` names?
bool Exists(const std::vector<cli::TCliCommand>& all, const std::string& reference) {
  // Splits a table reference into a command name and at most one qualifier. "users rights --grant"
  // gives the name "users rights" and the option "grant"; "db parents <add>" has " <" at position
  // 10 in its 16 characters, so the word is substr(12, 16 - 10 - 3) = "add", dropping the closing
  // '>'.
  std::string name = reference, option, word;
  // " --" is looked for first, so a reference with both an option and a word would be read as an
  // option whose text includes the word.
  if (auto at = name.find(" --"); at != std::string::npos) {
    option = name.substr(at + 3);
    name.resize(at);
  } else if (auto lt = name.find(" <"); lt != std::string::npos) {
    word = name.substr(lt + 2, name.size() - lt - 3);
    name.resize(lt);
  }
  // Only the first command with the matching name decides the answer; a later command with the
  // same name is never looked at.
  for (const cli::TCliCommand& c : all) {
    if (c.name != name) continue;
    if (!option.empty()) {
      // Option names are compared without their leading dashes, since those were cut off above;
      // AllOptions is searched, not only the command's own list.
      for (const cli::TCliOption& o : c.AllOptions()) {
        if (option == o.name) return true;
      }
      return false;
    }
    if (!word.empty()) {
      // A word matches if any form of the command has a word argument of that name, whatever
      // position it takes in that form.
      for (const cli::TCliForm& f : c.forms) {
        for (const cli::TCliArg& a : f.args) {
          if (a.kind == cli::TArgKind::kWord && a.name == word) return true;
        }
      }
      return false;
    }
    // A plain reference needs only a command of that name to exist.
    return true;
  }
  return false;
}

// Makes every window, collects its actions, and checks in both directions: each action found is in
// the table, and each table entry still matches a window action and an existing command.
TEST(WindowCommands, EveryWindowActionHasACommand) {
  // The windows are made as the program makes them, without a session: nothing they do at
  // their making may reach a server, and no message of theirs is shown.
  SetUserInterface(nullptr);
  // The files that the bank, import table, label and journal constructors below are pointed at are
  // all created under this temporary directory.
  TempDir dir;
  namespace fs = std::filesystem;
  // Both directories have to exist before the bank files are written into DBLUSER and the import
  // tables and definitions are opened on IMPFDT.
  fs::create_directories(dir / "DBLUSER");
  fs::create_directories(dir / "IMPFDT");
  // A left-to-right term bank: its editor shows every button it has.
  const BankImage bank_files = MakeBank(BankFields{}, {"alpha", "beta"});
  // The index and text of bank number 1, named as the BANK0001 pair that Open below is asked for.
  WriteFileBytes(dir / "DBLUSER/BANK0001.DIR", bank_files.index);
  WriteFileBytes(dir / "DBLUSER/BANK0001.TXT", bank_files.text);
  TTermBankFile bank;
  // The text-bank window is built on an editor over this bank; if opening fails, the test stops
  // here rather than building that window without a bank.
  ASSERT_TRUE(bank.Open(dir.path(), 1));
  // Declared after the bank it is built from, so it is destroyed first; the windows made from it
  // live only inside the loop below, so they are gone before either of these.
  TTermEditor editor(bank);
  TImpFDTMngr tables(dir / "IMPFDT/");
  TFolderDefSource defs(dir / "IMPFDT/");
  // The label layouts are read from a file that does not exist yet in the fresh DBLUSER directory.
  TLabelPages pages(dir / "DBLUSER/LABEL.DEF");
  TLabelGenerate generate;
  // The lookups, tables, definitions, pages and generator are captured by reference in the
  // factories below and must outlive every window made from them.
  TLookUps lookups;

  // Each name is the prefix that the table keys use, which is not always the class name
  // (TDBsDefine for TDBsDefineForm, TParentDBS for TParentDBSForm). The factories let the windows
  // be made one at a time inside the loop rather than all at once.
  std::vector<std::pair<std::string, std::function<std::unique_ptr<QWidget>()>>> windows = {
      {"TMainForm", [] {
         TMainFormOptions options;
         // Turned off before the main window is built, in keeping with the rule above that nothing
         // done while making the windows may reach a server.
         options.start_dispatcher = false;
         return std::make_unique<TMainForm>(options);
       }},
      {"TSListForm", [&] { return std::make_unique<TSListForm>(TSListForm::Mode::kEdit, dir / "SLIST.DAT"); }},
      {"TDBsDefine", [] { return std::make_unique<TDBsDefineForm>(); }},
      {"TParentDBS", [&] { return std::make_unique<TParentDBSForm>(2, "x", dir.path()); }},
      {"TUserSchems", [] { return std::make_unique<TUserSchems>(); }},
      {"TSrvUsrsEdit", [] { return std::make_unique<TSrvUsrsEdit>(0); }},
      {"TSrvUsrsEffective", [] { return std::make_unique<TSrvUsrsEffective>(); }},
      {"TJournalForm", [&] { return std::make_unique<TJournalForm>(nullptr, dir / "journal"); }},
      {"TSrvUsrAdd", [] { return std::make_unique<TSrvUsrAdd>(TUserFields{}); }},
      {"TSrvUserFascs", [&] { return std::make_unique<TSrvUserFascs>(lookups, 1); }},
      {"TRepositoryInfDlg", [] { return std::make_unique<TRepositoryInfDlg>("x", TRepositoryUser{}); }},
      {"TCircSrvs", [] { return std::make_unique<TCircSrvs>(); }},
      {"TWordBank", [] { return std::make_unique<TWordBank>(); }},
      {"TTextBank", [&] { return std::make_unique<TTextBank>(editor); }},
      {"TWordDB", [] { return std::make_unique<TWordDB>(0); }},
      {"TBackUpDBs", [] { return std::make_unique<TBackUpDBs>(nullptr); }},
      {"TImportFDT", [] { return std::make_unique<TImportFDT>(); }},
      {"TImpFDTFields", [&] { return std::make_unique<TImpFDTFields>(tables, 1); }},
      {"TImpFDTSubFields",
       [] { return std::make_unique<TImpFDTSubFields>(std::vector<TImportSubFieldEntry>{}, false); }},
      {"TImpDefineConv", [] { return std::make_unique<TImpDefineConv>(TMethodKind::kIso); }},
      {"TImpGetFiles",
       [&] { return std::make_unique<TImpGetFiles>(TMethodKind::kIso, std::vector<TConvMethod>{}, defs); }},
      {"TLabelPrn", [&] { return std::make_unique<TLabelPrn>(pages, &generate); }},
      {"TLabelPrnEdit", [&] { return std::make_unique<TLabelPrnEdit>(TLabelLayout{}, &generate); }},
  };
  // The union of the actions of all windows; the keys differ by window prefix, so equal object
  // names in different windows stay apart.
  std::set<std::string> actions;
  for (const auto& window : windows) {
    std::unique_ptr<QWidget> w;
    // Construction runs inside RunCommand; a false result or a null window fails the test with the
    // window's name. The window is destroyed at the end of the iteration, once its actions have
    // been collected.
    ASSERT_TRUE(RunCommand([&] { w = window.second(); }) && w) << "could not make " << window.first;
    for (const std::string& a : ActionsOf(*w, window.first)) actions.insert(a);
  }

  // Read once and used by every Exists call below.
  const std::vector<cli::TCliCommand> all = cli::AllCommands();
  std::ostringstream unmapped;
  // Each collected action must be in exactly one of the two tables. Missing ones are gathered into
  // one message, so a single run lists them all instead of stopping at the first.
  for (const std::string& a : actions) {
    const bool mapped = kCommandsOf.count(a) != 0;
    const bool excepted = kExceptions.count(a) != 0;
    EXPECT_FALSE(mapped && excepted) << a << " is mapped and an exception";
    if (!mapped && !excepted) unmapped << "\n  " << a;
  }
  EXPECT_TRUE(unmapped.str().empty())
      << "window actions without a command: add the command, or list the action with its "
         "commands or as an exception with its reason:"
      << unmapped.str();
  // The table stays true: every action it names is still there, every command it names
  // exists, and a known gap exists not yet.
  for (const auto& [action, commands] : kCommandsOf) {
    EXPECT_TRUE(actions.count(action)) << action << " is no window action any more";
    EXPECT_FALSE(commands.empty()) << action;
    for (const std::string& c : commands) {
      // A command named among the known gaps must not exist yet; every other command must. With
      // kKnownGaps empty, every command named goes through the Exists check.
      if (kKnownGaps.count(c)) {
        EXPECT_FALSE(Exists(all, c)) << "'" << c << "' exists now: take it off the known gaps";
      } else {
        EXPECT_TRUE(Exists(all, c)) << action << ": there is no command '" << c << "'";
      }
    }
  }
  // Exceptions are held to the same rule: a key without a matching window action fails, so entries
  // are taken off the list when their actions go.
  for (const auto& [action, reason] : kExceptions) {
    EXPECT_TRUE(actions.count(action)) << action << " is no window action any more";
    EXPECT_FALSE(reason.empty()) << action;
  }
  // Each known gap must be named by at least one window action in kCommandsOf, so the list holds
  // no stray entries; while the set is empty this loop checks nothing.
  for (const std::string& gap : kKnownGaps) {
    bool used = false;
    for (const auto& [action, commands] : kCommandsOf) {
      for (const std::string& c : commands) used = used || c == gap;
    }
    EXPECT_TRUE(used) << "the known gap '" << gap << "' belongs to no window action";
  }
}

}  // namespace
}  // namespace orv::test
