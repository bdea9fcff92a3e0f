#pragma once
// Checks that several database commands share: the definition path and its probe file, the
// activity check before a change that would disturb work on a database, the in-use
// confirmation after refusal 121, and the database rows of the session's list for pickers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "requests/operation_records.h"

namespace orv {

// The longest path a database may have (bytes, after normalising).
constexpr size_t kMaxDatabasePath = 255;

// The definition-path check: normalises `path` in place (doubled separators collapsed, made
// absolute, a trailing "/" added), then looks at the location. A path that normalises to more
// than kMaxDatabasePath bytes is refused with a message (kTooLong, nothing touched). Paths
// here are the file system's (UTF-8); on the wire they travel in code page 1256
// (text/display_text.h: AnsiToDisplay / DisplayToAnsi). When the location
// exists, an old probe file INITCHK.TMP in it is deleted (a refusal of that deletion is
// kNoAccess, after the message "سطح دستيابي(در شبکه) براي محل ذکر شده کافي نيست." was
// shown).
enum class TPathState { kMissing, kEmpty, kNotEmpty, kNoAccess, kTooLong };
TPathState CheckDefinitionPath(std::string& path);

// Writes a fresh probe number (0 to 65534, from the system's random source) into
// path + "INITCHK.TMP"; nullopt when the file cannot be written.
std::optional<uint16_t> WriteProbe(const std::string& path);

// The activity check: asks the server what runs on the database; when the activity total
// is not 0 the administrator confirms (the window TDbsDefineConfirmCancelOps, with its
// details). False when the command is to stop (the counts could not be read, or the
// administrator declined); the caller abandons the command.
bool ActivityCheck(uint16_t id);

// The in-use confirmation after refusal 121, for each command's closing question.
enum class TInUseQuestion { kDelete, kChange, kOpen };
// True to repeat with the force flag (also, without a question, when both counts are 0).
bool ConfirmInUse(const TInUseCounts& in_use, TInUseQuestion question);

// A database row as the list window and the pickers hold it (texts as shown: UTF-8).
struct TDatabaseRow {
  uint16_t DBID = 0;
  std::string EDBName;
  std::string FDBName;
  std::string DBPath;   // the server path
  std::string DosPath;  // the definition path
  bool DBIsParent = false;
  int DBChildCount = 0;
  bool known = true;  // false: GetDBInfo failed (the "Unknown Database" row)
};

// One row per database of the session's database list, in its order, each read with
// GetDBInfo.
std::vector<TDatabaseRow> ReadDatabaseRows();

}  // namespace orv
