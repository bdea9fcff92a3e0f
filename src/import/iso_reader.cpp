#include "import/iso_reader.h"

#include <algorithm>
#include <cstring>

#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr uint8_t kFieldTerminator = 0x1E;
constexpr uint8_t kRecordTerminator = 0x1D;
constexpr size_t kLeader = 24;
constexpr uint32_t kMinRecord = 25;  // the leader and the directory's closing byte
// A record's length has 5 digits; the leader of the record after it is looked at as well.
constexpr uint32_t kMaxLength = 99999;
constexpr size_t kLookAhead = kMaxLength + kLeader;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool Digits(const uint8_t* p, size_t n, uint32_t& value) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsDigit(p[i])) return false;
    v = v * 10 + (p[i] - '0');
  }
  value = v;
  return true;
}

// Whether the eight bytes of x are all digits: each has 3 for its high half, and so has it
// plus 6 (a byte from FAh up, which could carry into the next, fails the first test itself).
inline bool AllDigits(uint64_t x) {
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
  return ((x & kHigh) | (((x + 0x0606060606060606u) & kHigh) >> 4)) == 0x3333333333333333u;
}

// A directory entry of the usual layout, 12 bytes (tag 3 digits, length 4, start 5), read in
// two words; false when one byte is no digit.
inline bool Entry345(const uint8_t* e, uint32_t& tag, uint32_t& length, uint32_t& start) {
  uint64_t head;
  uint32_t tail;
  std::memcpy(&head, e, 8);
  std::memcpy(&tail, e + 8, 4);
  if (!AllDigits(head) || !AllDigits(uint64_t{tail} << 32 | 0x30303030u)) return false;
  auto d = [e](int i) { return static_cast<uint32_t>(e[i] - '0'); };
  tag = d(0) * 100 + d(1) * 10 + d(2);
  length = d(3) * 1000 + d(4) * 100 + d(5) * 10 + d(6);
  start = d(7) * 10000 + d(8) * 1000 + d(9) * 100 + d(10) * 10 + d(11);
  return true;
}

// Positions 0-4, 12-16, 20 and 21 hold digits.
bool LooksLikeLeader(const uint8_t* p, size_t avail) {
  uint32_t v;
  return avail >= kLeader && Digits(p, 5, v) && Digits(p + 12, 5, v) && IsDigit(p[20]) &&
         IsDigit(p[21]);
}

bool ParseRecord(const uint8_t* p, uint32_t length, TImpRecord* record, std::string& why);

// The length on which the parts of the record at p agree: its directory (every entry all
// digits), every field of it that is not empty ending with the field terminator (the
// directory's closing byte) where its entry says, and the record terminator right after the
// field that ends last. 0 when they do not agree (a damaged directory among them), when the
// record has no field, or when the record so found would not be read (more than 99999 bytes,
// or refused as it stands).
uint32_t AgreedLength(const uint8_t* p, size_t avail) {
  uint32_t base = 0;
  if (avail < kLeader || !Digits(p + 12, 5, base) || !IsDigit(p[20]) || !IsDigit(p[21])) {
    return 0;
  }
  const uint32_t len_digits = p[20] - '0';
  const uint32_t start_digits = p[21] - '0';
  if (len_digits == 0 || start_digits == 0) return 0;
  const uint32_t width = 3 + len_digits + start_digits;
  if (base < kMinRecord + width || base > avail) return 0;
  const uint32_t count = (base - kMinRecord) / width;
  if (count > kImpMaxFields) return 0;
  const uint8_t field_terminator = p[base - 1];
  if (IsDigit(field_terminator)) return 0;
  const uint8_t* data = p + base;
  const size_t data_avail = avail - base;
  uint64_t end = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = p + kLeader + size_t{i} * width;
    uint32_t tag = 0, field_length = 0, start = 0;
    if (!Digits(e, 3, tag) || !Digits(e + 3, len_digits, field_length) ||
        !Digits(e + 3 + len_digits, start_digits, start)) {
      return 0;
    }
    if (field_length == 0) continue;
    const uint64_t field_end = uint64_t{start} + field_length;
    if (field_end > data_avail || data[field_end - 1] != field_terminator) return 0;
    end = std::max(end, field_end);
  }
  if (end == 0 || end >= data_avail) return 0;
  const uint8_t last = data[end];
  if (last != kRecordTerminator &&
      (field_terminator == kFieldTerminator || last != field_terminator)) {
    return 0;
  }
  const uint64_t length = base + end + 1;
  if (length > kMaxLength) return 0;
  std::string ignored;
  if (!ParseRecord(p, static_cast<uint32_t>(length), nullptr, ignored)) return 0;
  return static_cast<uint32_t>(length);
}

struct TLength {
  uint32_t length = 0;  // 0: no record begins at p as the file stands
  bool repaired = false;
  uint32_t stated = 0;  // the leader's length, when repaired
};

// The length of the record that begins at p when it matches what the file holds: the record
// ends with the record terminator, or exactly at the end of the file, or where another record
// begins (or with the closing byte, below). When the stated length does not match but the
// record's own parts agree on another one (AgreedLength), the record is taken at that length
// and marked repaired. 0, with the reason, otherwise. `avail` bytes are at hand (fewer than
// kLookAhead only at the end of the file).
TLength MatchingLength(const uint8_t* p, size_t avail, std::string* why) {
  uint32_t length = 0;
  if (avail < 5 || !Digits(p, 5, length)) {
    if (why) *why = "bytes that begin no record";
    return {};
  }
  std::string reason;
  if (length < kMinRecord) {
    if (why) reason = "record length " + std::to_string(length) + " is below 25";
  } else if (length > avail) {
    if (why) {
      reason = "record length " + std::to_string(length) + " runs past the end of the file (" +
               std::to_string(avail) + " bytes left)";
    }
  } else {
    const uint8_t last = p[length - 1];
    if (last == kRecordTerminator || length == avail ||
        LooksLikeLeader(p + length, avail - length)) {
      return {length};
    }
    // Records that end with the directory's closing byte: files that use one terminator for
    // fields and records, and records whose length leaves out a record terminator that
    // follows.
    uint32_t base = 0;
    if (avail >= kLeader && Digits(p + 12, 5, base) && base >= 1 && base <= length &&
        last == p[base - 1] && (last != kFieldTerminator || p[length] == kRecordTerminator)) {
      return {length};
    }
    if (why) {
      reason = "record length " + std::to_string(length) +
               " does not match the record (no terminator at its end and no record after it)";
    }
  }
  // The stated length is wrong (a length counted in characters of multi-byte text, a record
  // terminator that stands a few bytes off): the record's own parts may still say where it
  // ends. Well-formed records never come here.
  if (const uint32_t agreed = AgreedLength(p, avail)) {
    if (why) {
      *why = "record length " + std::to_string(length) +
             " does not match the record; its directory, its field terminators and its record "
             "terminator agree on " +
             std::to_string(agreed);
    }
    return {agreed, true, length};
  }
  if (why) *why = std::move(reason);
  return {};
}

// Checks the record of `length` bytes at p and, when `record` is given, hands it out. False
// with the reason when it is damaged.
bool ParseRecord(const uint8_t* p, uint32_t length, TImpRecord* record, std::string& why) {
  uint32_t base = 0;
  if (!IsDigit(p[10]) || !IsDigit(p[11]) || !Digits(p + 12, 5, base) || !IsDigit(p[20]) ||
      !IsDigit(p[21])) {
    why = "leader: positions 10, 11, 12-16, 20 and 21 must be digits";
    return false;
  }
  if (base < kMinRecord || base > length) {
    why = "leader: base address " + std::to_string(base) + " outside 25.." + std::to_string(length);
    return false;
  }
  const uint32_t len_digits = p[20] - '0';
  const uint32_t start_digits = p[21] - '0';
  if (len_digits == 0 || start_digits == 0) {
    why = "leader: directory entries with a length or start of 0 digits";
    return false;
  }
  const uint32_t width = 3 + len_digits + start_digits;
  const uint32_t count = (base - kMinRecord) / width;
  if (count > kImpMaxFields) {
    why = "directory of " + std::to_string(count) + " entries (at most 500)";
    return false;
  }
  const uint32_t data_length = length - base;
  if (record) {
    record->dir.resize(count);
  }
  const uint8_t* data = p + base;
  const uint8_t closing = p[base - 1];
  const bool usual = len_digits == 4 && start_digits == 5;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = p + kLeader + size_t{i} * width;
    uint32_t tag = 0, field_length = 0, start = 0;
    if (usual ? !Entry345(e, tag, field_length, start)
              : (!Digits(e, 3, tag) || !Digits(e + 3, len_digits, field_length) ||
                 !Digits(e + 3 + len_digits, start_digits, start))) {
      why = "directory entry " + std::to_string(i + 1) + " is not all digits";
      return false;
    }
    if (uint64_t{start} + field_length > data_length) {
      why = "directory entry " + std::to_string(i + 1) + " (tag " + std::to_string(tag) +
            ", start " + std::to_string(start) + ", length " + std::to_string(field_length) +
            ") lies outside the data (" + std::to_string(data_length) + " bytes)";
      return false;
    }
    if (record) {
      // The field's terminator is not part of it; a field written without one keeps its
      // last byte.
      if (field_length > 0) {
        const uint8_t last = data[start + field_length - 1];
        if (last == kFieldTerminator || last == kRecordTerminator || last == closing) {
          --field_length;
        }
      }
      TImpDirEntry& d = record->dir[i];
      d.tag = static_cast<uint16_t>(tag);
      d.start = static_cast<uint16_t>(start);
      d.length = static_cast<uint16_t>(field_length);
    }
  }
  if (data_length > kImpMaxData) {
    why = "record of " + std::to_string(data_length) + " data bytes (at most 65530)";
    return false;
  }
  if (record) {
    // Sorted by tag; entries of one tag keep their order.
    auto& dir = record->dir;
    for (size_t i = 1; i < dir.size(); ++i) {
      if (dir[i].tag >= dir[i - 1].tag) continue;
      TImpDirEntry e = dir[i];
      size_t j = i;
      while (j > 0 && dir[j - 1].tag > e.tag) {
        dir[j] = dir[j - 1];
        --j;
      }
      dir[j] = e;
    }
    record->data.assign(reinterpret_cast<const char*>(data), data_length);
    record->coding = p[9] != 0 ? p[9] : ' ';
  }
  return true;
}

// Whether a good record begins at p, after bytes that were passed over: a record with at
// least one field, well-formed, ending with the record terminator (or, in files that end
// every record with the field terminator, with the byte that ended the stretch before it:
// `before`).
bool BeginsGoodRecord(const uint8_t* p, size_t avail, uint8_t before) {
  const uint32_t length = MatchingLength(p, avail, nullptr).length;
  if (length == 0) return false;
  std::string ignored;
  uint32_t base = 0;
  Digits(p + 12, 5, base);
  if (base < kMinRecord + 3 + 2 || !ParseRecord(p, length, nullptr, ignored)) return false;
  const uint8_t last = p[length - 1];
  return last == kRecordTerminator || (last == before && last == p[base - 1]);
}

}  // namespace

TIsoMngr::TIsoMngr(std::string path) : path_(std::move(path)) {
  std::error_code ec;
  platform::File f = platform::File::OpenRead(path_, ec);
  if (!f.IsOpen()) {
    ShowError("فايل ISO يافت نشد.\r\n" + IOErrorText(ec, TFileAction::kOpening, path_));
    return;
  }
  ready_ = true;
}

bool TIsoMngr::Open() {
  if (opens_ > 0) {
    ++opens_;
    return true;
  }
  std::error_code ec;
  if (!stream_.Open(path_, ec)) {
    ShowError(IOErrorText(ec, TFileAction::kOpening, path_));
    return false;
  }
  opens_ = 1;
  found_ = 0;
  skipped_.Clear();
  return true;
}

void TIsoMngr::Close() {
  if (opens_ > 0 && --opens_ == 0) stream_.Close();
}

void TIsoMngr::ForceClose() {
  opens_ = 0;
  stream_.Close();
}

bool TIsoMngr::Eof() {
  if (!stream_.IsOpen()) return true;
  std::error_code ec;
  return stream_.Ensure(1, ec) <= 0;
}

bool TIsoMngr::Rewind() {
  if (opens_ == 0) return Open();
  std::error_code ec;
  if (!stream_.Rewind(ec)) {
    ShowError(IOErrorText(ec, TFileAction::kReading, path_));
    return false;
  }
  found_ = 0;
  skipped_.Clear();
  return true;
}

TReadResult TIsoMngr::Next(TImpRecord& record) {
  if (!stream_.IsOpen()) return TReadResult::kEnd;
  return Step(stream_, found_, &record);
}

TReadResult TIsoMngr::Step(TStrippedStream& s, uint64_t& found, TImpRecord* record) {
  std::error_code ec;
  std::string why;
  for (;;) {
    long long avail = s.Ensure(kLookAhead, ec);
    if (avail < 0) {
      ShowError(IOErrorText(ec, TFileAction::kReading, path_));
      return TReadResult::kFailed;
    }
    if (avail == 0) return TReadResult::kEnd;
    const uint64_t at = s.FileOffset(s.Position());
    const TLength found_length = MatchingLength(s.Data(), static_cast<size_t>(avail), &why);
    const uint32_t length = found_length.length;
    if (length == 0) {
      // Pass over everything up to the next place where a record begins.
      const bool looked_like_record = avail >= 5 && IsDigit(s.Data()[0]);
      if (looked_like_record) ++found;
      uint8_t before = s.Data()[0];
      s.Advance(1);
      for (;;) {
        avail = s.Ensure(kLookAhead, ec);
        if (avail < 0) {
          ShowError(IOErrorText(ec, TFileAction::kReading, path_));
          return TReadResult::kFailed;
        }
        if (avail == 0) break;
        const uint8_t* p = s.Data();
        // A place where a good record begins (a damaged one there would be taken for part
        // of the stretch: bytes inside a damaged record may look like a leader).
        if (IsDigit(p[0]) && LooksLikeLeader(p, static_cast<size_t>(avail)) &&
            BeginsGoodRecord(p, static_cast<size_t>(avail), before)) {
          break;
        }
        before = p[0];
        s.Advance(1);
      }
      skipped_.Add({at, s.FileOffset(s.Position()) - at, looked_like_record ? found : 0, why});
      continue;
    }
    ++found;
    std::string repair;
    if (found_length.repaired) repair = why;
    const bool good = ParseRecord(s.Data(), length, record, why);
    s.Advance(length);
    if (good) {
      if (found_length.repaired) {
        skipped_.AddRepaired(
            {at, s.FileOffset(s.Position()) - at, found, found_length.stated, std::move(repair)});
      }
      return TReadResult::kRecord;
    }
    skipped_.Add({at, s.FileOffset(s.Position()) - at, found, why});
  }
}

std::optional<uint64_t> TIsoMngr::CountRecords() {
  TStrippedStream s;
  std::error_code ec;
  if (!s.Open(path_, ec)) {
    ShowError(IOErrorText(ec, TFileAction::kOpening, path_));
    return std::nullopt;
  }
  skipped_.Clear();
  uint64_t found = 0;
  uint64_t count = 0;
  for (;;) {
    switch (Step(s, found, nullptr)) {
      case TReadResult::kRecord:
        ++count;
        break;
      case TReadResult::kEnd:
        return count;
      case TReadResult::kFailed:
        return std::nullopt;
    }
  }
}

std::optional<TSurveyResult> TIsoMngr::FieldSurvey(uint8_t separator) {
  std::optional<TSurveyResult> result = SurveyReader(*this, separator, {});
  ForceClose();
  return result;
}

}  // namespace orv
