#pragma once
// The two commands of the master file: the check (every record read by the rules, the damaged
// ones logged in MST$LOG.ERR) and the reorganization (a new master file and cross-reference
// file written from the readable records, a placeholder for each damaged one, switched in for
// the old pair, which stays as MST.OLD and XRF.OLD).
//
// Both work on a database directory at hand: the active database's (through its definition
// path) or one a console names. They talk to the administrator only through ui/messages.h:
// the confirmation, the progress window with its cancel button, errors and the final message.
// Before anything else both finish a switch-over that an earlier reorganization left half
// done (see master_switch.h).
//
// Either can be stopped during its walk (the progress window's cancel button, or Ctrl+C,
// which is taken as a request to stop while they work): the check says how far it came, the
// reorganization removes its new files up to the moment it puts them in place, and both say
// what they kept. A stop that comes while the new files are being put in place is too late:
// the reorganization completes and says so.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "masterfile/file_ops.h"
#include "masterfile/master_format.h"
#include "masterfile/master_log.h"
#include "masterfile/master_reader.h"
#include "masterfile/master_switch.h"

namespace orv::master {

struct TMaintenanceSettings {
  std::string dir;        // the database directory
  std::string shown_dir;  // the log's "DB Path" ("" = dir)
  std::string date;       // the log's date ("" = today)
  // The progress window is moved, and window messages let through, this often.
  std::chrono::milliseconds progress_every{100};
  TFileOps* ops = nullptr;  // nullptr: the system's own
  // At most this many damaged records are kept in the outcome's list.
  size_t list_limit = 1000000;
  // At most this many damaged records are listed in the log; one line counts the others.
  int64_t log_limit = kLogLineLimit;
};

struct TDamagedRecord {
  int64_t mfn = 0;
  TRule rule = TRule::kNone;
};

struct TMaintenanceOutcome {
  bool done = false;       // the command ran to its end
  bool cancelled = false;  // the administrator cancelled it; the database's files are unchanged
  bool stop_too_late = false;  // a stop came while the new files were put in place
  int64_t walked = 0;      // the last MFN read
  TMfnRange range;
  int64_t damaged = 0;
  int64_t readable = 0;
  int64_t beyond = 0;  // readable records above next MFN - 1 of the control record
  std::vector<TDamagedRecord> list;
  bool list_cut = false;
  TSwitchState recovered = TSwitchState::kNone;  // what was found of an earlier switch

  // The check found damage: records that cannot be read, or a control record that does not
  // agree with the files (a next MFN beyond what they hold, readable records beyond it).
  bool DamageFound() const { return damaged > 0 || range.Limited() || beyond > 0; }
};

TMaintenanceOutcome CheckMasterFile(const TMaintenanceSettings& settings);
TMaintenanceOutcome ReorganizeMasterFile(const TMaintenanceSettings& settings);

// The message that ends a check or reorganization (kCheckDone/kReorganizeDone and the counts).
std::string FinalMessage(bool reorganize, const TMaintenanceOutcome& outcome);

}  // namespace orv::master
