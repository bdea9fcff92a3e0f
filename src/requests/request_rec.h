#pragma once
// The request record that carries one request and, afterwards, its reply; the request
// payload; and the reading routines that take a reply's data apart field by field.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "requests/receive_buffer.h"

namespace orv {

// Operation results of the request layer.
constexpr uint16_t kDone = 10;     // done
constexpr uint16_t kFailed = 11;   // failed (already reported unless left to the caller)
constexpr uint16_t kSpecial = 13;  // a special outcome named by the operation

// One request and its reply.
//
// As a request: RequestCode, Param, LongParam, ExtraParam and the payload bytes in
// Payload (at most TRequestData::kMaxLength). As a reply: the echoed RequestCode,
// r_ReplyCode (0 = success; otherwise Param is the server's error number), Param,
// LongParam, ExtraParam, and the reply data in Data (null when the reply has none).
struct TRequestRec {
  uint16_t RequestCode = 0;
  uint16_t Param = 0;
  uint32_t LongParam = 0;
  uint16_t ExtraParam = 0;
  uint16_t r_ReplyCode = 0;
  std::vector<uint8_t> Payload;
  std::unique_ptr<TReceiveBuffer> Data;

  // Clears every field and frees the payload and the reply data.
  void Clear() { *this = TRequestRec(); }
  bool Refused() const { return r_ReplyCode != 0; }
  uint16_t LongLo() const { return static_cast<uint16_t>(LongParam); }
  uint16_t LongHi() const { return static_cast<uint16_t>(LongParam >> 16); }
  void SetLong(uint16_t lo, uint16_t hi) { LongParam = uint32_t{lo} | (uint32_t{hi} << 16); }
};

// A request payload cut into 508-byte packets. Its length travels in 16 bits, so a
// payload holds at most 65535 bytes; Make refuses a longer one.
class TRequestData {
 public:
  static constexpr size_t kMaxLength = 65535;

  TRequestData() = default;
  // Null when bytes.size() exceeds kMaxLength.
  static std::unique_ptr<TRequestData> Make(std::vector<uint8_t> bytes);

  uint16_t Length() const { return static_cast<uint16_t>(bytes_.size()); }
  // 1 for an empty payload, else (length - 1) / 508 + 1.
  uint16_t PacketCount() const;
  uint32_t TotalLength() const { return static_cast<uint32_t>(bytes_.size()); }
  // The bytes of packet i (at most 508; fewer in the last one; none for an empty payload).
  std::span<const uint8_t> Packet(uint16_t i) const;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a reply's data in order from a 1-based position. Reading past the end, or a
// spill-file read error, reads nothing (zeros, empty strings), leaves the destination
// untouched and sets a sticky flag: an operation checks Short() once after reading and
// fails rather than use what it did not receive. A null buffer has no data at all.
class TReplyReader {
 public:
  explicit TReplyReader(TReceiveBuffer* data, uint32_t position = 1)
      : data_(data), pos_(position) {}

  uint8_t ReadByte() {
    uint8_t v = 0;
    Copy(&v, 1);
    return v;
  }
  uint16_t ReadWord() {
    uint8_t b[2] = {0, 0};
    Copy(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t ReadLong() {
    uint8_t b[4] = {0, 0, 0, 0};
    Copy(b, 4);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
           (uint32_t{b[3]} << 24);
  }
  // Copies n bytes into dst; on a short read dst is left as it was.
  bool ReadBytes(void* dst, size_t n);
  // A length byte N, then N characters; only the first `capacity` are kept, but the
  // position always advances by 1 + N.
  std::string ReadShortStr(size_t capacity) {
    std::string s;
    ReadShortStr(capacity, s);
    return s;
  }
  // The same into an existing string (which keeps its storage).
  bool ReadShortStr(size_t capacity, std::string& out);
  void Skip(uint32_t n);

  uint32_t Position() const { return pos_; }
  // Bytes left to read from the current position.
  uint32_t Remaining() const;
  bool HasData() const { return data_ != nullptr && data_->TotalLength() > 0; }
  bool Short() const { return short_; }

 private:
  // Copies n bytes at the position and advances it; false (and the flag) when short.
  bool Copy(void* dst, uint32_t n) {
    uint32_t at = pos_ - 1;  // 0-based
    if (view_ && at >= view_begin_ && at <= view_end_ && n <= view_end_ - at &&
        view_generation_ == data_->WindowGeneration()) {
      if (n != 0) std::memcpy(dst, view_ + (at - view_begin_), n);  // dst may be null then
      pos_ += n;
      return true;
    }
    return CopySlow(dst, n);
  }
  bool CopySlow(void* dst, uint32_t n);

  TReceiveBuffer* data_;
  uint32_t pos_;
  bool short_ = false;
  // The part of the reply in memory as last seen: [view_begin_, view_end_) at view_.
  const uint8_t* view_ = nullptr;
  uint32_t view_begin_ = 0;
  uint32_t view_end_ = 0;
  uint32_t view_generation_ = 0;
};

// Appends fields to a payload under construction, little-endian.
class TPayloadWriter {
 public:
  TPayloadWriter& Byte(uint8_t v);
  TPayloadWriter& Word(uint16_t v);
  TPayloadWriter& Long(uint32_t v);
  TPayloadWriter& Bytes(const void* p, size_t n);
  // A length byte then the characters, cut to `capacity` (and never beyond 255).
  TPayloadWriter& ShortStr(std::string_view s, size_t capacity = 255);
  std::vector<uint8_t> Take() { return std::move(bytes_); }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace orv
