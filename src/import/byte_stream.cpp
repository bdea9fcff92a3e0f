/*
 * Reads a file in chunks into one buffer, where Fill squeezes out CR and LF bytes as they arrive.
 * It records each removed run, so positions in the remaining bytes can be mapped back to file
 * offsets. Ensure calls Fill until enough bytes lie ahead. When a chunk would not fit, Fill slides
 * the unread bytes to the buffer's front and drops run records from before the window. Open or
 * Rewind must come before any reading.
 */
#include "import/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace orv {
namespace {

constexpr size_t kChunk = 128 * 1024;
// With this size, a whole chunk can still be read behind up to kMaxAhead unread bytes.
constexpr size_t kBuffer = TStrippedStream::kMaxAhead + kChunk;

}  // namespace

bool TStrippedStream::Open(const std::string& path, std::error_code& ec) {
  Close();
  file_ = platform::File::OpenRead(path, ec);
  if (!file_.IsOpen()) return false;
  buf_.resize(kBuffer);
  return true;
}

void TStrippedStream::Close() {
  file_.Close();
  buf_.clear();
  buf_.shrink_to_fit();
  pos_ = end_ = 0;
  raw_next_ = 0;
  base_ = 0;
  file_done_ = false;
  removed_.clear();
  removed_before_ = 0;
}

bool TStrippedStream::Rewind(std::error_code& ec) {
  if (!file_.IsOpen()) {
    ec = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  // Rewind keeps the buffer's allocation and forgets only its contents, so the next Ensure reads
  // from file offset 0 again.
  pos_ = end_ = 0;
  raw_next_ = 0;
  base_ = 0;
  file_done_ = false;
  removed_.clear();
  removed_before_ = 0;
  return true;
}

uint64_t TStrippedStream::FileOffset(uint64_t position) const {
  // The last run that stands before `position`.
  auto it = std::upper_bound(
      removed_.begin(), removed_.end(), position,
      [](uint64_t p, const std::pair<uint64_t, uint64_t>& run) { return p < run.first; });
  // For example, with runs (10,2) and (20,5), position 15 maps to 17 and position 20 maps to 25. A
  // position before 10 only adds removed_before_.
  if (it == removed_.begin()) return position + removed_before_;
  return position + std::prev(it)->second;
}

bool TStrippedStream::Fill(std::error_code& ec) {
  // Compaction happens only when a whole chunk would not fit and some bytes have been consumed.
  if (end_ + kChunk > buf_.size() && pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    base_ += pos_;
    end_ -= pos_;
    pos_ = 0;
    // Runs before the window are no longer asked for: keep only their total.
    auto keep = std::lower_bound(
        removed_.begin(), removed_.end(), base_,
        [](const std::pair<uint64_t, uint64_t>& run, uint64_t p) { return run.first < p; });
    if (keep != removed_.begin()) {
      // lower_bound finds the first run at or after base_. The last run before it carries the
      // running total, which becomes removed_before_.
      removed_before_ = std::prev(keep)->second;
      removed_.erase(removed_.begin(), keep);
    }
  }
  const size_t room = std::min(kChunk, buf_.size() - end_);
  long long got = file_.ReadAt(raw_next_, buf_.data() + end_, room, ec);
  if (got < 0) return false;
  raw_next_ += static_cast<uint64_t>(got);
  // A zero-byte read marks the end of the file, which ends Ensure's loop.
  if (got == 0) {
    file_done_ = true;
    return true;
  }
  uint8_t* b = buf_.data() + end_;
  const size_t n = static_cast<size_t>(got);
  const void* cr = std::memchr(b, '\r', n);
  const void* lf = std::memchr(b, '\n', n);
  if (!cr && !lf) {
    end_ += n;
    return true;
  }
  size_t first = n;
  if (cr) first = static_cast<size_t>(static_cast<const uint8_t*>(cr) - b);
  if (lf) first = std::min(first, static_cast<size_t>(static_cast<const uint8_t*>(lf) - b));
  // total continues from the last cumulative count, so each record's second value is a running
  // total.
  uint64_t total = removed_.empty() ? removed_before_ : removed_.back().second;
  size_t out = first;
  size_t run = 0;
  // Squeezes the chunk in place; out never passes i, so no unread byte is overwritten. For
  // example, chunk "AB\r\nCD" at position 0 with nothing removed records (2,2) and leaves "ABCD",
  // so position 2 maps to file offset 4.
  for (size_t i = first; i < n; ++i) {
    const uint8_t c = b[i];
    if (c == '\r' || c == '\n') {
      ++run;
      continue;
    }
    if (run) {
      total += run;
      removed_.emplace_back(base_ + end_ + out, total);
      run = 0;
    }
    b[out++] = c;
  }
  // A run at the end of a chunk is recorded against the next byte to come. A run split across two
  // chunks gives two records at one position, and FileOffset takes the later, larger total.
  if (run) {
    total += run;
    removed_.emplace_back(base_ + end_ + out, total);
  }
  end_ += out;
  return true;
}

long long TStrippedStream::Ensure(size_t n, std::error_code& ec) {
  // Requests above kMaxAhead are cut down to kMaxAhead.
  n = std::min(n, kMaxAhead);
  // Fewer bytes than asked are returned only once the end of the file has been reached.
  while (end_ - pos_ < n && !file_done_) {
    if (!Fill(ec)) return -1;
  }
  return static_cast<long long>(end_ - pos_);
}

}  // namespace orv
