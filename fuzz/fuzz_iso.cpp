// The ISO 2709 reader: a count, a whole pass and a field survey over any file.
#include <cstdlib>
#include <optional>

#include "fuzz_support.h"
#include "import/iso_reader.h"
#include "import_checks.h"

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    // Leader, a directory of two entries, the data: a record of 60 bytes.
    std::string rec = "00060nam  2200049   4500";
    rec += "245000600000";
    rec += "100000500006";
    rec += "\x1E";
    rec += "Title\x1E";
    rec += "Auth\x1E";
    rec += "\x1D";
    fuzz::WriteSeed("iso-one", rec);
    fuzz::WriteSeed("iso-two", rec + "\r\n" + rec);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::WriteInput("in.iso", data, size);
  TIsoMngr reader(path);
  if (!reader.Ready() || !reader.Open()) return 0;
  // The counting pass, a whole pass and the survey go by one rule: they find the same records
  // and repair the same ones.
  const std::optional<uint64_t> counted = reader.CountRecords();
  const uint64_t count_repaired = reader.Skipped().RepairedTotal();
  const size_t read = fuzz::ReadAll(reader);
  if (counted && (*counted != read || reader.Skipped().RepairedTotal() != count_repaired)) {
    std::abort();
  }
  const std::optional<TSurveyResult> survey = reader.FieldSurvey('$');
  if (counted && survey && survey->records != *counted) std::abort();
  reader.Close();
  return 0;
}
