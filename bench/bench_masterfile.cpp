// The master file's check and reorganization on a generated master file just under the
// 2^29-byte limit (480 MiB; $ORVANE_BENCH_MASTER_MIB for another size) with its XREF.DAT,
// each beside its plain peer in the same run, on a warm cache:
//
//   CatBothFiles     cat MASTER.DAT XREF.DAT > /dev/null
//   ReadBothFiles    both files read with read() into one buffer of 1 MiB, over and over
//   ReadIntoMemory   both files read with read() each into a buffer of its whole size
//   Check            every record read by the rules, the log written
//   CpMaster         cp MASTER.DAT (nothing flushed)
//   CpMasterSynced   cp MASTER.DAT and sync the copy to disk
//   Reorganize       the new pair written, flushed to disk and switched in
//
// The files go to a fresh folder under $ORVANE_BENCH_DIR (default: the system's temporary
// folder), removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "masterfile/maintenance.h"
#include "mstgen.h"
#include "ui/messages.h"
#include "ui/silent_progress.h"

namespace orv {
namespace {

class TAgreeingUI final : public TUserInterface {
 public:
  int ShowMessage(const TMessageRequest& r) override {
    return (r.buttons & mbYes) ? mrYes : mrOk;
  }
  std::unique_ptr<TProgress> CreateProgress() override {
    return std::make_unique<TSilentProgress>();
  }
};

struct TBenchFiles {
  std::string dir;
  mstgen::TGenResult result;
  ~TBenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const TBenchFiles& Files() {
  static TBenchFiles files = [] {
    const char* base = std::getenv("ORVANE_BENCH_DIR");
    std::string dir = (std::filesystem::path(base ? base : std::filesystem::temp_directory_path()) /
                       "orvane-bench-master")
                          .string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const char* mib = std::getenv("ORVANE_BENCH_MASTER_MIB");
    mstgen::TGenOptions o;
    o.target_bytes = (mib ? std::strtoull(mib, nullptr, 10) : 480) << 20;
    o.damaged_per_mille = 2;
    TBenchFiles f;
    f.dir = dir;
    std::string error;
    if (!mstgen::Generate(dir, o, f.result, error)) std::abort();
    // SFIELDS.DEF, FDT.DEF and CTRLD.DAT for the reorganization: an identifier on tag 245.
    std::string sf(82, '\0');
    sf[41 + 37] = 1;
    sf[41 + 38] = static_cast<char>(245);
    sf[41 + 40] = '@';
    std::string fdt(35, '\0');
    fdt[31] = 1;
    std::string field(45, '\0');
    field[0] = static_cast<char>(245);
    field[44] = 1;
    std::string sub(37, '\0');
    sub[0] = '@';
    fdt += field + sub;
    auto write = [&](const char* name, const std::string& bytes) {
      std::FILE* out = std::fopen((dir + "/" + name).c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    };
    write("SFIELDS.DEF", sf);
    write("FDT.DEF", fdt);
    write("CTRLD.DAT", std::string(61, '\0'));
    return f;
  }();
  return files;
}

void Shell(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(command.c_str());
}

// CPU time (user and system) of the finished child processes, in milliseconds: the cost of
// cat and cp themselves, beside the CPU column of our own work (less sensitive to a busy
// machine than the time on the clock).
double ChildrenCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void CatBothFiles(benchmark::State& state) {
  const std::string& d = Files().dir;
  const std::string cmd = "cat '" + d + "/MASTER.DAT' '" + d + "/XREF.DAT' > /dev/null";
  Shell(state, cmd);  // warm the cache
  const double before = ChildrenCpuMs();
  for (auto _ : state) Shell(state, cmd);
  state.counters["cat_cpu_ms"] = (ChildrenCpuMs() - before) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(Files().result.master_bytes + Files().result.xref_bytes));
}

// Reads the file at `path` with read(), `chunk` bytes at a time into buf, or, when chunk is 0,
// all of it into a fresh buffer of its size (its pages touched by the read, not before); the
// bytes read, or -1.
long long ReadFile(const std::string& path, std::vector<char>& buf, size_t chunk) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  const size_t n = chunk ? chunk : static_cast<size_t>(st.st_size);
  std::unique_ptr<char[]> whole;
  if (chunk == 0) {
    whole.reset(new char[n]);
  } else if (buf.size() < n) {
    buf.resize(n);
  }
  char* const p = chunk ? buf.data() : whole.get();
  long long total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk ? p : p + total, chunk ? n : n - static_cast<size_t>(total));
    if (got <= 0) break;
    total += got;
    if (!chunk && static_cast<size_t>(total) == n) break;
  }
  ::close(fd);
  benchmark::DoNotOptimize(p);
  return total;
}

void ReadBoth(benchmark::State& state, size_t chunk) {
  const std::string& d = Files().dir;
  std::vector<char> buf;
  for (const char* name : {"/MASTER.DAT", "/XREF.DAT"}) ReadFile(d + name, buf, chunk);  // warm
  for (auto _ : state) {
    for (const char* name : {"/MASTER.DAT", "/XREF.DAT"}) {
      if (ReadFile(d + name, buf, chunk) < 0) state.SkipWithError("read failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(Files().result.master_bytes + Files().result.xref_bytes));
}
void ReadBothFiles(benchmark::State& state) { ReadBoth(state, size_t{1} << 20); }
void ReadIntoMemory(benchmark::State& state) { ReadBoth(state, 0); }

void Check(benchmark::State& state) {
  TAgreeingUI ui;
  TUserInterface* previous = SetUserInterface(&ui);
  master::TMaintenanceSettings s;
  s.dir = Files().dir;
  master::CheckMasterFile(s);  // warm the cache
  for (auto _ : state) {
    const master::TMaintenanceOutcome o = master::CheckMasterFile(s);
    if (!o.done || o.damaged != Files().result.damaged) state.SkipWithError("check failed");
  }
  state.counters["records"] = static_cast<double>(Files().result.records);
  SetUserInterface(previous);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(Files().result.master_bytes + Files().result.xref_bytes));
}

void CpMaster(benchmark::State& state) {
  const std::string& d = Files().dir;
  const std::string cmd = "cp '" + d + "/MASTER.DAT' '" + d + "/COPY.DAT'";
  Shell(state, cmd);
  const double before = ChildrenCpuMs();
  for (auto _ : state) Shell(state, cmd);
  state.counters["cp_cpu_ms"] = (ChildrenCpuMs() - before) / static_cast<double>(state.iterations());
  std::filesystem::remove(d + "/COPY.DAT");
}

void CpMasterSynced(benchmark::State& state) {
  const std::string& d = Files().dir;
  const std::string cmd =
      "cp '" + d + "/MASTER.DAT' '" + d + "/COPY.DAT' && sync '" + d + "/COPY.DAT'";
  Shell(state, cmd);
  const double before = ChildrenCpuMs();
  for (auto _ : state) Shell(state, cmd);
  state.counters["cp_cpu_ms"] = (ChildrenCpuMs() - before) / static_cast<double>(state.iterations());
  std::filesystem::remove(d + "/COPY.DAT");
}

void Reorganize(benchmark::State& state) {
  TAgreeingUI ui;
  TUserInterface* previous = SetUserInterface(&ui);
  const std::string& d = Files().dir;
  master::TMaintenanceSettings s;
  s.dir = d;
  for (auto _ : state) {
    const master::TMaintenanceOutcome o = master::ReorganizeMasterFile(s);
    state.PauseTiming();
    if (!o.done) state.SkipWithError("reorganization failed");
    // Back to the generated pair for the next round.
    std::filesystem::rename(d + "/MST.OLD", d + "/MASTER.DAT");
    std::filesystem::rename(d + "/XRF.OLD", d + "/XREF.DAT");
    state.ResumeTiming();
  }
  SetUserInterface(previous);
}

BENCHMARK(CatBothFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReadBothFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReadIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Check)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CpMaster)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CpMasterSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Reorganize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
