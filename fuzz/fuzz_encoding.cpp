// The encoding report over any records: the first byte picks the separator and the leader's
// coding byte, each following chunk (a length byte, a tag byte, the bytes) is a field; the
// report, its texts, the samples read in every standard and the check of a method all run
// without a fault, and what must hold does.
#include <cstdlib>

#include "fuzz_support.h"
#include "import/encoding_report.h"

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    // Iran System, UTF-8 and code page 1256 text of "کتاب" in three fields.
    fuzz::WriteSeed("encoding-three", std::string("\x1F\x0B\x01\xEE\x97\x91\x92") +
                                          "\x08\x02\xda\xa9\xd8\xaa\xd8\xa7\xd8\xa8" +
                                          "\x04\x03\x98\xCA\xC7\xC8");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t first = in.Byte();
  const uint8_t separator = (first & 1) ? 0x1F : ' ';
  TEncodingSurvey survey(separator);
  TImpRecord record;
  record.coding = (first & 2) ? 'a' : ' ';
  while (in.Remaining() > 0) {
    const uint8_t length = in.Byte();
    const uint16_t tag = in.Byte();
    std::string bytes;
    for (uint8_t i = 0; i < length && in.Remaining() > 0; ++i) bytes.push_back(static_cast<char>(in.Byte()));
    if (tag == 0) {  // a record ends
      survey.AddRecord(record);
      record.dir.clear();
      record.data.clear();
      continue;
    }
    record.dir.push_back({tag, static_cast<uint16_t>(record.data.size()),
                          static_cast<uint16_t>(bytes.size())});
    record.data += bytes;
  }
  survey.AddRecord(record);
  const TEncodingReport report = survey.Report();
  if (report.file.has_text) {
    double sum = 0;
    for (const TEncodingScore& s : report.file.ranking) sum += s.probability;
    if (report.file.ranking.size() != kEncodingCount || sum < 0.999 || sum > 1.001 ||
        report.file.confidence > 1.0001 || report.file.fit < 0 || report.file.fit > 1) {
      std::abort();
    }
  }
  (void)ReportNotes(report);
  for (const TFieldEncoding& f : report.fields) {
    (void)VerdictCaption(f.verdict);
    for (size_t e = 0; e < kEncodingCount; ++e) {
      (void)DecodeAs(static_cast<TEncoding>(e), f.sample, f.verdict.order);
    }
  }
  return 0;
}
