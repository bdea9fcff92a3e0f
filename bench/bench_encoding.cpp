// Weighing text for its character standard, beside the C library's iconv on the same bytes:
//   tally:  16 MB of Persian phrases written in a standard (the argument), piece by piece
//           into one tally as a survey adds its fields' text, then judged;
//   iconv:  the same pieces written in code page 1256, from code page 1256 to UTF-8 (a plain
//           character mapping that reads every byte once, as the tally must at least).
// Both report bytes per second of the text they read.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "import/encoding_fixtures.h"
#include "import/encoding_report.h"

namespace orv {
namespace {

constexpr size_t kTextBytes = 16u << 20;

struct Pieces {
  std::vector<std::string> pieces;
  size_t bytes = 0;
};

const Pieces& TextIn(TEncoding e) {
  static std::array<Pieces, kEncodingCount> made;
  Pieces& p = made[static_cast<size_t>(e)];
  if (p.pieces.empty()) {
    std::vector<std::string> phrases;
    for (const std::u16string& phrase : test::PersianPhrases()) {
      phrases.push_back(test::WriteIn(e, phrase));
    }
    for (size_t i = 0; p.bytes < kTextBytes; ++i) {
      p.pieces.push_back(phrases[i % phrases.size()]);
      p.bytes += p.pieces.back().size();
    }
  }
  return p;
}

void BM_EncodingTally(benchmark::State& state) {
  const Pieces& p = TextIn(static_cast<TEncoding>(state.range(0)));
  bool right = true;
  for (auto _ : state) {
    TEncodingTally tally;
    for (const std::string& piece : p.pieces) tally.AddText(piece);
    const TEncodingVerdict verdict = Judge(tally);
    right = right && verdict.Admits(static_cast<TEncoding>(state.range(0)));
    benchmark::DoNotOptimize(verdict.confidence);
  }
  if (!right) state.SkipWithError("the tally chose another standard");
  state.SetLabel(std::string(EncodingInfo(static_cast<TEncoding>(state.range(0))).id));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(p.bytes));
}

void BM_IconvCp1256ToUtf8(benchmark::State& state) {
  const Pieces& p = TextIn(TEncoding::kWindows);
  iconv_t cd = iconv_open("UTF-8", "CP1256");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv lacks CP1256");
    return;
  }
  std::string out(1 << 12, '\0');
  bool failed = false;
  for (auto _ : state) {
    for (const std::string& piece : p.pieces) {
      char* src = const_cast<char*>(piece.data());
      size_t src_left = piece.size();
      char* dst = out.data();
      size_t dst_left = out.size();
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) failed = true;
      benchmark::DoNotOptimize(out.data());
    }
  }
  iconv_close(cd);
  if (failed) state.SkipWithError("iconv refused a piece");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(p.bytes));
}

#define ORV_ENCODING_BENCH(e)                                                          \
  BENCHMARK(BM_EncodingTally)->Arg(static_cast<int>(e))->Unit(benchmark::kMillisecond) \
      ->Iterations(3)
ORV_ENCODING_BENCH(TEncoding::kIranSystem);
ORV_ENCODING_BENCH(TEncoding::kSayeh);
ORV_ENCODING_BENCH(TEncoding::kUtf8);
ORV_ENCODING_BENCH(TEncoding::kWindows);
BENCHMARK(BM_IconvCp1256ToUtf8)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
