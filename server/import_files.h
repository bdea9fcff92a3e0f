#pragma once
// The import definitions in the installation directory's IMPFDT/ folder, as this server
// serves them to conversion runs. Clients edit these files directly; the server only reads
// them.
//
//   ISO.DEF, DBF.DEF  89-byte records, record 0 a header (signature + 1Ah + zeros);
//                     a method: u16 number, name (length byte + 60), u8 separator,
//                     u8 standard, u8 direction flag, u8 kind, u16 field table code, 20 zero
//   TAGTEXT.DEF       116-byte records, the same way; a method: u16 number, name (61),
//                     u16 header field, 21 bytes header start text, eight u8 settings,
//                     u16 field table code, 20 zero
//   IFDTnnnn.DEF      a field table: 40-byte signature, u16 field count, then per field a
//                     48-byte record followed by its 37-byte sub-field records

#include <cstdint>
#include <string>
#include <vector>

namespace orv::srv {

enum class TImportKind { kIso = 0, kText = 1, kDbf = 2 };

struct TMethodEntry {
  uint16_t number = 0;
  std::string name;  // at most 60
  std::string record;  // the whole raw record
};

// Reads the methods of one kind. A missing file is an empty list; false when the file is
// damaged (wrong header) or cannot be read.
bool ReadMethods(const std::string& impfdt, TImportKind kind, std::vector<TMethodEntry>& out);

// The reply data of one method as the client reads it. The record must come from
// ReadMethods of the same kind.
std::vector<uint8_t> EncodeMethod(TImportKind kind, const TMethodEntry& method);

// "IFDT" + code, at least four digits, + ".DEF".
std::string FieldTableFileName(uint16_t code);

constexpr uint16_t kMaxFieldTableFields = 500;

enum class TTableRead { kOk, kMissing, kDamaged };
// Reads a field table and encodes it as its reply data: per field u16, str(30), three u8,
// 4 bytes, 4 bytes, four u8 (the last the sub-field count m), then m sub-fields u8,
// str(30), u8, u16, u8, u8 with the identifier bytes in the wire form (below). At most
// kMaxFieldTableFields fields are sent.
TTableRead ReadFieldTable(const std::string& impfdt, uint16_t code, std::vector<uint8_t>& data,
                          uint16_t& field_count);

// A sub-field identifier byte as it travels: the client adds 64 to it, except that a space
// becomes "@". So "@" goes as a space, "A".."Z" as 1..26; 0 stays 0.
uint8_t SubFieldByteToWire(uint8_t stored);

// A fingerprint of everything in the folder: names, sizes and contents of its files.
// It changes whenever a client changes a definition.
uint64_t ImportFingerprint(const std::string& impfdt);

}  // namespace orv::srv
