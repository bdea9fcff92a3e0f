#pragma once
// TReceiveBuffer: the data of one reply, assembled from its packets in the positions the
// packets name. Up to kWindowSize bytes it stays in memory; a larger reply goes to a spill
// file RCVBn.T in the work directory, read and written through a window of kWindowSize
// bytes. Destroying the buffer closes and deletes the spill file.
//
// Not thread-safe; one reply is handled by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace orv {

class TReceiveBuffer {
 public:
  static constexpr uint32_t kWindowSize = 350000;
  static constexpr int kMaxSpillFiles = 255;

  // Makes a buffer for a reply of `total` bytes. A reply larger than the window spills to
  // the first free name RCVB1.T ... RCVB255.T in spill_dir (created when missing; "" means
  // the work directory). Returns null, after reporting a diagnostic, when the memory or the
  // spill file cannot be had.
  static std::unique_ptr<TReceiveBuffer> Create(uint32_t total, const std::string& spill_dir = "");

  ~TReceiveBuffer();
  TReceiveBuffer(const TReceiveBuffer&) = delete;
  TReceiveBuffer& operator=(const TReceiveBuffer&) = delete;

  // Stores the data area of packet `index` (kPacketDataSize bytes; only the bytes up to
  // the reply's end count). A packet beyond the end is ignored. False on a spill-file error.
  bool StorePacket(uint32_t index, const uint8_t* data);
  // Writes the current window to the spill file (no-op in memory). False on an I/O error.
  bool Flush();

  uint32_t TotalLength() const { return total_; }
  bool Spilled() const { return spill_.IsOpen(); }
  const std::string& SpillPath() const { return spill_path_; }

  // Copies `count` bytes from 1-based `position` into dst. Copies nothing and returns false
  // when the range does not lie inside the reply or the spill file cannot be read.
  bool CopyOut(uint32_t position, uint32_t count, void* dst);

  // The bytes [start, start + count) (0-based) in memory, loading the window when needed;
  // count must not exceed the window. Null when out of range or on a read error.
  const uint8_t* View(uint32_t start, uint32_t count);
  // Changes whenever the window moves, so a reader holding a view can tell it is stale.
  uint32_t WindowGeneration() const { return generation_; }

 private:
  TReceiveBuffer() = default;
  bool LoadWindow(uint32_t offset);
  bool InWindow(uint32_t start, uint32_t count) const {
    return start >= window_start_ && uint64_t{start} + count <= uint64_t{window_start_} + capacity_;
  }

  uint32_t capacity_ = 0;
  std::vector<uint8_t> window_;
  uint32_t total_ = 0;
  uint32_t window_start_ = 0;
  uint32_t generation_ = 0;
  platform::File spill_;
  std::string spill_path_;
};

}  // namespace orv
