/*
 * Builds SLIST.DAT content by hand: a signature followed by fixed 351-byte records, with name
 * lengths, the address and the little-endian port at fixed offsets. The file and concatenation
 * helpers let a test write such bytes, run the code and compare the whole file afterwards.
 */
#pragma once
// SLIST.DAT bytes built by hand for the tests, independently of the code under test.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace orv::test {

// The signature text is followed directly by 1Ah; the string's terminating NUL is not part of
// begin()..end(), so it is never written.
inline std::vector<uint8_t> SListSignatureBytes() {
  const std::string s = "TIMU Server List File";
  std::vector<uint8_t> b(s.begin(), s.end());
  b.push_back(0x1A);
  return b;
}

// A 351-byte record: kind, the three length-prefixed names, address, port, and the 121
// reserved bytes filled with `reserved`.
inline std::vector<uint8_t> SListRecordBytes(uint8_t kind, const std::string& name_e,
                                             const std::string& name_f,
                                             const std::string& server,
                                             std::vector<uint8_t> ip = {0, 0, 0, 0},
                                             uint16_t port = 0, uint8_t reserved = 0) {
  std::vector<uint8_t> r(351, 0);
  r[0] = kind;
  // A name is one length byte followed by its characters. The offsets leave room for 80, 80 and 60
  // characters before the next field, so callers keep names within those sizes.
  auto put = [&r](size_t at, const std::string& s) {
    r[at] = static_cast<uint8_t>(s.size());
    for (size_t i = 0; i < s.size(); ++i) r[at + 1 + i] = static_cast<uint8_t>(s[i]);
  };
  put(1, name_e);
  put(82, name_f);
  put(163, server);
  // Only the first four bytes of ip are used; a shorter vector leaves the remaining address bytes
  // zero.
  for (size_t i = 0; i < 4 && i < ip.size(); ++i) r[224 + i] = ip[i];
  // Low byte first: port 5000 (1388h) gives 88h at 228 and 13h at 229.
  r[228] = static_cast<uint8_t>(port);
  r[229] = static_cast<uint8_t>(port >> 8);
  for (size_t i = 230; i < 351; ++i) r[i] = reserved;
  return r;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // The extra parentheses keep this from parsing as a function declaration; a file that cannot be
  // opened yields an empty vector.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace orv::test
