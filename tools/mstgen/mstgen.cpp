/*
 * Builds little-endian test master files byte by byte: each record has an 18-byte leader, a 6-byte
 * directory entry per field and its data, and MASTER.DAT starts with a 16-byte control record and
 * is padded to whole 512-byte blocks. XREF.DAT holds one 32-bit pointer per MFN. TMasterBuilder
 * keeps records and pointers in memory and writes both files on Save. Generate streams random
 * records straight to disk, spoils some on purpose, and then seeks back to fill in the control
 * record once the end position and next MFN are known. TRandom draws every choice from the seed,
 * so one seed always gives the same files.
 */
#include "mstgen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace orv::mstgen {
namespace {

// File positions are stored as a block number counted from 1 plus an offset within a block of this
// size.
constexpr uint64_t kBlock = 512;

// Little-endian, like every multi-byte field in both files.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each 512-byte block holds a 4-byte first value and then 127 pointers. MFN m lands at byte 4 * (m
// + (m - 1) / 127): m = 127 is at 508, and m = 128 is at 516, which is byte 4 of the second block.
std::vector<uint8_t> XrefBytes(const std::vector<int32_t>& pointers) {
  // Gives at least one block even when there are no pointers; 254 pointers take 2 blocks and 255
  // take 3.
  const size_t blocks = std::max<size_t>(1, (pointers.size() + 126) / 127);
  std::vector<uint8_t> x(blocks * kBlock, 0);
  for (size_t k = 1; k <= blocks; ++k) {
    // Block k starts with k, and the last block starts with -k. With 3 blocks that gives 1, 2, -3;
    // a single block gives -1.
    const auto first = static_cast<int32_t>(k == blocks ? -static_cast<int64_t>(k) : k);
    Put32(x.data() + (k - 1) * kBlock, static_cast<uint32_t>(first));
  }
  for (size_t i = 0; i < pointers.size(); ++i) {
    const uint64_t m = i + 1;
    Put32(x.data() + 4 * (m + (m - 1) / 127), static_cast<uint32_t>(pointers[i]));
  }
  return x;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // The deleter closes the file on every return path.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// xorshift: the same files from the same seed on every machine.
struct TRandom {
  uint64_t s;
  // The +1 gives a nonzero state for seed 0, as xorshift stays at zero once there.
  explicit TRandom(uint32_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  // Returns 0 for n = 0 instead of dividing by zero.
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

// Generate picks these 13 kinds by index with equal chance; kNone is not among them.
constexpr TDamage kDamages[] = {
    TDamage::kXrefZero,      TDamage::kPhysicallyDeleted, TDamage::kSeekBelowMinimum,
    TDamage::kMfnMismatch,   TDamage::kMfrlOdd,           TDamage::kNvfNegative,
    TDamage::kNvfTooLarge,   TDamage::kBaseMismatch,      TDamage::kBaseBeyondMfrl,
    TDamage::kTagRange,      TDamage::kStartBeyond,       TDamage::kLengthZero,
    TDamage::kLengthBeyond,
};

// Spoils a record's bytes so that `damage` catches it.
void Spoil(std::vector<uint8_t>& r, TDamage damage) {
  // d is the data area size after Base, which includes any pad byte. The first directory entry at
  // e always exists because Generate gives each record at least one field.
  const uint16_t mfrl = static_cast<uint16_t>(r[4] | (r[5] << 8));
  const uint16_t base = static_cast<uint16_t>(r[12] | (r[13] << 8));
  const uint16_t d = static_cast<uint16_t>(mfrl - base);
  uint8_t* e = r.data() + 18;
  switch (damage) {
    // Adds 1000003 to the low 24 bits of the MFN, e.g. MFN 5 becomes 1000008.
    case TDamage::kMfnMismatch: Put32(r.data(), (r[0] | (r[1] << 8) | (r[2] << 16)) + 1000003u); break;
    case TDamage::kMfrlOdd: Put16(r.data() + 4, static_cast<uint16_t>(mfrl + 1)); break;
    case TDamage::kNvfNegative: Put16(r.data() + 14, 0xFFFF); break;
    case TDamage::kNvfTooLarge: Put16(r.data() + 14, 501); break;
    case TDamage::kBaseMismatch: Put16(r.data() + 12, static_cast<uint16_t>(base + 2)); break;
    // Sets MFRL to Base minus 2, so Base lies past the record's end.
    case TDamage::kBaseBeyondMfrl: Put16(r.data() + 4, static_cast<uint16_t>(base - 2)); break;
    case TDamage::kTagRange: Put16(e, 0); break;
    // Start equals the data size, i.e. the first byte past the data.
    case TDamage::kStartBeyond: Put16(e + 2, d); break;
    case TDamage::kLengthZero: Put16(e + 4, 0); break;
    case TDamage::kLengthBeyond:
      // Start d - 1 with length 2 ends at d + 1, one byte past the data.
      Put16(e + 2, static_cast<uint16_t>(d - 1));
      Put16(e + 4, 2);
      break;
    // kXrefZero, kPhysicallyDeleted and kSeekBelowMinimum change only the pointer in Generate, not
    // the bytes.
    default: break;
  }
}

}  // namespace

std::vector<uint8_t> MakeRecord(uint32_t mfn, const std::vector<TField>& fields, uint16_t status) {
  // Leader: MFN at 0, MFRL at 4, zero back pointer at 6 to 11, Base at 12, NVF at 14, status at
  // 16. Directory entries hold tag, start relative to Base, and length.
  const size_t base = 18 + 6 * fields.size();
  size_t data = 0;
  for (const TField& f : fields) data += f.text.size();
  // Pads the record to an even length: two fields of 3 and 4 bytes give Base 30 and 37 bytes, so
  // MFRL is 38.
  std::vector<uint8_t> r(base + data + ((base + data) % 2), 0);
  Put32(r.data(), mfn);
  Put16(r.data() + 4, static_cast<uint16_t>(r.size()));
  Put16(r.data() + 12, static_cast<uint16_t>(base));
  Put16(r.data() + 14, static_cast<uint16_t>(fields.size()));
  Put16(r.data() + 16, status);
  size_t at = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t* e = r.data() + 18 + 6 * i;
    Put16(e, fields[i].tag);
    Put16(e + 2, static_cast<uint16_t>(at));
    Put16(e + 4, static_cast<uint16_t>(fields[i].text.size()));
    std::memcpy(r.data() + base + at, fields[i].text.data(), fields[i].text.size());
    at += fields[i].text.size();
  }
  return r;
}

int32_t PointerAt(uint64_t pos, bool deleted) {
  const auto block = static_cast<int64_t>(pos / kBlock + 1);
  // Each block spans 2048 in pointer units, so any offset below 512 fits. Position 1000 is block
  // 2, offset 488, giving 4584, or -3608 when deleted.
  return static_cast<int32_t>((deleted ? -block : block) * 2048 + static_cast<int64_t>(pos % kBlock));
}

// The 16 zero bytes hold the control record's place, so the first record sits at 16.
TMasterBuilder::TMasterBuilder() : master_(16, 0) {}

uint64_t TMasterBuilder::Append(const std::vector<uint8_t>& record) {
  // Keeps every record at an even position.
  if (master_.size() % 2) master_.push_back(0);
  const uint64_t pos = master_.size();
  master_.insert(master_.end(), record.begin(), record.end());
  return pos;
}

uint64_t TMasterBuilder::Add(int64_t m, const std::vector<uint8_t>& record, bool deleted) {
  const uint64_t pos = Append(record);
  SetPointer(m, PointerAt(pos, deleted));
  return pos;
}

void TMasterBuilder::SetPointer(int64_t m, int32_t pointer) {
  // Grows with zeros, so skipped MFNs keep pointer 0; m must be at least 1.
  if (pointers_.size() < static_cast<size_t>(m)) pointers_.resize(static_cast<size_t>(m), 0);
  pointers_[static_cast<size_t>(m - 1)] = pointer;
  // Setting MFN 5 makes the next MFN 6, and setting MFN 3 afterwards leaves it at 6, until
  // SetNextMfn fixes it.
  if (!next_set_) next_mfn_ = static_cast<int32_t>(pointers_.size() + 1);
}

void TMasterBuilder::SetNextMfn(int32_t next_mfn) {
  next_mfn_ = next_mfn;
  next_set_ = true;
}

std::vector<uint8_t> TMasterBuilder::Master() const {
  std::vector<uint8_t> m = master_;
  // The end is taken before padding: 700 bytes give block 2, offset 188. The control bytes are
  // rewritten on each call, so RawMaster edits to the first 16 bytes do not survive.
  m.resize((m.size() + kBlock - 1) / kBlock * kBlock, 0);
  const uint64_t end = master_.size();
  Put32(m.data(), 0);
  Put32(m.data() + 4, static_cast<uint32_t>(next_mfn_));
  Put32(m.data() + 8, static_cast<uint32_t>(end / kBlock + 1));
  Put16(m.data() + 12, static_cast<uint16_t>(end % kBlock));
  Put16(m.data() + 14, 0);
  return m;
}

std::vector<uint8_t> TMasterBuilder::Xref() const { return XrefBytes(pointers_); }

bool TMasterBuilder::Save(const std::string& dir, std::string& error) const {
  // XREF.DAT is not written if MASTER.DAT fails.
  return WriteFile(dir + "/MASTER.DAT", Master(), error) &&
         WriteFile(dir + "/XREF.DAT", Xref(), error);
}

bool Generate(const std::string& dir, const TGenOptions& o, TGenResult& result,
              std::string& error) {
  result = TGenResult{};
  const std::string path = dir + "/MASTER.DAT";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  TRandom rng(o.seed);
  // The first 16 zero bytes hold the control record's place until the seek at the end.
  std::vector<uint8_t> out(16, 0);
  out.reserve(size_t{8} << 20);
  uint64_t flushed = 0;
  // flushed counts bytes already on disk, so flushed + out.size() is always the file position of
  // the next byte.
  auto flush = [&]() {
    if (std::fwrite(out.data(), 1, out.size(), f.get()) != out.size()) return false;
    flushed += out.size();
    out.clear();
    return true;
  };
  std::vector<int32_t> pointers;
  std::vector<TField> fields;
  const uint64_t limit = o.target_bytes ? o.target_bytes - 70000 : UINT64_MAX;
  int64_t m = 0;
  // In --bytes mode the loop stops once the file reaches the limit; otherwise MFNs run from 1 to
  // records.
  while (o.target_bytes ? flushed + out.size() < limit : m < o.records) {
    ++m;
    fields.clear();
    // From 1 to max_fields fields, tags 100 to 999, texts of 1 to max_field_length lowercase
    // letters.
    const uint32_t n = 1 + rng.Below(o.max_fields);
    for (uint32_t i = 0; i < n; ++i) {
      TField field;
      field.tag = static_cast<uint16_t>(100 + rng.Below(900));
      field.text.resize(1 + rng.Below(o.max_field_length));
      for (char& c : field.text) c = static_cast<char>('a' + rng.Below(26));
      fields.push_back(std::move(field));
    }
    const bool damaged = rng.Below(1000) < o.damaged_per_mille;
    // Damaged and deleted records exclude each other, and the deleted draw happens only for
    // undamaged records.
    const bool deleted = !damaged && rng.Below(1000) < o.deleted_per_mille;
    std::vector<uint8_t> r = MakeRecord(static_cast<uint32_t>(m), fields, deleted ? 1 : 0);
    TDamage damage = TDamage::kNone;
    if (damaged) {
      damage = kDamages[rng.Below(sizeof kDamages / sizeof kDamages[0])];
      result.expected.emplace_back(m, damage);
      ++result.damaged;
    }
    if (deleted) ++result.deleted;
    int32_t pointer = 0;
    // These three damages leave no bytes in the file. The pointer is 0, block -1 offset 0, or
    // block 1 offset 4, which falls inside the control record.
    if (damage == TDamage::kXrefZero) {
      pointer = 0;
    } else if (damage == TDamage::kPhysicallyDeleted) {
      pointer = -2048;
    } else if (damage == TDamage::kSeekBelowMinimum) {
      pointer = 2048 + 4;
    } else {
      Spoil(r, damage);
      const uint64_t pos = flushed + out.size();
      // Records have even lengths and start after 16 bytes, so every pointer offset is even.
      pointer = PointerAt(pos, deleted);
      out.insert(out.end(), r.begin(), r.end());
      if (out.size() >= (size_t{8} << 20) && !flush()) break;
    }
    pointers.push_back(pointer);
  }
  const uint64_t end = flushed + out.size();
  // Pads the file to whole blocks while end keeps the unpadded end for the control record.
  out.resize(out.size() + static_cast<size_t>((kBlock - end % kBlock) % kBlock), 0);
  if (!flush()) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Written last because the next MFN and the end position are known only now; offsets 0 and 14
  // stay 0.
  uint8_t control[16] = {};
  Put32(control + 4, static_cast<uint32_t>(m + 1));
  Put32(control + 8, static_cast<uint32_t>(end / kBlock + 1));
  Put16(control + 12, static_cast<uint16_t>(end % kBlock));
  if (std::fseek(f.get(), 0, SEEK_SET) != 0 || std::fwrite(control, 1, 16, f.get()) != 16 ||
      std::fflush(f.get()) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  result.records = m;
  // Counts the padding too.
  result.master_bytes = flushed;
  std::vector<uint8_t> x = XrefBytes(pointers);
  result.xref_bytes = x.size();
  return WriteFile(dir + "/XREF.DAT", x, error);
}

}  // namespace orv::mstgen
