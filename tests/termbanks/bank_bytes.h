#pragma once
// Term bank files built byte by byte from their layouts, for the tests to compare the
// program's files with: the index (79-byte header, 6-byte entries) and the text file
// (25-byte signature, texts end to end).

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

struct BankFields {
  uint16_t id = 1;
  uint8_t direction = 0;
  std::string name = "TEST";
  uint8_t method = 0;
  uint8_t separator = 0;
  uint8_t unique = 0;
  uint8_t sorted = 0;
  uint8_t precision = 30;
};

inline std::string IndexHeader(const BankFields& f) {
  std::string h = "TIMU Term Bank Directory File";
  h.push_back('\x1A');
  h.push_back(static_cast<char>(f.id & 0xFF));
  h.push_back(static_cast<char>(f.id >> 8));
  h.push_back(static_cast<char>(f.direction));
  std::string name(41, '\0');
  name[0] = static_cast<char>(f.name.size());
  name.replace(1, f.name.size(), f.name);
  h += name;
  for (uint8_t b : {f.method, f.separator, f.unique, f.sorted, f.precision}) {
    h.push_back(static_cast<char>(b));
  }
  return h;
}

inline std::string Entry(uint32_t position, uint16_t length) {
  std::string e;
  for (int i = 0; i < 4; ++i) e.push_back(static_cast<char>((position >> (8 * i)) & 0xFF));
  e.push_back(static_cast<char>(length & 0xFF));
  e.push_back(static_cast<char>(length >> 8));
  return e;
}

inline std::string TextSignature() {
  std::string s = "TIMU Term Bank Text File";
  s.push_back('\x1A');
  return s;
}

// A bank whose text file holds `texts` end to end and whose index lists them in `order`
// (indexes into texts; all of them in turn when empty).
struct BankImage {
  std::string index;
  std::string text;
};

inline BankImage MakeBank(const BankFields& f, const std::vector<std::string>& texts,
                          std::vector<size_t> order = {}) {
  BankImage b;
  b.text = TextSignature();
  std::vector<std::pair<uint32_t, uint16_t>> places;
  for (const std::string& t : texts) {
    places.emplace_back(static_cast<uint32_t>(b.text.size()), static_cast<uint16_t>(t.size()));
    b.text += t;
  }
  if (order.empty()) {
    for (size_t i = 0; i < texts.size(); ++i) order.push_back(i);
  }
  b.index = IndexHeader(f);
  for (size_t i : order) b.index += Entry(places[i].first, places[i].second);
  return b;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace orv::test
