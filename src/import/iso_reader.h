#pragma once
// TIsoMngr: reads the records of an incoming ISO 2709 file one after another.
//
// A record is a 24-byte leader, a directory of entries (tag: 3 digits, field length: the
// number of digits at leader position 20, start: the number at position 21), the directory's
// closing byte and the data area; CR and LF bytes are taken out of the file wherever they
// stand. A record is handed out with its directory sorted by tag (entries of one tag keep
// their order) and the field lengths without their terminators.
//
// Damaged stretches do not stop a pass: bytes that begin no record, and a record whose
// length does not match what follows it, are passed over up to the next place where a record
// begins; a record whose length is right but whose leader or directory is damaged, or whose
// data area is above 65530 bytes, is passed over whole. Each is logged with its position and
// why (Skipped()). Every good record after them is read. A well-formed file reads exactly as
// its layout says. Memory is bounded whatever the file's size.
//
// A record whose stated length is wrong (counted in characters of multi-byte text, or with
// its record terminator a few bytes before or after where the length says) is still read
// when its own parts agree on another length: every directory entry all digits, every field
// ending with the field terminator where its entry says, and the record terminator right
// after the field that ends last. It is taken at that length and logged as repaired, with its
// position (Skipped().Repaired()). The counting pass, the reading pass and the survey go by
// this one rule, so they find the same records. A record whose directory is damaged does not
// agree with itself and is passed over as before.

#include <cstdint>
#include <optional>
#include <string>

#include "import/byte_stream.h"
#include "import/imp_record.h"
#include "import/survey.h"

namespace orv {

class TIsoMngr final : public TImpReader {
 public:
  // Opens the file once to check that it can be; "فايل ISO يافت نشد." when it can't.
  explicit TIsoMngr(std::string path);
  bool Ready() const { return ready_; }

  // Nested: the first Open opens the file at its start, the matching last Close closes it.
  bool Open();
  void Close();
  void ForceClose();
  // The file is at its end (bytes that begin no record may still be ahead).
  bool Eof();

  // The counting pass, from the start of the file (it does not move the reading position):
  // the number of good records, or nullopt after a read error has been shown.
  std::optional<uint64_t> CountRecords();
  // Reads the next good record (the file opened by Open).
  TReadResult ReadRecord(TImpRecord& record) { return Next(record); }
  // The survey pass from the start of the file.
  std::optional<TSurveyResult> FieldSurvey(uint8_t separator);

  // TImpReader (Rewind opens the file when it is not open).
  bool Rewind() override;
  TReadResult Next(TImpRecord& record) override;

 private:
  TReadResult Step(TStrippedStream& stream, uint64_t& found, TImpRecord* record);

  std::string path_;
  bool ready_ = false;
  int opens_ = 0;
  TStrippedStream stream_;
  uint64_t found_ = 0;  // records found so far in the current pass (refused ones too)
};

}  // namespace orv
