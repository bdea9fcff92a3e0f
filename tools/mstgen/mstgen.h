#pragma once
// Test master files: MASTER.DAT and XREF.DAT built byte by byte, independently of the program's
// own writer, with damage put in on purpose. Used by the tests, the benchmark and the mstgen
// program.
//
// TMasterBuilder makes small files in memory, a record at a time; Generate streams a file of
// any size with a known mix of good, logically deleted and damaged records.

#include <cstdint>
#include <string>
#include <vector>

namespace orv::mstgen {

struct TField {
  uint16_t tag = 0;
  std::string text;
};

// A record's bytes: leader (MFN, MFRL, back pointer 0, Base, NVF, status), directory, data.
std::vector<uint8_t> MakeRecord(uint32_t mfn, const std::vector<TField>& fields,
                                uint16_t status = 0);

// The pointer of a record at byte position `pos` (block pos / 512 + 1, offset pos % 512);
// negative block for a logically deleted record.
int32_t PointerAt(uint64_t pos, bool deleted = false);

class TMasterBuilder {
 public:
  TMasterBuilder();

  // Puts the record's bytes at the end of the master file (at an even position) and returns
  // that position.
  uint64_t Append(const std::vector<uint8_t>& record);
  // Appends and points MFN m at it; the control record's next MFN follows the highest MFN.
  uint64_t Add(int64_t m, const std::vector<uint8_t>& record, bool deleted = false);
  void SetPointer(int64_t m, int32_t pointer);
  void SetNextMfn(int32_t next_mfn);

  // The two files' bytes: MASTER.DAT padded to whole blocks, XREF.DAT as whole blocks (the
  // last with a negative first value), at least one block.
  std::vector<uint8_t> Master() const;
  std::vector<uint8_t> Xref() const;
  // Writes MASTER.DAT and XREF.DAT into dir.
  bool Save(const std::string& dir, std::string& error) const;

  std::vector<uint8_t>& RawMaster() { return master_; }
  int32_t NextMfn() const { return next_mfn_; }

 private:
  std::vector<uint8_t> master_;
  std::vector<int32_t> pointers_;  // index m - 1
  int32_t next_mfn_ = 1;
  bool next_set_ = false;
};

// Damage that Generate puts into records, each caught by one rule of the reader.
enum class TDamage : uint8_t {
  kNone = 0,
  kXrefZero = 2,
  kPhysicallyDeleted = 3,
  kSeekBelowMinimum = 4,
  kMfnMismatch = 6,
  kMfrlOdd = 7,
  kNvfNegative = 8,
  kNvfTooLarge = 9,
  kBaseMismatch = 10,
  kBaseBeyondMfrl = 11,
  kTagRange = 14,
  kStartBeyond = 15,
  kLengthZero = 16,
  kLengthBeyond = 17,
};

struct TGenOptions {
  int64_t records = 1000;          // MFNs 1 to records
  uint64_t target_bytes = 0;       // when not 0: records until MASTER.DAT reaches this size
  uint32_t seed = 1;
  uint32_t damaged_per_mille = 10;  // damaged records per thousand
  uint32_t deleted_per_mille = 20;  // logically deleted (readable) records per thousand
  uint32_t max_fields = 12;
  uint32_t max_field_length = 120;
};

struct TGenResult {
  int64_t records = 0;
  int64_t damaged = 0;
  int64_t deleted = 0;
  uint64_t master_bytes = 0;
  uint64_t xref_bytes = 0;
  // The damaged MFNs with the rule that catches each, in MFN order.
  std::vector<std::pair<int64_t, TDamage>> expected;
};

// Writes MASTER.DAT and XREF.DAT of a generated database into dir.
bool Generate(const std::string& dir, const TGenOptions& options, TGenResult& result,
              std::string& error);

}  // namespace orv::mstgen
