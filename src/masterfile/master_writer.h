#pragma once
// Writing a new master file and its cross-reference file (MST.NEW and XRF.NEW): records in
// MFN order, back to back, each starting at an offset of at most 498 within its block, the
// pointers into XRF.NEW block by block. Both files are written through large buffers.

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "masterfile/database_defs.h"
#include "masterfile/file_ops.h"
#include "masterfile/master_format.h"

namespace orv::master {

// A record to write: its leader as read, its directory and its data.
struct TRecordBytes {
  const uint8_t* leader = nullptr;  // kLeaderSize bytes
  const uint8_t* directory = nullptr;
  const uint8_t* data = nullptr;
  uint16_t mfrl = 0;
  uint16_t base = 0;
};

// The placeholder record's text for an unreadable MFN (before it is put into a record).
std::string PlaceholderText(int64_t mfn, bool deleted, const TCriterion& criterion);
// The whole placeholder record (leader, one directory entry, the text).
std::vector<uint8_t> PlaceholderRecord(int64_t mfn, bool deleted, const TCriterion& criterion);

class TMasterWriter {
 public:
  enum class TStatus { kOk, kFull, kWriteFailed };

  explicit TMasterWriter(TFileOps& ops) : ops_(ops) {}

  // Creates the two files with their first block; ec and `which` ("MST" or "XRF") on failure.
  bool Create(const std::string& master_path, const std::string& xref_path, std::error_code& ec,
              std::string& which);
  // Writes MFN m (the next one after the last written) with its deleted flag.
  TStatus Add(int64_t m, const TRecordBytes& record, bool deleted, std::error_code& ec);
  // Writes what is buffered, the final control record and the last XREF block, and flushes
  // both files to disk.
  bool Finish(std::error_code& ec);
  void Close();

  int32_t NextMfn() const { return next_mfn_; }
  uint64_t MasterSize() const { return master_end_; }
  uint64_t XrefSize() const { return xref_written_ + (xref_block_open_ ? kBlockSize : 0); }
  // Where the next record would start.
  uint64_t NextPosition() const {
    return next_offset_ > kLastStartOffset ? uint64_t{static_cast<uint32_t>(next_block_)} * kBlockSize
                                           : uint64_t{static_cast<uint32_t>(next_block_ - 1)} * kBlockSize + next_offset_;
  }

 private:
  bool FlushMaster(std::error_code& ec);
  bool FlushXref(std::error_code& ec);
  void StartXrefBlock(int64_t k);

  TFileOps& ops_;
  platform::File master_;
  platform::File xref_;
  // MST.NEW: bytes before master_flushed_ are in the file; buffer_ holds the rest up to
  // master_end_ (the file's length as a whole number of blocks).
  std::vector<uint8_t> buffer_;
  uint64_t master_flushed_ = 0;
  uint64_t master_end_ = 0;
  uint64_t record_end_ = 0;  // end of the last record written
  int32_t next_mfn_ = 1;
  int32_t next_block_ = 1;
  uint16_t next_offset_ = 16;
  // XRF.NEW: whole blocks before the current one are written or buffered in xref_buffer_.
  std::vector<uint8_t> xref_buffer_;
  uint64_t xref_written_ = 0;  // bytes of XRF.NEW in the file or in xref_buffer_
  uint64_t xref_flushed_ = 0;
  uint8_t block_[kBlockSize] = {};
  int64_t block_number_ = 1;
  bool xref_block_open_ = false;
};

}  // namespace orv::master
