#include "requests/receive_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/diagnostics.h"
#include "requests/packet.h"
#include "ui/messages.h"

namespace orv {

std::unique_ptr<TReceiveBuffer> TReceiveBuffer::Create(uint32_t total,
                                                       const std::string& spill_dir) {
  std::unique_ptr<TReceiveBuffer> buf(new (std::nothrow) TReceiveBuffer);
  if (!buf) {
    ReportDiagnostic("Could not Allocate Memory for Receive Buffer");
    return nullptr;
  }
  buf->capacity_ = std::min(total, kWindowSize);
  try {
    buf->window_.assign(buf->capacity_, 0);
  } catch (const std::bad_alloc&) {
    ReportDiagnostic("Could not Allocate Memory for Receive Buffer");
    return nullptr;
  }
  buf->total_ = total;
  buf->window_start_ = 0;
  if (buf->capacity_ >= total) return buf;

  // A reply larger than the window spills into a file of its own. Each name is taken with
  // an exclusive create, so two programs sharing the directory never pick the same file.
  // The work directory is this user's own (0700); a directory of another account is not used.
  std::error_code ec;
  std::string dir = spill_dir;
  if (dir.empty()) {
    std::string refused;
    dir = platform::PrepareWorkDirectory(refused, ec);
    if (dir.empty()) {
      ReportDiagnostic("the work directory " + refused + " cannot be used: " + ec.message());
      return nullptr;
    }
  } else {
    platform::EnsureDirectory(dir, ec);  // a failure shows up as no free name below
  }
  for (int n = 1; n <= kMaxSpillFiles; ++n) {
    std::string path = platform::JoinPath(dir, "RCVB" + std::to_string(n) + ".T");
    platform::File f = platform::File::CreateExclusive(path, ec, 0600);
    if (f.IsOpen()) {
      buf->spill_ = std::move(f);
      buf->spill_path_ = std::move(path);
      return buf;
    }
    if (ec.value() == EMFILE || ec.value() == ENFILE) {
      ShowSystemError("Too many open file!");
      break;
    }
    // Taken, or not creatable: try the next name.
  }
  ReportDiagnostic("Could not make receive temporary file");
  return nullptr;
}

TReceiveBuffer::~TReceiveBuffer() {
  if (spill_.IsOpen()) {
    spill_.Close();
    std::error_code ec;
    platform::RemoveFile(spill_path_, ec);  // errors in cleaning up are ignored
  }
}

bool TReceiveBuffer::StorePacket(uint32_t index, const uint8_t* data) {
  uint64_t offset = uint64_t{index} * kPacketDataSize;
  if (offset >= total_) return true;
  auto start = static_cast<uint32_t>(offset);
  uint32_t n = std::min<uint32_t>(kPacketDataSize, total_ - start);
  if (!InWindow(start, n)) {
    if (!Flush() || !LoadWindow(start)) return false;
  }
  std::memcpy(window_.data() + (start - window_start_), data, n);
  return true;
}

bool TReceiveBuffer::Flush() {
  if (!spill_.IsOpen()) return true;
  uint32_t count = std::min(capacity_, total_ - window_start_);
  if (count == 0) return true;
  std::error_code ec;
  if (!spill_.WriteAt(window_start_, window_.data(), count, ec)) {
    ReportDiagnostic("Receive temporary file write error: " + ec.message());
    return false;
  }
  return true;
}

bool TReceiveBuffer::LoadWindow(uint32_t offset) {
  window_start_ = offset;
  ++generation_;
  // Reading past the end of the file is not an error: the bytes not read keep their old
  // contents, which no packet has claimed yet.
  std::error_code ec;
  if (spill_.ReadAt(offset, window_.data(), capacity_, ec) < 0) {
    ReportDiagnostic("Receive temporary file read error: " + ec.message());
    return false;
  }
  return true;
}

const uint8_t* TReceiveBuffer::View(uint32_t start, uint32_t count) {
  if (count > capacity_ || uint64_t{start} + count > total_) return nullptr;
  if (!InWindow(start, count)) {
    if (!spill_.IsOpen() || !LoadWindow(start)) return nullptr;
  }
  return window_.data() + (start - window_start_);
}

bool TReceiveBuffer::CopyOut(uint32_t position, uint32_t count, void* dst) {
  if (count == 0) return true;
  if (position == 0) return false;
  const uint8_t* src = View(position - 1, count);
  if (!src) return false;
  std::memcpy(dst, src, count);
  return true;
}

}  // namespace orv
