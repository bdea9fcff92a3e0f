#pragma once
// The files this server reads and writes in a database directory and in its installation
// directory, all little-endian:
//
// INITCHK.TMP  the probe: exactly two bytes, a 16-bit number that a client wrote through
//              its own path of the directory.
// SERVER.INF   written by this server when it takes a database on (128 bytes):
//                0   21  "TIMU Server Inf File" + 1Ah
//                21  61  the owning server's machine name, length byte + 60
//                82  2   parent word: 1 when the database is a parent, else 0
//                84  4   the database's special number
//                88  2   the database's id on the owning server
//                90  38  zero
//              Clients read only offsets 21 and 82; a shorter file is read as far as it goes.
// DBLIST.PAR   the database's parents, 69-byte records; record 0 is the header
//              "TIMU Parnet Definition File" + 1Ah + 41 spaces; each entry holds
//                0  2   parent number (local to the child)
//                2  61  name, length byte + 60
//                63 4   connection value: the connected parent's special number, 0 when not
//                       connected (written by this server)
//                67 2   server id of the connected parent, 0 when not connected
// DBLUSER/BANKnnnn.DIR and .TXT  a term bank: a 79-byte header then 6-byte entries, and a
//              25-byte signature then the term texts.
//
// Other accounts may write into these directories: every file here is opened without
// following a link and never from a pipe or a device (platform/safe_dir.h), so that such an
// entry gets an error, not the server's loop.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orv::srv {

constexpr char kProbeFileName[] = "INITCHK.TMP";
constexpr char kServerInfName[] = "SERVER.INF";
constexpr char kParentTableName[] = "DBLIST.PAR";

// True when dir/INITCHK.TMP holds exactly two bytes equal to `number`.
bool ProbeMatches(const std::string& dir, uint16_t number);

struct TServerInf {
  std::string server_name;  // at most 60
  uint16_t parent_word = 0;
  uint32_t special = 0;
  uint16_t id = 0;
};
constexpr size_t kServerInfSize = 128;

// Null when the file is missing or cannot be read.
std::optional<TServerInf> ReadServerInf(const std::string& dir);
bool WriteServerInf(const std::string& dir, const TServerInf& inf, std::error_code& ec);

constexpr size_t kParentRecordSize = 69;
constexpr size_t kMaxParentEntries = 250;

struct TParentEntry {
  uint16_t number = 0;
  std::string name;  // at most 60
  uint32_t connection = 0;
  uint16_t server_id = 0;

  bool Connected() const { return connection != 0 || server_id != 0; }
};

// A database's DBLIST.PAR in memory. Entries beyond the 250th and a partial last record
// are ignored.
class TParentTable {
 public:
  enum class TStatus { kOk, kMissing, kDamaged };

  static TParentTable Read(const std::string& dir);
  static std::vector<uint8_t> Header();

  TStatus Status() const { return status_; }
  size_t Count() const { return count_; }
  // Entry i, 1-based, 1 <= i <= Count().
  TParentEntry Entry(size_t i) const;
  // Sets entry i's connection fields in memory.
  void SetConnection(size_t i, uint32_t connection, uint16_t server_id);
  // Writes the whole file back, replacing it only once the new version is complete.
  bool Write(const std::string& dir, std::error_code& ec) const;

  // Builds a table from entries (for new databases).
  static TParentTable FromEntries(const std::vector<TParentEntry>& entries);

 private:
  TStatus status_ = TStatus::kMissing;
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

// Term bank files.
constexpr size_t kBankHeaderSize = 79;
constexpr size_t kBankEntrySize = 6;
constexpr size_t kBankTextSignatureSize = 25;
constexpr uint16_t kMaxBankId = 9999;

struct TBankHeader {
  uint16_t id = 0;
  uint8_t direction = 0;  // 1 right to left
  std::string name;       // at most 40
  uint8_t method = 0;
  uint8_t separator = 0;
  uint8_t unique = 0;
  uint8_t sorted = 0;
  uint8_t precision = 0;  // comparison length
};

std::string BankBaseName(uint16_t id);  // "BANK0007"
std::vector<uint8_t> EncodeBankHeader(const TBankHeader& h);
// The header of a bank's index file and its number of terms; null when the file is
// missing, short or carries no index signature.
std::optional<TBankHeader> ReadBankHeader(const std::string& dbluser, uint16_t id,
                                          uint32_t* term_count);
// Creates both files of an empty bank, replacing any of the same names (and removing what an
// interrupted change of a client left beside them).
bool CreateBankFiles(const std::string& dbluser, const TBankHeader& h, std::error_code& ec);
// Writes a new name into the index file's header.
bool RenameBankFile(const std::string& dbluser, uint16_t id, const std::string& name,
                    std::error_code& ec);
// Deletes both files and what an interrupted change of a client left beside them.
void DeleteBankFiles(const std::string& dbluser, uint16_t id);

}  // namespace orv::srv
