/*
 * Takes a database for administration on the server and releases it, keeping the dispatcher's
 * record of the open database in step. Opening first checks the id and fetches the server's info
 * for the database. It then settles the directory, which is the given one or else the definition
 * path made local, proves it with a probe, runs the activity check and asks the server to open the
 * database. On error 121 the administrator is shown the in-use counts and, on agreement, a fresh
 * probe is sent with the flag set to true.
 */
#include "databases/active_database.h"

#include "databases/db_checks.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/display_text.h"
#include "text/wire_paths.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr std::string_view kServerPathMismatch =
    "محل پايگاه از ديد سرور با محل نصب پايگاه تطابق ندارد.";
constexpr std::string_view kLongWork =
    "اين پايگاه در حال انجام کار مهم و احتمال طولاني ميباشد و قابل اصلاح نيست.";

// Checks the definition path and writes a fresh probe into it; abandons the command with
// the reason when either fails.
uint16_t ProveDefinitionPath(std::string& path) {
  switch (CheckDefinitionPath(path)) {
    case TPathState::kMissing:
      ShowErrorAndAbort("محل نصب پايگاه (هنگام تعريف) يافت نشد.");
    case TPathState::kEmpty:
      ShowErrorAndAbort("محل نصب پايگاه (هنگام تعريف) خالي است.");
    case TPathState::kNoAccess:
    case TPathState::kTooLong:
      AbortCommand();  // already said
    case TPathState::kNotEmpty:
      break;
  }
  std::optional<uint16_t> probe = WriteProbe(path);
  if (!probe) ShowErrorAndAbort("امکان ايجاد فايل در محل نصب پايگاه (هنگام تعريف) وجود ندارد.");
  return *probe;
}

}  // namespace

bool OpenDatabaseForAdmin(int32_t id, const std::optional<std::string>& directory) {
  TRequestDispatcher* d = RequestDispatcher();
  // The id must be a non-zero value that fits in a uint16, so 0 or 65536 return false instead of
  // wrapping.
  if (!d || id < 1 || id > 65535) return false;
  const auto db = static_cast<uint16_t>(id);
  TServerDBInfo info;
  if (GetDBInfo(1, db, info) != kDone) return false;
  // The directory as this workstation reaches it: the definition path, which travels in
  // code page 1256 and is a UTF-8 path here.
  std::string path = directory ? *directory : WirePathToLocal(info.DefinitionPath);
  uint16_t probe = ProveDefinitionPath(path);
  if (!ActivityCheck(db)) return false;

  uint16_t error = 0;
  TInUseCounts in_use;
  uint16_t result = OpenDatabase(1, db, probe, false, error, in_use);
  if (result != kDone && error == 121) {
    if (!ConfirmInUse(in_use, TInUseQuestion::kOpen)) return false;
    probe = ProveDefinitionPath(path);
    result = OpenDatabase(1, db, probe, true, error, in_use);
  }
  // Errors 128 and 120 abandon the command with their own messages; any other failure simply
  // returns false here.
  if (result != kDone) {
    if (error == 128) ShowErrorAndAbort(kServerPathMismatch);
    if (error == 120) ShowErrorAndAbort(kLongWork);
    return false;
  }
  // Reached only on kDone, so a failed open leaves whatever database the dispatcher recorded
  // before untouched.
  d->OpenDBID = db;
  d->OpenDBPath = path;
  d->OpenDBIsParent = info.IsParent != 0;
  return true;
}

bool CloseDatabaseForAdmin(int32_t id) {
  TRequestDispatcher* d = RequestDispatcher();
  if (!d || id < 1 || id > 65535) return false;
  // The dispatcher's fields are cleared only once the server confirms the release.
  if (CloseDatabase(1, static_cast<uint16_t>(id)) != kDone) return false;
  d->OpenDBID = 0;
  d->OpenDBPath.clear();
  d->OpenDBIsParent = false;
  return true;
}

}  // namespace orv
