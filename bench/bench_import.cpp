// Reading an ISO 2709 file of 100 MB record by record, beside yaz-marcdump on the same file:
//   TIsoMngr:     every record handed out (directory sorted by tag, data copied), as a
//                 conversion run reads them;
//   yaz-marcdump: "yaz-marcdump -i marc -o marc FILE" with its output thrown away, the whole
//                 process timed (it reads and writes every record once).
// Both report records per second of the same file. The file is built by repeating the
// well-formed records of the real files in ../shared/data, or in the folder ORVANE_SAMPLE_DATA
// names (skipped without them); the peer
// is skipped when yaz-marcdump is not installed (Debian package yaz).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "import/iso_reader.h"

namespace orv {
namespace {

constexpr size_t kFileBytes = 100u << 20;

struct BenchFile {
  std::string path;
  uint64_t records = 0;
  std::string problem;
};

// Removes the file when the program ends.
struct RemoveAtExit {
  std::string path;
  ~RemoveAtExit() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// The well-formed records of one real file: its bytes when every record in it is good and
// nothing else stands between them.
bool WellFormed(const std::string& bytes, uint64_t& records) {
  size_t p = 0;
  records = 0;
  while (p < bytes.size()) {
    if (bytes.size() - p < 24) return false;
    size_t length = 0;
    for (int i = 0; i < 5; ++i) {
      char c = bytes[p + i];
      if (c < '0' || c > '9') return false;
      length = length * 10 + (c - '0');
    }
    if (length < 25 || length > bytes.size() - p || bytes[p + length - 1] != '\x1D') return false;
    p += length;
    ++records;
  }
  return records > 0;
}

const BenchFile& File() {
  static BenchFile file = [] {
    BenchFile f;
    namespace fs = std::filesystem;
    const char* env = std::getenv("ORVANE_SAMPLE_DATA");
    const fs::path dir =
        (env && *env ? fs::path(env) : fs::path(ORVANE_SOURCE_DIR) / ".." / "shared" / "data") /
        "iso2709";
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(it->path().string());
    }
    std::sort(names.begin(), names.end());
    std::string block;
    uint64_t block_records = 0;
    for (const std::string& name : names) {
      std::ifstream in(name, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      uint64_t n = 0;
      if (bytes.find_first_of("\r\n") != std::string::npos || !WellFormed(bytes, n)) continue;
      // Only files whose every record the reader takes as good.
      TIsoMngr check(name);
      std::optional<uint64_t> counted = check.CountRecords();
      if (counted && *counted == n && check.Skipped().Total() == 0) {
        block += bytes;
        block_records += n;
      }
    }
    if (block.empty()) {
      f.problem = "no real records in ../shared/data/iso2709";
      return f;
    }
    f.path = (fs::temp_directory_path() / ("bench-import-" + std::to_string(::getpid()) + ".mrc"))
                 .string();
    std::ofstream out(f.path, std::ios::binary);
    size_t written = 0;
    while (written < kFileBytes) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      written += block.size();
      f.records += block_records;
    }
    return f;
  }();
  static const RemoveAtExit remove{file.path};
  return file;
}

void BM_TIsoMngr(benchmark::State& state) {
  const BenchFile& f = File();
  if (f.path.empty()) {
    state.SkipWithError(f.problem.c_str());
    return;
  }
  uint64_t records = 0;
  for (auto _ : state) {
    TIsoMngr reader(f.path);
    reader.Open();
    TImpRecord record;
    uint64_t n = 0;
    while (reader.ReadRecord(record) == TReadResult::kRecord) ++n;
    reader.Close();
    if (n != f.records || reader.Skipped().Total() != 0) {
      state.SkipWithError("the reader did not read every record");
      return;
    }
    records += n;
    benchmark::DoNotOptimize(record.data.data());
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_TIsoMngr)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_YazMarcdump(benchmark::State& state) {
  const BenchFile& f = File();
  if (f.path.empty()) {
    state.SkipWithError(f.problem.c_str());
    return;
  }
  if (std::system("command -v yaz-marcdump >/dev/null 2>&1") != 0) {
    state.SkipWithError("yaz-marcdump is not installed (Debian package yaz)");
    return;
  }
  const std::string command = "yaz-marcdump -i marc -o marc '" + f.path + "' >/dev/null";
  uint64_t records = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("yaz-marcdump failed");
      return;
    }
    records += f.records;
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_YazMarcdump)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
