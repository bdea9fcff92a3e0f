// DBLIST.PAR, a database's table of parent databases, and one record decoded on its own.
#include <cstdlib>

#include "databases/parent_table.h"
#include "fuzz_support.h"

using namespace orv;

// Writes a seed file of the table header followed by two encoded parent records, only when seeds
// are wanted; it returns 0 either way.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    std::vector<uint8_t> file;
    auto add = [&file](const TParentRecordBytes& r) { file.insert(file.end(), r.begin(), r.end()); };
    add(ParentTableHeader());
    add(EncodeParentRecord({1, "~\x8f\x90", 0, 0}));
    add(EncodeParentRecord({2, "Parent two", 77, 12}));
    fuzz::WriteSeed("dblist-two", file);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The scratch folder is made once, on the first run; each input then overwrites the table file
  // inside it before it is read.
  static const std::string dir = fuzz::ScratchSubdir("db");
  fuzz::WriteInput(std::string("db/") + std::string(kParentTableFileName), data, size);
  TParentTable t = ReadParentTable(dir);
  // Only a table that reads as sound must keep its entry count within kMaxParentEntries.
  if (t.Sound()) {
    if (t.entries.size() > kMaxParentEntries) std::abort();
  }
  (void)CountParentEntries(dir);
  // The input's first kParentRecordSize bytes are also decoded as one record, but only when the
  // input holds at least that many; a decoded name longer than kParentNameCapacity aborts.
  if (size >= kParentRecordSize) {
    TParentRecord r;
    if (DecodeParentRecord(data, r) && r.name.size() > kParentNameCapacity) std::abort();
  }
  return 0;
}
