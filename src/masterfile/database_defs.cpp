/*
 * Reads fixed-layout records from a database's definition files by byte offset, each function
 * opening its file without following links. FindCriterion takes the tag and code from SFIELDS.DEF.
 * FindCriterionLanguage needs those two already set, and looks them up in FDT.DEF to set persian.
 * ReadDictionaryHeader takes two 32-bit values from the start of CTRLD.DAT.
 */
#include "masterfile/database_defs.h"

#include "platform/byte_order.h"
#include "platform/safe_dir.h"
#include "platform/files.h"

namespace orv::master {

TDefsResult FindCriterion(const std::string& dir, TCriterion& criterion, std::error_code& ec) {
  platform::File f = platform::OpenFileNoFollow(platform::JoinPath(dir, "SFIELDS.DEF"), ec);
  if (!f.IsOpen()) return TDefsResult::kCannotOpen;
  uint8_t rec[kSFieldSize];
  // Record 0 is the header, so the scan starts at byte 41. A short read, as at the end of the
  // file, ends it, and the first record with byte 37 set wins.
  for (uint64_t i = 1;; ++i) {
    const long long got = f.ReadAt(i * kSFieldSize, rec, kSFieldSize, ec);
    if (got != static_cast<long long>(kSFieldSize)) break;
    if (rec[37] != 0) {
      criterion.tag = GetU16(rec + 38);
      criterion.code = static_cast<char>(rec[40]);
      return TDefsResult::kFound;
    }
  }
  // Running off the end is a plain not-found, so the short read's code is not passed on.
  ec.clear();
  return TDefsResult::kNotFound;
}

TDefsResult FindCriterionLanguage(const std::string& dir, TCriterion& criterion,
                                  std::error_code& ec) {
  platform::File f = platform::OpenFileNoFollow(platform::JoinPath(dir, "FDT.DEF"), ec);
  if (!f.IsOpen()) return TDefsResult::kCannotOpen;
  uint8_t header[kFdtHeaderSize];
  if (f.ReadAt(0, header, kFdtHeaderSize, ec) != static_cast<long long>(kFdtHeaderSize)) {
    return TDefsResult::kNotFound;
  }
  const uint16_t fields = GetU16(header + 31);
  uint64_t pos = kFdtHeaderSize;
  for (uint16_t i = 0; i < fields; ++i) {
    uint8_t field[kFdtFieldSize];
    if (f.ReadAt(pos, field, kFdtFieldSize, ec) != static_cast<long long>(kFdtFieldSize)) break;
    pos += kFdtFieldSize;
    const uint8_t subfields = field[44];
    if (GetU16(field) != criterion.tag) {
      // A non-matching field's subfield entries follow it and are skipped unread: 3 subfields move
      // pos on by 3 * 37 = 111 bytes.
      pos += uint64_t{subfields} * kFdtSubfieldSize;
      continue;
    }
    for (uint8_t j = 0; j < subfields; ++j) {
      uint8_t sub[kFdtSubfieldSize];
      if (f.ReadAt(pos, sub, kFdtSubfieldSize, ec) != static_cast<long long>(kFdtSubfieldSize)) {
        break;
      }
      pos += kFdtSubfieldSize;
      if (static_cast<char>(sub[0]) == criterion.code) {
        criterion.persian = sub[32] != 0;
        return TDefsResult::kFound;
      }
    }
    // The tag is matched before its subfields are read, so a later field with the same tag is
    // never searched.
    break;  // only the first field with the tag counts
  }
  ec.clear();
  return TDefsResult::kNotFound;
}

bool ReadDictionaryHeader(const std::string& dir, TDictionaryHeader& header, std::error_code& ec) {
  platform::File f = platform::OpenFileNoFollow(platform::JoinPath(dir, "CTRLD.DAT"), ec);
  if (!f.IsOpen()) return false;
  // 37 bytes, so the read ends with the 4-byte validity value at 33.
  uint8_t bytes[kCtrldValidity + 4];
  const long long got = f.ReadAt(0, bytes, sizeof bytes, ec);
  if (got != static_cast<long long>(sizeof bytes)) {
    if (!ec) ec = std::make_error_code(std::errc::io_error);
    return false;
  }
  header.last_searchable = static_cast<int32_t>(GetU32(bytes + kCtrldLastSearchable));
  header.validity = static_cast<int32_t>(GetU32(bytes + kCtrldValidity));
  return true;
}

}  // namespace orv::master
