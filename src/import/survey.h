#pragma once
// The survey pass: which fields (tags) and sub-fields an incoming file holds, as the field
// editor proposes them for a field definition table.
//
// Tags are listed in the order of their first appearance, at most 500. A tag is repeatable
// when it stands in two or more consecutive directory entries of one record (the readers of
// ISO 2709 files hand their entries out sorted by tag, so there any repeat counts). With a
// sub-field separator other than the blank, every separator inside a field (not in its last
// byte) followed by an ASCII letter adds that letter, in upper case, to the tag's sub-fields;
// "@" (the whole field) is always one of them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/encoding_report.h"
#include "import/imp_record.h"
#include "requests/operation_records.h"

namespace orv {

constexpr uint8_t kNoSeparator = ' ';

class TFieldSurvey {
 public:
  explicit TFieldSurvey(uint8_t separator);

  void AddRecord(const TImpRecord& record);
  size_t TagCount() const { return tags_.size(); }
  uint64_t Records() const { return records_; }

  // The field list: one field per tag, left to right, with one sub-field per identifier
  // from "@" to "Z". `name_of` gives a field's name (a stored name, cut to 30 bytes); when it
  // is empty or gives "", the generated name stands.
  std::vector<TImportFieldEntry> Fields(
      const std::function<std::string(uint16_t tag)>& name_of = {}) const;

 private:
  struct TTag {
    uint16_t tag = 0;
    bool repeatable = false;
    uint32_t set = 1;  // "@"
  };
  uint8_t separator_;
  uint64_t records_ = 0;
  std::vector<TTag> tags_;
  std::vector<int16_t> index_;  // tag -> place in tags_, -1 when not listed
};

// The generated names of surveyed fields and sub-fields (stored names, Persian).
std::string GeneratedFieldName(uint16_t tag);
std::string GeneratedSubFieldName(uint8_t id);  // id in stored form: "@" or "A".."Z"

struct TSurveyResult {
  uint64_t records = 0;
  std::vector<TImportFieldEntry> fields;
  TEncodingReport encoding;  // which character standard the text is in, field by field
};

// Runs a survey pass over the reader from the top of its file. Ends at the end of the file
// or at a failed read (with the records read so far). nullopt when the reader could not
// start its pass. The encoding report splits text at the separator (none: the blank).
std::optional<TSurveyResult> SurveyReader(TImpReader& reader, uint8_t separator,
                                          const std::function<std::string(uint16_t)>& name_of);

}  // namespace orv
