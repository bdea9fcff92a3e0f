#pragma once
// DBLIST.PAR: a child database's table of the parent databases it uses, in the database's
// directory. 69-byte records, little-endian:
//
//   record 0 (header)  "TIMU Parnet Definition File", 1Ah, then 41 spaces
//   records 1..n       0   u16  parent number (1 or more, unique in the file; the child's
//                                fields refer to the parent by it)
//                      2   61   name: a length byte and at most 60 bytes, a stored name
//                                ("~" + a Persian name in the server text form, or a Latin
//                                name)
//                      63  u32  connection value, written by the server; non-zero while the
//                                entry is connected to one of the server's parents
//                      67  u16  the connected parent's id on the server, 0 when not connected
//
// At most 250 entries. A database without DBLIST.PAR, or whose file holds only the header
// (or nothing at all), has no parents. The file is always rewritten whole: a new version is
// written beside it and renamed over it, so a failure leaves the old table as it was.
//
// Beside each entry with parent number p live FST<p>.DEF (the parent's sub-field select
// table, created with the entry: "TIMU Sub Field Select Table", 1Ah, 5 spaces),
// FSTFS<p>.DEF and FSTFC<p>.DEF (written by other tools); all three go with the entry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orv {

constexpr std::string_view kParentTableFileName = "DBLIST.PAR";
constexpr size_t kParentRecordSize = 69;
constexpr size_t kParentNameCapacity = 60;
constexpr size_t kMaxParentEntries = 250;
constexpr size_t kSubFieldSelectTableSize = 33;

using TParentRecordBytes = std::array<uint8_t, kParentRecordSize>;

// One entry of the table.
struct TParentRecord {
  uint16_t number = 0;      // the parent number, local to the child
  std::string name;         // the stored name, at most 60 bytes
  uint32_t connection = 0;  // written by the server
  uint16_t server_id = 0;   // the connected parent's id on the server; 0 = not connected

  // Either connection field set: the server holds the entry as connected.
  bool Connected() const { return connection != 0 || server_id != 0; }
};

// The header record.
TParentRecordBytes ParentTableHeader();
// An entry's 69 bytes (a longer name is cut to 60 bytes).
TParentRecordBytes EncodeParentRecord(const TParentRecord& record);
// Reads an entry. False when its name's length byte exceeds the field (the name is then cut
// to the field; the record is damaged).
bool DecodeParentRecord(const uint8_t* bytes, TParentRecord& record);

// How reading the table went.
enum class TParentTableState {
  kOk,          // the header and every entry were read
  kMissing,     // there is no DBLIST.PAR: no parents
  kEmptyFile,   // the file is empty: no parents (the parent-table window rewrites its header)
  kBadHeader,   // record 0 is not the header: nothing was read
  kDamaged,     // a name's length byte exceeds its field, a record is cut short, or there are
                // more than 250 entries; `entries` holds what could be read, names cut
  kUnreadable,  // the file exists but could not be read (`error` says why)
};

struct TParentTable {
  TParentTableState state = TParentTableState::kMissing;
  std::vector<TParentRecord> entries;  // in the file's order (entry i is record i + 1)
  std::error_code error;               // with kUnreadable
  std::string path;                    // the file read (or where it would be)

  // The table can be used as read: its entries are exactly the file's.
  bool Sound() const {
    return state == TParentTableState::kOk || state == TParentTableState::kMissing ||
           state == TParentTableState::kEmptyFile;
  }
};

// Reads the table of the database directory `dir` (its name matched ignoring case).
TParentTable ReadParentTable(const std::string& dir);

// The number of entries as the file's size tells it: max(0, size / 69 - 1); nullopt when
// the file is missing or cannot be looked at.
std::optional<size_t> CountParentEntries(const std::string& dir);

// Writes the table anew: the header and the entries (at most 250). The old file is replaced
// only once the new one is complete.
bool WriteParentTable(const std::string& dir, const std::vector<TParentRecord>& entries,
                      std::error_code& ec);

// The files of parent number p, by their names.
std::string SubFieldSelectTableName(uint16_t number);  // FST<p>.DEF
// Creates FST<p>.DEF holding its one header record, replacing any file of that name.
bool CreateSubFieldSelectTable(const std::string& dir, uint16_t number, std::error_code& ec);
// Deletes FST<p>.DEF, FSTFS<p>.DEF and FSTFC<p>.DEF; those that are missing or cannot be
// deleted are left alone.
void DeleteParentFiles(const std::string& dir, uint16_t number);

}  // namespace orv
