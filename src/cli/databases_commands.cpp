// The database commands: the server's database list, one database's definition, adding,
// introducing, editing, renumbering, deleting a database, turning it into a parent,
// rebuilding a parent's child list, a database's parent table, and the list's print.
#include <cstdio>

#include "cli/cli.h"
#include "databases/active_database.h"
#include "databases/database_list.h"
#include "databases/db_common.h"
#include "databases/parent_dbs.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/cp1256.h"
#include "text/display_text.h"
#include "text/text_helpers.h"
#include "text/wire_paths.h"
#include "ui/windows/grid_report.h"

namespace orv::cli {
namespace {

// The session's database list, read at the login: when that reading failed it is read once
// more; kExitDone when the list is the server's.
int ListStatus() {
  // Looks at the dispatcher's server 1 first: when its list state is already kDone, the login's
  // reading stands and no request is sent. Otherwise RefreshSessionDBList is called once and its
  // outcome becomes the exit code: kDone gives kExitDone and kRefused gives kExitRefused.
  // kUnreachable, or any value the switch does not name, falls through to kExitUnreachable. A null
  // dispatcher or a missing server 1 also leads to the refresh.
  TRequestDispatcher* d = RequestDispatcher();
  if (d && d->Server(1) && d->Server(1)->DBListState == TDBListRefresh::kDone) return kExitDone;
  switch (RefreshSessionDBList()) {
    case TDBListRefresh::kDone:
      return kExitDone;
    case TDBListRefresh::kRefused:
      return kExitRefused;
    case TDBListRefresh::kUnreachable:
      break;
  }
  return kExitUnreachable;
}

// Builds one row's JSON with the key names that both 'db list --json' and the print after a change
// use; the text members go through Q, while the id, parent flag and child count go in as they are.
QJsonObject RowJson(const TDatabaseRow& r) {
  QJsonObject o;
  o["id"] = r.DBID;
  o["latin_name"] = Q(r.EDBName);
  o["persian_name"] = Q(r.FDBName);
  o["server_path"] = Q(r.DBPath);
  o["definition_path"] = Q(r.DosPath);
  o["parent"] = r.DBIsParent;
  o["children"] = r.DBChildCount;
  return o;
}

// One tab-separated line per row, in the order id, Latin name, Persian name, "parent" or "-",
// child count, server path, definition path; this is the column order the 'db list' summary names.
void PrintRow(const TDatabaseRow& r) {
  std::printf("%u\t%s\t%s\t%s\t%d\t%s\t%s\n", r.DBID, r.EDBName.c_str(), r.FDBName.c_str(),
              r.DBIsParent ? "parent" : "-", r.DBChildCount, r.DBPath.c_str(), r.DosPath.c_str());
}

// The row of one database after a command, printed; kExitDone.
int PrintDatabase(const TCliOptions& options, const TDatabaseList& list, uint16_t id) {
  // RowOf gives a negative index when the id is not among the list's rows. Nothing is printed
  // then, and the result is still kExitDone, because the command before it has already succeeded.
  const int row = list.RowOf(id);
  if (row < 0) return kExitDone;
  const TDatabaseRow& r = list.Rows()[static_cast<size_t>(row)];
  if (options.json) {
    PrintJson(RowJson(r));
  } else {
    PrintRow(r);
  }
  return kExitDone;
}

// The dialogs of the list's commands, answered from the command line: each dialog is
// answered once; asked again (after a failed attempt) it is cancelled.
class TConsoleDefineHost final : public TDBsDefineHost {
 public:
  std::optional<TDefinitionFields> definition;
  std::optional<TEditFields> edit;  // the choice and the fields the command line gives
  bool edit_names = false;
  std::optional<std::string> new_name_fa, new_name_en;

  // The two flags the dialog passes are not looked at. The first call copies the stored fields and
  // resets them, so a second call after a failed attempt finds nothing and returns false, and the
  // retry ends there.
  bool AskDefinition(bool, bool, TDefinitionFields& fields) override {
    if (!definition) return false;
    fields = *definition;
    definition.reset();
    return true;
  }
  // Copies only what belongs to the stored choice: the new id for kId, the definition path for
  // kPath, and nothing more for kName or kToParent. For example, 'db edit 7 --name-en Main' stores
  // choice kName and name_en "Main", while name_fa keeps what the dialog put in it. The stored
  // edit is then cleared, so a repeated ask returns false.
  bool AskEdit(bool, TEditFields& fields) override {
    if (!edit) return false;
    fields.choice = edit->choice;
    if (edit->choice == TEditChoice::kId) fields.id = edit->id;
    if (edit->choice == TEditChoice::kPath) fields.definition_path = edit->definition_path;
    if (new_name_fa) fields.name_fa = *new_name_fa;
    if (new_name_en) fields.name_en = *new_name_en;
    edit.reset();
    return true;
  }
  // The child list has no console form; the rows passed in are dropped.
  void ShowChildList(const std::vector<TChildRow>&) override {}
};

// Logs in and reads the list's rows; the command ends unless they are the server's.
TDatabaseList& ListSession(TCliContext& context, TDBsDefineHost& host) {
  // The order matters. The login comes first, then the list status, and only when that is
  // kExitDone is the list built through context.Hold with this host, so the list's dialogs reach
  // the host's stored answers. Refill reads the rows, and a single row whose known flag is false
  // ends the command with FailureStatus.
  context.Login();
  if (const int status = ListStatus(); status != kExitDone) EndCommand(status);
  TDatabaseList& list = context.Hold<TDatabaseList>(host);
  list.Refill();
  for (const TDatabaseRow& r : list.Rows()) {
    if (!r.known) EndCommand(FailureStatus());
  }
  return list;
}

// ---- the list ----

int List(TCliContext& context) {
  // With --json the whole list is one object {"databases": [...]}, with an empty array when the
  // server has none; without it each row is one PrintRow line, and an empty list prints nothing.
  const TCliOptions& options = context.options;
  TConsoleDefineHost host;
  TDatabaseList& list = ListSession(context, host);
  if (options.json) {
    QJsonArray rows;
    for (const TDatabaseRow& r : list.Rows()) rows.append(RowJson(r));
    PrintJson(QJsonObject{{"databases", rows}});
  } else {
    for (const TDatabaseRow& r : list.Rows()) PrintRow(r);
  }
  return kExitDone;
}

// Builds no TDatabaseList. After the login and the list status it checks the id with
// RequireDatabase and asks server 1 for the definition with GetDBInfo, which also gives the
// special number and the child ids.
int Show(TCliContext& context) {
  const TCliOptions& options = context.options;
  const long long id = context.Number("ID");
  context.Login();
  if (int status = ListStatus(); status != kExitDone) return status;
  if (!RequireDatabase(static_cast<uint16_t>(id))) return kExitRefused;
  TServerDBInfo info;
  if (GetDBInfo(1, static_cast<uint16_t>(id), info) != kDone) return FailureStatus();
  // Each text arrives in its own stored form: the Latin name and server path go through
  // AnsiToDisplay, the Persian name through ServerTextToDisplay, and the definition path through
  // WirePathToLocal.
  std::string latin = AnsiToDisplay(info.LatinName);
  std::string persian = ServerTextToDisplay(info.PersianName);
  std::string server_path = AnsiToDisplay(info.ServerPath);
  std::string definition_path = WirePathToLocal(info.DefinitionPath);
  if (options.json) {
    QJsonArray children;
    for (uint16_t c : info.ChildIDs) children.append(c);
    QJsonObject o;
    o["id"] = static_cast<int>(id);
    o["latin_name"] = Q(latin);
    o["persian_name"] = Q(persian);
    o["server_path"] = Q(server_path);
    o["definition_path"] = Q(definition_path);
    o["parent"] = info.IsParent != 0;
    o["special_number"] = static_cast<qint64>(info.SpecialNumber);
    o["children"] = children;
    PrintJson(o);
  } else {
    std::string children;
    // Child ids are joined by single spaces, so children 3 and 12 give "3 12"; with no children
    // the text form prints "-" and the JSON form an empty array.
    for (uint16_t c : info.ChildIDs) children += (children.empty() ? "" : " ") + std::to_string(c);
    std::printf(
        "Id:              %lld\nLatin name:      %s\nPersian name:    %s\n"
        "Server path:     %s\nDefinition path: %s\nParent:          %s\n"
        "Special number:  %u\nChildren:        %s\n",
        id, latin.c_str(), persian.c_str(), server_path.c_str(), definition_path.c_str(),
        info.IsParent ? "yes" : "no", info.SpecialNumber,
        children.empty() ? "-" : children.c_str());
  }
  return kExitDone;
}

// ---- adding and introducing ----

int Define(TCliContext& context, bool introduce) {
  const TCliOptions& options = context.options;
  long long id = 0;
  // The id option is taken as present, since both 'db add' and 'db introduce' list id and path in
  // their form. A value outside 1 to 65535 is a usage error before anything is sent.
  if (!ParseNumber(*options.Value("id"), 1, 65535, id)) {
    context.UsageError("--id takes a number from 1 to 65535");
  }
  TConsoleDefineHost host;
  TDefinitionFields fields;
  fields.id = std::to_string(id);
  fields.name_fa = options.Value("name-fa").value_or("");
  fields.name_en = options.Value("name-en").value_or("");
  fields.definition_path = *options.Value("path");
  // Without --server-path the server gets the same directory as --path: --path /mnt/db7 alone
  // makes both paths /mnt/db7.
  fields.server_path = options.Value("server-path").value_or(fields.definition_path);
  fields.parent = options.Has("parent");
  // The answers are stored before ListSession builds the list, because Add or Introduce asks its
  // dialog from within the call.
  host.definition = fields;

  TDatabaseList& list = ListSession(context, host);
  // No row is current, since the database being defined is not yet one of the list's rows.
  list.SetCurrent(-1);
  const bool done = introduce ? list.Introduce() : list.Add();
  if (!done) return FailureStatus();
  return PrintDatabase(options, list, static_cast<uint16_t>(id));
}

int Add(TCliContext& context) { return Define(context, false); }
int Introduce(TCliContext& context) { return Define(context, true); }

// ---- changing one database ----

// Runs one of the list's commands on database `id`.
int OnDatabase(TCliContext& context, TConsoleDefineHost& host, uint16_t id,
               bool (TDatabaseList::*command)(), std::optional<uint16_t> shown_id) {
  // Shared by edit, renumber, delete, to-parent and rebuild-children. The command is passed as a
  // pointer to a TDatabaseList member and called after the row of id is made current. shown_id
  // names the row printed afterwards; nullopt prints nothing.
  TDatabaseList& list = ListSession(context, host);
  const int row = list.RowOf(id);
  // RequireDatabase is called here only for its message; the command is refused whatever it
  // returns.
  if (row < 0) {
    RequireDatabase(id);  // says that the server has none
    return kExitRefused;
  }
  list.SetCurrent(row);
  if (!(list.*command)()) return FailureStatus();
  return shown_id ? PrintDatabase(context.options, list, *shown_id) : kExitDone;
}

// Names and a new definition path are two choices of one edit dialog, so exactly one of them is
// accepted: giving both is a usage error, and so is giving neither.
int Edit(TCliContext& context) {
  const TCliOptions& options = context.options;
  const long long id = context.Number("ID");
  const auto path = options.Value("definition-path");
  if (path && (options.Has("name-fa") || options.Has("name-en"))) {
    context.UsageError("give the names or --definition-path, not both");
  }
  if (!path && !options.Has("name-fa") && !options.Has("name-en")) {
    context.UsageError("give --name-fa, --name-en or both, or --definition-path");
  }
  TConsoleDefineHost host;
  host.edit = TEditFields{};
  host.edit->choice = path ? TEditChoice::kPath : TEditChoice::kName;
  if (path) host.edit->definition_path = *path;
  host.new_name_fa = options.Value("name-fa");
  host.new_name_en = options.Value("name-en");
  const auto db = static_cast<uint16_t>(id);
  return OnDatabase(context, host, db, &TDatabaseList::Edit, db);
}

int Renumber(TCliContext& context) {
  // The kId choice carries NEW_ID as text. The row printed afterwards is searched by NEW_ID,
  // because after the edit the database has that id.
  const long long id = context.Number("ID"), new_id = context.Number("NEW_ID");
  TConsoleDefineHost host;
  host.edit = TEditFields{};
  host.edit->choice = TEditChoice::kId;
  host.edit->id = std::to_string(new_id);
  return OnDatabase(context, host, static_cast<uint16_t>(id), &TDatabaseList::Edit,
                    static_cast<uint16_t>(new_id));
}

int DeleteCommand(TCliContext& context) {
  const long long id = context.Number("ID");
  TConsoleDefineHost host;
  // After a delete the row is gone, so nothing is printed and only the exit code reports the
  // outcome.
  return OnDatabase(context, host, static_cast<uint16_t>(id), &TDatabaseList::Delete, std::nullopt);
}

int ToParent(TCliContext& context) {
  const long long id = context.Number("ID");
  TConsoleDefineHost host;
  host.edit = TEditFields{};
  host.edit->choice = TEditChoice::kToParent;
  const auto db = static_cast<uint16_t>(id);
  return OnDatabase(context, host, db, &TDatabaseList::Edit, db);
}

int RebuildChildren(TCliContext& context) {
  const long long id = context.Number("ID");
  TConsoleDefineHost host;
  const auto db = static_cast<uint16_t>(id);
  return OnDatabase(context, host, db, &TDatabaseList::RebuildChildren, db);
}

// ---- the parent table ----

class TConsoleParentHost final : public TParentDBSHost {
 public:
  std::optional<TNameFields> names;  // the number empty: the one the table proposes
  uint16_t pick = 0;

  // The number is written only when one is stored, so an empty one keeps the number the table put
  // in the dialog. Both names are always replaced, and an empty one clears its box. The first call
  // clears names, so a second call returns false.
  bool AskName(bool, TNameFields& fields) override {
    if (!names) return false;
    if (!names->number.empty()) fields.number = names->number;
    fields.name_fa = names->name_fa;
    fields.name_en = names->name_en;
    names.reset();
    return true;
  }
  // Compares the chosen id with the parent databases the editor offers. A match returns it; no
  // match reports the id with Fail and returns nullopt.
  std::optional<uint16_t> PickParent(const std::vector<TDatabaseRow>& parents) override {
    for (const TDatabaseRow& r : parents) {
      if (r.DBID == pick) return pick;
    }
    Fail("database " + std::to_string(pick) + " is not a parent database of this server");
    return std::nullopt;
  }
};

// The JSON form gives the database id, the directory read, and each entry's number, name,
// connected server id and connection value. The text form prints one tab-separated line per entry,
// with "-" for a server id of 0. In both forms names pass StoredNameToDisplay and then
// Cp1256ToUtf8.
void PrintParents(const TCliOptions& options, uint16_t id, const std::string& dir,
                  const std::vector<TParentRecord>& entries) {
  if (options.json) {
    QJsonArray rows;
    for (const TParentRecord& e : entries) {
      QJsonObject o;
      o["number"] = e.number;
      o["name"] = Q(Cp1256ToUtf8(StoredNameToDisplay(e.name)));
      o["connected_id"] = e.server_id;
      o["connection"] = static_cast<qint64>(e.connection);
      rows.append(o);
    }
    PrintJson(QJsonObject{{"id", id}, {"directory", Q(dir)}, {"parents", rows}});
    return;
  }
  for (const TParentRecord& e : entries) {
    std::printf("%u\t%s\t%s\n", e.number, Cp1256ToUtf8(StoredNameToDisplay(e.name)).c_str(),
                e.server_id ? std::to_string(e.server_id).c_str() : "-");
  }
}

// The word the form took decides the mode: add, rename, remove, or the listing when none was
// taken. Every option check comes before the login, so a usage error changes nothing on the
// server.
int Parents(TCliContext& context) {
  const TCliOptions& options = context.options;
  const long long id = context.Number("ID"), parent_id = context.Number("PARENT_ID");
  const bool adding = context.Took("add");
  const bool renaming = context.Took("rename");
  const bool listing = !adding && !renaming && !context.Took("remove");
  std::optional<std::string> name = options.Value("name");
  // 'rename' needs some name, --name excludes --name-fa and --name-en, and --name is accepted only
  // with 'rename'. For example, 'add 9 --name X' is a usage error, while 'add 9 --name-en X' is
  // not.
  if (renaming && !name && !options.Has("name-fa") && !options.Has("name-en")) {
    context.UsageError("'rename' needs --name, --name-fa or --name-en");
  }
  if (name && (options.Has("name-fa") || options.Has("name-en"))) {
    context.UsageError("give --name or --name-fa and --name-en, not both");
  }
  if (name && !renaming) context.UsageError("--name goes with 'rename'");
  std::optional<uint16_t> number;
  if (auto n = options.Value("number")) {
    number = ParseParentNumber(*n);
    if (!number) context.UsageError("--number: a parent number from 1 to 65535");
  }
  context.Login();
  if (int status = ListStatus(); status != kExitDone) return status;
  const auto db = static_cast<uint16_t>(id);
  if (!RequireDatabase(db) ||
      (!listing && !RequireDatabase(static_cast<uint16_t>(parent_id)))) {
    return kExitRefused;
  }
  TServerDBInfo info;
  if (GetDBInfo(1, db, info) != kDone) return FailureStatus();
  // --path wins; otherwise the server's definition path is used in local form. An empty result is
  // refused only by the listing.
  std::string dir = options.Value("path").value_or(WirePathToLocal(info.DefinitionPath));

  if (listing) {
    if (dir.empty()) {
      Fail("database " + std::to_string(id) + " has no definition path; give --path");
      return kExitRefused;
    }
    TParentTable table = ReadParentTable(dir);
    if (!table.Sound()) {
      ShowError("فايل DBLIST.PAR در محل نصب پايگاه آسيب ديده است و قابل اصلاح نيست.");
      return kExitRefused;
    }
    PrintParents(options, db, dir, table.entries);
    return kExitDone;
  }

  RequireChildDatabase(info.IsParent != 0);
  // The directory goes to TakeDatabase only when --path was given; otherwise TakeDatabase gets
  // nullopt. Its return becomes the directory used from here on.
  dir = context.TakeDatabase(db, options.Value("path") ? std::optional<std::string>(dir)
                                                       : std::nullopt);
  TConsoleParentHost host;
  TParentTableEditor editor(db, dir, host);
  editor.Load();
  const auto parent = static_cast<uint16_t>(parent_id);

  if (adding) {
    TNameFields names;
    if (number) names.number = std::to_string(*number);
    // Giving either --name-fa or --name-en makes both boxes come from the options, with a missing
    // one left empty. With neither, the parent database's own names are read from server 1.
    if (options.Has("name-fa") || options.Has("name-en")) {
      names.name_fa = options.Value("name-fa").value_or("");
      names.name_en = options.Value("name-en").value_or("");
    } else {
      TServerDBInfo p;
      if (GetDBInfo(1, parent, p) != kDone) return FailureStatus();
      names.name_fa = ServerTextToDisplay(p.PersianName);
      names.name_en = AnsiToDisplay(p.LatinName);
    }
    host.names = names;
    host.pick = parent;
    if (editor.RowConnectedTo(parent) >= 0) {
      ShowError("پايگاه انتخاب شده قبل به يکي از پايگاههاي پدر متصل شده است.");
      return kExitRefused;
    }
    // The new entry is found by difference: the row numbers (DBID) before Add are kept, and after
    // it the row with a number not among them is the added one. For example, rows 1 and 2 before
    // and 1, 2 and 5 after give 5; when no row is new, added stays 0.
    std::vector<uint16_t> before;
    for (const TParentRow& r : editor.Rows()) before.push_back(r.DBID);
    if (!editor.Add()) return FailureStatus();
    uint16_t added = 0;
    for (const TParentRow& r : editor.Rows()) {
      if (std::find(before.begin(), before.end(), r.DBID) == before.end()) added = r.DBID;
    }
    editor.SetCurrent(editor.RowOfNumber(added));
    if (!editor.Connect()) {
      // The entry was made for this connection only: it goes with it.
      const int status = FailureStatus();
      editor.Remove(added);
      return status;
    }
  } else if (renaming) {
    const int row = editor.RowConnectedTo(parent);
    if (row < 0) {
      Fail("no entry of the parent table of database " + std::to_string(id) +
           " is connected to database " + std::to_string(parent_id));
      return kExitRefused;
    }
    // The name dialog with the entry's number locked: one name, Persian or Latin.
    TNameFields names;
    // A single --name fills the Persian box when it holds Persian letters, else the Latin box, and
    // the other box is emptied: --name Central gives name_en "Central" and an empty name_fa.
    if (name) {
      const bool persian = HoldsPersianLetters(*name);
      names.name_fa = persian ? *name : "";
      names.name_en = persian ? "" : *name;
    } else {
      names.name_fa = options.Value("name-fa").value_or("");
      names.name_en = options.Value("name-en").value_or("");
    }
    host.names = names;
    editor.SetCurrent(row);
    if (!editor.Rename()) return FailureStatus();
  } else {
    const int row = editor.RowConnectedTo(parent);
    if (row < 0) {
      Fail("no entry of the parent table of database " + std::to_string(id) +
           " is connected to database " + std::to_string(parent_id));
      return kExitRefused;
    }
    // The entry's number is kept so that after Disconnect the row is found again by that number,
    // rather than Delete reusing the index found before.
    const uint16_t entry = editor.Rows()[static_cast<size_t>(row)].DBID;
    editor.SetCurrent(row);
    if (!editor.Disconnect()) return FailureStatus();
    editor.SetCurrent(editor.RowOfNumber(entry));
    if (!editor.Delete()) return FailureStatus();
  }
  // The table is read again from the directory after any change, so the print shows what the file
  // holds now.
  TParentTable table = ReadParentTable(dir);
  PrintParents(options, db, dir, table.entries);
  return kExitDone;
}

// ---- the print ----

int Print(TCliContext& context) {
  const TCliOptions& options = context.options;
  // The PDF path is checked with OutputAllowed before the login; --pdf is listed in the form and
  // taken as present.
  if (!context.OutputAllowed(*options.Value("pdf"))) return kExitRefused;
  TConsoleDefineHost host;
  TDatabaseList& list = ListSession(context, host);
  std::string error;
  if (!WriteReportPdf(TReportKind::kDatabaseList, DatabaseListReport(list.Rows()),
                      Q(*options.Value("pdf")), error)) {
    Fail("cannot write " + *options.Value("pdf") + ": " + error);
    return kExitRefused;
  }
  return kExitDone;
}

const TCliOption kIdOption{"id", "N", "The new database's id (1 to 65535)."};
const TCliOption kPathOption{"path", "DIR",
                             "The database's directory as this workstation reaches it."};
const TCliOption kServerPathOption{
    "server-path", "PATH", "The directory as the server sees it (default: the --path given)."};
const TCliOption kNameFaOption{"name-fa", "TEXT", "The Persian name (at most 60 characters)."};
const TCliOption kNameEnOption{"name-en", "TEXT", "The Latin name (at most 60 characters)."};
// There is no value placeholder: --parent takes no value, and Define only tests Has("parent").
const TCliOption kParentOption{"parent", nullptr, "The database is a parent database."};

}  // namespace

// Two forms are shared, SERVER alone and SERVER with an ID. 'databases' and 'db-info' run the same
// functions as 'db list' and 'db show'. The four forms of 'db parents' differ only in the word
// Parents reads with Took; the first, with no word, lists.
std::vector<TCliCommand> DatabaseCommands() {
  const TCliForm on_server{{ServerArg()}};
  const TCliForm on_database{{ServerArg(), IdArg()}};
  return {
      {.name = "db list",
       .forms = {on_server},
       .summary = "List the server's databases: id, Latin name, Persian name, parent flag, number "
                  "of children, server path and definition path.",
       .run = List},
      {.name = "databases", .forms = {on_server}, .summary = "The same as 'db list'.", .run = List},
      {.name = "db show",
       .forms = {on_database},
       .summary = "Show one database's definition, with its children.",
       .run = Show},
      {.name = "db-info", .forms = {on_database}, .summary = "The same as 'db show'.", .run = Show},
      {.name = "db add",
       .forms = {{{ServerArg()}, {"id", "path"}}},
       .summary = "Add a new database: DIR (made when it is missing, else it must be empty) "
                  "receives the initial file set, the server checks the location with the probe "
                  "file, and the database is added.",
       .options = {kIdOption, kNameFaOption, kNameEnOption, kPathOption, kServerPathOption,
                   kParentOption},
       .run = Add},
      {.name = "db introduce",
       .forms = {{{ServerArg()}, {"id", "path"}}},
       .summary = "Introduce an existing database directory to the server.",
       .options = {kIdOption, kPathOption, kServerPathOption, kNameFaOption, kNameEnOption,
                   kParentOption},
       .run = Introduce},
      {.name = "db edit",
       .forms = {on_database},
       .summary = "Change a database's names, or its definition path: the directory where "
                  "this workstation reaches the database's files, proven to the server with a "
                  "fresh probe file, as the edit dialog's fourth choice does.",
       .options = {kNameFaOption, kNameEnOption,
                   {"definition-path", "DIR",
                    "The database's directory as this workstation reaches it."}},
       .run = Edit},
      {.name = "db renumber",
       .forms = {{{ServerArg(), IdArg(), IdArg("NEW_ID")}}},
       .summary = "Give a database another id (work on it is stopped after a confirmation: "
                  "--force-active agrees).",
       .run = Renumber,
       .traits = kStopsWork},
      {.name = "db delete",
       .forms = {on_database},
       .summary = "Take a database off the server's list (its directory stays as it is); asks "
                  "first (--yes agrees), and before stopping other stations' work on it "
                  "(--force-active agrees).",
       .run = DeleteCommand,
       .traits = kStopsWork},
      {.name = "db to-parent",
       .forms = {on_database},
       .summary = "Turn a child database into a parent; this cannot be undone.",
       .run = ToParent,
       .traits = kStopsWork},
      {.name = "db rebuild-children",
       .forms = {on_database},
       .summary = "Rebuild a parent database's list of children.",
       .run = RebuildChildren,
       .traits = kStopsWork},
      {.name = "db parents",
       .forms = {on_database,
                 {{ServerArg(), IdArg(), Word("add"), IdArg("PARENT_ID")}},
                 {{ServerArg(), IdArg(), Word("remove"), IdArg("PARENT_ID")}},
                 {{ServerArg(), IdArg(), Word("rename"), IdArg("PARENT_ID")}}},
       .summary = "Show a child database's parent table (DBLIST.PAR); 'add' makes an entry for "
                  "parent database PARENT_ID (named after it unless names are given) and "
                  "connects it; 'remove' disconnects the entry connected to PARENT_ID and "
                  "deletes it; 'rename' gives the entry connected to PARENT_ID another name "
                  "(--name: Persian when it holds Persian letters, else Latin). The directory "
                  "is reached through the database's definition path, or through --path. "
                  "Adding, removing and renaming take the database for administration.",
       .options = {kPathOption, TCliOption{"number", "N", "The new entry's parent number (1 to 65535)."},
                   kNameFaOption, kNameEnOption,
                   TCliOption{"name", "TEXT", "The entry's new name ('rename')."}},
       .run = Parents,
       .traits = kTakesHold | kStopsWork},
      {.name = "db print",
       .forms = {{{ServerArg()}, {"pdf"}}},
       .summary = "Print the database list to a PDF file, as the database list window prints it.",
       .options = {TCliOption{"pdf", "FILE", "The PDF file to write."}},
       .run = Print,
       .traits = kGui},
  };
}

}  // namespace orv::cli
