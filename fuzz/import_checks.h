#pragma once
// What every reader of incoming files must hold to, whatever the file: a pass ends, each
// record's directory lies inside its data, and no record is larger than the converter takes.

#include <cstdlib>

#include "import/imp_record.h"

namespace orv::fuzz {

inline void CheckRecord(const TImpRecord& r) {
  if (r.data.size() > kImpMaxData || r.dir.size() > kImpMaxFields) std::abort();
  for (const TImpDirEntry& e : r.dir) {
    if (size_t{e.start} + e.length > r.data.size()) std::abort();
  }
}

// Reads every record from the top (at most `limit`); the number read.
inline size_t ReadAll(TImpReader& reader, size_t limit = 100000) {
  if (!reader.Rewind()) return 0;
  TImpRecord r;
  size_t n = 0;
  while (n < limit && reader.Next(r) == TReadResult::kRecord) {
    CheckRecord(r);
    ++n;
  }
  if (n == limit) std::abort();  // a pass that never ends
  return n;
}

}  // namespace orv::fuzz
