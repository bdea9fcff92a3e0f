#pragma once
// Bytes of the database directory's files, built by hand from their layouts for the tests,
// independently of the code under test; and small file helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orv::test {

using Bytes = std::vector<uint8_t>;

// `text` then 1Ah.
inline Bytes Signature(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0x1A);
  return b;
}

inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void AppendFill(Bytes& b, size_t n, uint8_t v) { b.insert(b.end(), n, v); }
inline void AppendU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void AppendU32(Bytes& b, uint32_t v) {
  AppendU16(b, static_cast<uint16_t>(v));
  AppendU16(b, static_cast<uint16_t>(v >> 16));
}
// A length byte (as given) and the characters, padded with zeros to `field` bytes.
inline void AppendShortStr(Bytes& b, const std::string& s, size_t field, int length = -1) {
  b.push_back(static_cast<uint8_t>(length < 0 ? s.size() : static_cast<size_t>(length)));
  b.insert(b.end(), s.begin(), s.end());
  AppendFill(b, field - s.size(), 0);
}

// DBLIST.PAR's header record.
inline Bytes ParentHeaderBytes() {
  Bytes b = Signature("TIMU Parnet Definition File");
  AppendFill(b, 69 - b.size(), ' ');
  return b;
}

// One 69-byte DBLIST.PAR entry.
inline Bytes ParentEntryBytes(uint16_t number, const std::string& name, uint32_t connection = 0,
                              uint16_t server_id = 0, int length = -1) {
  Bytes b;
  AppendU16(b, number);
  AppendShortStr(b, name, 60, length);
  AppendU32(b, connection);
  AppendU16(b, server_id);
  return b;
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace orv::test
