/*
 * Reads the import definitions straight from the IMPFDT folder and turns them into reply data.
 * ReadMethods checks a method file's header record and keeps each later record raw, and
 * EncodeMethod picks the fields out of such a record by offset. ReadFieldTable validates and
 * encodes a field table in one pass. ImportFingerprint hashes every file's name, size and content
 * with 64-bit FNV-1a, so a change anywhere in the folder changes the value.
 */
#include "import_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "requests/request_rec.h"

namespace orv::srv {
namespace {

constexpr uint8_t kEof = 0x1A;
constexpr size_t kMaxMethodFile = 8u << 20;
constexpr size_t kMaxTableFile = 8u << 20;
constexpr size_t kFieldRecordSize = 48;
constexpr size_t kSubFieldRecordSize = 37;
constexpr char kTableSignature[] = "TIMU Import Field Definition Table File";

struct TKindInfo {
  const char* file;
  size_t record_size;
  const char* signature;
};

TKindInfo Info(TImportKind kind) {
  switch (kind) {
    case TImportKind::kIso:
      return {"ISO.DEF", 89, "TIMU ISO 2709 Import Files Definiton File"};
    case TImportKind::kText:
      return {"TAGTEXT.DEF", 116, "TIMU Tagged Format Text Files Definiton File"};
    case TImportKind::kDbf:
      break;
  }
  return {"DBF.DEF", 89, "TIMU DBF Import Files Definiton File"};
}

// A length-prefixed string: byte 0 holds the length, clamped to capacity. The caller must make
// capacity + 1 bytes readable.
std::string ShortStrAt(const uint8_t* p, size_t capacity) {
  return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], capacity));
}

uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

bool ReadMethods(const std::string& impfdt, TImportKind kind, std::vector<TMethodEntry>& out) {
  out.clear();
  TKindInfo info = Info(kind);
  std::error_code ec;
  auto bytes = platform::ReadWholeFileNoFollow(platform::JoinPath(impfdt, info.file), ec, kMaxMethodFile);
  // A missing file leaves out empty and counts as success; any other failure to read is an error.
  if (!bytes) return ec == std::errc::no_such_file_or_directory;
  const std::vector<uint8_t>& b = *bytes;
  size_t sig = std::strlen(info.signature);
  if (b.size() < info.record_size || std::memcmp(b.data(), info.signature, sig) != 0 ||
      b[sig] != kEof) {
    return false;
  }
  // Record 0 is the header and a trailing partial record is ignored: a 277-byte ISO.DEF holds 277
  // / 89 = 3 whole records, so n = 2 methods.
  size_t n = b.size() / info.record_size - 1;
  out.reserve(n);
  for (size_t i = 1; i <= n; ++i) {
    const uint8_t* r = b.data() + i * info.record_size;
    TMethodEntry e;
    e.number = GetU16(r);
    e.name = ShortStrAt(r + 2, 60);
    e.record.assign(reinterpret_cast<const char*>(r), info.record_size);
    out.push_back(std::move(e));
  }
  return true;
}

std::vector<uint8_t> EncodeMethod(TImportKind kind, const TMethodEntry& method) {
  const auto* r = reinterpret_cast<const uint8_t*>(method.record.data());
  TPayloadWriter w;
  w.Word(GetU16(r)).ShortStr(ShortStrAt(r + 2, 60), 60);
  if (kind == TImportKind::kText) {
    // The number (offset 0) and the name's length byte plus 60 bytes (2..62) are common to all
    // kinds. TAGTEXT then has the header field at 63, 21 bytes at 65, eight settings at 86 and the
    // table code at 94; ISO and DBF have four settings at 63..66 and the code at 67.
    w.Word(GetU16(r + 63)).Bytes(r + 65, 21).Bytes(r + 86, 8).Word(GetU16(r + 94));
  } else {
    w.Bytes(r + 63, 4).Word(GetU16(r + 67));
  }
  return w.Take();
}

std::string FieldTableFileName(uint16_t code) {
  char buf[16];
  // %04u pads to four digits but lets larger codes grow: 7 gives IFDT0007.DEF and 12345 gives
  // IFDT12345.DEF.
  std::snprintf(buf, sizeof buf, "IFDT%04u.DEF", static_cast<unsigned>(code));
  return buf;
}

uint8_t SubFieldByteToWire(uint8_t stored) {
  // '@' (64) becomes a space, bytes above 64 drop by 64 ('A' 65 gives 1), and lower bytes pass
  // unchanged.
  if (stored == '@') return ' ';
  if (stored > 64) return static_cast<uint8_t>(stored - 64);
  return stored;
}

TTableRead ReadFieldTable(const std::string& impfdt, uint16_t code, std::vector<uint8_t>& data,
                          uint16_t& field_count) {
  data.clear();
  field_count = 0;
  std::error_code ec;
  auto bytes = platform::ReadWholeFileNoFollow(platform::JoinPath(impfdt, FieldTableFileName(code)), ec,
                                       kMaxTableFile);
  if (!bytes) {
    return ec == std::errc::no_such_file_or_directory ? TTableRead::kMissing
                                                      : TTableRead::kDamaged;
  }
  const std::vector<uint8_t>& b = *bytes;
  // The signature has 39 characters, so the 1Ah byte sits at 39 and the u16 field count at 40;
  // hence at least 42 bytes.
  constexpr size_t kSig = sizeof kTableSignature - 1;
  if (b.size() < 42 || std::memcmp(b.data(), kTableSignature, kSig) != 0 || b[kSig] != kEof) {
    return TTableRead::kDamaged;
  }
  uint16_t n = GetU16(b.data() + 40);
  size_t pos = 42;
  TPayloadWriter w;
  uint16_t sent = 0;
  // Fields past kMaxFieldTableFields are neither encoded nor checked, so field_count can be lower
  // than the count in the file.
  for (uint16_t f = 0; f < n && sent < kMaxFieldTableFields; ++f) {
    // pos never exceeds b.size(), so this cannot wrap. A field or sub-field record running past
    // the end makes the whole table damaged, and data stays empty.
    if (b.size() - pos < kFieldRecordSize) return TTableRead::kDamaged;
    const uint8_t* r = b.data() + pos;
    uint8_t m = r[47];
    pos += kFieldRecordSize;
    if (b.size() - pos < size_t{m} * kSubFieldRecordSize) return TTableRead::kDamaged;
    w.Word(GetU16(r)).ShortStr(ShortStrAt(r + 2, 30), 30);
    w.Byte(r[33]).Byte(r[34]).Byte(r[35]).Bytes(r + 36, 4).Bytes(r + 40, 4);
    w.Byte(r[44]).Byte(r[45]).Byte(r[46]).Byte(m);
    for (uint8_t s = 0; s < m; ++s) {
      const uint8_t* sf = b.data() + pos;
      w.Byte(SubFieldByteToWire(sf[0])).ShortStr(ShortStrAt(sf + 1, 30), 30);
      w.Byte(sf[32]).Word(GetU16(sf + 33));
      w.Byte(SubFieldByteToWire(sf[35])).Byte(SubFieldByteToWire(sf[36]));
      pos += kSubFieldRecordSize;
    }
    ++sent;
  }
  data = w.Take();
  field_count = sent;
  return TTableRead::kOk;
}

uint64_t ImportFingerprint(const std::string& impfdt) {
  std::vector<std::string> names;
  std::error_code ec;
  const platform::TSafeDir dir = platform::TSafeDir::Open(impfdt, ec);
  std::vector<platform::TSafeEntry> entries;
  if (dir.IsOpen() && dir.List(entries, ec)) {
    for (const platform::TSafeEntry& e : entries) {
      if (e.kind == platform::TEntryKind::kFile) names.push_back(e.name);
      if (names.size() > 100000) break;
    }
  }
  // Sorting makes the hash independent of listing order. A folder that cannot be opened or listed
  // hashes as if empty.
  std::sort(names.begin(), names.end());
  uint64_t h = 1469598103934665603ull;
  for (const std::string& name : names) {
    // The name goes in with its terminating zero, so "ab" then "c" and "a" then "bc" hash
    // differently.
    h = Fnv(h, name.data(), name.size() + 1);
    std::error_code e;
    auto bytes = dir.ReadWhole(name, kMaxTableFile, e);
    // A file that cannot be read is marked by size ~0 and adds no content.
    uint64_t size = bytes ? bytes->size() : ~0ull;
    h = Fnv(h, &size, sizeof size);
    if (bytes) h = Fnv(h, bytes->data(), bytes->size());
  }
  return h;
}

}  // namespace orv::srv
