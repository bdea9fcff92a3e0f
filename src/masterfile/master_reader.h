#pragma once
// Reading MASTER.DAT and XREF.DAT: the control record, the highest MFN to walk and the
// records one by one with the rules that make a record readable. Both files are read in
// large windows, so that a walk in MFN order reads each file about once from start to end.

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "masterfile/master_format.h"
#include "platform/files.h"
#include "platform/mapped_file.h"

namespace orv::master {

// A window over a file: the file mapped into memory when it can be, else the bytes
// [pos, pos + n) read in one piece of `capacity` bytes (or more, for a longer request) and
// served from memory while the next requests fall in it.
class TFileWindow {
 public:
  explicit TFileWindow(size_t capacity = size_t{4} << 20) : capacity_(capacity) {}

  // Takes the file (its size is read once, now).
  bool Attach(platform::File file, std::error_code& ec);
  void Close() {
    map_.Unmap();
    file_.Close();
  }
  bool IsOpen() const { return file_.IsOpen(); }
  uint64_t Size() const { return size_; }

  // The bytes [pos, pos + n), or nullptr when they are not all in the file or cannot be
  // read (ec then holds the system's error, or is clear at the end of the file). The pointer
  // stays valid until the next call.
  const uint8_t* Get(uint64_t pos, size_t n, std::error_code& ec) {
    if (map_.IsMapped()) {
      if (n > size_ || pos > size_ - n) return nullptr;
      return map_.Data() + pos;
    }
    if (pos >= start_ && pos - start_ + n <= filled_) return buffer_.data() + (pos - start_);
    return Fill(pos, n, ec);
  }
  // The bytes at pos when they are at hand without reading (nullptr otherwise).
  const uint8_t* Peek(uint64_t pos, size_t n) const {
    if (map_.IsMapped()) return n <= size_ && pos <= size_ - n ? map_.Data() + pos : nullptr;
    return pos >= start_ && pos - start_ + n <= filled_ ? buffer_.data() + (pos - start_) : nullptr;
  }
  // Asks the processor to fetch the bytes at pos (a mapped file only).
  void Prefetch(uint64_t pos) const {
    if (map_.IsMapped() && pos + 64 <= size_) {
      __builtin_prefetch(map_.Data() + pos);
      __builtin_prefetch(map_.Data() + pos + 64);
    }
  }
  // The file was cut short while mapped: what was read past its new end were zeros.
  bool Shrank() const { return map_.Shrank(); }

 private:
  const uint8_t* Fill(uint64_t pos, size_t n, std::error_code& ec);

  platform::File file_;
  platform::MappedFile map_;
  uint64_t size_ = 0;
  size_t capacity_;
  std::vector<uint8_t> buffer_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

// The control record of MASTER.DAT.
struct TControlRecord {
  int32_t next_mfn = 1;
  int32_t next_block = 1;
  uint16_t next_offset = 16;
  uint16_t file_type = 0;
};

// The MFNs a walk covers, and how the control record compares with XREF.DAT.
struct TMfnRange {
  int32_t next_mfn = 1;           // from the control record
  int64_t last_block_mfn = 0;     // highest MFN with a pointer in the last whole block
  int64_t highest_pointer = 0;    // highest MFN with a non-zero pointer anywhere in XREF.DAT
  int64_t capacity = 0;           // highest MFN whose pointer lies inside XREF.DAT
  // The most MFNs the two files could describe: what XREF.DAT holds pointers for, or what
  // MASTER.DAT could hold records for, whichever is more.
  int64_t limit = 0;
  int64_t live_pointers = 0;      // pointers that are neither 0 nor physically deleted
  int64_t highest = 0;            // the walk covers MFNs 1 to this
  // next MFN - 1 is more than files of these sizes could ever hold (a damaged control
  // record): the walk stops at the limit. A next MFN within it is walked to the end, and the
  // MFNs past the end of a short XREF.DAT are reported under rule 1.
  bool Limited() const { return int64_t{next_mfn} - 1 > limit; }
  // The limit is what XREF.DAT holds.
  bool LimitedByXref() const { return limit == capacity; }
  // XREF.DAT has pointers of MFNs at or beyond next MFN.
  bool Beyond() const { return highest_pointer > int64_t{next_mfn} - 1; }
};

// One record as read: the leader (back pointer cleared, status 1 when logically deleted,
// else 0), the directory and the data. The spans stay valid until the next read.
struct TRecordView {
  uint8_t leader[kLeaderSize] = {};
  const uint8_t* directory = nullptr;
  const uint8_t* data = nullptr;
  uint16_t mfrl = 0;
  uint16_t base = 0;
  uint16_t nvf = 0;
  bool deleted = false;   // logically deleted (the pointer's block is negative)
  int32_t pointer = 0;    // the pointer as XREF.DAT holds it
};

// MASTER.DAT and XREF.DAT of one database directory, open for reading.
class TMasterFiles {
 public:
  TMasterFiles();

  // Opens MASTER.DAT, then XREF.DAT, in `dir`. On failure `failed_name` names the file.
  bool Open(const std::string& dir, std::error_code& ec, std::string& failed_name);
  void Close();

  // The control record; false (ec set, EIO for a file under 16 bytes) when it cannot be read.
  bool ReadControl(TControlRecord& control, std::error_code& ec);
  // Scans XREF.DAT once for the range of the walk.
  bool ComputeRange(const TControlRecord& control, TMfnRange& range, std::error_code& ec);

  // Reads MFN m: TRule::kNone when readable (record filled), else the first rule broken.
  TRule ReadRecord(int64_t m, TRecordView& record);

  // A file was cut short by another program during the walk: what was read past its new end
  // read as zeros, and the walk's result does not stand.
  bool Shrank() const;

  // Whether MASTER.DAT holds anything beyond its control record (more than one block, or a
  // byte other than 0 after the first 16), whatever the control record says.
  bool MasterHoldsData();

  uint64_t MasterSize() const { return master_.Size(); }
  uint64_t XrefSize() const { return xref_.Size(); }

 private:
  TFileWindow master_;
  TFileWindow xref_;
  std::error_code read_error_;  // kept: making one per record costs a call
};

}  // namespace orv::master
