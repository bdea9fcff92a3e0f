#pragma once
// A database directory for the master file tests: MASTER.DAT and XREF.DAT from a builder,
// and the definition files the reorganization reads (SFIELDS.DEF with its criterion
// identifier, FDT.DEF with the identifier's field, CTRLD.DAT).

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mstgen.h"
#include "platform/byte_order.h"
#include "support/temp_dir.h"

namespace orv::test {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct TDefs {
  uint16_t tag = 245;
  char code = '@';
  bool persian = false;
  bool has_criterion = true;
  bool fdt_has_field = true;
  int32_t last_searchable = 0;
  int32_t validity = 0;
};

inline void WriteDefs(const std::string& dir, const TDefs& d) {
  std::string sf(41 * 3, '\0');
  if (d.has_criterion) {
    sf[2 * 41 + 37] = 1;
    PutU16(reinterpret_cast<uint8_t*>(sf.data()) + 2 * 41 + 38, d.tag);
    sf[2 * 41 + 40] = d.code;
  }
  WriteBytes(dir + "/SFIELDS.DEF", sf);
  // Two fields: 100 with subfields a and b, then the identifier's tag with b and the code.
  std::string fdt(35, '\0');
  PutU16(reinterpret_cast<uint8_t*>(fdt.data()) + 31, 2);
  auto field = [&](uint16_t tag, std::vector<std::pair<char, bool>> subs) {
    std::string f(45, '\0');
    PutU16(reinterpret_cast<uint8_t*>(f.data()), tag);
    f[44] = static_cast<char>(subs.size());
    fdt += f;
    for (auto [code, persian] : subs) {
      std::string s(37, '\0');
      s[0] = code;
      s[32] = persian ? 1 : 0;
      fdt += s;
    }
  };
  field(100, {{'a', !d.persian}, {d.code, !d.persian}});
  if (d.fdt_has_field) {
    field(d.tag, {{'b', !d.persian}, {d.code, d.persian}});
  } else {
    field(static_cast<uint16_t>(d.tag + 1), {{d.code, d.persian}});
  }
  WriteBytes(dir + "/FDT.DEF", fdt);
  std::string ctrld(61, '\0');
  std::memcpy(ctrld.data(), "TIMU Dictionary Control File\x1A", 29);
  PutU32(reinterpret_cast<uint8_t*>(ctrld.data()) + 29, static_cast<uint32_t>(d.last_searchable));
  PutU32(reinterpret_cast<uint8_t*>(ctrld.data()) + 33, static_cast<uint32_t>(d.validity));
  WriteBytes(dir + "/CTRLD.DAT", ctrld);
}

// A record with one field of `text` under tag 245 (and a second under 300 when given).
inline std::vector<uint8_t> Rec(uint32_t mfn, const std::string& text = "Title",
                                const std::string& second = "") {
  std::vector<mstgen::TField> fields{{245, text}};
  if (!second.empty()) fields.push_back({300, second});
  return mstgen::MakeRecord(mfn, fields);
}

inline void Save(const mstgen::TMasterBuilder& b, const std::string& dir) {
  std::string error;
  ASSERT_TRUE(b.Save(dir, error)) << error;
}

}  // namespace orv::test
