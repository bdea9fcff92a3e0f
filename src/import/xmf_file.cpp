/*
 * Creates, appends to, resizes and reads back the exchange file laid out in xmf_file.h. One
 * constructor writes a new file with a zeroed index and the other checks an existing one; both
 * report any failure and then leave Ready() false. AppendRec, Resize, ReadSlot and ReadRec each
 * bracket their work with the nested Open and Close, so a caller holding the file open across many
 * appends keeps records in pending_ and slots in slots_, which Flush writes records first. Resize
 * flushes and then rebuilds the whole file; Done, Abandon and DoneAndErase end the file's use.
 */
#include "import/xmf_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/diagnostics.h"
#include "platform/import_files.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

// Twenty-four characters and the 1Ah byte; kSignatureSize counts those 25, so the literal's
// terminating zero is never copied or compared.
constexpr char kSignature[] = "TIMU Export File Ver 2.0\x1A";
constexpr size_t kSignatureSize = 25;
constexpr size_t kDescriptionCapacity = 60;
constexpr size_t kFieldHead = 44;
// 6553 slots are 65530 bytes, the same size as a copy chunk.
constexpr size_t kSlotChunk = 6553;
constexpr size_t kCopyChunk = 65530;
constexpr int64_t kMaxOffset = INT32_MAX;

constexpr std::string_view kCannotCreate = "ايجاد فايل صادره ميسر نيست.";
constexpr std::string_view kNotFound = "فايل وارده يافت نشد.";
constexpr std::string_view kBadSignature = "عبارت مشخصه فايل Timu-2 صحيح نيست.";
constexpr std::string_view kBadFile = "ساختار فايل Timu-2 صحيح نيست.";
constexpr std::string_view kTooLarge = "حجم فايل Timu-2 بيش از گنجايش سيستم (2 گيگابايت) مىباشد.";

void PutSlot(uint8_t* p, const TXMFSlot& s) {
  PutU32(p, static_cast<uint32_t>(s.offset));
  PutU32(p + 4, static_cast<uint32_t>(s.length));
  PutU16(p + 8, s.field_count);
}

TXMFSlot GetSlot(const uint8_t* p) {
  return {static_cast<int32_t>(GetU32(p)), static_cast<int32_t>(GetU32(p + 4)), GetU16(p + 8)};
}

// Layout: signature at 0-24, description length at 25, up to 60 description bytes at 26-85, count
// at 86, index offset at 90, and bytes 94-103 left zero.
std::string Header(std::string_view description, int32_t count, int32_t index_offset) {
  uint8_t h[kXMFHeaderSize] = {};
  std::memcpy(h, kSignature, kSignatureSize);
  const size_t n = std::min(description.size(), kDescriptionCapacity);
  h[25] = static_cast<uint8_t>(n);
  std::memcpy(h + 26, description.data(), n);
  PutU32(h + 86, static_cast<uint32_t>(count));
  PutU32(h + 90, static_cast<uint32_t>(index_offset));
  return std::string(reinterpret_cast<const char*>(h), kXMFHeaderSize);
}

}  // namespace

// A two-byte count, then per field 44 bytes of its record, one count byte taken from byte 47 of
// that record, and that many sub-field records; two fields without sub-fields make 2 + 2 x 45 = 92
// bytes.
std::string EncodeXMFFieldTable(const TImpFieldTable& fields) {
  std::string out(2, '\0');
  PutU16(reinterpret_cast<uint8_t*>(out.data()), static_cast<uint16_t>(fields.size()));
  for (const TImportFieldEntry& f : fields) {
    uint8_t r[kFieldRecordSize];
    EncodeFieldRecord(f, r);
    out.append(reinterpret_cast<const char*>(r), kFieldHead);
    out.push_back(static_cast<char>(r[47]));
    for (size_t i = 0; i < r[47]; ++i) {
      uint8_t s[kSubFieldRecordSize];
      EncodeSubFieldRecord(f.SubFields[i], s);
      out.append(reinterpret_cast<const char*>(s), kSubFieldRecordSize);
    }
  }
  return out;
}

TAdminXMFMngr::TAdminXMFMngr(std::string path, const TImpFieldTable& fields, int32_t record_count,
                             std::string_view description)
    : path_(std::move(path)) {
  // Refused before any file is touched.
  if (fields.size() > kFDTMaxFields || record_count < 0) {
    ReportDiagnostic("exchange file: " + std::to_string(fields.size()) + " fields, " +
                     std::to_string(record_count) + " records");
    ShowError(kCannotCreate);
    return;
  }
  fields_ = fields;
  // Sub-fields past the maximum are dropped on the copy, so the caller's table is unchanged and
  // the table never holds more than the reader accepts.
  for (TImportFieldEntry& f : fields_) {
    if (f.SubFields.size() > kFDTMaxSubFields) f.SubFields.resize(kFDTMaxSubFields);
  }
  description_ = std::string(description.substr(0, kDescriptionCapacity));
  const std::string table = EncodeXMFFieldTable(fields_);
  // The index follows the table: three fields without sub-fields make a 137-byte table, so the
  // index starts at 241 and 1000 records end it at 10241.
  const int64_t index_offset = int64_t{kXMFHeaderSize} + static_cast<int64_t>(table.size());
  if (index_offset + int64_t{record_count} * int64_t{kXMFSlotSize} > kMaxOffset) {
    ShowError(kTooLarge);
    return;
  }
  std::error_code ec;
  platform::File f = platform::File::Create(path_, ec);
  if (!f.IsOpen()) {
    ShowError(std::string(kCannotCreate) + "\r\n" +
              IOErrorText(ec, TFileAction::kCreating, path_));
    return;
  }
  record_count_ = record_count;
  index_offset_ = static_cast<int32_t>(index_offset);
  std::string head = Header(description_, record_count_, index_offset_) + table;
  bool ok = f.Write(head.data(), head.size(), ec);
  std::vector<uint8_t> zeros(kSlotChunk * kXMFSlotSize, 0);
  for (int64_t left = record_count_; ok && left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, kSlotChunk));
    ok = f.Write(zeros.data(), n * kXMFSlotSize, ec);
    left -= static_cast<int64_t>(n);
  }
  // A partly written file is removed, and ready_ stays false.
  if (!ok) {
    f.Close();
    platform::RemoveFile(path_, ec);
    ShowError(IOErrorText(ec, TFileAction::kWriting, path_));
    return;
  }
  ready_ = true;
}

TAdminXMFMngr::TAdminXMFMngr(std::string path) : path_(std::move(path)) {
  std::error_code ec;
  platform::File f = platform::File::OpenRead(path_, ec);
  if (!f.IsOpen()) {
    ShowError(std::string(kNotFound) + "\r\n" + IOErrorText(ec, TFileAction::kOpening, path_));
    return;
  }
  const long long size = f.Size(ec);
  uint8_t h[kXMFHeaderSize + 2];
  // The header plus the two-byte field count: 106 bytes.
  if (size < static_cast<long long>(sizeof h) || f.ReadAt(0, h, sizeof h, ec) != sizeof h) {
    Damaged("shorter than its header");
    return;
  }
  if (std::memcmp(h, kSignature, kSignatureSize) != 0) {
    ShowError(kBadSignature);
    return;
  }
  description_ = std::string(reinterpret_cast<const char*>(h + 26),
                             std::min<size_t>(h[25], kDescriptionCapacity));
  const int32_t count = static_cast<int32_t>(GetU32(h + 86));
  const int32_t index_offset = static_cast<int32_t>(GetU32(h + 90));
  const size_t field_count = GetU16(h + kXMFHeaderSize);
  if (count < 0) {
    Damaged("a negative record count");
    return;
  }
  if (field_count > kFDTMaxFields) {
    Damaged(std::to_string(field_count) + " fields");
    return;
  }
  // The field table, read field by field.
  int64_t p = kXMFHeaderSize + 2;
  for (size_t i = 0; i < field_count; ++i) {
    uint8_t r[kFieldRecordSize] = {};
    if (size - p < static_cast<int64_t>(kFieldHead + 1) ||
        f.ReadAt(static_cast<uint64_t>(p), r, kFieldHead + 1, ec) != kFieldHead + 1) {
      {
        Damaged("the file ends inside its field table");
        return;
      }
    }
    const uint8_t subs = r[kFieldHead];
    // Byte 44 held the sub-field count, not record data; it and byte 47 are zeroed before
    // DecodeFieldRecord sees the record, and SubFields is sized from subs below.
    r[kFieldHead] = 0;
    r[47] = 0;
    TImportFieldEntry field;
    DecodeFieldRecord(r, field);
    p += kFieldHead + 1;
    if (subs > kFDTMaxSubFields) {
      {
        Damaged("field " + std::to_string(field.fld_Tag) + " with " + std::to_string(subs) +
                " sub-fields");
        return;
      }
    }
    // At most kFDTMaxSubFields records, each required to lie wholly inside the file.
    const size_t bytes = size_t{subs} * kSubFieldRecordSize;
    std::vector<uint8_t> s(bytes);
    if (size - p < static_cast<int64_t>(bytes) ||
        f.ReadAt(static_cast<uint64_t>(p), s.data(), bytes, ec) != static_cast<long long>(bytes)) {
      {
        Damaged("the file ends inside its field table");
        return;
      }
    }
    field.SubFields.resize(subs);
    for (size_t k = 0; k < subs; ++k)
      DecodeSubFieldRecord(s.data() + k * kSubFieldRecordSize, field.SubFields[k]);
    p += static_cast<int64_t>(bytes);
    fields_.push_back(std::move(field));
  }
  // The index must start exactly where the field table ends.
  if (index_offset != p) {
    {
      Damaged("index offset " + std::to_string(index_offset) +
              " is not the end of the field table (" + std::to_string(p) + ")");
      return;
    }
  }
  // Computed in 64 bits so a large count cannot wrap; records may follow, but the index itself
  // must fit.
  if (int64_t{index_offset} + int64_t{count} * int64_t{kXMFSlotSize} > size) {
    {
      Damaged("an index of " + std::to_string(count) + " slots runs past the end");
      return;
    }
  }
  record_count_ = count;
  index_offset_ = index_offset;
  ready_ = true;
}

TAdminXMFMngr::~TAdminXMFMngr() { file_.Close(); }

// Clears fields_ so a damaged file shows no field table; ready_ is not changed here.
void TAdminXMFMngr::Damaged(const std::string& why) {
  ReportDiagnostic(path_ + ": " + why);
  fields_.clear();
  ShowError(kBadFile);
}

// Only the first Open touches the disk: the file's size becomes where appended records go, with
// nothing waiting.
bool TAdminXMFMngr::Open() {
  if (opens_ > 0) {
    ++opens_;
    return true;
  }
  std::error_code ec;
  file_ = platform::File::OpenReadWrite(path_, ec);
  const long long size = file_.IsOpen() ? file_.Size(ec) : -1;
  if (size < 0) {
    file_.Close();
    ShowError(std::string(kNotFound) + "\r\n" + IOErrorText(ec, TFileAction::kOpening, path_));
    return false;
  }
  size_ = size;
  pending_.clear();
  pending_at_ = size_;
  slots_.clear();
  opens_ = 1;
  return true;
}

void TAdminXMFMngr::Close() {
  if (opens_ > 0 && --opens_ == 0) {
    Flush();
    file_.Close();
  }
}

bool TAdminXMFMngr::FlushSlots(std::error_code& ec) {
  if (slots_.empty()) return true;
  // Waiting slots are consecutive from slots_first_: slots_first_ 5 with three slots writes 30
  // bytes at the index offset + 40.
  const uint64_t at = static_cast<uint64_t>(index_offset_) + uint64_t(slots_first_ - 1) * kXMFSlotSize;
  const bool ok = file_.WriteAt(at, slots_.data(), slots_.size(), ec);
  slots_.clear();
  return ok;
}

bool TAdminXMFMngr::Flush() {
  if (!file_.IsOpen() || (pending_.empty() && slots_.empty())) return true;
  std::error_code ec;
  // The records first, then their slots.
  bool ok = pending_.empty() ||
            file_.WriteAt(static_cast<uint64_t>(pending_at_), pending_.data(), pending_.size(), ec);
  // The disk may start on them now, so that a flush at the end has little left to wait for.
  if (ok && !pending_.empty()) {
    file_.StartWriteback(static_cast<uint64_t>(pending_at_), pending_.size());
  }
  // pending_at_ moves past the records whatever the write gave and the buffer is emptied, so a
  // failure is reported once.
  pending_at_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  ok = ok && FlushSlots(ec);
  slots_.clear();
  if (!ok) {
    // What the file holds is not what was appended: the run that wrote it fails.
    ShowError(IOErrorText(ec, TFileAction::kWriting, path_));
    return false;
  }
  return true;
}

// The Open and Close keep the file open across Flush and the sync; Flush shows its own errors, so
// a message is added here only when the sync set ec.
bool TAdminXMFMngr::Sync() {
  if (!Open()) return false;
  std::error_code ec;
  const bool ok = Flush() && file_.Sync(ec);
  if (!ok && ec) ShowError(IOErrorText(ec, TFileAction::kSaving, path_));
  Close();
  return ok;
}

bool TAdminXMFMngr::AppendRec(int32_t r, const std::vector<TImpDirEntry>& dir,
                              std::string_view data) {
  if (r < 1 || r > record_count_) {
    ShowError("RecNum out of range in \"TAdminXMFMngr.AppendRec\".");
    return false;
  }
  if (!Open()) return false;
  const int64_t p = size_;
  // Three directory entries and 100 data bytes make a 118-byte record whose slot holds (p, 118,
  // 3).
  const int64_t length =
      int64_t{6} * static_cast<int64_t>(dir.size()) + static_cast<int64_t>(data.size());
  // The slot's field count is 16 bits; the record's end must stay within a 32-bit offset.
  if (dir.size() > 65535 || p + length > kMaxOffset) {
    Close();
    ShowError(kTooLarge);
    return false;
  }
  // The record.
  const size_t at = pending_.size();
  pending_.resize(at + static_cast<size_t>(length));
  uint8_t* e = pending_.data() + at;
  for (const TImpDirEntry& d : dir) {
    PutU16(e, d.tag);
    PutU16(e + 2, d.start);
    PutU16(e + 4, d.length);
    e += 6;
  }
  if (!data.empty()) std::memcpy(e, data.data(), data.size());
  size_ += length;
  // Its slot, after the slots of the record numbers before it; another record number, or a
  // full buffer, writes what waits first.
  constexpr size_t kWaitingSlots = kSlotChunk * kXMFSlotSize;
  constexpr size_t kWaitingBytes = size_t{1} << 20;
  bool ok = true;
  // A slot joins the waiting run only as the next record number: with slots_first_ 10 and two
  // slots waiting, only r = 12 joins; anything else, or 6553 waiting slots, flushes records and
  // slots first.
  if (!slots_.empty() && (r != slots_first_ + static_cast<int32_t>(slots_.size() / kXMFSlotSize) ||
                          slots_.size() >= kWaitingSlots)) {
    ok = Flush();
  }
  if (slots_.empty()) slots_first_ = r;
  const size_t s = slots_.size();
  slots_.resize(s + kXMFSlotSize);
  PutSlot(slots_.data() + s,
          {static_cast<int32_t>(p), static_cast<int32_t>(length), static_cast<uint16_t>(dir.size())});
  if (ok && pending_.size() >= kWaitingBytes) ok = Flush();
  if (ok) {
    Close();
    return true;
  }
  // Drops what waits, closes the file and leaves the object not ready.
  Abandon();
  return false;
}

bool TAdminXMFMngr::Extend(int32_t new_count) {
  if (new_count <= record_count_) {
    ShowError("Can not reduce rec count in \"TAdminXMFMngr.Extend\".");
    return false;
  }
  return Resize(new_count);
}

bool TAdminXMFMngr::Shrink(int32_t new_count) {
  if (new_count > record_count_) {
    ShowError("Can not increase rec count in \"TXMFMngr.Shrink\".");
    return false;
  }
  if (new_count == record_count_) return true;
  return Resize(new_count < 0 ? 0 : new_count);
}

// Waiting records and slots go to disk first, so the copy below reads a complete file.
bool TAdminXMFMngr::Resize(int32_t m) {
  if (!Open()) return false;
  if (!Flush()) {
    Close();
    return false;
  }
  std::error_code ec;
  const int64_t old_end = int64_t{index_offset_} + int64_t{record_count_} * kXMFSlotSize;
  const int64_t new_end = int64_t{index_offset_} + int64_t{m} * kXMFSlotSize;
  // Growing from 1000 to 1500 record numbers gives d = 5000, so a record at 20000 moves to 25000;
  // shrinking gives a negative d.
  const int64_t d = new_end - old_end;  // how far the records move
  const long long size = file_.Size(ec);
  if (size < 0) {
    Close();
    ShowError(IOErrorText(ec, TFileAction::kReading, path_));
    return false;
  }
  if (size + d > kMaxOffset) {
    Close();
    ShowError(kTooLarge);
    return false;
  }
  // The new file replaces the old only at Commit, so a failure before it leaves the old file in
  // place.
  platform::TReplacingFile out;
  bool ok = out.Begin(path_, ec);
  std::vector<uint8_t> buf(std::max(kCopyChunk, kSlotChunk * kXMFSlotSize));
  // Header and field table.
  const std::string header = Header(description_, m, index_offset_);
  ok = ok && out.Write(header.data(), header.size(), ec);
  // Bytes 104 up to the index offset are the field table, copied unchanged since the new count
  // does not move it.
  for (int64_t p = kXMFHeaderSize; ok && p < index_offset_;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(index_offset_ - p, kCopyChunk));
    ok = file_.ReadAt(static_cast<uint64_t>(p), buf.data(), n, ec) == static_cast<long long>(n) &&
         out.Write(buf.data(), n, ec);
    p += static_cast<int64_t>(n);
  }
  // The slots kept, moved with their records; then new empty slots.
  const int64_t kept = std::min(record_count_, m);
  for (int64_t s = 0; ok && s < kept;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(kept - s, kSlotChunk));
    const uint64_t at = static_cast<uint64_t>(index_offset_) + uint64_t(s) * kXMFSlotSize;
    ok = file_.ReadAt(at, buf.data(), n * kXMFSlotSize, ec) ==
         static_cast<long long>(n * kXMFSlotSize);
    for (size_t i = 0; ok && i < n; ++i) {
      TXMFSlot slot = GetSlot(buf.data() + i * kXMFSlotSize);
      // Unwritten slots stay all zero; moving them would make them look written.
      if (slot.Written()) {
        slot.offset = static_cast<int32_t>(slot.offset + d);
        PutSlot(buf.data() + i * kXMFSlotSize, slot);
      }
    }
    ok = ok && out.Write(buf.data(), n * kXMFSlotSize, ec);
    s += static_cast<int64_t>(n);
  }
  std::fill(buf.begin(), buf.end(), 0);
  for (int64_t s = kept; ok && s < m;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(m - s, kSlotChunk));
    ok = out.Write(buf.data(), n * kXMFSlotSize, ec);
    s += static_cast<int64_t>(n);
  }
  // The records.
  for (int64_t p = old_end; ok && p < size;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(size - p, kCopyChunk));
    ok = file_.ReadAt(static_cast<uint64_t>(p), buf.data(), n, ec) == static_cast<long long>(n) &&
         out.Write(buf.data(), n, ec);
    p += static_cast<int64_t>(n);
  }
  // The open count survives the swap, so a caller holding the file open still holds it; the Close
  // below balances the Open at the start, and if the path cannot be reopened the count drops to
  // zero.
  const int opens = opens_;
  file_.Close();
  ok = ok && out.Commit(ec);
  // Reopened as the caller had it (the new file, or the old one when that failed).
  file_ = platform::File::OpenReadWrite(path_, ec);
  opens_ = file_.IsOpen() ? opens : 0;
  Close();
  if (!ok) {
    ShowError(IOErrorText(ec, TFileAction::kWriting, path_));
    return false;
  }
  record_count_ = m;
  return true;
}

bool TAdminXMFMngr::ReadSlot(int32_t r, TXMFSlot& slot) {
  slot = {};
  if (r < 1 || r > record_count_) {
    ShowError("RecNum out of range in \"TAdminXMFMngr.ReadRec\".");
    return false;
  }
  if (!Open()) return false;
  if (!Flush()) {
    Close();
    return false;
  }
  std::error_code ec;
  uint8_t b[kXMFSlotSize];
  const bool ok = file_.ReadAt(static_cast<uint64_t>(index_offset_) + uint64_t(r - 1) * 10, b,
                               sizeof b, ec) == static_cast<long long>(sizeof b);
  Close();
  if (!ok) {
    // A short read without an OS error means the file ended inside the index.
    ShowError(ec ? IOErrorText(ec, TFileAction::kReading, path_)
                 : std::string(kBadFile));
    return false;
  }
  slot = GetSlot(b);
  return true;
}

bool TAdminXMFMngr::ReadRec(int32_t r, TImpRecord& record, bool& written) {
  record.Clear();
  written = false;
  TXMFSlot slot;
  if (!ReadSlot(r, slot)) return false;
  if (!slot.Written()) return true;
  const int64_t index_end = int64_t{index_offset_} + int64_t{record_count_} * kXMFSlotSize;
  const int64_t dir_bytes = int64_t{6} * slot.field_count;
  if (!Open()) return false;
  std::error_code ec;
  const long long size = file_.Size(ec);
  // A record must start after the index, hold at least its directory, end inside the file and
  // carry at most kImpMaxData data bytes; field count 2 and length 30 give a 12-byte directory and
  // 18 data bytes.
  if (slot.offset < index_end || slot.length < dir_bytes ||
      int64_t{slot.offset} + slot.length > size || slot.length - dir_bytes > int64_t{kImpMaxData}) {
    Close();
    Damaged("slot " + std::to_string(r) + " points outside the records");
    return false;
  }
  std::string bytes(static_cast<size_t>(slot.length), '\0');
  const bool ok = file_.ReadAt(static_cast<uint64_t>(slot.offset), bytes.data(), bytes.size(),
                               ec) == static_cast<long long>(bytes.size());
  Close();
  if (!ok) {
    ShowError(IOErrorText(ec, TFileAction::kReading, path_));
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  record.data = bytes.substr(static_cast<size_t>(dir_bytes));
  for (size_t i = 0; i < slot.field_count; ++i) {
    TImpDirEntry e{GetU16(p + 6 * i), GetU16(p + 6 * i + 2), GetU16(p + 6 * i + 4)};
    // With 18 data bytes, an entry at 10 of length 9 ends at 19 and marks the file damaged.
    if (size_t{e.start} + e.length > record.data.size()) {
      record.Clear();
      Damaged("record " + std::to_string(r) + ": field " + std::to_string(i + 1) +
              " lies outside its data");
      return false;
    }
    record.dir.push_back(e);
  }
  written = true;
  return true;
}

// Forces the open count to zero whatever nesting callers had, and leaves the object not ready.
void TAdminXMFMngr::Done() {
  Flush();
  opens_ = 0;
  file_.Close();
  fields_.clear();
  ready_ = false;
}

// Dropped first, so Done's Flush writes nothing.
void TAdminXMFMngr::Abandon() {
  pending_.clear();
  slots_.clear();
  Done();
}

void TAdminXMFMngr::DoneAndErase() {
  Done();
  std::error_code ec;
  platform::RemoveFile(path_, ec);
}

}  // namespace orv
