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
#include <optional>
#include <string>
#include <vector>

#include "backup/identify.h"

namespace orv::backup {

// One row of the parent-list window (TBackupParentList).
struct TParentRow {
  std::string name;  // for display
  uint16_t tag = 0;  // the parent number
};

// One file a restore would write into the database directory.
struct TPlannedFile {
  std::string name;                 // relative to the database directory ("PRNDEF/A.PRN")
  uint64_t size = 0;                // as the set holds it
  std::optional<uint64_t> replaces;  // the size of the database's file it replaces, if any
};

// What a restore would change, as its dry run finds it once every check has passed, every
// question has been answered and every archive has passed its test.
struct TRestorePlan {
  std::string db_dir;
  std::vector<TPlannedFile> files;
  std::vector<std::string> unlisted;  // archives whose members could not be read in place
  std::optional<uint32_t> special;    // the special number the database would be given
  bool parent_names = false;          // DBLIST.PAR would take the set's parent names
  bool dictionary_emptied = false;    // the set's search fields differ: the dictionary empties
};

// The windows a restore opens besides the message dialog.
class TRestoreHost {
 public:
  virtual ~TRestoreHost() = default;
  // The identification report with its question; true on "تاييد".
  virtual bool ShowIdentification(const TIdentification& report) = 0;
  // The set's parent list; `allow_confirm` shows "تاييد بازيابي". True when confirmed.
  virtual bool ShowParentList(const std::vector<TParentRow>& rows, bool allow_confirm) = 0;
  // A dry run's findings (TRestoreOptions::check_only).
  virtual void ShowPlan(const TRestorePlan&) {}
};

enum class TRestoreMode { kVerify, kRestore };

struct TRestoreOptions {
  TRestoreMode mode = TRestoreMode::kVerify;
  std::string set_dir;
  // Restore: the database to restore onto (the active database) and its directory as this
  // station reaches it ("" = its definition path).
  uint16_t db = 0;
  std::string db_dir;
  // Restore: every check, question and test, then stop before anything is changed and tell
  // the host what would be (ShowPlan).
  bool check_only = false;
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
