#pragma once
// The switch-over of a reorganization: MST.NEW and XRF.NEW become MASTER.DAT and XREF.DAT,
// the files they replace become MST.OLD and XRF.OLD, and the .OLD pair from before is kept
// (as MST.PRV and XRF.PRV) until the new pair is in place.
//
// The switch is recorded first in the journal MST$SWAP.JNL (written whole or not at all) with
// the sizes of the new files, which are complete and flushed by then. Every step after it is
// a rename that the state of the directory tells done or not, so a switch that was stopped
// half-way (a failure, a power loss) is finished by the next check or reorganization, which
// look for the journal first. When the new files no longer have the sizes the journal
// records, the switch is rolled back instead, as far as the directory allows.

#include <cstdint>
#include <string>
#include <system_error>

#include "masterfile/file_ops.h"

namespace orv::master {

constexpr const char* kJournalName = "MST$SWAP.JNL";

struct TSwitchSizes {
  uint64_t master = 0;
  uint64_t xref = 0;
};

enum class TSwitchState {
  kNone,        // no journal: nothing to do
  kCompleted,   // an interrupted switch was finished: the new files are in place
  kRolledBack,  // an interrupted switch was undone: the previous files are in place
  kFailed,      // a step failed (ec); the journal stays for the next run
  kUnknown,     // the directory's files do not tell what to do; nothing was changed
};

// The journal's text for these sizes, and back.
std::string JournalText(const TSwitchSizes& sizes);
bool ParseJournal(const std::string& text, TSwitchSizes& sizes);

// Records the switch and makes it. On a failure tries to put the previous files back
// (kRolledBack with ec set) and otherwise leaves the journal for the next run (kFailed).
TSwitchState SwitchIn(const std::string& dir, const TSwitchSizes& sizes, TFileOps& ops,
                      std::error_code& ec);
// Finishes (or rolls back) a switch that a journal in `dir` records.
TSwitchState FinishInterruptedSwitch(const std::string& dir, TFileOps& ops, std::error_code& ec);

}  // namespace orv::master
