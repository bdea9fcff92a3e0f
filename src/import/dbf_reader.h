#pragma once
// TDBFMngr: reads the records of an incoming dBASE table. Field i of the table (from 1)
// becomes the field with tag i; a record is handed out with one entry per non-empty value,
// in field order, its value being the field's bytes without zero bytes and blanks at either
// end. The deletion mark is ignored. Field types are not told apart (memo fields give the
// number that stands in the record).
//
// The header must promise what the records hold: at least one field, at most 255, a record
// length of at most 65000 that holds the deletion mark and every field.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/imp_record.h"
#include "import/survey.h"
#include "platform/files.h"

namespace orv {

class TDBFMngr final : public TImpReader {
 public:
  // Reads the header and the field descriptors; every refusal is shown.
  explicit TDBFMngr(std::string path);
  bool Ready() const { return ready_; }

  // Nested: the first Open opens the file, the last Close closes it.
  bool Open();
  void Close();

  uint32_t RecordCount() const { return record_count_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // The descriptor's name without zero bytes and blanks at either end; position from 1.
  std::string FieldName(int position) const;
  uint32_t HeaderLength() const { return header_length_; }
  uint32_t RecordLength() const { return record_length_; }

  // Record k (from 1). A record the file does not hold whole shows "خواندن از فايل DBF ميسر
  // نيست." and fails.
  bool ReadRecord(uint32_t k, TImpRecord& record);
  // The survey pass over records 1 to the record count, stopping at the first record the
  // file does not hold whole (logged as skipped).
  std::optional<TSurveyResult> FieldSurvey(uint8_t separator);

  // TImpReader: records 1, 2, ... in order.
  bool Rewind() override;
  TReadResult Next(TImpRecord& record) override;

 private:
  struct TField {
    std::string name;
    uint32_t offset = 0;
    uint8_t length = 0;
  };
  // Reads record k; the number of bytes the file held of it, or -1 on a read error.
  long long Load(uint32_t k, std::error_code& ec);
  void Split(TImpRecord& record) const;

  std::string path_;
  bool ready_ = false;
  int opens_ = 0;
  platform::File file_;
  uint32_t record_count_ = 0;
  uint32_t header_length_ = 0;
  uint32_t record_length_ = 0;
  std::vector<TField> fields_;
  std::vector<uint8_t> buffer_;
  uint32_t next_ = 1;  // the record Next reads
};

}  // namespace orv
