/*
 * Implements the payload container that TRequestData cuts into packets, the reply reader's
 * out-of-line paths and the payload writer. TReplyReader::Copy in the header serves reads that fit
 * the cached view; CopySlow refreshes that view through TReceiveBuffer::View, and ReadShortStr
 * reads from the same view. Once a read falls short, the sticky flag makes every later read fail
 * as well.
 */
#include "requests/request_rec.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "requests/packet.h"

namespace orv {

std::unique_ptr<TRequestData> TRequestData::Make(std::vector<uint8_t> bytes) {
  // Length() and the wire length are 16 bits, so anything above 65535 bytes is refused here rather
  // than truncated later.
  if (bytes.size() > kMaxLength) return nullptr;
  auto data = std::make_unique<TRequestData>();
  data->bytes_ = std::move(bytes);
  return data;
}

uint16_t TRequestData::PacketCount() const {
  // The cast cannot lose bits: by the header's formula, 65535 bytes give (65534 / 508) + 1 = 130
  // packets.
  return static_cast<uint16_t>(PacketsFor(TotalLength()));
}

std::span<const uint8_t> TRequestData::Packet(uint16_t i) const {
  size_t offset = size_t{i} * kPacketDataSize;
  // An empty payload still has one packet, whose span comes out empty here, so the sender copies
  // no data into it.
  if (offset >= bytes_.size()) return {};
  size_t n = std::min(kPacketDataSize, bytes_.size() - offset);
  return {bytes_.data() + offset, n};
}

uint32_t TReplyReader::Remaining() const {
  // Position 0 is outside the 1-based range and a position past the end has nothing left; both
  // report 0.
  if (!data_ || pos_ == 0 || pos_ - 1 >= data_->TotalLength()) return 0;
  return data_->TotalLength() - (pos_ - 1);
}

bool TReplyReader::CopySlow(void* dst, uint32_t n) {
  // A zero-length read succeeds only while the reader is not already short, keeping the flag
  // sticky.
  if (n == 0) return !short_;
  // The whole range is checked before any byte moves, so a read past the end changes nothing but
  // the flag.
  if (short_ || n > Remaining()) {
    short_ = true;
    return false;
  }
  auto* out = static_cast<uint8_t*>(dst);
  uint32_t at = pos_ - 1;
  uint32_t done = 0;
  // Through the buffer's window, as much of it as lies ahead, in pieces for large reads.
  while (done < n) {
    // The view is taken as wide as the window allows, so later small reads hit Copy's fast path;
    // for a 1,000,000-byte reply read from 0, the first view is 350,000 bytes.
    uint32_t ahead = std::min(data_->TotalLength() - (at + done), TReceiveBuffer::kWindowSize);
    const uint8_t* src = data_->View(at + done, ahead);
    if (!src) {
      short_ = true;
      // The cached view is dropped so the fast path cannot use a window that failed to load.
      view_ = nullptr;
      view_begin_ = view_end_ = 0;
      return false;
    }
    view_ = src;
    view_generation_ = data_->WindowGeneration();
    view_begin_ = at + done;
    view_end_ = view_begin_ + ahead;
    uint32_t piece = std::min(n - done, ahead);
    std::memcpy(out + done, src, piece);
    done += piece;
  }
  pos_ += n;
  return true;
}

bool TReplyReader::ReadBytes(void* dst, size_t n) {
  // Larger counts cannot be expressed in the 32-bit position, so they count as a short read.
  if (n > UINT32_MAX) {
    short_ = true;
    return false;
  }
  return Copy(dst, static_cast<uint32_t>(n));
}

bool TReplyReader::ReadShortStr(size_t capacity, std::string& out) {
  // Straight from the view when the whole string lies in it.
  uint32_t at = pos_ - 1;
  // The view is used only if it still belongs to the current window generation; a moved window
  // makes the pointer stale.
  if (view_ && at >= view_begin_ && at < view_end_ &&
      view_generation_ == data_->WindowGeneration()) {
    const uint8_t* p = view_ + (at - view_begin_);
    uint32_t len = p[0];
    // Only when the length byte and all its characters lie in the view; otherwise the slow path
    // copies across windows.
    if (len + 1 <= view_end_ - at) {
      size_t n = std::min<size_t>(len, capacity);
      // Keep the compiler from expanding this small copy into "rep movs", which costs more
      // than the library's memcpy at these sizes.
      asm("" : "+r"(n));
      out.assign(reinterpret_cast<const char*>(p + 1), n);
      // The position skips the whole string, including any characters cut off by capacity.
      pos_ += 1 + len;
      return true;
    }
  }
  uint8_t len = 0;
  // 255 bytes suffice because the length is a single byte.
  char buf[255];
  if (!Copy(&len, 1) || !Copy(buf, len)) {
    out.clear();
    return false;
  }
  out.assign(buf, std::min<size_t>(len, capacity));
  return true;
}

void TReplyReader::Skip(uint32_t n) {
  // Like Copy, Skip is all or nothing: a skip past the end leaves the position where it was.
  if (short_ || n > Remaining()) {
    short_ = true;
    return;
  }
  pos_ += n;
}

TPayloadWriter& TPayloadWriter::Byte(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

TPayloadWriter& TPayloadWriter::Word(uint16_t v) {
  uint8_t b[2];
  PutU16(b, v);
  return Bytes(b, 2);
}

TPayloadWriter& TPayloadWriter::Long(uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  return Bytes(b, 4);
}

TPayloadWriter& TPayloadWriter::Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  bytes_.insert(bytes_.end(), b, b + n);
  return *this;
}

TPayloadWriter& TPayloadWriter::ShortStr(std::string_view s, size_t capacity) {
  // For a 300-character string with the default capacity, n is 255, which still fits the length
  // byte.
  size_t n = std::min({s.size(), capacity, size_t{255}});
  Byte(static_cast<uint8_t>(n));
  return Bytes(s.data(), n);
}

}  // namespace orv
