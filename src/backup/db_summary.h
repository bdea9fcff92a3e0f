#pragma once
// What a backup signature records of a database's files, read from its directory: the
// number of records (from MASTER.DAT's next master file number), the dictionary's last
// searchable record (CTRLD.DAT), the data-entry and edit files, the selected record sets,
// the numbers of fields and search entries, and the parent list (DBLIST.PAR). File names are
// found whatever their case.

#include <cstdint>
#include <optional>
#include <string>

#include "backup/backup_set.h"

namespace orv::backup {

// The next master file number: the 32-bit value at offset 4 of MASTER.DAT's control record.
std::optional<uint32_t> ReadNextMfn(const std::string& db_dir);

// For a backup: MASTER.DAT, CTRLD.DAT, FDT.DEF and SFIELDS.DEF must be readable and a
// DBLIST.PAR that exists must be readable and hold at most 250 parents. On failure the
// message to show is in `problem`.
std::optional<TDatabaseSummary> ReadSummaryForBackup(const std::string& db_dir,
                                                     std::string& problem);
// For a restore's comparison: a file that cannot be read leaves its value 0 (and the parent
// list empty).
TDatabaseSummary ReadCurrentSummary(const std::string& db_dir);

// The parent list of a directory's DBLIST.PAR (records 1..n, 69 bytes each): nullopt when
// the file is missing or unreadable.
std::optional<std::vector<uint8_t>> ReadParentRecords(const std::string& db_dir);

}  // namespace orv::backup
