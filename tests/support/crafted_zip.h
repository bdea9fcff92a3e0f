#pragma once
// ZIP archives made byte by byte, for what no archiver writes on purpose: a member that
// declares another size than its data has, or a device node or a pipe. One member, deflated
// in stored blocks; both its headers declare `declared` bytes (in Zip64 fields when that
// does not fit 32 bits); `mode` is its Unix file type and permissions.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace orv::test {

inline uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void WriteZipDeclaring(const std::string& path, const std::string& name,
                              const std::string& data, uint64_t declared,
                              uint32_t mode = 0100644) {
  // The deflate stream: stored blocks of at most 65535 bytes.
  std::string deflated;
  for (size_t at = 0; at < data.size() || at == 0;) {
    const size_t n = std::min<size_t>(65535, data.size() - at);
    const bool last = at + n >= data.size();
    deflated.push_back(static_cast<char>(last ? 1 : 0));
    for (uint32_t v : {static_cast<uint32_t>(n), static_cast<uint32_t>(~n & 0xFFFF)}) {
      deflated.push_back(static_cast<char>(v));
      deflated.push_back(static_cast<char>(v >> 8));
    }
    deflated += data.substr(at, n);
    at += n;
    if (last) break;
  }
  std::string z;
  auto u16 = [&](uint32_t v) {
    z.push_back(static_cast<char>(v));
    z.push_back(static_cast<char>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto u64 = [&](uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  };
  const bool big = declared >= 0xFFFFFFFFu;
  const uint32_t crc = Crc32(data);
  const uint64_t csize = deflated.size();
  auto sizes = [&] {
    u32(crc);
    u32(big ? 0xFFFFFFFFu : static_cast<uint32_t>(csize));
    u32(big ? 0xFFFFFFFFu : static_cast<uint32_t>(declared));
  };
  auto zip64 = [&] {
    if (!big) return;
    u16(1), u16(16), u64(declared), u64(csize);
  };
  z += std::string("PK\x03\x04", 4);
  u16(45), u16(0), u16(8), u16(0), u16(0x21);
  sizes();
  u16(static_cast<uint32_t>(name.size())), u16(big ? 20 : 0);
  z += name;
  zip64();
  z += deflated;
  const auto cd_at = static_cast<uint32_t>(z.size());
  z += std::string("PK\x01\x02", 4);
  u16((3u << 8) | 45), u16(45), u16(0), u16(8), u16(0), u16(0x21);
  sizes();
  u16(static_cast<uint32_t>(name.size())), u16(big ? 20 : 0), u16(0), u16(0), u16(0);
  u32(mode << 16), u32(0);
  z += name;
  zip64();
  const auto cd_size = static_cast<uint32_t>(z.size()) - cd_at;
  z += std::string("PK\x05\x06", 4);
  u16(0), u16(0), u16(1), u16(1);
  u32(cd_size), u32(cd_at), u16(0);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << z;
}

}  // namespace orv::test
