#pragma once
// A backup set: the signature BACK.SGN, the archive directory BACK.DIR and the archive data
// BACK.DAT, their byte layouts (little-endian; a str[N] field is a length byte and N bytes of
// code-page-1256 text), the file groups of the two backup kinds, the archive names and the
// date code. Everything here works on bytes in memory; reading and writing the files is done
// by the backup and restore tools.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::backup {

constexpr std::string_view kSetBaseName = "BACK";
constexpr std::string_view kSignatureFile = "BACK.SGN";
constexpr std::string_view kDirectoryFile = "BACK.DIR";
constexpr std::string_view kDataFile = "BACK.DAT";

constexpr std::string_view kMagic = "TZIPBACKUP";
constexpr std::string_view kOldMagic = "ZUZOVUVIVI";

constexpr uint8_t kFullBackup = 11;
constexpr uint8_t kDefinitionsBackup = 12;

constexpr size_t kSignatureHeaderSize = 27;     // magic .. BACK.DAT size
constexpr size_t kSignatureFixedSize = 911;     // everything before the parent list
constexpr size_t kParentRecordSize = 69;        // one DBLIST.PAR record
constexpr size_t kMaxParents = 250;             // parent records a signature holds
constexpr size_t kMaxSignatureSize = kSignatureFixedSize + kParentRecordSize * kMaxParents;
constexpr size_t kEntrySize = 63;               // one BACK.DIR entry
constexpr size_t kMaxEntries = 1000;            // entries of one set
constexpr uint64_t kMaxDataSize = 0xFFFFFFFFull;  // BACK.DAT positions and sizes are 32-bit

// Offsets in the signature.
namespace sgn {
constexpr size_t kMagic = 0, kVolume = 11, kComplete = 13, kSetId = 14, kKind = 16,
                 kDateCode = 17, kEntryCount = 19, kDataSize = 23, kServerKind = 27,
                 kServerName = 28, kCentreF = 89, kCentreE = 170, kDBID = 251, kEDBName = 253,
                 kFDBName = 314, kDBPath = 375, kDosPath = 631, kIsParent = 887,
                 kSpecial = 888, kRecords = 892, kLastSearchable = 896, kEntryFiles = 900,
                 kEditFiles = 902, kRecordSets = 904, kFields = 906, kSearchEntries = 908,
                 kParentCount = 910, kParents = 911;
}  // namespace sgn

// The state of a database's files that a signature summarises (and a restore compares).
struct TDatabaseSummary {
  int32_t records = 0;             // next master file number - 1
  int32_t last_searchable = 0;     // -1: the dictionary is not up to date
  int16_t entry_files = 0;         // data-entry files
  int16_t edit_files = 0;
  int16_t record_sets = 0;         // selected record sets
  int16_t fields = 0;
  int16_t search_entries = 0;
  std::vector<uint8_t> parents;    // DBLIST.PAR records 1..n, 69 bytes each
  size_t ParentCount() const { return parents.size() / kParentRecordSize; }
};

struct TSignature {
  std::string magic{kMagic};
  uint16_t volume = 1;
  uint8_t complete = 0;
  uint16_t set_id = 0;
  uint8_t kind = kFullBackup;
  uint16_t date_code = 0;
  uint32_t entry_count = 0;
  uint32_t data_size = 0;
  uint8_t server_kind = 0;
  std::string server_name;  // str[60], as the session holds it
  std::string centre_f;     // str[80], server text form
  std::string centre_e;     // str[80]
  uint16_t db_id = 0;
  std::string edb_name;  // str[60]
  std::string fdb_name;  // str[60], server text form
  std::string db_path;   // str[255], the server path
  std::string dos_path;  // str[255], the definition path (cp1256), ending in a separator
  uint8_t is_parent = 0;
  uint32_t special = 0;
  TDatabaseSummary summary;
};

// The signature's bytes: exactly 911 + 69 x n (n parent records, at most 250; the caller
// refuses more before it gets here).
std::vector<uint8_t> EncodeSignature(const TSignature& s);

// Why a signature's bytes are not acceptable, in the order they are checked.
enum class TSignatureProblem { kNone, kShort, kMagic, kKind, kSize };
TSignatureProblem CheckSignature(std::span<const uint8_t> bytes);
// Reads whatever fields the bytes hold (a short or damaged signature leaves the rest at
// their defaults; every length byte is clamped to its field).
TSignature DecodeSignature(std::span<const uint8_t> bytes);

// A str[N] field at `offset`: its text (length clamped to N), and writing one.
std::string ReadShortString(std::span<const uint8_t> bytes, size_t offset, size_t capacity);
void WriteShortString(std::span<uint8_t> bytes, size_t offset, size_t capacity,
                      std::string_view text);

// One BACK.DIR entry.
namespace entry {
constexpr size_t kName = 0, kSubdir = 13, kSize = 44, kPosition = 48, kOffset = 52,
                 kFirst = 56, kDateTime = 57, kAttributes = 61;
}  // namespace entry

struct TArchiveEntry {
  std::string name;    // str[12]
  std::string subdir;  // str[30]: "", "PRNDEF\" or "DATENT\"
  uint32_t size = 0;
  uint32_t position = 0;
  uint32_t offset = 0;
  uint8_t first = 1;
  uint32_t date_time = 0;  // packed DOS date and time
  uint16_t attributes = 0x20;
};
std::vector<uint8_t> EncodeEntry(const TArchiveEntry& e);
TArchiveEntry DecodeEntry(std::span<const uint8_t, kEntrySize> bytes);

// The checks of a set's BACK.DIR before anything is copied out of it: the count against the
// signature, the file's size and 1000; every entry's name, subdirectory and whole-archive
// fields; each entry an archive of one file group of the set's kind (by its name and
// subdirectory, one archive per group); and the archives lying end to end in BACK.DAT in
// BACK.DIR's order, neither overlapping nor leaving a gap, and filling it (`data_size` is
// BACK.DAT's real size). An empty text means acceptable; otherwise the text says what is
// wrong (a diagnostic detail).
std::string CheckDirectory(const TSignature& s, uint64_t dir_file_size, uint64_t data_size,
                           std::span<const TArchiveEntry> entries);
// Whether a name is one the backup writes: letters and digits, one dot, no separators, at
// most 12 characters.
bool IsArchiveName(std::string_view name);
// Whether an archive member's name is one a restore may put into a database directory: one
// plain file name (no directory part, no backslash or colon, no control character such as
// a line end), not hidden (no leading "."), at most 255 bytes.
bool IsMemberName(std::string_view name);
// The file-system subdirectory of an entry's subdirectory field ("" / "PRNDEF/" /
// "DATENT/"), or nullopt for any other text.
std::optional<std::string> EntrySubdirectory(std::string_view field);

// A name from BACK.DIR with this run's suffix: the first "." and up to three characters after
// it removed, `suffix` appended.
std::string WithRunSuffix(std::string_view name, std::string_view suffix);

// ---- file groups ----

struct TFileGroup {
  std::string_view subdir;     // "" / "PRNDEF" / "DATENT" (as the directory is named)
  std::string_view mask;       // "*.DEF", "*.*", ...
  std::string_view extension;  // group extension of the archive name: "DEF", "", ...
  std::string_view field;      // the subdirectory field of BACK.DIR: "", "PRNDEF\", ...
  std::string_view pattern;    // as the messages name it: "*.DEF", "PRNDEF\*.*", ...
};
// The groups a kind copies, in order.
std::vector<TFileGroup> FileGroups(uint8_t kind);
// The group whose archive an entry is, by its name (extension + "S" + number) and its
// subdirectory field; nullopt when it is no archive of the kind's groups.
std::optional<TFileGroup> GroupOfEntry(uint8_t kind, const TArchiveEntry& e);
// Whether a file name matches a group's mask, ignoring ASCII case ("*.*" matches every name).
bool MatchesMask(std::string_view name, std::string_view mask);
// The k-th archive's name: extension + "S" + k + suffix, cut to 12 characters.
std::string ArchiveName(std::string_view extension, int k, std::string_view suffix);

// ---- date codes ----

enum class TCalendar { kUnknown, kPersian, kGregorian };
struct TDate {
  int year = 0, month = 0, day = 0;
  TCalendar calendar = TCalendar::kUnknown;
};
// A code for a date; 0 when the year is beyond what a code holds (Persian 1321..1407,
// Gregorian 1942..2028) or the month or day is out of range.
uint16_t EncodeDate(const TDate& date);
TDate DecodeDate(uint16_t code);
// Today's code from the clock: Gregorian while a Gregorian code holds the year, then
// Persian while a Persian code does, then 0.
uint16_t TodayDateCode();
// The code of a Gregorian date as TodayDateCode computes it.
uint16_t DateCodeFor(int gregorian_year, int month, int day);
// A Gregorian date in the Persian solar calendar.
TDate GregorianToPersian(int year, int month, int day);
// A code as the identification shows it: "..." for 0, else the Persian date as
// "yyyy/mm/dd" with month and day right-aligned in two characters (blank-filled).
std::string DateCodeText(uint16_t code);

// ---- packed DOS date and time ----
uint32_t ToDosDateTime(int64_t unix_seconds);
int64_t FromDosDateTime(uint32_t dos);

// Little-endian helpers.
uint16_t Get16(std::span<const uint8_t> b, size_t at);
uint32_t Get32(std::span<const uint8_t> b, size_t at);
void Put16(std::span<uint8_t> b, size_t at, uint16_t v);
void Put32(std::span<uint8_t> b, size_t at, uint32_t v);

}  // namespace orv::backup
