#pragma once
// LABEL.DEF, the server's label page layouts: a header record, then one record per layout
// (at most 250), each naming a kind of label sheet and giving its page height and the
// rectangles of the labels on one page (at most 1000). Every record is 16067 bytes;
// numbers are little-endian, real values 32-bit floats. The measures are centimetres.
//
//   header   "TIMU Label Page Layout Definition File Ver. 2" 1Ah, then zeros
//   layout   0: name, a length byte + 60 bytes (a stored name)
//            61: f32 page height    65: u16 rectangle count (1 to 1000)
//            67: 1000 x (f32 start X, f32 start Y, f32 width, f32 height), unused ones zero
//
// The file lies in DBLUSER/ of the server's installation folder. Every operation opens it,
// does its work and closes it; every change writes a complete new file and renames it over
// the old one, so a failure never leaves a half-changed file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

constexpr size_t kLabelRecordSize = 16067;
constexpr size_t kLabelSignatureSize = 46;  // the text and its 1Ah
constexpr size_t kLabelNameCapacity = 60;
constexpr int kMaxLabelLayouts = 250;
constexpr int kMaxLabelsPerPage = 1000;
constexpr size_t kLabelNameOffset = 0;
constexpr size_t kLabelPageHeightOffset = 61;
constexpr size_t kLabelCountOffset = 65;
constexpr size_t kLabelRectsOffset = 67;
constexpr size_t kLabelRectSize = 16;
constexpr std::string_view kLabelFileName = "LABEL.DEF";
constexpr std::string_view kLabelFolder = "DBLUSER/";

// One label on the page: where it starts (from the page's left and top edges) and its size.
struct TLabelRect {
  float StartX = 0;
  float StartY = 0;
  float Width = 0;
  float Height = 0;
  bool operator==(const TLabelRect&) const = default;
};

// One layout as the windows see it.
struct TLabelLayout {
  std::string Name;  // stored name: "~" + Persian in the server text form, or Latin (cp1256)
  float PageHeight = 0;
  std::vector<TLabelRect> Rects;
  bool operator==(const TLabelLayout&) const = default;
};

using TLabelRecord = std::array<uint8_t, kLabelRecordSize>;

// The header record: the signature, then zeros.
TLabelRecord LabelHeaderRecord();
// A layout's record built from zero: the name cut to 60 bytes, the rectangles in order
// (at most 1000 are written), the count, zeros elsewhere.
TLabelRecord EncodeLabelLayout(const TLabelLayout& layout);

// A record's fields as stored, without judging them.
std::string LabelRecordName(const TLabelRecord& record);
float LabelRecordPageHeight(const TLabelRecord& record);
uint16_t LabelRecordCount(const TLabelRecord& record);

// The layout of a record; nullopt with `why` (English, for a diagnostic) when the record
// cannot be a layout: a rectangle count outside 1..1000, or a page height or a rectangle's
// value that is not a finite number.
std::optional<TLabelLayout> DecodeLabelLayout(const TLabelRecord& record, std::string& why);

// LABEL.DEF at one path. Failures show their message and abandon the command (EAbort):
// "عبارت مشخصه ..." for a file that is not a layout file (left as it is), the input/output
// error for anything else.
class TLabelFile {
 public:
  explicit TLabelFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // Opens the file for reading and writing and checks its header. A file that does not
  // exist is created (exclusively) holding its header only; any other failure to open it
  // is reported, and nothing is created or changed.
  void OpenOrCreate();
  // Reads every layout record (1-based: record i is layout i). Opens as OpenOrCreate does
  // when `create`, else only reads (a missing file is an error).
  std::vector<TLabelRecord> ReadAll(bool create = true);
  int Count();
  TLabelRecord ReadRecord(int index);
  // The layout of record `index`; a damaged record is reported and abandons the command.
  TLabelLayout ReadLayout(int index);

  // The changes: each writes a complete new file and renames it over the old one.
  void Append(const TLabelRecord& record);
  void Write(int index, const TLabelRecord& record);
  // Nothing happens for an index past the last layout.
  void Delete(int index);

 private:
  struct TContents {
    TLabelRecord header;
    std::vector<TLabelRecord> records;
  };
  TContents Load(bool create);
  void Store(const TContents& contents);

  std::string path_;
};

// The message for a damaged layout record (its number 1-based).
std::string DamagedLayoutText(int index);

}  // namespace orv
