#pragma once
// A file read forwards through a window of bytes, with every CR and LF byte taken out as it
// is loaded (records of ISO 2709 files may be broken into lines anywhere). Positions are
// counted in the bytes that remain; FileOffset maps them back to the file. Memory is bounded
// by the window, whatever the file's size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace orv {

class TStrippedStream {
 public:
  // The most bytes Ensure can promise.
  static constexpr size_t kMaxAhead = 256 * 1024;

  bool Open(const std::string& path, std::error_code& ec);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  // Back to the top of the file.
  bool Rewind(std::error_code& ec);

  // Makes at least n (at most kMaxAhead) bytes available from the current position; fewer
  // only at the end of the file. Returns how many are available, or -1 on a read error.
  long long Ensure(size_t n, std::error_code& ec);
  const uint8_t* Data() const { return buf_.data() + pos_; }
  size_t Available() const { return end_ - pos_; }
  void Advance(size_t n) { pos_ += n; }
  // The current position, in the bytes that remain.
  uint64_t Position() const { return base_ + pos_; }
  // Where a position at or after the window's start lies in the file.
  uint64_t FileOffset(uint64_t position) const;

 private:
  bool Fill(std::error_code& ec);

  platform::File file_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t base_ = 0;      // position of buf_[0]
  uint64_t raw_next_ = 0;  // the next byte of the file to load
  bool file_done_ = false;
  // Runs of bytes taken out: the position of the byte they stood before, and how many were
  // taken out up to and including the run.
  std::vector<std::pair<uint64_t, uint64_t>> removed_;
  uint64_t removed_before_ = 0;  // taken out before the first run kept
};

}  // namespace orv
