// SLIST.DAT: whatever the file holds, reading it never fails unsafely, and a file read as
// sound is written back byte for byte.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "servers/slist_file.h"

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    // Records start zeroed, so any field not set stays zero. Record b has only its kind set.
    TCltSrvRec a{};
    SetRecordKind(a, kSListKindTcpIp);
    SetRecordNameE(a, "Central");
    SetRecordNameF(a, "\x8f\x90\x91");
    SetRecordServerName(a, "tavisk-1");
    SetRecordIP(a, {127, 0, 0, 1});
    SetRecordPort(a, 7000);
    TCltSrvRec b{};
    SetRecordKind(b, kSListKindIpxSpx);
    fuzz::WriteSeed("slist-two", EncodeSListFile({a, b}));
    // The second argument is bytes placed after the records; a sound read must keep them in
    // c.trailing.
    fuzz::WriteSeed("slist-trailing", EncodeSListFile({a}, {1, 2, 3}));
    fuzz::WriteSeed("slist-empty", EncodeSListFile({}));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::WriteInput(kSListFileName, data, size);
  TSListContents c = ReadSListFile(path);
  // Only a file read as sound has to round-trip; any other status ends the input.
  if (c.status != TSListReadStatus::kOk) return 0;
  for (const TCltSrvRec& r : c.records) {
    (void)RecordKind(r);
    (void)RecordNameE(r);
    (void)RecordNameF(r);
    (void)RecordServerName(r);
    (void)IPText(RecordIP(r));
    (void)RecordPort(r);
  }
  std::vector<uint8_t> again = EncodeSListFile(c.records, c.trailing);
  // The rewrite must match the input in size and in every byte. memcmp is skipped for an empty
  // input.
  if (again.size() != size || (size && std::memcmp(again.data(), data, size) != 0)) std::abort();
  return 0;
}
