#pragma once
// What the reorganization reads from a database's definition files: the criterion identifier
// (the search field SFIELDS.DEF marks as such, found again among the fields of FDT.DEF for the
// language of the placeholder records) and the dictionary's header values in CTRLD.DAT.

#include <cstdint>
#include <string>
#include <system_error>

namespace orv::master {

// SFIELDS.DEF: 41-byte records, record 0 the header; byte 37 marks the criterion identifier,
// bytes 38-39 its field tag, byte 40 its subfield code.
constexpr size_t kSFieldSize = 41;
// FDT.DEF: a 35-byte header (field count at 31), per field a 45-byte entry (tag at 0,
// subfield count at 44) followed by that many 37-byte subfield entries (code at 0, the
// language byte at 32).
constexpr size_t kFdtHeaderSize = 35;
constexpr size_t kFdtFieldSize = 45;
constexpr size_t kFdtSubfieldSize = 37;
// CTRLD.DAT header: the last searchable record at 29, the validity value at 33.
constexpr size_t kCtrldLastSearchable = 29;
constexpr size_t kCtrldValidity = 33;

struct TCriterion {
  uint16_t tag = 0;
  char code = '@';        // '@': the whole field
  bool persian = false;   // the placeholders' text is Persian
};

enum class TDefsResult { kFound, kCannotOpen, kNotFound };

// Reads the identifier's tag and code from SFIELDS.DEF.
TDefsResult FindCriterion(const std::string& dir, TCriterion& criterion, std::error_code& ec);
// Finds the identifier's subfield in FDT.DEF and sets criterion.persian.
TDefsResult FindCriterionLanguage(const std::string& dir, TCriterion& criterion,
                                  std::error_code& ec);

struct TDictionaryHeader {
  int32_t last_searchable = 0;
  int32_t validity = 0;
};
// False (ec set) when the header cannot be read.
bool ReadDictionaryHeader(const std::string& dir, TDictionaryHeader& header, std::error_code& ec);

}  // namespace orv::master
