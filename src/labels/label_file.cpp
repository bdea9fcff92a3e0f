/*
 * Reads and rewrites LABEL.DEF as whole records. Load opens or exclusively creates the file,
 * checks its signature and size, and reads the header and every complete layout record; Store
 * joins them back, writes the file atomically and journals the result. Each public operation on
 * TLabelFile runs Load afresh, so no state is kept between calls, and each change is a Load, an
 * edit of the records in memory, then a Store. Layouts and records are converted through fixed
 * offsets, with floats stored as their bit patterns, and every failure ends in FailIO or
 * ShowErrorAndAbort.
 */
#include "labels/label_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "labels/label_texts.h"
#include "journal/journal.h"
#include "platform/byte_order.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

// The fields end to end are the length byte, 60 name bytes, the f32 page height, the u16 count and
// 1000 rectangles of 16 bytes: 1 + 60 + 4 + 2 + 16000 = 16067.
static_assert(kLabelRecordSize ==
              1 + kLabelNameCapacity + 4 + 2 + kMaxLabelsPerPage * kLabelRectSize);

// A file this long holds four times the layouts the program ever writes: it is not a
// layout file, and it is not read into memory.
constexpr size_t kMaxFileSize = 4 * (kMaxLabelLayouts + 1) * kLabelRecordSize;

// A float travels as its bit pattern through the 32-bit byte-order helpers, so the stored bytes do
// not depend on the machine's float layout.
void PutFloat(uint8_t* p, float v) { PutU32(p, std::bit_cast<uint32_t>(v)); }
float GetFloat(const uint8_t* p) { return std::bit_cast<float>(GetU32(p)); }

// Logs the system's message as a diagnostic, then shows the input/output text and abandons the
// command; it never returns, so callers need no code after it.
[[noreturn]] void FailIO(const std::error_code& ec, TFileAction action, const std::string& path) {
  ReportDiagnostic("LABEL.DEF: " + path + ": " + ec.message());
  ShowErrorAndAbort(IOErrorText(ec, action, path));
}

// A read shorter than the 46 signature bytes cannot match; otherwise both the text and the 1Ah
// after it must be present.
bool SignatureMatches(const uint8_t* p, size_t size) {
  if (size < kLabelSignatureSize) return false;
  return std::memcmp(p, labels::kSignature.data(), labels::kSignature.size()) == 0 &&
         p[labels::kSignature.size()] == 0x1A;
}

}  // namespace

TLabelRecord LabelHeaderRecord() {
  static_assert(labels::kSignature.size() + 1 == kLabelSignatureSize);
  TLabelRecord r{};
  std::memcpy(r.data(), labels::kSignature.data(), labels::kSignature.size());
  r[labels::kSignature.size()] = 0x1A;
  return r;
}

TLabelRecord EncodeLabelLayout(const TLabelLayout& layout) {
  TLabelRecord r{};
  // The length byte records only the bytes kept, so a name longer than 60 bytes is stored cut.
  size_t n = std::min(layout.Name.size(), kLabelNameCapacity);
  r[kLabelNameOffset] = static_cast<uint8_t>(n);
  std::memcpy(r.data() + kLabelNameOffset + 1, layout.Name.data(), n);
  PutFloat(r.data() + kLabelPageHeightOffset, layout.PageHeight);
  // Rectangles past 1000 are dropped, so the count written matches what follows; the rest of the
  // record stays zero from r{}.
  size_t count = std::min(layout.Rects.size(), static_cast<size_t>(kMaxLabelsPerPage));
  PutU16(r.data() + kLabelCountOffset, static_cast<uint16_t>(count));
  uint8_t* p = r.data() + kLabelRectsOffset;
  for (size_t i = 0; i < count; ++i, p += kLabelRectSize) {
    const TLabelRect& rect = layout.Rects[i];
    PutFloat(p, rect.StartX);
    PutFloat(p + 4, rect.StartY);
    PutFloat(p + 8, rect.Width);
    PutFloat(p + 12, rect.Height);
  }
  return r;
}

std::string LabelRecordName(const TLabelRecord& record) {
  // A length byte above 60 in a damaged record is capped, so the copy never reads past the name
  // field.
  size_t n = std::min<size_t>(record[kLabelNameOffset], kLabelNameCapacity);
  return std::string(reinterpret_cast<const char*>(record.data() + kLabelNameOffset + 1), n);
}

float LabelRecordPageHeight(const TLabelRecord& record) {
  return GetFloat(record.data() + kLabelPageHeightOffset);
}

uint16_t LabelRecordCount(const TLabelRecord& record) {
  return GetU16(record.data() + kLabelCountOffset);
}

std::optional<TLabelLayout> DecodeLabelLayout(const TLabelRecord& record, std::string& why) {
  TLabelLayout layout;
  layout.Name = LabelRecordName(record);
  layout.PageHeight = LabelRecordPageHeight(record);
  uint16_t count = LabelRecordCount(record);
  // The count is checked before any rectangle is read, so a damaged count cannot resize past the
  // record's 1000 slots.
  if (count < 1 || count > kMaxLabelsPerPage) {
    why = "rectangle count " + std::to_string(count) + " outside 1..1000";
    return std::nullopt;
  }
  if (!std::isfinite(layout.PageHeight)) {
    why = "page height is not a number";
    return std::nullopt;
  }
  layout.Rects.resize(count);
  const uint8_t* p = record.data() + kLabelRectsOffset;
  for (TLabelRect& rect : layout.Rects) {
    rect = {GetFloat(p), GetFloat(p + 4), GetFloat(p + 8), GetFloat(p + 12)};
    if (!std::isfinite(rect.StartX) || !std::isfinite(rect.StartY) ||
        !std::isfinite(rect.Width) || !std::isfinite(rect.Height)) {
      // Rectangles are numbered from 1 in the message: the pointer difference plus one.
      why = "rectangle " + std::to_string(&rect - layout.Rects.data() + 1) +
            " holds a value that is not a number";
      return std::nullopt;
    }
    p += kLabelRectSize;
  }
  return layout;
}

std::string DamagedLayoutText(int index) {
  return "اطلاعات فرم جانمايي برچسب شماره " + std::to_string(index) +
         " در فايل LABEL.DEF نادرست است.";
}

TLabelFile::TContents TLabelFile::Load(bool create) {
  std::error_code ec;
  platform::File file = create ? platform::OpenEntryReadWrite(path_, ec)
                               : platform::OpenEntryRead(path_, ec);
  // Creation is tried only when writing was asked for and the open failed because the file is
  // absent; any other open error reaches FailIO below.
  if (!file.IsOpen() && create && ec == std::errc::no_such_file_or_directory) {
    // Only a file that is not there is created, and only by one station: another that
    // created it meanwhile wins, and its file is opened instead.
    file = platform::File::CreateExclusive(path_, ec);
    if (file.IsOpen()) {
      TLabelRecord header = LabelHeaderRecord();
      // A header that could not be written and synced is removed, so no empty or partial file is
      // left for the next open.
      if (!file.Write(header.data(), header.size(), ec) || !file.Sync(ec)) {
        std::error_code ignored;
        file.Close();
        platform::RemoveFile(path_, ignored);
        FailIO(ec, TFileAction::kCreating, path_);
      }
      // The new file holds the header only, so there is nothing more to read.
      return {header, {}};
    }
    // Any error other than file_exists leaves the file closed and falls through to the opening
    // failure.
    if (ec == std::errc::file_exists) file = platform::OpenEntryReadWrite(path_, ec);
  }
  if (!file.IsOpen()) FailIO(ec, TFileAction::kOpening, path_);

  long long size = file.Size(ec);
  if (size < 0) FailIO(ec, TFileAction::kReading, path_);
  uint8_t head[kLabelSignatureSize] = {};
  long long got = file.ReadAt(0, head, sizeof head, ec);
  if (got < 0) FailIO(ec, TFileAction::kReading, path_);
  // The signature is judged before the size, so a file that is not a layout file gets its own
  // message whatever its length, and it is left unchanged.
  if (!SignatureMatches(head, static_cast<size_t>(got))) ShowErrorAndAbort(labels::kMsgBadSignature);
  // The program writes at most 251 records (the header and 250 layouts), 4,032,817 bytes; the
  // limit is four times that, 16,131,268.
  if (static_cast<unsigned long long>(size) > kMaxFileSize) {
    FailIO(std::make_error_code(std::errc::file_too_large), TFileAction::kReading, path_);
  }

  TContents contents{};
  // A file shorter than one record fills only part of the header; the rest stays zero from
  // contents{}.
  got = file.ReadAt(0, contents.header.data(),
                    std::min<size_t>(kLabelRecordSize, static_cast<size_t>(size)), ec);
  if (got < 0) FailIO(ec, TFileAction::kReading, path_);
  // Whole records only: bytes after the last whole record cannot be a layout.
  size_t records = static_cast<size_t>(size) / kLabelRecordSize;
  if (records > 1) contents.records.resize(records - 1);
  for (size_t i = 0; i < contents.records.size(); ++i) {
    got = file.ReadAt((i + 1) * kLabelRecordSize, contents.records[i].data(), kLabelRecordSize,
                      ec);
    if (got < 0) FailIO(ec, TFileAction::kReading, path_);
    if (static_cast<size_t>(got) != kLabelRecordSize) {
      // The file shrank while it was read.
      FailIO(std::make_error_code(std::errc::io_error), TFileAction::kReading, path_);
    }
  }
  return contents;
}

void TLabelFile::Store(const TContents& contents) {
  std::vector<uint8_t> bytes;
  // Header first, then the layouts in order: element i of records becomes layout i + 1 in the
  // file.
  bytes.reserve((contents.records.size() + 1) * kLabelRecordSize);
  bytes.insert(bytes.end(), contents.header.begin(), contents.header.end());
  for (const TLabelRecord& r : contents.records) bytes.insert(bytes.end(), r.begin(), r.end());
  std::error_code ec;
  // The failure is journaled before FailIO, because FailIO does not return.
  if (!platform::WriteFileAtomically(path_, bytes.data(), bytes.size(), ec)) {
    journal::RecordWork("labels save", path_, journal::kFailed,
                        IOErrorText(ec, TFileAction::kWriting, path_));
    FailIO(ec, TFileAction::kWriting, path_);
  }
  journal::RecordWork("labels save", path_, journal::kDone);
}

void TLabelFile::OpenOrCreate() { Load(true); }

std::vector<TLabelRecord> TLabelFile::ReadAll(bool create) { return Load(create).records; }

// Like every operation below, Count opens with creation allowed, so counting a missing file
// creates it with no layouts.
int TLabelFile::Count() { return static_cast<int>(Load(true).records.size()); }

TLabelRecord TLabelFile::ReadRecord(int index) {
  TContents c = Load(true);
  // Layouts are numbered from 1: index 0 would be the header and is refused, along with any index
  // past the last.
  if (index < 1 || static_cast<size_t>(index) > c.records.size()) {
    FailIO(std::make_error_code(std::errc::invalid_argument), TFileAction::kReading, path_);
  }
  return c.records[static_cast<size_t>(index) - 1];
}

TLabelLayout TLabelFile::ReadLayout(int index) {
  TLabelRecord record = ReadRecord(index);
  std::string why;
  std::optional<TLabelLayout> layout = DecodeLabelLayout(record, why);
  if (!layout) {
    ReportDiagnostic("LABEL.DEF: layout " + std::to_string(index) + ": " + why);
    // The diagnostic carries the English reason; the administrator sees only the numbered damage
    // message.
    ShowErrorAndAbort(DamagedLayoutText(index));
  }
  return std::move(*layout);
}

void TLabelFile::Append(const TLabelRecord& record) {
  TContents c = Load(true);
  c.records.push_back(record);
  Store(c);
}

void TLabelFile::Write(int index, const TLabelRecord& record) {
  TContents c = Load(true);
  if (index < 1 || static_cast<size_t>(index) > c.records.size()) {
    FailIO(std::make_error_code(std::errc::invalid_argument), TFileAction::kWriting, path_);
  }
  c.records[static_cast<size_t>(index) - 1] = record;
  Store(c);
}

void TLabelFile::Delete(int index) {
  TContents c = Load(true);
  // Unlike Write, an index out of range is ignored without a message, and the file is not
  // rewritten.
  if (index < 1 || static_cast<size_t>(index) > c.records.size()) return;
  c.records.erase(c.records.begin() + (index - 1));
  Store(c);
}

}  // namespace orv
