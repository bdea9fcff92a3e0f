#pragma once
// TImpConverter: turns one incoming record into the record the exchange file keeps.
//
// Only the fields the table defines (tags 1 to 9999) are kept. Each field is split at the
// method's separator into segments; the byte after a separator names the next segment's
// sub-field (the first segment is "@"). Every segment's text goes through the character and
// direction conversion into the accumulator of its sub-field, and the field is rebuilt as
// the "@" text followed by "^" + letter + text for every other non-empty sub-field, "A" to
// "Z". A record may hold at most 65528 bytes before a sub-field's "^X"; the fields that would
// pass it are left out and the record is flagged.
//
// Accumulators grow at full width; only the record limit bounds them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/fdt_file.h"
#include "import/imp_record.h"
#include "text/import_text.h"

namespace orv {

constexpr size_t kConvRecordLimit = 65528;
constexpr uint16_t kConvMaxTag = 9999;

// What went wrong with one record, beside what was converted.
struct TConvNotes {
  bool over_limit = false;     // fields left out: the record would pass the limit
  size_t fields_left_out = 0;  // how many
  size_t text_cut = 0;         // pieces of text cut by the converters' buffers
  void Clear() { *this = {}; }
  bool Any() const { return over_limit || text_cut != 0; }
};

class TImpConverter {
 public:
  TImpConverter(uint8_t separator, const TImpFieldTable& fields, uint8_t standard,
                bool direction_by_content, uint8_t kind);
  TImpConverter(const TImpConverter&) = delete;
  TImpConverter& operator=(const TImpConverter&) = delete;

  bool Ready() const { return ready_; }
  // The field definition of a tag (1..9999), or nullptr.
  const TImportFieldEntry* Definition(uint16_t tag) const;

  // Converts a record; `out` gets the converted directory and data. False only when the
  // converter is not ready.
  bool ConvertRecord(const TImpRecord& in, TImpRecord& out, TConvNotes& notes);

 private:
  static constexpr int kIds = 27;  // "@", "A".."Z"
  // What converting a field needs of its definition, kept together in a few bytes.
  struct TFieldInfo {
    uint8_t flags = 0;                 // fld_Flags
    bool make_whole = false;           // fld_MakeWholeSubField
    uint8_t whole = 0;                 // where the whole text goes ("*" as "@")
    std::array<uint8_t, kIds> dirs{};  // the direction of each identifier
  };
  // Calls use(id, text) for every segment of a field, from the left.
  template <typename F>
  void ForEachSegment(std::string_view bytes, uint8_t flags, F&& use) const;
  // Converts a field's segments into the accumulators.
  void ConvertField(std::string_view bytes, const TFieldInfo& info, TConvNotes& notes);
  // Converts a field's segments straight into `out` behind its first `used` bytes (which it
  // moves on), "^X" in front of every sub-field but "@", when each goes to the sub-field
  // before it or to a later one; false (with part of the field written) when one goes back
  // to an earlier sub-field. `out` may be longer than what is used: its size is the room.
  bool ConvertFieldInPlace(std::string_view bytes, const TFieldInfo& info, TConvNotes& notes,
                           std::string& out, size_t& used);
  void AddSegment(uint8_t source, uint8_t target, std::string_view text,
                  const std::array<uint8_t, kIds>& dirs, TConvNotes& notes);
  // Appends a piece of text, converted, to `out`.
  void AppendConverted(uint8_t source_dir, std::string_view text, uint8_t target_dir,
                       TConvNotes& notes, std::string& out);
  // The same behind a blank when `out` holds text that does not end with one; nothing (not
  // even the blank) when the piece comes out empty.
  void JoinConverted(uint8_t source_dir, std::string_view text, uint8_t target_dir,
                     TConvNotes& notes, std::string& out);
  // Converts a piece of text into `out`.
  void ConvertText(uint8_t source_dir, std::string_view text, uint8_t target_dir,
                   TConvNotes& notes, std::string& out);
  void ClearAccumulators();

  uint8_t separator_;
  uint8_t standard_;
  bool by_content_;
  TImpFieldTable fields_;
  std::vector<uint16_t> index_;  // tag -> position in fields_ + 1, 0 when undefined
  std::unique_ptr<TImpTextConverter> text_;
  std::vector<TFieldInfo> info_;  // fields_' information, in the same order
  std::array<std::string, kIds> acc_;
  uint32_t filled_ = 0;  // the accumulators that hold text, a bit each
  std::string piece_;  // a segment as converted, kept between segments
  bool ready_ = false;
};

// Reverses a UTF-8 text character by character (bytes that are no valid sequence count as
// one character each).
std::string ReverseUtf8(std::string_view text);
void ReverseUtf8(std::string_view text, std::string& out);

}  // namespace orv
