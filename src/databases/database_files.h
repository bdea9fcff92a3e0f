#pragma once
// The files of a database directory as this program writes and reads them.
//
// A new database's initial file set (24 files, written in this order; every number
// little-endian, a "signature" is an ASCII text followed by 1Ah, the rest of a file zero
// bytes unless said otherwise):
//
//   MASTER.DAT    512   the master file's control record: u32 0, u32 1 (next record
//                       number), u32 1 (next free block), u16 16 (next free offset), u16 0
//   XREF.DAT      512   u32 FFFFFFFFh, then 127 u32 zeros
//   CTRLD.DAT      61   "TIMU Dictionary Control File": the header record alone, validity 0
//   NODE.DAT       36   "TIMU Dictionary Node File"
//   LEAF.DAT       36   "TIMU Dictionary Leaf File"
//   POSTING.DAT    40   "TIMU Dictionary Posting File"
//   SFIELDS.DEF    41   "TIMU Search Field Definition", then spaces: the header record alone
//   FDT.DEF        35   "TIMU Field Definition File", spaces to offset 31, u16 field count 0
//   SRCHDLG.DEF  5268   "TIMU Search Dialog Definition File"
//   SORT.DEF      255   "TIMU Sort Definition File"
//   CnvDir.Def     48   "TIMU Semantic Convert Definition Directory File" alone
//   CnvHlw.Def     45   "TIMU Semantic Convert Definition Hollow File" alone
//   CnvFld.Def     43   "TIMU Semantic Convert Definition Text File" alone
//   MDSEARCH.DEF   99   "TIMU Multi Database Search Definition"
//   BRFSCR.DEF   2527   "TIMU Brief Screen Definition File"
//   SCRVIS.DEF   1032   zeros
//   CARD.DEF     2720   zeros
//   WSDIR.DEF      41   "TIMU WorkSheet Definition Directory File" alone
//   WSHLW.DEF      38   "TIMU WorkSheet Definition Hollow File" alone
//   WSFLD.DEF      36   "TIMU WorkSheet Definition Text File" alone
//   IDXSCR.DEF    864   "TIMU Set Index Screen Definition File"
//   APPDIR.EDT     27   "TIMU Append Directory File" alone
//   EDTDIR.EDT     25   "TIMU Edit Directory File" alone
//   SETDIR.DAT     29   "TIMU SetFiles Directory File" alone
//
// CTRLD.DAT is made of 61-byte records: the header (the signature in bytes 0 to 28, then u32
// last covered record at 29, u32 validity at 33, u32 lengths of NODE.DAT, LEAF.DAT and
// POSTING.DAT at 37, 41, 45, u32 stamp at 49, 8 zero bytes), then one record per search field
// of SFIELDS.DEF (41-byte records, record 0 its header), in SFIELDS.DEF's order.
//
// Elsewhere in the directory: SERVER.INF (written by the server: at offset 21 the owning
// server's name, a length byte and at most 60 bytes; at 82 a u16, non-zero for a parent);
// FDT.DEF's fields (35-byte header with the u16 field count at 31; per field a 45-byte entry
// whose byte 44 counts its sub-fields, each a 37-byte entry with at 33 the u16 number of the
// parent it links to, 0 for none); FST0.DEF, the dictionary build table (34-byte records,
// record 0 a header, byte 33 a parent number in 8 bits); DATENT/APPDIR.EDT and
// DATENT/EDTDIR.EDT, the pending append and edit directories (27- and 25-byte headers).
//
// File names are matched ignoring case when a directory is read; new files get the names
// above exactly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orv {

// The initial file set, in the order of writing.
struct TInitialFile {
  std::string_view name;
  size_t size;
};
const std::vector<TInitialFile>& InitialFiles();

// The bytes of initial file `index` (0 to 23).
std::vector<uint8_t> InitialFileBytes(size_t index);

enum class TCreateFilesResult {
  kDone,
  kCannotCreate,  // a file could not be created (the files before it stay)
  kWriteError,    // a file could not be written to the end (`error` says why)
};
// Writes the 24 files into `dir` (an existing directory), replacing files of those names.
// `written` receives the path of every file this call created, also on failure, so the
// caller can take back exactly what it wrote.
TCreateFilesResult CreateInitialFiles(const std::string& dir, std::vector<std::string>& written,
                                      std::error_code& error);

// ---- CTRLD.DAT ----

constexpr size_t kControlRecordSize = 61;
constexpr size_t kSearchFieldEntrySize = 41;
using TControlRecord = std::array<uint8_t, kControlRecordSize>;

// The header record of a new dictionary: the signature, everything else zero (validity 0).
TControlRecord ControlFileHeader();
// The record of one search field, built from its 41-byte SFIELDS.DEF entry (its bytes 31 to
// 34: number, key length k, and two bytes taken over as they are): node entries of k + 11
// bytes behind a one-byte prefix, leaf entries of k + 23 bytes behind a nine-byte prefix.
TControlRecord SearchFieldControlRecord(const uint8_t* sfields_entry);

// ---- facts read from an existing directory ----

// The files an existing database directory must hold, in the order they are looked for.
const std::vector<std::string_view>& RequiredDatabaseFiles();
// The first of them that `dir` lacks (matched ignoring case), or nullopt.
std::optional<std::string_view> FirstMissingDatabaseFile(const std::string& dir);

struct TServerInfFacts {
  std::string server_name;  // at most 60 bytes; empty: no owner recorded
  uint16_t parent_word = 0;
  bool damaged = false;  // the name's length byte exceeded its field (name cut to 60)
};
// SERVER.INF's two values; empty and zero when the file is missing, unreadable or too short
// to hold them.
TServerInfFacts ReadServerInfFacts(const std::string& dir);

// How reading one of the directory's definition files went.
enum class TFileFacts { kRead, kMissing, kDamaged, kUnreadable };

// The parent numbers that FDT.DEF's sub-fields link to (0, no link, left out). kMissing
// when there is no FDT.DEF; kDamaged when it is shorter than its counts say.
TFileFacts ReadFieldParentLinks(const std::string& dir, std::set<uint16_t>& parents);

// Whether a record of FST0.DEF uses the parent number. The file keeps the number in 8 bits,
// so it is compared with the number's low byte: a record naming 1 counts as a use of 257
// too. kMissing when there is no FST0.DEF.
TFileFacts DictionaryTableUsesParent(const std::string& dir, uint16_t number, bool& used);

// Whether MASTER.DAT holds records (its u32 at offset 4, less one, is above 0). nullopt when
// the file cannot be read or is too short.
std::optional<bool> MasterFileHasRecords(const std::string& dir);

// The sizes of DATENT/APPDIR.EDT and DATENT/EDTDIR.EDT, when they can be looked at.
constexpr uint64_t kAppendDirectoryHeaderSize = 27;
constexpr uint64_t kEditDirectoryHeaderSize = 25;
std::optional<uint64_t> PendingAppendSize(const std::string& dir);
std::optional<uint64_t> PendingEditSize(const std::string& dir);

}  // namespace orv
