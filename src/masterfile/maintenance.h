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

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "masterfile/file_ops.h"
#include "masterfile/master_format.h"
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
  // At most this many damaged records are kept in the outcome's list (all are logged).
  size_t list_limit = 1000000;
};

struct TDamagedRecord {
  int64_t mfn = 0;
  TRule rule = TRule::kNone;
};

struct TMaintenanceOutcome {
  bool done = false;       // the command ran to its end
  bool cancelled = false;  // the administrator cancelled the walk
  TMfnRange range;
  int64_t damaged = 0;
  int64_t readable = 0;
  int64_t beyond = 0;  // readable records above next MFN - 1 of the control record
  std::vector<TDamagedRecord> list;
  bool list_cut = false;
  TSwitchState recovered = TSwitchState::kNone;  // what was found of an earlier switch
};

TMaintenanceOutcome CheckMasterFile(const TMaintenanceSettings& settings);
TMaintenanceOutcome ReorganizeMasterFile(const TMaintenanceSettings& settings);

// The message that ends a check or reorganization (kCheckDone/kReorganizeDone and the counts).
std::string FinalMessage(bool reorganize, const TMaintenanceOutcome& outcome);

}  // namespace orv::master
