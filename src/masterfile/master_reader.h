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

namespace orv::master {

// A window over a file: the bytes [pos, pos + n) are read in one piece of `capacity` bytes
// (or more, for a longer request) and served from memory while the next requests fall in it.
class TFileWindow {
 public:
  explicit TFileWindow(size_t capacity = size_t{4} << 20) : capacity_(capacity) {}

  // Takes the file (its size is read once, now).
  bool Attach(platform::File file, std::error_code& ec);
  void Close() { file_.Close(); }
  bool IsOpen() const { return file_.IsOpen(); }
  uint64_t Size() const { return size_; }

  // The bytes [pos, pos + n), or nullptr when they are not all in the file or cannot be
  // read (ec then holds the system's error, or is clear at the end of the file). The pointer
  // stays valid until the next call.
  const uint8_t* Get(uint64_t pos, size_t n, std::error_code& ec);

 private:
  platform::File file_;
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
  int64_t live_pointers = 0;      // pointers that are neither 0 nor physically deleted
  int64_t highest = 0;            // the walk covers MFNs 1 to this
  // next MFN - 1 is more than XREF.DAT can hold: the walk stops at the capacity.
  bool Limited() const { return int64_t{next_mfn} - 1 > capacity; }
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

  // Whether MASTER.DAT holds anything beyond its control record (more than one block, or a
  // byte other than 0 after the first 16), whatever the control record says.
  bool MasterHoldsData();

  uint64_t MasterSize() const { return master_.Size(); }
  uint64_t XrefSize() const { return xref_.Size(); }

 private:
  TFileWindow master_;
  TFileWindow xref_;
};

}  // namespace orv::master
