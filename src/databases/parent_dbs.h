#pragma once
// The parent table of the active database (the window TParentDBS): its rows, read from
// DBLIST.PAR through the database's definition path, and the commands that edit it (add,
// rename, delete an entry) or ask the server to connect an entry to one of its parent
// databases or to disconnect it.
//
// The name dialog (TNameEdit) and the parent picker (TParentDBSelect) are reached through
// TParentDBSHost. DBLIST.PAR is read afresh before every change and written whole.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "databases/db_checks.h"
#include "databases/parent_table.h"
#include "ui/report.h"

namespace orv {

// A row of the table.
struct TParentRow {
  uint16_t DBID = 0;             // the parent number
  std::string DBName;            // the name as shown (with its direction marks)
  uint16_t DBRelDBID = 0;        // the connected parent's id on the server
  std::string FDBName;           // the stored name, as DBLIST.PAR holds it
  uint32_t DBParentRandNum = 0;  // the connection value
};

// What the name dialog (TNameEdit) shows and returns; texts as typed (UTF-8).
struct TNameFields {
  std::string number;
  std::string name_fa;
  std::string name_en;
};

// The longest Persian parent name: "~" and the name must fit the stored name's 60 bytes.
constexpr size_t kParentPersianNameCapacity = 59;
constexpr size_t kParentLatinNameCapacity = 60;

// A parent number as typed: a whole number from 1 to 65535 (what DBLIST.PAR can hold), or
// nullopt.
std::optional<uint16_t> ParseParentNumber(std::string_view text);

class TParentDBSHost {
 public:
  virtual ~TParentDBSHost() = default;
  // TNameEdit: the number (locked when renaming) and the two names. The dialog keeps itself
  // open until the number is a valid parent number. False when cancelled.
  virtual bool AskName(bool lock_number, TNameFields& fields) = 0;
  // TParentDBSelect over these parent databases; the chosen id, or nullopt when cancelled.
  virtual std::optional<uint16_t> PickParent(const std::vector<TDatabaseRow>& parents) = 0;
};

// "This database is a parent itself" when it is; the parent table is not for parents.
void RequireChildDatabase(bool is_parent);

class TParentTableEditor {
 public:
  // The table of database `id`, whose directory this workstation reaches as `dir`.
  TParentTableEditor(uint16_t id, std::string dir, TParentDBSHost& host)
      : id_(id), dir_(std::move(dir)), host_(host) {}

  uint16_t DatabaseId() const { return id_; }
  const std::string& Directory() const { return dir_; }
  const std::vector<TParentRow>& Rows() const { return rows_; }
  int Current() const { return current_; }
  void SetCurrent(int row);
  // The row of a parent number, or of the entry connected to a server database; -1.
  int RowOfNumber(uint16_t number) const;
  int RowConnectedTo(uint16_t server_id) const;

  // Reads DBLIST.PAR (creating it with its header when it is missing or empty); the first
  // row becomes current. Abandons the command after its message when the file cannot be
  // used.
  void Load();

  bool Add();
  bool Rename();
  bool Delete();
  bool Connect();
  bool Disconnect();
  // Takes an entry out without the questions of Delete (a console add whose connection
  // failed takes back its own entry).
  bool Remove(uint16_t number);

  // The print of the rows (title "فهرست پايگاههاي پدر", margin 200).
  TReportBasicParams Report() const;

 private:
  TParentTable ReadSound() const;
  void Write(const std::vector<TParentRecord>& entries) const;
  // The stored name from the dialog's names; nullopt (after a message) when the Persian
  // name does not fit.
  std::optional<std::string> StoredName(const TNameFields& fields) const;
  // Asks the names (and the number) until they are acceptable; false when cancelled.
  bool AskNames(bool lock_number, TNameFields& fields, uint16_t& number);

  uint16_t id_;
  std::string dir_;
  TParentDBSHost& host_;
  std::vector<TParentRow> rows_;
  int current_ = -1;
};

// The parent table's columns as its grid shows them: number ("شماره(Tag)"), name and the
// connected id ("شماره(ID)"); the row's texts in their order.
const std::vector<TReportColumn>& ParentTableColumns();
std::vector<std::string> ParentTableTexts(const TParentRow& row);

// Takes the database for administration through `dir` (a directory this workstation
// reaches it by, proven to the server with the probe file) as OpenDatabaseForAdmin does
// through its definition path. True when it is now the open database.
bool OpenDatabaseThrough(uint16_t id, std::string dir);

}  // namespace orv
