#pragma once
// Small incoming files written by the tests themselves.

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
  return Digits(length, 5) + "nam a22" + Digits(base, 5) + "   4500" + directory + "\x1E" +
         data;
}

}  // namespace orv::test
