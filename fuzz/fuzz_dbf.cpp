// The dBASE reader: the header, records by number, a whole pass and a field survey.
#include "fuzz_support.h"
#include "import/dbf_reader.h"
#include "import_checks.h"

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    // dBASE III: 32-byte header, two 32-byte field descriptors, 0Dh, two records, 1Ah.
    std::string h(32, '\0');
    h[0] = 3;
    h[4] = 2;                  // records
    h[8] = 32 + 64 + 1;        // header length
    h[10] = 1 + 5 + 3;         // record length
    auto field = [](const char* name, char type, uint8_t len) {
      std::string f(32, '\0');
      f.replace(0, std::char_traits<char>::length(name), name);
      f[11] = type;
      f[16] = static_cast<char>(len);
      return f;
    };
    std::string file = h + field("TITLE", 'C', 5) + field("YEAR", 'N', 3) + "\x0D";
    file += " Title123";
    file += "*Other 45";
    file += "\x1A";
    fuzz::WriteSeed("dbf-two", file);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::WriteInput("in.dbf", data, size);
  TDBFMngr reader(path);
  if (!reader.Ready() || !reader.Open()) return 0;
  for (int i = 1; i <= reader.FieldCount(); ++i) (void)reader.FieldName(i);
  TImpRecord r;
  for (uint32_t k : {1u, 2u, reader.RecordCount(), reader.RecordCount() + 1}) {
    if (reader.ReadRecord(k, r)) fuzz::CheckRecord(r);
  }
  fuzz::ReadAll(reader);
  (void)reader.FieldSurvey(kNoSeparator);
  reader.Close();
  return 0;
}
