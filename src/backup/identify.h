#pragma once
// The identification report of a set (TBackUpIdentifier): its lines built from the
// signature alone, with the current system's values beside them inside a restore.

#include <optional>
#include <string>
#include <vector>

#include "backup/backup_set.h"

namespace orv::backup {

// The active database and the connected server as a restore compares them (texts as they
// are stored: server text form for Persian names, code page 1256 otherwise).
struct TCurrentSystem {
  std::string centre_f, centre_e;
  std::string fdb_name, edb_name;
  std::string dos_path, db_path;
  bool is_parent = false;
  uint32_t special = 0;
  TDatabaseSummary summary;
};

struct TIdentLine {
  std::string caption;
  std::string value;
  std::string current;  // inside a restore only
  bool blank = false;
};

struct TIdentification {
  std::vector<TIdentLine> lines;
  bool with_current = false;
  std::string question;  // inside a restore: the closing question (buttons OK and Cancel)
};

// The report's lines (UTF-8, ready to show).
TIdentification BuildIdentification(const TSignature& s, const TCurrentSystem* current);

// Reads a set's signature for identification; nullopt when the message to show (in
// `problem`) says it cannot be identified.
std::optional<TSignature> ReadSignatureForIdentification(const std::string& set_dir,
                                                         std::string& problem);

// What the set in `set_dir` lacks beside its signature `s` (which says nothing of the other
// two files): BACK.DIR and BACK.DAT must be there and agree with it, and the set must have
// been finished. One line (UTF-8, ready to show) for each thing missing; none when the set is
// whole.
std::vector<std::string> SetProblems(const std::string& set_dir, const TSignature& s);
// The message that shows them ("" for none).
std::string SetProblemsText(const std::vector<std::string>& problems);

// The report as plain text lines ("caption value", or "caption value | current").
std::vector<std::string> IdentificationText(const TIdentification& report);

}  // namespace orv::backup
