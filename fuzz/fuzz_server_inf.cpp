// The files of a database directory that the client reads to decide about a change:
// SERVER.INF (owner and parent word), FDT.DEF (the parents its sub-fields link to), FST0.DEF
// (the dictionary's uses of a parent) and MASTER.DAT's record count. The first input byte
// picks the file; the rest is its contents.
#include <cstdlib>
#include <filesystem>
#include <set>

#include "databases/database_files.h"
#include "fuzz_support.h"

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    std::string inf(120, '\0');
    inf[21] = 8;
    inf.replace(22, 8, "tavisk-1");
    fuzz::WriteSeed("inf", std::string(1, '\0') + inf);
    std::string counts("\x01\x00\x02\x00", 4);
    fuzz::WriteSeed("fdt", std::string(1, '\1') + counts + std::string(200, '\x01'));
    fuzz::WriteSeed("fst", std::string(1, '\2') + std::string(99, '\x01'));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = fuzz::ScratchSubdir("db");
  if (size == 0) return 0;
  static const char* const kNames[] = {"SERVER.INF", "FDT.DEF", "FST0.DEF", "MASTER.DAT"};
  const char* name = kNames[data[0] % 4];
  std::error_code ec;
  for (const char* n : kNames) std::filesystem::remove(dir + n, ec);
  fuzz::WriteInput(std::string("db/") + name, data + 1, size - 1);
  TServerInfFacts facts = ReadServerInfFacts(dir);
  if (facts.server_name.size() > 60) std::abort();
  std::set<uint16_t> parents;
  (void)ReadFieldParentLinks(dir, parents);
  bool used = false;
  (void)DictionaryTableUsesParent(dir, 1, used);
  (void)DictionaryTableUsesParent(dir, 257, used);
  (void)MasterFileHasRecords(dir);
  return 0;
}
