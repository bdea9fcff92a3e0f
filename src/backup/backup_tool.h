#pragma once
// The backup of one database (TBackUpTool): its definition fetched, the administrator's
// confirmation, a reservation marker in the work directory, the file groups packed by the
// compressor (several at once), and then one or more copies of the set written into target
// directories. A copy is written under temporary names, read back and tested through the
// decompressor, and only then moved over the old set (which is set aside until the new one
// is in place): a failed, cancelled or interrupted backup leaves the old set as it was.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup_set.h"
#include "backup/work_marker.h"
#include "platform/interrupt.h"
#include "requests/operation_records.h"

namespace orv::backup {

// What the signature takes from the session: the connected server's kind, its name and the
// centre's names.
struct TSessionSource {
  uint8_t server_kind = 0;
  std::string server_name;
  std::string centre_f;
  std::string centre_e;
};
TSessionSource ConnectedSource();

// A directory path as the set keeps it: absolute, with a trailing "/".
std::string NormalisedDirectory(const std::string& path);

class TBackupTool {
 public:
  TBackupTool(uint16_t db, uint8_t kind, std::string work_dir);
  ~TBackupTool();
  TBackupTool(const TBackupTool&) = delete;
  TBackupTool& operator=(const TBackupTool&) = delete;

  // Fetches the definition, asks for confirmation, claims the marker and builds the
  // archives. False when the run ended (reported, or declined). The `targets` the set is
  // meant for are checked first (TargetAllowed), before anything is packed.
  bool Make(const std::vector<std::string>& targets = {});
  // Writes one copy of the set into `target` and verifies it. False when it failed (shown).
  bool WriteCopy(const std::string& target);
  // Whether a set may be written into `target` (which need not exist yet): not into the
  // database's own directory or anywhere inside it, whose files the next backup packs. The
  // refusal is shown.
  bool TargetAllowed(const std::string& target) const;

  const std::vector<TArchiveEntry>& Entries() const { return entries_; }
  const std::string& DatabaseDirectory() const { return db_dir_; }
  uint64_t TotalSize() const { return total_; }
  // The set identifier of the last copy written.
  uint16_t LastSetId() const { return last_set_id_; }

 private:
  bool BuildArchives();
  // The old set in T: true when it may be replaced (refusals are shown).
  bool CheckOldSet(const std::string& target);
  std::optional<TSignature> NewSignature(std::string& problem);

  // Once the administrator has agreed, Ctrl+C (which the progress windows take as their
  // cancel) never ends the program while the tool's archives lie in the work directory:
  // they go with the tool.
  std::optional<platform::TInterruptScope> interrupts_;
  uint16_t db_;
  uint8_t kind_;
  std::string work_dir_;
  std::string db_dir_;
  TServerDBInfo info_;
  TWorkMarker marker_;
  std::vector<TArchiveEntry> entries_;
  uint64_t total_ = 0;
  // The permission bits of the set's files: those that every packed file has (never wider
  // than the database's own files).
  unsigned set_mode_ = 0600;
  uint16_t last_set_id_ = 0;
};

// The backup of one database into one target, the way the console runs it and the list
// window runs each row: the tool made, the set written, further copies into `copies`.
// Capture and release are the caller's. True when every copy was written and verified.
bool BackUpDatabase(uint16_t db, uint8_t kind, const std::string& target,
                    const std::vector<std::string>& copies = {});

}  // namespace orv::backup
