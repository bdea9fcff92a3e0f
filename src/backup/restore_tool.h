#pragma once
// Verification and restore of a backup set (TCSZRestoreWindow): the set read and checked
// (signature, volumes, BACK.DIR against BACK.DAT), the consistency checks between the set and
// the connected server and active database (questions, refusals, the severe warning, the
// identification report), every archive copied out and tested, and only then, in a restore,
// the changes: the archives unpacked into a staging directory beside the database's files,
// the special number and the parent names, the unpacked files moved in (the replaced files
// kept until the last move has succeeded), the dictionary emptied when a definitions-only set
// changed the search fields. Until the archives are unpacked the run may be cancelled from
// its progress window, and then nothing has changed.

#include <cstdint>
#include <string>
#include <vector>

#include "backup/identify.h"

namespace orv::backup {

// One row of the parent-list window (TBackupParentList).
struct TParentRow {
  std::string name;  // for display
  uint16_t tag = 0;  // the parent number
};

// The windows a restore opens besides the message dialog.
class TRestoreHost {
 public:
  virtual ~TRestoreHost() = default;
  // The identification report with its question; true on "تاييد".
  virtual bool ShowIdentification(const TIdentification& report) = 0;
  // The set's parent list; `allow_confirm` shows "تاييد بازيابي". True when confirmed.
  virtual bool ShowParentList(const std::vector<TParentRow>& rows, bool allow_confirm) = 0;
};

enum class TRestoreMode { kVerify, kRestore };

struct TRestoreOptions {
  TRestoreMode mode = TRestoreMode::kVerify;
  std::string set_dir;
  // Restore: the database to restore onto (the active database) and its directory as this
  // station reaches it ("" = its definition path).
  uint16_t db = 0;
  std::string db_dir;
};

// Runs the whole command; true when it succeeded (the success message has been shown).
bool RunRestore(const TRestoreOptions& options, TRestoreHost& host);

// The severe warning's question (a TChoiceRequest), shown when a full set goes onto a parent
// database with records and children. True on approve.
bool ConfirmSevereWarning();

// Empties the dictionary of a database after its search fields changed: POSTING.DAT,
// NODE.DAT, LEAF.DAT and CTRLD.DAT written afresh from SFIELDS.DEF's records. False when a
// file could not be written.
bool ResetDictionary(const std::string& db_dir, const std::vector<uint8_t>& sfields);
// Whether two SFIELDS.DEF contents define the same search fields.
bool SameSearchFields(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace orv::backup
