#pragma once
// The backup list (TBackUpDBs): the databases to back up, a child's parents (and theirs)
// joining it, and the run over the list: every database captured first, then each backed up
// into the directory the administrator picks, released and removed; what is still captured
// at the end is released whatever happened.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {
struct TRDDBEntry;
}

namespace orv::backup {

// A database of the session's list by its name for display: the Persian one, or the Latin
// one when it has none.
std::string SessionDBName(const TRDDBEntry& entry);

struct TBackupRow {
  uint16_t bu_DBID = 0;
  std::string bu_DbName;  // for display
  bool bu_DBIsOpen = false;
};

// The target picker (TBckUpPath) and the window's other questions.
class TBackupListHost {
 public:
  virtual ~TBackupListHost() = default;
  // A directory for the database's set (or a further copy); nullopt on Cancel.
  virtual std::optional<std::string> ChooseTarget(uint16_t db, const std::string& name) = 0;
};

class TBackupList {
 public:
  explicit TBackupList(TBackupListHost& host) : host_(host) {}
  const std::vector<TBackupRow>& Rows() const { return rows_; }
  // Adds the databases (in this order) with, for a child, its parents; false when a parent
  // list could not be read (the database's row is taken out again).
  bool AddDatabases(const std::vector<uint16_t>& ids);
  // Every database of the session's list, without parent look-ups.
  void AddAll();
  void Remove(size_t row);
  // Runs the backups of kind 11 or 12. True when every row was done. With `keep` (1..kMaxKeep)
  // each set goes into a dated folder under the chosen directory's ID/ and the oldest beyond
  // `keep` are removed once it passed (0: the set goes into the chosen directory itself).
  bool Run(uint8_t kind, unsigned keep = 0);

 private:
  bool AddOne(uint16_t id, int depth);
  TBackupListHost& host_;
  std::vector<TBackupRow> rows_;
};

}  // namespace orv::backup
