#pragma once
// The byte layouts of MASTER.DAT and XREF.DAT, shared by their readers and writers.
//
// MASTER.DAT is made of 512-byte blocks numbered from 1; (block b, offset f) is byte
// (b - 1) * 512 + f. Its first 16 bytes are the control record; records follow, each a
// leader, a directory and the data. XREF.DAT is a sequence of 512-byte blocks of 128
// little-endian 32-bit values: value 0 of block k is k (-k in the last block), values 1 to 127
// the pointers of MFNs (k - 1) * 127 + 1 to k * 127. All arithmetic on positions is done in
// 64 bits: the pointer of an MFN above 532,676,609 lies beyond 2^31 in XREF.DAT.

#include <cstdint>
#include <string_view>

namespace orv::master {

constexpr uint32_t kBlockSize = 512;
constexpr int64_t kPointersPerBlock = 127;
constexpr uint32_t kControlSize = 16;
constexpr uint32_t kLeaderSize = 18;
constexpr uint32_t kEntrySize = 6;
constexpr int kMaxFields = 500;
constexpr uint32_t kMaxDataBytes = 65530;
// The master file may not grow to this size.
constexpr uint64_t kMaxMasterSize = uint64_t{1} << 29;
// A record's first byte lies at or after this position.
constexpr uint64_t kFirstRecordPos = 16;
// The pointer of a physically deleted record.
constexpr int32_t kPhysicallyDeleted = -2048;
// A record written by the reorganization starts at an offset of at most this in its block.
constexpr uint32_t kLastStartOffset = 498;

// Control record offsets.
constexpr uint32_t kCtlNextMfn = 4;
constexpr uint32_t kCtlNextBlock = 8;
constexpr uint32_t kCtlNextOffset = 12;
constexpr uint32_t kCtlFileType = 14;

// Leader offsets.
constexpr uint32_t kLdrMfn = 0;
constexpr uint32_t kLdrMfrl = 4;
constexpr uint32_t kLdrBackBlock = 6;
constexpr uint32_t kLdrBackOffset = 10;
constexpr uint32_t kLdrBase = 12;
constexpr uint32_t kLdrNvf = 14;
constexpr uint32_t kLdrStatus = 16;

// Byte position of MFN m's pointer in XREF.DAT (m >= 1).
constexpr uint64_t XrefOffset(int64_t m) {
  return 4 * static_cast<uint64_t>(m + (m - 1) / kPointersPerBlock);
}

// The highest MFN whose pointer lies wholly inside an XREF.DAT of `size` bytes.
constexpr int64_t XrefCapacity(uint64_t size) {
  const auto blocks = static_cast<int64_t>(size / kBlockSize);
  const auto values = static_cast<int64_t>((size % kBlockSize) / 4);
  return blocks * kPointersPerBlock + (values > 1 ? values - 1 : 0);
}

// The most records a MASTER.DAT of `size` bytes can hold: each takes at least a leader of a
// record without fields, after the control record.
constexpr int64_t MasterCapacity(uint64_t size) {
  return size > kControlSize ? static_cast<int64_t>((size - kControlSize) / kLeaderSize) : 0;
}

// A pointer taken apart: p = B * 2048 + F with 0 <= F < 2048.
struct TPointer {
  int64_t block = 0;   // B (may be negative)
  uint32_t offset = 0; // F mod 512: the flags 512 and 1024 are ignored

  static TPointer From(int32_t p) {
    TPointer t;
    const int64_t v = p;
    t.block = v >= 0 ? v / 2048 : -((-v + 2047) / 2048);
    t.offset = static_cast<uint32_t>((v - t.block * 2048) % kBlockSize);
    return t;
  }
  bool Deleted() const { return block < 0; }
  // Byte position of the record: (|B| - 1) * 512 + offset; negative for B = 0.
  int64_t Position() const {
    const int64_t b = block < 0 ? -block : block;
    return (b - 1) * int64_t{kBlockSize} + offset;
  }
};

// The rules a record must obey to be readable, in the order they are applied.
enum class TRule : uint8_t {
  kNone = 0,
  kXrefRead = 1,
  kXrefZero = 2,
  kPhysicallyDeleted = 3,
  kSeekBelowMinimum = 4,
  kLeaderRead = 5,
  kMfnMismatch = 6,
  kMfrlOdd = 7,
  kNvfNegative = 8,
  kNvfTooLarge = 9,
  kBaseMismatch = 10,
  kBaseBeyondMfrl = 11,
  kBeyondFileSize = 12,
  kDirectoryRead = 13,
  kTagRange = 14,
  kStartBeyond = 15,
  kLengthZero = 16,
  kLengthBeyond = 17,
  kDataRead = 18,
};

constexpr int kRuleCount = 18;

// The log's message of a broken rule.
constexpr std::string_view RuleMessage(TRule rule) {
  switch (rule) {
    case TRule::kNone: return "";
    case TRule::kXrefRead: return "Error while reading from XRF file";
    case TRule::kXrefZero: return "XRF value is zero";
    case TRule::kPhysicallyDeleted: return "Record is physically deleted";
    case TRule::kSeekBelowMinimum: return "Master file seek pos less than minimum";
    case TRule::kLeaderRead: return "Error while reading from master file";
    case TRule::kMfnMismatch: return "Leader MFN does not match the rec num";
    case TRule::kMfrlOdd: return "Leader MFRL is not even";
    case TRule::kNvfNegative: return "Leader NVF is negative";
    case TRule::kNvfTooLarge: return "Leader NVF is greater than maximum";
    case TRule::kBaseMismatch: return "Leader Base does not match NVF";
    case TRule::kBaseBeyondMfrl: return "Leader MFRL does not match NVF";
    case TRule::kBeyondFileSize: return "Record beyond file size";
    case TRule::kDirectoryRead: return "Error while reading from master file";
    case TRule::kTagRange: return "Field Tag out of range";
    case TRule::kStartBeyond: return "Field Start beyond record";
    case TRule::kLengthZero: return "Field Len zero";
    case TRule::kLengthBeyond: return "Field Len beyond record";
    case TRule::kDataRead: return "Error while reading from master file";
  }
  return "";
}

}  // namespace orv::master
