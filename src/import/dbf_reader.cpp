/*
 * Parses a dBASE table's header and field descriptors in the constructor, then reads fixed-length
 * records by position and splits each into trimmed, non-empty values tagged by field number. The
 * constructor sets ready_ only after every check passes, and each reading method refuses while it
 * is unset. Open and Close count nesting, so FieldSurvey can hold one file handle while the
 * survey's calls to Next only adjust the count. Next walks next_ from 1 and Rewind resets it;
 * ReadRecord reads any record directly without moving it.
 */
#include "import/dbf_reader.h"

#include "platform/byte_order.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

// The fixed header and each field descriptor are 32 bytes; the descriptors start right after the
// header.
constexpr size_t kHeader = 32;
constexpr size_t kDescriptor = 32;
constexpr uint32_t kMaxRecordLength = 65000;
constexpr uint8_t kHeaderEnd = 0x0D;

constexpr std::string_view kCannotOpen = "خطا حين دستيبابى به فايل DBF.";
constexpr std::string_view kCannotReadHeader = "خطا حين خواندن Header فايل DBF.";
constexpr std::string_view kTooManyFields =
    "تعداد فيلدهاى موجود در فايل DBF بيش از گنجايش سيستم (??"
    "?) مىباشد.";
constexpr std::string_view kNoFields = "فايل DBF فاقد فيلد مىباشد.";
constexpr std::string_view kRecordTooLarge =
    "اندازه رکورد موجود در فايل DBF بيش از گنجايش سيستم (64 کيلوبايت) مىباشد.";
constexpr std::string_view kCannotReadFields = "خطا حين خواندن فهرست فيلدهاى فايل DBF.";
constexpr std::string_view kCannotReadRecord = "خواندن از فايل DBF ميسر نيست.";
constexpr std::string_view kFieldsBeyondRecord =
    "مجموع اندازه فيلدهاى فايل DBF از اندازه رکورد آن بيشتر است.";

bool IsPad(uint8_t c) { return c == 0 || c == ' '; }

// Strips zero bytes and blanks from both ends of n bytes; input that is all padding gives an empty
// view.
std::string_view Trim(const uint8_t* p, size_t n) {
  size_t b = 0, e = n;
  while (b < e && IsPad(p[b])) ++b;
  while (e > b && IsPad(p[e - 1])) --e;
  return std::string_view(reinterpret_cast<const char*>(p) + b, e - b);
}

}  // namespace

TDBFMngr::TDBFMngr(std::string path) : path_(std::move(path)) {
  std::error_code ec;
  platform::File f = platform::File::OpenRead(path_, ec);
  if (!f.IsOpen()) {
    ShowError(std::string(kCannotOpen) + "\r\n" +
              IOErrorText(ec, TFileAction::kOpening, path_));
    return;
  }
  uint8_t header[kHeader];
  if (f.ReadAt(0, header, kHeader, ec) != static_cast<long long>(kHeader)) {
    ShowError(std::string(kCannotReadHeader) + "\r\n" + path_);
    return;
  }
  // Header fields: the record count is read at byte 4, the header length at byte 8 and the record
  // length at byte 10.
  record_count_ = GetU32(header + 4);
  header_length_ = GetU16(header + 8);
  record_length_ = GetU16(header + 10);
  // The descriptors fill the header up to its last byte, the header's end mark.
  const int32_t h1 = static_cast<int32_t>(header_length_) - 1;
  // h1 counts the fixed header and descriptors without the end mark. The limit allows 255 fields:
  // h1 = 8223 gives 8223 / 32 - 1 = 255, while 8224 would give 256.
  if (h1 >= 8224) {
    ShowError(kTooManyFields);
    return;
  }
  // Subtracts the fixed header's 32 bytes. For example, a 97-byte header gives h1 = 96 and n = 96
  // / 32 - 1 = 2 descriptors.
  const int32_t n = h1 / 32 - 1;
  if (n <= 0) {
    ShowError(kNoFields);
    return;
  }
  if (record_length_ > kMaxRecordLength) {
    ShowError(kRecordTooLarge);
    return;
  }
  std::vector<uint8_t> descriptors(size_t(n) * kDescriptor);
  if (f.ReadAt(kHeader, descriptors.data(), descriptors.size(), ec) !=
      static_cast<long long>(descriptors.size())) {
    ShowError(kCannotReadFields);
    return;
  }
  // Byte 0 of every record is the deletion mark, so the first field starts at 1 and each later
  // field starts right after the one before it.
  uint32_t offset = 1;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* d = descriptors.data() + size_t(i) * kDescriptor;
    // Tables whose header holds more than the descriptors (a back link after the end mark)
    // have no fields past the end mark.
    if (d[0] == kHeaderEnd) break;
    TField field;
    field.name = std::string(Trim(d, 11));
    // The name comes from the descriptor's first 11 bytes and the length from byte 16.
    field.offset = offset;
    field.length = d[16];
    offset += field.length;
    fields_.push_back(std::move(field));
  }
  if (fields_.empty()) {
    ShowError(kNoFields);
    return;
  }
  // offset now stands one past the last field, so it may equal the record length but not exceed
  // it.
  if (offset > record_length_) {
    ShowError(kFieldsBeyondRecord);
    return;
  }
  // buffer_ holds exactly one record, which is the amount Load asks the file for.
  buffer_.resize(record_length_);
  ready_ = true;
}

std::string TDBFMngr::FieldName(int position) const {
  // Positions outside 1 to FieldCount give an empty name rather than failing.
  if (position < 1 || position > FieldCount()) return {};
  return fields_[position - 1].name;
}

bool TDBFMngr::Open() {
  // A nested Open only counts; the file is opened once, by the outermost call.
  if (opens_ > 0) {
    ++opens_;
    return true;
  }
  std::error_code ec;
  file_ = platform::File::OpenRead(path_, ec);
  if (!file_.IsOpen()) {
    ShowError(std::string(kCannotOpen) + "\r\n" +
              IOErrorText(ec, TFileAction::kOpening, path_));
    return false;
  }
  opens_ = 1;
  return true;
}

void TDBFMngr::Close() {
  // A Close with nothing open does nothing.
  if (opens_ > 0 && --opens_ == 0) file_.Close();
}

long long TDBFMngr::Load(uint32_t k, std::error_code& ec) {
  // Records follow the header back to back: with a 97-byte header and 50-byte records, record 3
  // starts at 97 + 2 * 50 = 197. The 64-bit product keeps large offsets from wrapping.
  const uint64_t at = header_length_ + uint64_t{k - 1} * record_length_;
  return file_.ReadAt(at, buffer_.data(), buffer_.size(), ec);
}

void TDBFMngr::Split(TImpRecord& record) const {
  record.Clear();
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TField& f = fields_[i];
    // A field that is all padding adds no entry, so the tags in record.dir can have gaps.
    std::string_view value = Trim(buffer_.data() + f.offset, f.length);
    if (value.empty()) continue;
    // The fields fit in the record (at most 65000 bytes), so the data stays within 65530.
    record.dir.push_back({static_cast<uint16_t>(i + 1), static_cast<uint16_t>(record.data.size()),
                          static_cast<uint16_t>(value.size())});
    record.data.append(value);
  }
}

bool TDBFMngr::ReadRecord(uint32_t k, TImpRecord& record) {
  record.Clear();
  // When the constructor refused, it already showed why, so only a ready manager shows a message
  // here.
  if (!ready_ || k < 1 || k > record_count_ || !Open()) {
    if (ready_) ShowError(kCannotReadRecord);
    return false;
  }
  std::error_code ec;
  const long long got = Load(k, ec);
  Close();
  // A short read and a read error both fail; only the read error shows the system's error text.
  if (got != static_cast<long long>(record_length_)) {
    ShowError(got < 0 ? IOErrorText(ec, TFileAction::kReading, path_)
                      : std::string(kCannotReadRecord));
    return false;
  }
  Split(record);
  return true;
}

bool TDBFMngr::Rewind() {
  skipped_.Clear();
  next_ = 1;
  return ready_;
}

TReadResult TDBFMngr::Next(TImpRecord& record) {
  record.Clear();
  // A manager that is not ready reads as an empty table.
  if (!ready_ || next_ > record_count_) return TReadResult::kEnd;
  if (!Open()) return TReadResult::kFailed;
  std::error_code ec;
  const uint32_t k = next_;
  const long long got = Load(k, ec);
  Close();
  if (got < 0) {
    ShowError(IOErrorText(ec, TFileAction::kReading, path_));
    return TReadResult::kFailed;
  }
  // A short record ends the pass. It is logged with its file offset and the bytes found, and next_
  // moves past the last record so the following Next returns kEnd.
  if (got != static_cast<long long>(record_length_)) {
    const uint64_t at = header_length_ + uint64_t{k - 1} * record_length_;
    skipped_.Add({at, static_cast<uint64_t>(got), k,
                  "record " + std::to_string(k) + " of " + std::to_string(record_count_) +
                      " is cut short: the file ends after " + std::to_string(got) + " of its " +
                      std::to_string(record_length_) + " bytes"});
    next_ = record_count_ + 1;
    return TReadResult::kFailed;
  }
  ++next_;
  Split(record);
  return TReadResult::kRecord;
}

std::optional<TSurveyResult> TDBFMngr::FieldSurvey(uint8_t separator) {
  // Opening here holds the file for the whole survey; the Open and Close inside each Next then
  // only change the nesting count.
  if (!ready_ || !Open()) return std::nullopt;
  std::optional<TSurveyResult> result =
      SurveyReader(*this, separator, [this](uint16_t tag) { return FieldName(tag); });
  Close();
  return result;
}

}  // namespace orv
