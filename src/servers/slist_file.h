#pragma once
// SLIST.DAT, the local list of servers, byte for byte.
//
//   offset 0   22 bytes   signature "TIMU Server List File" and the byte 1Ah
//   then records of 351 bytes each, no count and no trailer:
//
//   offset size field
//   0      1    kind: 3 = TCP/IP, 0 = IPX/SPX (kept, cannot be connected to), other = unknown
//   1      81   English name: length byte + 80 characters
//   82     81   Persian name: length byte + 80 characters, server text form
//   163    61   server (machine) name: length byte + 60 characters
//   224    4    IPv4 address in dotted order (kind 3)
//   228    2    port, little-endian (kind 3)
//   230    121  carried unchanged from file to file (zero in records made here)
//
// A record of any kind other than 3 is carried through a load and a save unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/socket.h"

namespace orv {

constexpr std::string_view kSListSignature{"TIMU Server List File\x1A", 22};
constexpr size_t kSListSignatureSize = 22;
constexpr size_t kSListRecordSize = 351;
constexpr const char* kSListFileName = "SLIST.DAT";
// SLIST.DAT files larger than this are refused rather than read into memory.
constexpr size_t kSListMaxFileSize = 16u << 20;

namespace slist {
constexpr size_t kKind = 0;
constexpr size_t kNameE = 1;
constexpr size_t kNameF = 82;
constexpr size_t kServerName = 163;
constexpr size_t kIP = 224;
constexpr size_t kPort = 228;
constexpr size_t kNameECapacity = 80;
constexpr size_t kNameFCapacity = 80;
constexpr size_t kServerNameCapacity = 60;
}  // namespace slist

constexpr uint8_t kSListKindTcpIp = 3;
constexpr uint8_t kSListKindIpxSpx = 0;

// One 351-byte record as it stands in the file.
using TCltSrvRec = std::array<uint8_t, kSListRecordSize>;

uint8_t RecordKind(const TCltSrvRec& rec);
// The length-prefixed fields; a length byte beyond the field's capacity is read as the
// capacity, so a damaged byte never reads into the next field.
std::string RecordNameE(const TCltSrvRec& rec);
std::string RecordNameF(const TCltSrvRec& rec);  // server text form, as stored
std::string RecordServerName(const TCltSrvRec& rec);
platform::IPv4Address RecordIP(const TCltSrvRec& rec);
uint16_t RecordPort(const TCltSrvRec& rec);

// Writers cut a text to the field's capacity and clear the rest of the field.
void SetRecordKind(TCltSrvRec& rec, uint8_t kind);
void SetRecordNameE(TCltSrvRec& rec, std::string_view text);
void SetRecordNameF(TCltSrvRec& rec, std::string_view server_text);
void SetRecordServerName(TCltSrvRec& rec, std::string_view text);
void SetRecordIP(TCltSrvRec& rec, const platform::IPv4Address& ip);
void SetRecordPort(TCltSrvRec& rec, uint16_t port);

enum class TSListReadStatus {
  kOk,            // signature and records read
  kCreated,       // the file did not exist; it was created holding the signature only
  kCreateFailed,  // the file did not exist and could not be created
  kOpenFailed,    // any other error opening or reading it (error_number says which)
  kBadSignature,  // the first 22 bytes are not the signature (or fewer could be read)
};

struct TSListContents {
  TSListReadStatus status = TSListReadStatus::kOk;
  int error_number = 0;  // the system's error number for kOpenFailed / kCreateFailed
  std::vector<TCltSrvRec> records;
  // Bytes after the last whole record: a partial record, not shown and not a row.
  std::vector<uint8_t> trailing;
};

// Reads SLIST.DAT at `path`. The file is opened for reading and writing, as the program
// will rewrite it; a missing file is created with the signature alone. A damaged file is
// never changed here.
TSListContents ReadSListFile(const std::string& path);

// The bytes of a whole file: the signature, the records, then `trailing` as it is.
std::vector<uint8_t> EncodeSListFile(const std::vector<TCltSrvRec>& records,
                                     const std::vector<uint8_t>& trailing = {});

// Replaces SLIST.DAT only once the new contents are complete (a temporary file renamed over
// the old one).
bool WriteSListFile(const std::string& path, const std::vector<TCltSrvRec>& records,
                    const std::vector<uint8_t>& trailing, std::error_code& ec);

// True when the first four parts of `text`, split at ".", are each a decimal number from 0
// to 255 (anything after a fourth "." is ignored). A missing or non-numeric part makes the
// text invalid. On success `out` receives the four numbers.
bool ValidIPText(std::string_view text, platform::IPv4Address* out = nullptr);

// "a.b.c.d" in decimal.
std::string IPText(const platform::IPv4Address& ip);

}  // namespace orv
