// Reading and converting an ISO 2709 file of 100 MB, beside yaz-marcdump on the same file:
//   TIsoMngr:     every record handed out (directory sorted by tag, data copied), as a
//                 conversion run reads them;
//   Conversion:   the whole run into a Timu-2 exchange file (count pass, conversion of every
//                 record with a table defining every tag of the file and its sub-fields,
//                 the exchange file written, flushed to disk and renamed into place);
//   yaz-marcdump: "yaz-marcdump -i marc -o marc FILE" with its output thrown away, the whole
//                 process timed (it reads and writes every record once).
// Both report records per second of the same file. The file is built by repeating the
// well-formed records of the real files in ../shared/data, or in the folder ORVANE_SAMPLE_DATA
// names (skipped without them); the peer is skipped when yaz-marcdump is not installed
// (Debian package yaz; scripts/bench installs it).
//
//   bench_import --prepare DIR [MB]
// writes such a file of MB megabytes (default 100) as DIR/records.mrc and the conversion
// method and field table of the run into DIR/IMPFDT, and exits: what
// bench/bench_import_processes.sh times as whole processes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "import/imp_run.h"
#include "import/iso_reader.h"
#include "import/xmf_file.h"
#include "text/import_text.h"
#include "ui/messages.h"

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

// The well-formed records of the real files, repeated to `size` bytes at `path` (a new
// temporary file when empty).
BenchFile MakeFile(size_t size, std::string path) {
  {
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
    f.path = !path.empty()
                 ? path
                 : (fs::temp_directory_path() /
                    ("bench-import-" + std::to_string(::getpid()) + ".mrc"))
                       .string();
    std::ofstream out(f.path, std::ios::binary);
    size_t written = 0;
    while (written < size) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      written += block.size();
      f.records += block_records;
    }
    if (!out.flush()) f.problem = "could not write " + f.path;
    return f;
  }
}

const BenchFile& File() {
  static const BenchFile file = MakeFile(kFileBytes, "");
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

// Answers every message and shows no window.
class TQuietUI final : public TUserInterface {
 public:
  class TQuietProgress final : public TProgress {
   public:
    void ShowAnimated(std::string_view, int) override {}
    void ShowProgress(std::string_view, bool) override {}
    void SetText(std::string_view) override {}
    void SetPosition(int) override {}
    void ProcessEvents() override {}
    bool Running() const override { return true; }
    void Close() override {}
  };
  int ShowMessage(const TMessageRequest& r) override {
    last = r.text;
    return CancelResultFor(r.buttons);
  }
  std::unique_ptr<TProgress> CreateProgress() override {
    return std::make_unique<TQuietProgress>();
  }
  std::string last;
};

// The method of the run in an IMPFDT folder: ISO 2709 method 1, with the sub-field separator
// 1Fh, on field table 1, which defines every tag of the file with its sub-fields, its text
// read by content as Unicode (UTF-8), as the sample records are written: a method that does
// not fit the file's text stops the run with a question before it converts anything.
bool WriteDefinitions(const std::string& iso, const std::string& impfdt) {
  TIsoMngr reader(iso);
  std::optional<TSurveyResult> survey = reader.FieldSurvey(0x1F);
  TImpFDTMngr fdt(impfdt);
  TImpDefMngr methods(TMethodKind::kIso, impfdt);
  TConvMethod m;
  m.kind = TMethodKind::kIso;
  m.iso.Number = 1;
  m.iso.Separator = 0x1F;
  m.iso.FieldTable = 1;
  m.iso.DirByContent = 1;
  m.iso.ContentKind = kContentUnicode;
  return survey && fdt.InsFDT(1, {1, "bench"}, survey->fields) && methods.Insert(1, m);
}

void BM_Conversion(benchmark::State& state) {
  const BenchFile& f = File();
  if (f.path.empty()) {
    state.SkipWithError(f.problem.c_str());
    return;
  }
  TQuietUI ui;
  TUserInterface* previous = SetUserInterface(&ui);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench-conv-" + std::to_string(::getpid()));
  fs::create_directories(dir / "IMPFDT");
  if (!WriteDefinitions(f.path, (dir / "IMPFDT").string())) {
    state.SkipWithError("could not write the definitions");
    SetUserInterface(previous);
    return;
  }
  TFolderDefSource source((dir / "IMPFDT").string());
  const std::string out = (dir / "OUT.XMF").string();
  uint64_t records = 0;
  auto own_seconds = [] {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double cpu_before = own_seconds();
  for (auto _ : state) {
    const TRunReport r = RunConversion(source, TMethodKind::kIso, {f.path, out, "", 1});
    if (r.outcome != TRunOutcome::kDone || r.converted != f.records) {
      state.SkipWithError(("the run did not convert every record: " + ui.last).c_str());
      break;
    }
    records += r.converted;
  }
  const double cpu = own_seconds() - cpu_before;
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  if (cpu > 0) state.counters["records/cpu-s"] = static_cast<double>(records) / cpu;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  std::error_code ec;
  fs::remove_all(dir, ec);
  SetUserInterface(previous);
}
BENCHMARK(BM_Conversion)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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
  // The peer runs in a child process: its processor time, for a figure that a busy machine
  // does not bend (the real time counts the waits for a processor too).
  auto child_seconds = [] {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double cpu_before = child_seconds();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("yaz-marcdump failed");
      return;
    }
    records += f.records;
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  const double cpu = child_seconds() - cpu_before;
  if (cpu > 0) state.counters["records/cpu-s"] = static_cast<double>(records) / cpu;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_YazMarcdump)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// bench_import --prepare DIR [MB]
int Prepare(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path dir = argv[2];
  const size_t mb = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100;
  TQuietUI ui;
  SetUserInterface(&ui);
  std::error_code ec;
  fs::create_directories(dir / "IMPFDT", ec);
  const BenchFile f = MakeFile(mb << 20, (dir / "records.mrc").string());
  if (f.path.empty() || !f.problem.empty()) {
    std::fprintf(stderr, "%s\n", f.problem.c_str());
    return 1;
  }
  if (!WriteDefinitions(f.path, (dir / "IMPFDT").string())) {
    std::fprintf(stderr, "could not write the definitions: %s\n", ui.last.c_str());
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(f.records));
  return 0;
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--prepare") return orv::Prepare(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
