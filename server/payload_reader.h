#pragma once
// Reads a request's payload field by field, little-endian. Reading past the end reads
// nothing (zeros, empty strings) and sets a sticky flag: a handler checks Ok() once after
// reading and refuses a payload that was too short, rather than use what it did not get.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace orv::srv {

class TPayloadReader {
 public:
  explicit TPayloadReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t Byte() {
    uint8_t v = 0;
    Copy(&v, 1);
    return v;
  }
  uint16_t Word() {
    uint8_t b[2] = {};
    if (!Copy(b, 2)) return 0;
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t Long() {
    uint8_t b[4] = {};
    if (!Copy(b, 4)) return 0;
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
           (uint32_t{b[3]} << 24);
  }
  // A length byte N, then N characters; only the first `capacity` are kept, but the
  // position always advances by 1 + N.
  std::string ShortStr(size_t capacity = 255) {
    uint8_t n = Byte();
    if (!ok_ || n > Remaining()) {
      ok_ = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_),
                  std::min<size_t>(n, capacity));
    pos_ += n;
    return s;
  }
  // n raw bytes.
  std::string Bytes(size_t n) {
    if (!ok_ || n > Remaining()) {
      ok_ = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }

  size_t Remaining() const { return bytes_.size() - pos_; }
  size_t Position() const { return pos_; }
  bool Ok() const { return ok_; }

 private:
  bool Copy(void* dst, size_t n) {
    if (!ok_ || n > Remaining()) {
      ok_ = false;
      return false;
    }
    std::memcpy(dst, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace orv::srv
