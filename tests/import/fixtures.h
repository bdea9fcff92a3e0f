#pragma once
// Small incoming files written by the tests themselves.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Digits(size_t value, int width) {
  std::string s = std::to_string(value);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// An ISO 2709 record (field length in 4 digits, start in 5) holding the fields in the
// order given, each ended by the field terminator, the record by the record terminator.
inline std::string IsoRecord(const std::vector<std::pair<int, std::string>>& fields) {
  std::string directory, data;
  for (const auto& [tag, content] : fields) {
    const std::string field = content + "\x1E";
    directory += Digits(tag, 3) + Digits(field.size(), 4) + Digits(data.size(), 5);
    data += field;
  }
  data += '\x1D';
  const size_t base = 24 + directory.size() + 1;
  const size_t length = base + data.size();
  return Digits(length, 5) + "nam a22" + Digits(base, 5) + "   4500" + directory + "\x1E" + data;
}

// The record with another length in its leader.
inline std::string WithStatedLength(std::string record, size_t length) {
  record.replace(0, 5, Digits(length, 5));
  return record;
}

// The number of characters of UTF-8 text (the bytes that begin one).
inline size_t Utf8Characters(const std::string& bytes) {
  return static_cast<size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace orv::test

namespace orv::test {

// A dBASE III table: its fields (name, length), its records (each the deletion mark and the
// fields' bytes, padded with blanks), the header length (0: as the fields need) and the
// record count in the header (-1: as many as there are).
struct DbfField {
  std::string name;
  uint8_t length;
};
inline std::string DbfTable(const std::vector<DbfField>& fields,
                            const std::vector<std::vector<std::string>>& records,
                            int header_length = 0, long record_count = -1,
                            const std::vector<char>& marks = {}) {
  size_t record_length = 1;
  for (const DbfField& f : fields) record_length += f.length;
  const size_t h = header_length ? static_cast<size_t>(header_length) : 32 + 32 * fields.size() + 1;
  std::string out(32, '\0');
  out[0] = 3;
  const uint32_t n = record_count < 0 ? static_cast<uint32_t>(records.size())
                                      : static_cast<uint32_t>(record_count);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(n >> (8 * i));
  out[8] = static_cast<char>(h & 0xFF);
  out[9] = static_cast<char>(h >> 8);
  out[10] = static_cast<char>(record_length & 0xFF);
  out[11] = static_cast<char>(record_length >> 8);
  for (const DbfField& f : fields) {
    std::string d(32, '\0');
    d.replace(0, std::min<size_t>(f.name.size(), 11), f.name.substr(0, 11));
    d[11] = 'C';
    d[16] = static_cast<char>(f.length);
    out += d;
  }
  out += '\x0D';
  out.resize(h, '\0');
  for (size_t r = 0; r < records.size(); ++r) {
    std::string rec(1, r < marks.size() ? marks[r] : ' ');
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string v = i < records[r].size() ? records[r][i] : "";
      v.resize(fields[i].length, ' ');
      rec += v;
    }
    out += rec;
  }
  return out;
}

}  // namespace orv::test
