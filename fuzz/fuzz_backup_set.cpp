// libFuzzer entry point: bytes as a backup set's BACK.SGN and BACK.DIR. The first two bytes
// say where the signature ends; the rest is BACK.DIR, and a BACK.DAT size is taken from the
// signature's own field (and once more one byte off). Every reader and check must hold:
// no read past the bytes, no unbounded allocation, and a set that passes the checks names
// only archives inside BACK.DAT, none of them sharing a byte with another, together exactly
// BACK.DAT (so that copying them out never writes more than BACK.DAT holds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "backup/backup_set.h"
#include "backup/identify.h"
#include "backup/set_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::backup;
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(size - 2, static_cast<size_t>(data[0] | (data[1] << 8)));
  std::span<const uint8_t> sgn(data + 2, std::min(split, kMaxSignatureSize));
  std::span<const uint8_t> dir(data + 2 + split, size - 2 - split);

  const TSignatureProblem problem = CheckSignature(sgn);
  const TSignature s = DecodeSignature(sgn);
  if (s.summary.parents.size() > kMaxParents * kParentRecordSize) std::abort();
  (void)BuildIdentification(s, nullptr);
  if (problem != TSignatureProblem::kNone) return 0;
  for (uint64_t data_size : {uint64_t{s.data_size}, uint64_t{s.data_size} + 1}) {
    std::string why;
    const std::vector<TArchiveEntry> entries = ParseDirectory(dir, s, data_size, why);
    if (entries.size() > kMaxEntries) std::abort();
    if (!why.empty()) continue;
    uint64_t total = 0;
    for (const TArchiveEntry& e : entries) {
      if (uint64_t{e.position} + e.size > data_size || !IsArchiveName(e.name) ||
          !EntrySubdirectory(e.subdir) || e.offset != 0 || e.first != 1 ||
          !GroupOfEntry(s.kind, e)) {
        std::abort();
      }
      for (const TArchiveEntry& other : entries) {
        if (&other != &e && other.position < e.position + e.size &&
            e.position < other.position + other.size) {
          std::abort();  // two archives over the same bytes
        }
      }
      total += e.size;
      (void)WithRunSuffix(e.name, ".Z99");
    }
    if (total != data_size) std::abort();
  }
  return 0;
}
