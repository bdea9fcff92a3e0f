/*
 * Builds the exact bytes the database files should hold, for tests to compare against or write
 * out. The little-endian integer writers and the length-prefixed string writer feed the signature,
 * header and entry builders, and ExpectedInitialFiles puts these together into a new database's
 * full file set. ReadBytes and WriteBytes move whole files in binary mode. Each builder returns a
 * fresh vector and no state is shared.
 */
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
// Low byte first: 0x1234 is written as 34 12.
inline void AppendU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void AppendU32(Bytes& b, uint32_t v) {
  // Two 16-bit halves, low half first, so 0x00C0FFEE is written as EE FF C0 00.
  AppendU16(b, static_cast<uint16_t>(v));
  AppendU16(b, static_cast<uint16_t>(v >> 16));
}
// A length byte (as given) and the characters, padded with zeros to `field` bytes.
inline void AppendShortStr(Bytes& b, const std::string& s, size_t field, int length = -1) {
  // A length other than the string's size lets a test write a damaged record, for example a length
  // of 200 over 60 characters. The cast keeps only the low eight bits.
  b.push_back(static_cast<uint8_t>(length < 0 ? s.size() : static_cast<size_t>(length)));
  b.insert(b.end(), s.begin(), s.end());
  // The record takes 1 + `field` bytes: "P" in a 60-byte field is 1 + 1 + 59 = 61 bytes.
  AppendFill(b, field - s.size(), 0);
}

// DBLIST.PAR's header record.
inline Bytes ParentHeaderBytes() {
  Bytes b = Signature("TIMU Parnet Definition File");
  // Spaces bring the header to 69 bytes, the size of one entry (2 + 61 + 4 + 2).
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

// `signature` + 1Ah, then `pad` up to `pad_end`, then zeros up to `size`.
inline Bytes SignedFile(const std::string& signature, size_t size, uint8_t pad = 0,
                        size_t pad_end = 0) {
  Bytes b = Signature(signature);
  // Padding is added only past the signature. For SFIELDS.DEF, 28 characters plus 1Ah make 29
  // bytes, and spaces fill up to 41, which leaves no zeros.
  if (pad_end > b.size()) AppendFill(b, pad_end - b.size(), pad);
  AppendFill(b, size - b.size(), 0);
  return b;
}

// The 24 files of a new database as their layouts give them.
inline std::vector<std::pair<std::string, Bytes>> ExpectedInitialFiles() {
  // Three 32-bit words and two 16-bit words make 16 bytes, and zeros take the file to 512.
  Bytes master;
  AppendU32(master, 0);
  AppendU32(master, 1);
  AppendU32(master, 1);
  AppendU16(master, 16);
  AppendU16(master, 0);
  AppendFill(master, 512 - 16, 0);
  Bytes xref;
  // One all-ones word then 127 zero words: 128 × 4 = 512 bytes.
  AppendU32(xref, 0xFFFFFFFF);
  for (int i = 0; i < 127; ++i) AppendU32(xref, 0);
  // 27 signature bytes, 4 spaces, the count and 2 zeros: 35 bytes in all.
  Bytes fdt = Signature("TIMU Field Definition File");
  AppendFill(fdt, 4, ' ');
  AppendU16(fdt, 0);  // the field count, at offset 31
  AppendFill(fdt, 2, 0);
  return {
      {"MASTER.DAT", master},
      {"XREF.DAT", xref},
      {"CTRLD.DAT", SignedFile("TIMU Dictionary Control File", 61)},
      {"NODE.DAT", SignedFile("TIMU Dictionary Node File", 36)},
      {"LEAF.DAT", SignedFile("TIMU Dictionary Leaf File", 36)},
      {"POSTING.DAT", SignedFile("TIMU Dictionary Posting File", 40)},
      {"SFIELDS.DEF", SignedFile("TIMU Search Field Definition", 41, ' ', 41)},
      {"FDT.DEF", fdt},
      {"SRCHDLG.DEF", SignedFile("TIMU Search Dialog Definition File", 5268)},
      {"SORT.DEF", SignedFile("TIMU Sort Definition File", 255)},
      {"CnvDir.Def", Signature("TIMU Semantic Convert Definition Directory File")},
      {"CnvHlw.Def", Signature("TIMU Semantic Convert Definition Hollow File")},
      {"CnvFld.Def", Signature("TIMU Semantic Convert Definition Text File")},
      {"MDSEARCH.DEF", SignedFile("TIMU Multi Database Search Definition", 99)},
      {"BRFSCR.DEF", SignedFile("TIMU Brief Screen Definition File", 2527)},
      {"SCRVIS.DEF", Bytes(1032, 0)},
      {"CARD.DEF", Bytes(2720, 0)},
      {"WSDIR.DEF", Signature("TIMU WorkSheet Definition Directory File")},
      {"WSHLW.DEF", Signature("TIMU WorkSheet Definition Hollow File")},
      {"WSFLD.DEF", Signature("TIMU WorkSheet Definition Text File")},
      {"IDXSCR.DEF", SignedFile("TIMU Set Index Screen Definition File", 864)},
      {"APPDIR.EDT", Signature("TIMU Append Directory File")},
      {"EDTDIR.EDT", Signature("TIMU Edit Directory File")},
      {"SETDIR.DAT", Signature("TIMU SetFiles Directory File")},
  };
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  // Truncation replaces whatever the file held before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace orv::test
