#pragma once
// Label layouts as bytes, built here field by field from the layout's description, so that
// the program's records are checked against an independent picture of LABEL.DEF.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "labels/label_file.h"

namespace orv::test {

using Bytes = std::vector<uint8_t>;

inline Bytes HeaderBytes() {
  Bytes b(16067, 0);
  const char text[] = "TIMU Label Page Layout Definition File Ver. 2";
  std::memcpy(b.data(), text, 45);
  b[45] = 0x1A;
  return b;
}

inline void PutF32(Bytes& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }  // x86: LE

// One layout record: name (length byte + 60), f32 page height at 61, u16 count at 65, the
// rectangles from 67, 16 bytes each. `count` may differ from the rectangles given.
inline Bytes LayoutBytes(const std::string& name, float page_height,
                         const std::vector<TLabelRect>& rects, int count = -1) {
  Bytes b(16067, 0);
  b[0] = static_cast<uint8_t>(name.size());
  std::memcpy(&b[1], name.data(), name.size());
  PutF32(b, 61, page_height);
  const auto n = static_cast<uint16_t>(count < 0 ? static_cast<int>(rects.size()) : count);
  b[65] = static_cast<uint8_t>(n & 0xFF);
  b[66] = static_cast<uint8_t>(n >> 8);
  for (size_t i = 0; i < rects.size(); ++i) {
    PutF32(b, 67 + 16 * i, rects[i].StartX);
    PutF32(b, 71 + 16 * i, rects[i].StartY);
    PutF32(b, 75 + 16 * i, rects[i].Width);
    PutF32(b, 79 + 16 * i, rects[i].Height);
  }
  return b;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline TLabelRecord AsRecord(const Bytes& b) {
  TLabelRecord r{};
  std::memcpy(r.data(), b.data(), r.size());
  return r;
}

}  // namespace orv::test
