/*
 * Keeps the list of databases to back up and runs the backup over it. AddOne adds a database and
 * then, recursively, its parents, so a child's parents join it. Run works in two passes over the
 * rows: first every database is captured, then each is backed up into a directory the host picks,
 * released and erased. bu_DBIsOpen records what is captured, so the final release touches only
 * those rows, whether the run ends normally or by an EAbort.
 */
#include "backup/backup_list.h"

#include "backup/backup_texts.h"
#include "backup/backup_tool.h"
#include "backup/rotation.h"
#include "backup/verify.h"
#include "databases/db_checks.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/display_text.h"
#include "text/wire_paths.h"
#include "ui/messages.h"

namespace orv::backup {

std::string SessionDBName(const TRDDBEntry& e) {
  // The Persian name is in the server text form, the Latin one in code page 1256.
  return e.Name2.empty() ? AnsiToDisplay(e.Name1) : ServerTextToDisplay(e.Name2);
}

namespace {
// Empty when there is no dispatcher or the ID is not in the session's list.
std::string NameOf(uint16_t id) {
  TRequestDispatcher* d = RequestDispatcher();
  if (!d) return {};
  for (const TRDDBEntry& e : d->TheRDDBList) {
    if (e.DBID == id) return SessionDBName(e);
  }
  return {};
}
}  // namespace

// A row already present returns true, which also ends a cycle of parents. No parents are looked up
// when there is no dispatcher, when the parent flag is nonzero, or beyond depth 250. When a parent
// list cannot be read, only this ID's row is erased; rows added before it stay.
bool TBackupList::AddOne(uint16_t id, int depth) {
  for (const TBackupRow& r : rows_) {
    if (r.bu_DBID == id) return true;
  }
  rows_.push_back({id, NameOf(id), false});
  TRequestDispatcher* d = RequestDispatcher();
  if (!d || d->GetDBParentFlagFromList(1, id) != 0 || depth > 250) return true;
  std::vector<TParentDBEntry> parents;
  if (GetParentDBList(1, id, parents) != kDone) {
    std::erase_if(rows_, [&](const TBackupRow& r) { return r.bu_DBID == id; });
    return false;
  }
  for (const TParentDBEntry& p : parents) {
    if (p.ParentDBID != 0 && !AddOne(p.ParentDBID, depth + 1)) return false;
  }
  return true;
}

// Stops at the first failure; IDs after it are not added.
bool TBackupList::AddDatabases(const std::vector<uint16_t>& ids) {
  for (uint16_t id : ids) {
    if (!AddOne(id, 0)) return false;
  }
  return true;
}

// Replaces the list with the refreshed session list, in its order.
void TBackupList::AddAll() {
  rows_.clear();
  TRequestDispatcher* d = RequestDispatcher();
  if (!d) return;
  d->RefreshDBList(1);
  for (const TRDDBEntry& e : d->TheRDDBList) rows_.push_back({e.DBID, NameOf(e.DBID), false});
}

void TBackupList::Remove(size_t row) {
  if (row < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

// The flags are cleared first, so release_all releases only what this run captured. In the second
// pass the index advances only for a cancelled row; a finished row is erased, so the same index
// then names the next one. Cancelled rows stay captured until the final release and make the
// result false.
bool TBackupList::Run(uint8_t kind, unsigned keep) {
  for (TBackupRow& r : rows_) r.bu_DBIsOpen = false;
  auto release_all = [&] {
    for (TBackupRow& r : rows_) {
      if (r.bu_DBIsOpen) ReleaseDatabase(1, r.bu_DBID);
      r.bu_DBIsOpen = false;
    }
  };
  bool all = true;
  try {
    for (TBackupRow& r : rows_) {
      TServerDBInfo info;
      if (GetDBInfo(1, r.bu_DBID, info) != kDone) AbortCommand();
      std::string path = WirePathToLocal(info.DefinitionPath);
      if (CheckDefinitionPath(path) != TPathState::kNotEmpty) AbortCommand();
      std::optional<uint16_t> probe = WriteProbe(path);
      if (!probe || CaptureDatabase(1, r.bu_DBID, *probe) != kDone) AbortCommand();
      r.bu_DBIsOpen = true;
    }
    for (size_t i = 0; i < rows_.size();) {
      TBackupRow& r = rows_[i];
      std::optional<std::string> target = host_.ChooseTarget(r.bu_DBID, r.bu_DbName);
      if (!target) {
        all = false;
        ++i;
        continue;
      }
      TBackupTool tool(r.bu_DBID, kind, WorkDirPath());
      // With a count to keep, each chosen directory holds a dated set per run under ID/.
      auto write = [&](const std::string& dir) {
        return keep == 0 ? tool.WriteCopy(dir) : WriteRotatedCopy(tool, r.bu_DBID, dir, keep);
      };
      // With keep, the set is made in the row's rotation directory under the target; without it,
      // directly in the target.
      const std::string first = keep == 0 ? *target : RotationDirectory(*target, r.bu_DBID);
      if (!tool.Make({first}) || !write(*target)) AbortCommand();
      while (ShowMessageDlg(std::string(texts::kVerified) + "\r" + std::string(texts::kDoneAnotherCopy),
                            TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
        std::optional<std::string> copy = host_.ChooseTarget(r.bu_DBID, r.bu_DbName);
        if (!copy) break;
        if (!write(*copy)) AbortCommand();
      }
      ReleaseDatabase(1, r.bu_DBID);
      r.bu_DBIsOpen = false;
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  } catch (const EAbort&) {
    release_all();
    throw;
  }
  release_all();
  return all;
}

}  // namespace orv::backup
