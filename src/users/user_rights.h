#pragma once
// A user's rights per database: one access scheme per database, kept by the rights window
// and written back with the user (UpdateUser). The window shows each right with its
// database's and its scheme's names, looked up in two tables (TLookUps) that are read again
// each time a rights window opens.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "databases/db_checks.h"
#include "requests/operation_records.h"
#include "users/access_schemes.h"
#include "users/user_text.h"

namespace orv {

// The lookup tables of the rights windows: the server's schemes (without their options'
// meaning) and its databases.
class TLookUps {
 public:
  // Reads both tables again. False when the schemes could not be read (the databases come
  // from the session's list).
  bool Reload();

  const std::vector<TSchemeRow>& Schemes() const { return schemes_; }
  const std::vector<TDatabaseRow>& Databases() const { return databases_; }
  // The database's Persian name (its Latin name when it has none); "" when unknown.
  std::string DBName(uint16_t id) const;
  // The scheme's Persian name (its Latin name when it has none); "" when unknown.
  std::string SchemeName(uint16_t key) const;
  // A database as the multi-add dialog lists it: its name and " (" + id + ")".
  static std::string DatabaseItem(const TDatabaseRow& row);

 private:
  std::vector<TSchemeRow> schemes_;
  std::vector<TDatabaseRow> databases_;
};

// A row of the rights window.
struct TRightRow {
  uint16_t fsc_DBID = 0;
  uint16_t fsc_SchemeID = 0;
  uint8_t fsc_Priority = 0;  // kept as read; new rights get 0
};

// The multi-add dialog's choice: one scheme and the databases checked, in list order.
struct TMultiAddChoice {
  uint16_t scheme_key = 0;
  std::vector<uint16_t> databases;
};
// The multi-add dialog's check before it closes: the message to show (the dialog stays
// open), or nullopt.
std::optional<std::string> CheckMultiAdd(bool scheme_chosen, size_t databases_checked);

class TRightsHost {
 public:
  virtual ~TRightsHost() = default;
  // The multi-add dialog over the lookup tables; false when it is cancelled.
  virtual bool AskMultiAdd(const TLookUps& lookups, TMultiAddChoice& choice) = 0;
};

// The rights window of one user, who is named by number: the number travels with the
// window, never taken from what another window has selected.
class TUserRights {
 public:
  TUserRights(TLookUps& lookups, uint16_t user_number)
      : lookups_(lookups), user_number_(user_number) {}

  // Reloads the lookup tables and reads the user (ends with its message when it cannot).
  void Open();

  uint16_t UserNumber() const { return user_number_; }
  const TKeptText& UserName() const { return name_; }
  const std::vector<TRightRow>& Rows() const { return rows_; }
  const TLookUps& LookUps() const { return lookups_; }
  bool Changed() const { return changed_; }
  // The rights last written to the server by this window, if any.
  const std::optional<std::vector<TUserRight>>& Saved() const { return saved_; }

  // Adds rights for several databases at once; the rows added before a database that
  // already has a right stay (that one ends the command with its message). The number of
  // rows added.
  size_t AddMulti(TRightsHost& host);
  // The same for a choice made elsewhere (a console's options).
  size_t AddRights(const TMultiAddChoice& choice);
  // Deletes a row after the confirmation.
  bool Delete(size_t row);
  // Removes the right of a database without asking; false when it has none.
  bool Remove(uint16_t db_id);
  // Writes the rights with the user's level, flags and name as read. False (after the
  // messages) when it failed.
  bool Save();
  // Closing the window: with changes not saved, asks whether to save them first (Yes saves,
  // No gives them up, Cancel stays). True when the window may close.
  bool CloseQuery();

  std::vector<TUserRight> Entries() const;

 private:
  TLookUps& lookups_;
  uint16_t user_number_;
  TKeptText name_;
  uint8_t level_ = 0;
  uint8_t flags_ = 0;
  std::vector<TRightRow> rows_;
  bool changed_ = false;
  std::optional<std::vector<TUserRight>> saved_;
};

}  // namespace orv
