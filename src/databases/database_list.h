#pragma once
// The database list (the window TDBsDefine) and its commands: add a new database, introduce
// an existing directory, delete, edit (id, names, child to parent, definition path), rebuild
// a parent's child list, show a parent's children.
//
// The list mirrors the server: every command ends by refilling it (and, after a change, by
// reading the session's database list again first). The dialogs (TDBsAdd, TDbsEdit,
// TDBsChildList) are reached through TDBsDefineHost, so the commands run without a display:
// the window implements the host with its dialogs, the console with its options.
//
// A command may abandon itself (EAbort, after its message); RunCommand catches it. Each
// command returns true when it changed what it was asked to change.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "databases/db_checks.h"
#include "ui/report.h"

namespace orv {

constexpr size_t kMaxServerDatabases = 250;

// A box of the definition dialog, named when a refusal is about what it holds.
enum class TDefinitionBox : uint8_t {
  kNone,
  kId,
  kNames,
  kServerPath,
  kDefinitionPath,  // on a personal-library server the server path's box, the one path typed
  kParent,
};

// What the database definition dialog (TDBsAdd) shows and returns; texts as typed (UTF-8).
struct TDefinitionFields {
  std::string id;  // as typed (Persian and Arabic-Indic digits count as digits)
  std::string name_fa;
  std::string name_en;
  std::string server_path;
  std::string definition_path;  // not asked on a personal-library server
  bool parent = false;
  // The box the last refusal was about: the dialog puts the focus there.
  TDefinitionBox fault = TDefinitionBox::kNone;
};

// What one attempt with the definition dialog's values came to: done, refused (its message
// shown; the administrator may correct what was typed and try again), or the command ends.
enum class TAttempt : uint8_t { kDone, kAgain, kEnd };
using TDefinitionAttempt = std::function<TAttempt(TDefinitionFields&)>;

// The edit dialog's (TDbsEdit) choices, in the order of its radio group.
enum class TEditChoice : int { kId = 0, kName = 1, kToParent = 2, kPath = 3 };

// What the edit dialog shows and returns.
struct TEditFields {
  bool is_parent = false;  // the database is a parent (child to parent is refused)
  TEditChoice choice = TEditChoice::kId;
  std::string id;  // the new id, as typed
  std::string name_fa;
  std::string name_en;
  std::string definition_path;
};

// A row of the child list (TDBsChildList).
struct TChildRow {
  uint16_t chID = 0;
  std::string chName;  // the Persian name as shown
  std::string chPath;  // the server path
};

// The dialogs of the list's commands.
class TDBsDefineHost {
 public:
  virtual ~TDBsDefineHost() = default;
  // TDBsAdd, captioned for adding or for introducing; on a personal-library server the
  // definition path is not asked (the server path serves as both). False when cancelled;
  // `fields` holds what was entered either way.
  virtual bool AskDefinition(bool introduce, bool personal_server, TDefinitionFields& fields) = 0;
  // TDBsAdd with its check: each OK runs `attempt` with the dialog's values. After a refusal
  // (kAgain) what was typed stays, with the focus in the box of fields.fault, for the next
  // try. The last attempt's result, or nullopt when the dialog was cancelled. By default the
  // dialog above is opened again after each refusal; a window keeps itself open instead
  // (`attempt` never throws).
  virtual std::optional<TAttempt> AskDefinitionUntil(bool introduce, bool personal_server,
                                                     TDefinitionFields& fields,
                                                     const TDefinitionAttempt& attempt);
  // TDbsEdit, on its first page (the choice) or, after a failed attempt, on the second page
  // of fields.choice. False when cancelled; `fields` holds what was entered either way.
  virtual bool AskEdit(bool second_page, TEditFields& fields) = 0;
  // TDBsChildList.
  virtual void ShowChildList(const std::vector<TChildRow>& rows) = 0;
  // The busy cursor while the list is filled.
  virtual void SetBusy(bool) {}
};

class TDatabaseList {
 public:
  explicit TDatabaseList(TDBsDefineHost& host) : host_(host) {}

  const std::vector<TDatabaseRow>& Rows() const { return rows_; }
  // The current row (0-based), or -1.
  int Current() const { return current_; }
  void SetCurrent(int row);
  // The row of a database id, or -1.
  int RowOf(uint16_t id) const;
  uint8_t ServerKind() const { return server_kind_; }

  // Refills the rows from the session's database list (one GetDBInfo per database); the
  // current row number is kept when the list still has more rows than that.
  void Refill();
  // Re-reads the current row from the server (the line refresh).
  void RereadCurrent();
  // The largest id plus one, 1 for an empty list, 0 when the largest is 65500 or more.
  uint16_t ProposedId() const;

  bool Add();
  bool Introduce();
  bool Delete();
  bool Edit();
  bool RebuildChildren();
  void ShowChildren();

 private:
  // One attempt of Add or Introduce with the dialog's values (never throws).
  TAttempt TryAdd(TDefinitionFields& fields);
  TAttempt TryIntroduce(TDefinitionFields& fields);
  // Their steps; they throw EStepFailed (with fields.fault set) or EAbort.
  void AddAttempt(TDefinitionFields& fields, uint16_t id);
  TAttempt IntroduceAttempt(TDefinitionFields& fields);
  // After a change: the session's list read again, the rows refilled, and the row with
  // this definition path made current.
  void AfterChange(const std::string& definition_path);
  const TDatabaseRow* CurrentRow() const;

  TDBsDefineHost& host_;
  std::vector<TDatabaseRow> rows_;
  int current_ = -1;
  uint8_t server_kind_ = 1;
};

// ---- the list as shown and printed ----

constexpr std::string_view kDatabaseListTitle = "فهرست پايگاههاي تاويسک";
// The list's columns as its grid shows them: DBID, EDBName, FDBName, DBPath, DosPath,
// DBIsParent, DBChildCount, with their titles and widths.
const std::vector<TReportColumn>& DatabaseListColumns();
// A path as a right-to-left grid shows it: between two left-to-right marks.
std::string PathForDisplay(std::string_view path);
// A row's texts in the order of the columns: the paths between left-to-right marks, the
// parent flag as "بله" or "خير".
std::vector<std::string> DatabaseListTexts(const TDatabaseRow& row);
// The print of the list (title "فهرست پايگاههاي تاويسک", margin 0).
TReportBasicParams DatabaseListReport(const std::vector<TDatabaseRow>& rows);

// The missing-parents procedure of an introduce refused with 131: `records` are the record
// numbers of DBLIST.PAR in `dir` that the server could not identify. True when the listed
// entries were disconnected and the introduce may be tried again.
bool ResolveMissingParents(const std::string& dir, const std::vector<uint16_t>& records);

}  // namespace orv
