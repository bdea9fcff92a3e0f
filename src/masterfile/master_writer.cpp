/*
 * Lays out a new master file and its cross-reference file as records arrive in MFN order. Create
 * writes a first block to each file, then keeps the master's first block in buffer_ and the first
 * cross-reference block in block_. Add copies each record into buffer_ right after the previous
 * one and puts its signed pointer into block_, moving each finished cross-reference block into
 * xref_buffer_. Both buffers go to disk once they reach kFlushAt. Finish writes what is left, the
 * final control record and the open cross-reference block, then syncs both files.
 */
#include "masterfile/master_writer.h"

#include <algorithm>
#include <cstring>

#include "masterfile/master_texts.h"
#include "platform/byte_order.h"
#include "text/display_text.h"

namespace orv::master {
namespace {

// Add flushes a buffer once it holds this many bytes (4 MiB).
constexpr size_t kFlushAt = size_t{4} << 20;

// Rounds up to a whole number of blocks: 0 stays 0, 1 becomes kBlockSize, and an exact multiple is
// kept.
uint64_t RoundUpToBlock(uint64_t n) { return (n + kBlockSize - 1) / kBlockSize * kBlockSize; }

}  // namespace

std::string PlaceholderText(int64_t mfn, bool deleted, const TCriterion& criterion) {
  std::string text;
  if (criterion.persian) {
    text = DisplayToServerText(
        std::string(deleted ? master_text::kPlaceholderDeletedFa : master_text::kPlaceholderFa) +
        std::to_string(mfn));
  } else {
    text = std::string(deleted ? master_text::kPlaceholderDeletedEn : master_text::kPlaceholderEn) +
           std::to_string(mfn);
  }
  // A criterion code other than '@' puts '^' and that code before the text, and an odd length is
  // then made even with a trailing '.'.
  if (criterion.code != '@') text = std::string("^") + criterion.code + text;
  if (text.size() % 2 != 0) text += '.';
  return text;
}

std::vector<uint8_t> PlaceholderRecord(int64_t mfn, bool deleted, const TCriterion& criterion) {
  const std::string text = PlaceholderText(mfn, deleted, criterion);
  // The record is 24 bytes of leader and one directory entry, followed by the text. mfrl is the
  // whole size and base is 24, so the data starts right after the entry.
  std::vector<uint8_t> r(24 + text.size(), 0);
  PutU32(r.data() + kLdrMfn, static_cast<uint32_t>(mfn));
  PutU16(r.data() + kLdrMfrl, static_cast<uint16_t>(r.size()));
  PutU16(r.data() + kLdrBase, 24);
  PutU16(r.data() + kLdrNvf, 1);
  PutU16(r.data() + kLdrStatus, 0);
  // The single directory entry holds the criterion's tag, the text at position 0 of the data, and
  // the text's length.
  PutU16(r.data() + 18, criterion.tag);
  PutU16(r.data() + 20, 0);
  PutU16(r.data() + 22, static_cast<uint16_t>(text.size()));
  std::memcpy(r.data() + 24, text.data(), text.size());
  return r;
}

bool TMasterWriter::Create(const std::string& master_path, const std::string& xref_path,
                           std::error_code& ec, std::string& which) {
  // `which` names the file being made, so a failure tells the caller which one it was.
  which = "MST";
  uint8_t block[kBlockSize] = {};
  PutU32(block + kCtlNextMfn, 1);
  PutU32(block + kCtlNextBlock, 1);
  PutU16(block + kCtlNextOffset, 16);
  master_ = ops_.Create(master_path, ec);
  if (!master_.IsOpen() || !ops_.Write(master_, 0, block, kBlockSize, ec)) return false;
  which = "XRF";
  std::memset(block, 0, kBlockSize);
  // The first cross-reference block begins with -1, because a negative block number marks the last
  // block, as in StartXrefBlock.
  PutU32(block, static_cast<uint32_t>(-1));
  xref_ = ops_.Create(xref_path, ec);
  if (!xref_.IsOpen() || !ops_.Write(xref_, 0, block, kBlockSize, ec)) return false;
  which.clear();
  // The first block stays in memory: the first record goes into it.
  buffer_.assign(block, block + kBlockSize);
  // Only the size of the copy is kept. buffer_ becomes the master's first block with the control
  // fields as written to the file, buffered from offset 0.
  std::memset(buffer_.data(), 0, kBlockSize);
  PutU32(buffer_.data() + kCtlNextMfn, 1);
  PutU32(buffer_.data() + kCtlNextBlock, 1);
  PutU16(buffer_.data() + kCtlNextOffset, 16);
  master_flushed_ = 0;
  master_end_ = kBlockSize;
  record_end_ = kFirstRecordPos;
  std::memcpy(block_, block, kBlockSize);
  block_number_ = 1;
  // The cross-reference block in block_ is not yet in xref_buffer_; Finish adds it.
  xref_block_open_ = true;
  xref_buffer_.clear();
  // Add flushes as soon as the size reaches kFlushAt after adding one block, so this capacity is
  // never exceeded.
  xref_buffer_.reserve(kFlushAt + kBlockSize);
  xref_written_ = 0;
  xref_flushed_ = 0;
  next_mfn_ = 1;
  next_block_ = 1;
  next_offset_ = 16;
  return true;
}

TMasterWriter::TStatus TMasterWriter::Add(int64_t m, const TRecordBytes& r, bool deleted,
                                          std::error_code& ec) {
  int64_t b = next_block_;
  uint32_t c = next_offset_;
  // A record may not start past kLastStartOffset; in that case it starts at offset 0 of the next
  // block.
  if (c > kLastStartOffset) {
    ++b;
    c = 0;
  }
  // Blocks are numbered from 1, so block 1 at offset 16 gives byte 16.
  const uint64_t pos = static_cast<uint64_t>(b - 1) * kBlockSize + c;
  const uint64_t end = pos + r.mfrl;
  // The file grows to whole blocks: it is the padded size that may not reach the limit.
  const uint64_t padded = RoundUpToBlock(end);
  if (padded >= kMaxMasterSize) return TStatus::kFull;
  // The buffer is extended with zeros up to the padded end. Sizes are relative to master_flushed_,
  // the file offset of buffer_[0].
  if (padded - master_flushed_ > buffer_.size()) buffer_.resize(padded - master_flushed_, 0);
  uint8_t* out = buffer_.data() + (pos - master_flushed_);
  std::memcpy(out, r.leader, kLeaderSize);
  std::memcpy(out + kLeaderSize, r.directory, r.base - kLeaderSize);
  std::memcpy(out + r.base, r.data, static_cast<size_t>(r.mfrl - r.base));
  master_end_ = padded;
  record_end_ = end;
  // The next position follows from the end: an end of exactly two blocks gives block 3, offset 0.
  next_block_ = static_cast<int32_t>(end / kBlockSize + 1);
  next_offset_ = static_cast<uint16_t>(end % kBlockSize);
  next_mfn_ = static_cast<int32_t>(m + 1);

  // Block and offset are packed as b * 2048 + c, negative for a deleted record. For example, b = 3
  // and c = 40 give 6184, or -6104 when deleted.
  const int32_t pointer = static_cast<int32_t>((deleted ? -b : b) * 2048 + c);
  const int64_t k = (m - 1) / kPointersPerBlock + 1;
  // This relies on consecutive MFNs, since block k is opened only when m is exactly its first MFN.
  if ((m - 1) % kPointersPerBlock == 0 && k > 1) {
    // MFN m opens block k: the block before is no longer the last one.
    PutU32(block_, static_cast<uint32_t>(k - 1));
    xref_buffer_.insert(xref_buffer_.end(), block_, block_ + kBlockSize);
    xref_written_ += kBlockSize;
    StartXrefBlock(k);
  }
  // The slot for m follows the 4-byte header: MFN 1 goes at byte 4, and the first MFN of each
  // later block also goes at byte 4.
  PutU32(block_ + 4 * ((m - 1) % kPointersPerBlock + 1), static_cast<uint32_t>(pointer));

  if (buffer_.size() >= kFlushAt && !FlushMaster(ec)) return TStatus::kWriteFailed;
  if (xref_buffer_.size() >= kFlushAt && !FlushXref(ec)) return TStatus::kWriteFailed;
  return TStatus::kOk;
}

void TMasterWriter::StartXrefBlock(int64_t k) {
  std::memset(block_, 0, kBlockSize);
  PutU32(block_, static_cast<uint32_t>(-k));
  block_number_ = k;
}

bool TMasterWriter::FlushMaster(std::error_code& ec) {
  // The block the last record ends in stays: the next record may start in it.
  const uint64_t keep_from = record_end_ / kBlockSize * kBlockSize;
  // Nothing whole to write yet, because the kept block is still the first one buffered.
  if (keep_from <= master_flushed_) return true;
  const size_t n = static_cast<size_t>(keep_from - master_flushed_);
  if (!ops_.Write(master_, master_flushed_, buffer_.data(), n, ec)) return false;
  // The kept tail moves to the front so that buffer_[0] stays at file offset master_flushed_. For
  // example, with master_flushed_ at 0 and record_end_ 2.5 blocks in, two blocks are written and
  // the third is kept.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
  master_flushed_ = keep_from;
  return true;
}

bool TMasterWriter::FlushXref(std::error_code& ec) {
  if (xref_buffer_.empty()) return true;
  if (!ops_.Write(xref_, xref_flushed_, xref_buffer_.data(), xref_buffer_.size(), ec)) return false;
  xref_flushed_ += xref_buffer_.size();
  xref_buffer_.clear();
  return true;
}

bool TMasterWriter::Finish(std::error_code& ec) {
  // Writes the whole rest up to master_end_, including the last block's zero padding.
  if (!buffer_.empty()) {
    if (!ops_.Write(master_, master_flushed_, buffer_.data(), buffer_.size(), ec)) return false;
    master_flushed_ += buffer_.size();
    buffer_.clear();
  }
  // The control record is written after the buffer because block 1 may still be in buffer_ with
  // the initial control values, which would otherwise overwrite the final ones.
  uint8_t control[kControlSize] = {};
  PutU32(control + kCtlNextMfn, static_cast<uint32_t>(next_mfn_));
  PutU32(control + kCtlNextBlock, static_cast<uint32_t>(next_block_));
  PutU16(control + kCtlNextOffset, next_offset_);
  if (!ops_.Write(master_, 0, control, kControlSize, ec)) return false;
  // The flag stops the open block from being appended twice if Finish runs again.
  if (xref_block_open_) {
    xref_buffer_.insert(xref_buffer_.end(), block_, block_ + kBlockSize);
    xref_written_ += kBlockSize;
    xref_block_open_ = false;
  }
  if (!FlushXref(ec)) return false;
  return ops_.Sync(master_, ec) && ops_.Sync(xref_, ec);
}

void TMasterWriter::Close() {
  master_.Close();
  xref_.Close();
}

}  // namespace orv::master
