#pragma once
// TAdminXMFMngr: the Timu-2 exchange file (.XMF) that a conversion run writes.
//
//   header (104 bytes): "TIMU Export File Ver 2.0", 1Ah, the description (a length byte and
//     60 bytes, stored form), i32 record count, i32 index offset, 10 zero bytes;
//   field table: u16 field count, then per field the first 44 bytes of its field definition
//     record, its sub-field count and its 37-byte sub-field records;
//   index (at the end of the field table): one 10-byte slot per record number (i32 offset,
//     i32 length = 6 x field count + data length, u16 field count); ten zero bytes: a record
//     number never written;
//   records: anywhere after the index, a directory of 6-byte entries then the data.
//
// Offsets are signed 32-bit: a file that would reach past 2 GiB is refused. Growing or
// shrinking the index writes the whole file anew beside the old one and renames it over it;
// only slots that were written are moved. Records appended while the file is held open are
// written in large pieces, with their slots after them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/fdt_file.h"
#include "import/imp_record.h"
#include "platform/files.h"

namespace orv {

constexpr size_t kXMFHeaderSize = 104;
constexpr size_t kXMFSlotSize = 10;

struct TXMFSlot {
  int32_t offset = 0;
  int32_t length = 0;
  uint16_t field_count = 0;
  bool Written() const { return offset != 0 || length != 0 || field_count != 0; }
};

class TAdminXMFMngr {
 public:
  // Writes a new file: header, field table (at most 500 fields), zeroed index.
  TAdminXMFMngr(std::string path, const TImpFieldTable& fields, int32_t record_count,
                std::string_view description);
  // Opens an existing file and reads its header and field table, checking the signature
  // and that the counts and offsets agree with the file.
  explicit TAdminXMFMngr(std::string path);
  ~TAdminXMFMngr();
  TAdminXMFMngr(const TAdminXMFMngr&) = delete;
  TAdminXMFMngr& operator=(const TAdminXMFMngr&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Path() const { return path_; }
  const std::string& Description() const { return description_; }
  int32_t RecordCount() const { return record_count_; }
  int32_t IndexOffset() const { return index_offset_; }
  const TImpFieldTable& Fields() const { return fields_; }

  // Nested: the first Open opens the file for reading and writing, the last Close writes
  // what waits (showing an error if it cannot) and closes it.
  bool Open();
  void Close();
  // Writes the records and slots that wait in memory; false after an error was shown.
  bool Flush();
  // Flush, then the file's contents to disk (the file open); false after an error was shown.
  bool Sync();

  // Appends record r (1 to the record count) and points its slot at it.
  bool AppendRec(int32_t r, const std::vector<TImpDirEntry>& dir, std::string_view data);
  bool AppendRec(int32_t r, const TImpRecord& record) {
    return AppendRec(r, record.dir, record.data);
  }
  bool Extend(int32_t new_count);
  bool Shrink(int32_t new_count);

  // Reading back: slot r, and the record it points to (false with a message when the slot
  // or the record does not fit the file; an unwritten slot gives an empty record).
  bool ReadSlot(int32_t r, TXMFSlot& slot);
  bool ReadRec(int32_t r, TImpRecord& record, bool& written);

  // Closes the file (what waits is written first); Erase also deletes it; Abandon drops what
  // waits and closes the file, for a run that failed.
  void Done();
  void DoneAndErase();
  void Abandon();

 private:
  bool Resize(int32_t new_count);
  void Damaged(const std::string& why);
  bool FlushSlots(std::error_code& ec);

  std::string path_;
  bool ready_ = false;
  int opens_ = 0;
  platform::File file_;
  std::string description_;
  int32_t record_count_ = 0;
  int32_t index_offset_ = 0;
  TImpFieldTable fields_;
  // While the file is open, appended records wait in memory and go to the file in large
  // writes, and their slots (consecutive record numbers from slots_first_) after them: a slot
  // never points past what the file holds.
  int64_t size_ = 0;  // the file's size with the records that wait
  std::vector<uint8_t> pending_;
  int64_t pending_at_ = 0;
  std::vector<uint8_t> slots_;
  int32_t slots_first_ = 0;
};

// The bytes of the field table as the exchange file holds it.
std::string EncodeXMFFieldTable(const TImpFieldTable& fields);

}  // namespace orv
