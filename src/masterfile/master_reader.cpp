/*
 * Reads MASTER.DAT and XREF.DAT through two TFileWindow objects, each of which serves byte ranges
 * from a memory map or, when the map failed, from a buffer refilled on a miss. TMasterFiles::Open
 * attaches both windows. ReadControl decodes the first kControlSize bytes, and ComputeRange scans
 * every 4-byte XREF slot once to settle which MFNs a walk covers. ReadRecord then follows an MFN's
 * slot to a position in MASTER.DAT and tests the leader and directory in a fixed order, returning
 * the first rule broken. Pointers from a window, including those left in a TRecordView, are only
 * good until that window's next read.
 */
#include "masterfile/master_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/safe_dir.h"

namespace orv::master {
namespace {

// The read size for a backward jump, so that out-of-order records do not each cost a whole window.
constexpr size_t kSmallRead = size_t{64} << 10;
// How many records ahead of the walk their leaders are fetched.
constexpr int64_t kPrefetchAhead = 64;

// Signed views of the same bytes, for fields whose negative values the checks below must see.
int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }
int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }

}  // namespace

bool TFileWindow::Attach(platform::File file, std::error_code& ec) {
  file_ = std::move(file);
  filled_ = 0;
  start_ = 0;
  const long long size = file_.Size(ec);
  // A negative size is a failure with ec set by Size; the window is left unusable.
  if (size < 0) return false;
  size_ = static_cast<uint64_t>(size);
  std::error_code map_ec;
  // A mapping error is ignored on purpose: the window then falls back to buffered reads, and an
  // empty file is never mapped.
  if (size_ > 0) map_.Map(file_, size_, map_ec);  // else read through the buffer
  return true;
}

const uint8_t* TFileWindow::Fill(uint64_t pos, size_t n, std::error_code& ec) {
  ec.clear();
  // Written as pos > size_ - n so that pos + n cannot wrap. E.g. size 100 and n 8: pos 92 passes,
  // pos 93 returns nullptr with ec clear.
  if (n > size_ || pos > size_ - n) return nullptr;
  // A walk in file order reads whole windows; a jump back (a record rewritten further on
  // and pointed to from before) reads only what it needs, so that records out of order do
  // not cost a whole window each.
  const bool forward = pos >= start_ && pos - start_ <= filled_ + capacity_;
  size_t want = std::max(n, forward ? capacity_ : kSmallRead);
  want = static_cast<size_t>(std::min<uint64_t>(want, size_ - pos));
  if (buffer_.size() < want) buffer_.resize(want);
  // Cleared before the read, so a failed read leaves no stale bytes that Get could serve.
  filled_ = 0;
  const long long got = file_.ReadAt(pos, buffer_.data(), want, ec);
  if (got < 0) return nullptr;
  start_ = pos;
  filled_ = static_cast<size_t>(got);
  if (filled_ < n) return nullptr;  // the file shrank under us
  return buffer_.data();
}

// These capacities size the read buffers and matter only when a file could not be mapped.
TMasterFiles::TMasterFiles() : master_(size_t{64} << 10), xref_(size_t{256} << 10) {}

bool TMasterFiles::Open(const std::string& dir, std::error_code& ec, std::string& failed_name) {
  Close();
  failed_name = "MASTER.DAT";
  platform::File m = platform::OpenFileNoFollow(platform::JoinPath(dir, "MASTER.DAT"), ec);
  if (!m.IsOpen() || !master_.Attach(std::move(m), ec)) return false;
  failed_name = "XREF.DAT";
  platform::File x = platform::OpenFileNoFollow(platform::JoinPath(dir, "XREF.DAT"), ec);
  if (!x.IsOpen() || !xref_.Attach(std::move(x), ec)) {
    master_.Close();
    return false;
  }
  failed_name.clear();
  return true;
}

void TMasterFiles::Close() {
  master_.Close();
  xref_.Close();
}

bool TMasterFiles::ReadControl(TControlRecord& control, std::error_code& ec) {
  const uint8_t* p = master_.Get(0, kControlSize, ec);
  if (!p) {
    // Get leaves ec clear when the file is simply shorter than the control record, so EIO is put
    // in to make every failure carry an error.
    if (!ec) ec = std::make_error_code(std::errc::io_error);
    return false;
  }
  control.next_mfn = GetI32(p + kCtlNextMfn);
  control.next_block = GetI32(p + kCtlNextBlock);
  control.next_offset = GetU16(p + kCtlNextOffset);
  control.file_type = GetU16(p + kCtlFileType);
  return true;
}

bool TMasterFiles::ComputeRange(const TControlRecord& control, TMfnRange& range,
                                std::error_code& ec) {
  range = TMfnRange{};
  range.next_mfn = control.next_mfn;
  const uint64_t size = xref_.Size();
  range.capacity = XrefCapacity(size);
  const uint64_t whole_blocks = size / kBlockSize;
  constexpr size_t kChunk = size_t{1} << 20;  // a whole number of blocks
  // Each piece is cut to a multiple of 4 so no slot straddles two pieces, and the loop ends once
  // fewer than 4 bytes remain. Because kChunk is a whole number of blocks, at % kBlockSize is the
  // same offset it would be in a single pass.
  for (uint64_t pos = 0; pos + 4 <= size; pos += kChunk) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, size - pos)) & ~size_t{3};
    const uint8_t* p = xref_.Get(pos, n, ec);
    if (!p) {
      if (!ec) ec = std::make_error_code(std::errc::io_error);
      return false;
    }
    for (size_t i = 0; i < n; i += 4) {
      const uint64_t at = pos + i;
      const uint64_t in_block = (at % kBlockSize) / 4;
      // The first 4-byte slot of every block is not counted as an MFN's pointer.
      if (in_block == 0) continue;
      const int32_t v = GetI32(p + i);
      if (v == 0) continue;
      const auto block = static_cast<int64_t>(at / kBlockSize);
      const int64_t m = block * kPointersPerBlock + static_cast<int64_t>(in_block);
      range.highest_pointer = std::max(range.highest_pointer, m);
      if (v != kPhysicallyDeleted) ++range.live_pointers;
      // A trailing partial block is never the "last whole block", so its MFNs do not raise
      // last_block_mfn.
      if (whole_blocks > 0 && static_cast<uint64_t>(block) == whole_blocks - 1) {
        range.last_block_mfn = std::max(range.last_block_mfn, m);
      }
    }
  }
  range.limit = std::max(range.capacity, MasterCapacity(master_.Size()));
  // The arithmetic is done in 64 bits so next_mfn - 1 cannot overflow. E.g. limit 1000: next_mfn
  // 5000 gives claimed 1000, while next_mfn 1 gives claimed 0 and highest falls back to the
  // highest pointer found.
  const int64_t claimed = std::min(int64_t{control.next_mfn} - 1, range.limit);
  range.highest = std::max({claimed, range.highest_pointer, int64_t{0}});
  return true;
}

bool TMasterFiles::Shrank() const { return master_.Shrank() || xref_.Shrank(); }

bool TMasterFiles::MasterHoldsData() {
  // More than one block always counts as data; a file no larger than the control record never
  // does. Only sizes between the two are scanned byte by byte.
  if (master_.Size() > kBlockSize) return true;
  if (master_.Size() <= kControlSize) return false;
  std::error_code ec;
  const auto n = static_cast<size_t>(master_.Size());
  const uint8_t* p = master_.Get(0, n, ec);
  if (!p) return true;  // unreadable: assume it held something
  for (size_t i = kControlSize; i < n; ++i) {
    if (p[i] != 0) return true;
  }
  return false;
}

TRule TMasterFiles::ReadRecord(int64_t m, TRecordView& r) {
  std::error_code& ec = read_error_;
  const uint8_t* x = xref_.Get(XrefOffset(m), 4, ec);
  if (!x) return TRule::kXrefRead;
  r.pointer = GetI32(x);
  // The leader of a record some way ahead is fetched from memory while this one is checked,
  // early enough to be there when the walk comes to it (the pages of a file that the
  // system's cache holds are not in the processor's).
  if (const uint8_t* next = xref_.Peek(XrefOffset(m + kPrefetchAhead), 4)) {
    const int64_t at = TPointer::From(GetI32(next)).Position();
    if (at >= 0) master_.Prefetch(static_cast<uint64_t>(at));
  }
  // The tests run in this order and stop at the first failure, so a record is reported under only
  // one rule.
  if (r.pointer == 0) return TRule::kXrefZero;
  if (r.pointer == kPhysicallyDeleted) return TRule::kPhysicallyDeleted;
  const TPointer ptr = TPointer::From(r.pointer);
  const int64_t pos = ptr.Position();
  if (pos < static_cast<int64_t>(kFirstRecordPos)) return TRule::kSeekBelowMinimum;
  const auto upos = static_cast<uint64_t>(pos);
  const uint8_t* l = master_.Get(upos, kLeaderSize, ec);
  if (!l) return TRule::kLeaderRead;
  const uint32_t leader_mfn = GetU32(l + kLdrMfn);
  // MFN 1 is also accepted with 0 in its leader.
  if (!(int64_t{leader_mfn} == m || (m == 1 && leader_mfn == 0))) return TRule::kMfnMismatch;
  const uint16_t mfrl = GetU16(l + kLdrMfrl);
  if (mfrl % 2 != 0) return TRule::kMfrlOdd;
  const int16_t nvf = GetI16(l + kLdrNvf);
  if (nvf < 0) return TRule::kNvfNegative;
  if (nvf > kMaxFields) return TRule::kNvfTooLarge;
  const int16_t base = GetI16(l + kLdrBase);
  // E.g. nvf 3 requires base = kLeaderSize + 3 * kEntrySize exactly.
  if (base != static_cast<int>(kLeaderSize + kEntrySize * nvf)) return TRule::kBaseMismatch;
  if (base > mfrl) return TRule::kBaseBeyondMfrl;
  // The size test comes before fetching mfrl bytes, so a record running past the end is reported
  // as kBeyondFileSize and not as a read failure.
  if (master_.Size() < upos + mfrl) return TRule::kBeyondFileSize;
  // The whole record in one piece: the leader, the directory and the data.
  const uint8_t* rec = master_.Get(upos, mfrl, ec);
  if (!rec) return mfrl < kLeaderSize + kEntrySize * static_cast<uint32_t>(nvf)
                       ? TRule::kDirectoryRead
                       : TRule::kDataRead;
  const uint8_t* dir = rec + kLeaderSize;
  // d is the data length. E.g. d 100, start 90 and len 20 give 110 > 100, so kLengthBeyond. The
  // sum is taken in 32 bits so two uint16 values cannot wrap.
  const uint32_t d = static_cast<uint32_t>(mfrl - base);
  for (int i = 0; i < nvf; ++i) {
    const uint8_t* e = dir + kEntrySize * static_cast<uint32_t>(i);
    const uint16_t tag = GetU16(e);
    const uint16_t start = GetU16(e + 2);
    const uint16_t len = GetU16(e + 4);
    if (tag < 1 || tag > 9999) return TRule::kTagRange;
    if (start >= d) return TRule::kStartBeyond;
    if (len == 0) return TRule::kLengthZero;
    if (uint32_t{start} + len > d) return TRule::kLengthBeyond;
  }
  std::memcpy(r.leader, rec, kLeaderSize);
  // The copied leader has its back-pointer bytes zeroed and its status rewritten from the
  // pointer's deleted flag, so it never keeps the stored values.
  std::memset(r.leader + kLdrBackBlock, 0, 6);
  r.deleted = ptr.Deleted();
  PutU16(r.leader + kLdrStatus, r.deleted ? 1 : 0);
  r.directory = dir;
  r.data = rec + base;
  r.mfrl = mfrl;
  r.base = static_cast<uint16_t>(base);
  r.nvf = static_cast<uint16_t>(nvf);
  return TRule::kNone;
}

}  // namespace orv::master
