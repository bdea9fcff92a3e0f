// Server text form throughput, beside the C library's iconv on the same text:
//   server form:  100 MB of text (measured as UTF-8), line by line from UTF-16 to the server
//                 text form (mapping, reordering, shaping, lam-alef), and back again for the
//                 round trip, each into a string kept from line to line; and the way back
//                 alone, from the server form of each line made beforehand;
//   import:       the imported-text conversions that reorder and shape, on the same lines as
//                 an import run hands them over: the Unicode conversion (UTF-8 in) and the
//                 direction reorderer for Windows text (code page 1256 in);
//   iconv:        the same lines from UTF-8 to code page 1256 (a plain character mapping),
//                 one call per line into a reused buffer.
// All report bytes per second of the same UTF-8 text. Three texts (the argument), from
// tests/support/text_corpus.h:
//   0  real catalogue records of Persian books, every field (romanized and Persian script);
//   1  the Persian-script fields of those records alone;
//   2  a synthetic mix in which every line mixes Persian and Latin words with numbers,
//      dates, percentages and bracketed numbers (the hardest case for reordering).
// The real records are read from ../shared/data beside the source tree, or from the folder
// ORVANE_SAMPLE_DATA names; without them 0 and 1 are skipped.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "support/text_corpus.h"
#include "text/cp1256.h"
#include "text/import_text.h"
#include "text/unicode_cnv.h"

namespace orv {
namespace {

constexpr size_t kCorpusBytes = 100u << 20;

const test::TTextCorpus& TheCorpus(int which) {
  static const test::TTextCorpus texts[3] = {
      test::Text(test::TTextKind::kRecords, kCorpusBytes),
      test::Text(test::TTextKind::kPersian, kCorpusBytes),
      test::Text(test::TTextKind::kSynthetic, kCorpusBytes)};
  return texts[which];
}

// The lines in code page 1256, for the reorderer of Windows text.
const std::vector<std::string>& Cp1256Lines(int which) {
  static std::vector<std::string> lines[3];
  if (lines[which].empty()) {
    const test::TTextCorpus& c = TheCorpus(which);
    lines[which].reserve(c.Lines());
    for (size_t i = 0; i < c.Lines(); ++i) lines[which].push_back(Utf8ToCp1256(c.Utf8(i)));
  }
  return lines[which];
}

void SetBytes(benchmark::State& state, const test::TTextCorpus& c) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(c.utf8.size()));
}

void BM_ServerFormRoundTrip(benchmark::State& state) {
  const test::TTextCorpus& c = TheCorpus(static_cast<int>(state.range(0)));
  if (c.utf8.empty()) {
    state.SkipWithError("no sample records");
    return;
  }
  TUnicodeCnv cnv;
  std::string server;
  std::u16string back;
  size_t out_chars = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < c.Lines(); ++i) {
      cnv.UnicodeToServer(c.modes[i], c.Utf16(i), server);
      cnv.ServerToUnicode(c.modes[i], server, back);
      out_chars += back.size();
      benchmark::DoNotOptimize(back.data());
    }
  }
  benchmark::DoNotOptimize(out_chars);
  SetBytes(state, c);
  state.counters["lines"] = static_cast<double>(c.Lines());
  state.counters["chars"] = static_cast<double>(c.utf16.size());
}

void BM_ServerFormToServerOnly(benchmark::State& state) {
  const test::TTextCorpus& c = TheCorpus(static_cast<int>(state.range(0)));
  if (c.utf8.empty()) {
    state.SkipWithError("no sample records");
    return;
  }
  TUnicodeCnv cnv;
  std::string server;
  for (auto _ : state) {
    for (size_t i = 0; i < c.Lines(); ++i) {
      cnv.UnicodeToServer(c.modes[i], c.Utf16(i), server);
      benchmark::DoNotOptimize(server.data());
    }
  }
  SetBytes(state, c);
}

// From the server form back to UTF-16 alone: the lines' server forms are made once, outside
// the measured loop.
void BM_ServerFormFromServerOnly(benchmark::State& state) {
  const test::TTextCorpus& c = TheCorpus(static_cast<int>(state.range(0)));
  if (c.utf8.empty()) {
    state.SkipWithError("no sample records");
    return;
  }
  TUnicodeCnv cnv;
  std::vector<std::string> server(c.Lines());
  for (size_t i = 0; i < c.Lines(); ++i) cnv.UnicodeToServer(c.modes[i], c.Utf16(i), server[i]);
  std::u16string back;
  for (auto _ : state) {
    for (size_t i = 0; i < c.Lines(); ++i) {
      cnv.ServerToUnicode(c.modes[i], server[i], back);
      benchmark::DoNotOptimize(back.data());
    }
  }
  SetBytes(state, c);
}

// The imported-text conversion of an import method by content (kind 4: UTF-8, kind 0: Windows
// code page 1256), each line from its own direction to right to left, as the field of a
// Persian sub-field is stored.
void BM_ImportText(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const auto kind = static_cast<uint8_t>(state.range(1));
  const test::TTextCorpus& c = TheCorpus(which);
  if (c.utf8.empty()) {
    state.SkipWithError("no sample records");
    return;
  }
  const std::vector<std::string>* cp1256 = kind == kContentWindows ? &Cp1256Lines(which) : nullptr;
  TImpTextConverter conv(kStandardIranSystem, true, kind);
  std::string out;
  for (auto _ : state) {
    for (size_t i = 0; i < c.Lines(); ++i) {
      const std::string_view line = cp1256 ? std::string_view((*cp1256)[i]) : c.Utf8(i);
      conv.Convert(c.modes[i] ? 1 : 0, line, 1, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  SetBytes(state, c);
}

// The peer: iconv on the same lines, one call per line into a reused buffer.
void BM_IconvUtf8ToCp1256(benchmark::State& state) {
  const test::TTextCorpus& c = TheCorpus(static_cast<int>(state.range(0)));
  if (c.utf8.empty()) {
    state.SkipWithError("no sample records");
    return;
  }
  iconv_t cd = iconv_open("CP1256", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv lacks CP1256");
    return;
  }
  std::string out(1 << 16, '\0');
  size_t converted = 0;
  bool failed = false;
  for (auto _ : state) {
    size_t begin = 0;
    for (size_t end : c.utf8_ends) {
      char* src = const_cast<char*>(c.utf8.data() + begin);
      size_t src_left = end - begin;
      char* dst = out.data();
      size_t dst_left = out.size();
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) failed = true;
      converted += out.size() - dst_left;
      benchmark::DoNotOptimize(out.data());
      begin = end;
    }
  }
  iconv_close(cd);
  if (failed) state.SkipWithError("iconv refused a line");
  benchmark::DoNotOptimize(converted);
  SetBytes(state, c);
}

// Each text: iconv, the round trip, each way alone, then the two imported-text conversions, so
// that every figure stands beside its peer's of the same run.
#define ORV_TEXT_BENCH(fn, ...) \
  BENCHMARK(fn)->Args({__VA_ARGS__})->Unit(benchmark::kMillisecond)->Iterations(3)
#define ORV_TEXT_BENCHES(text)                               \
  ORV_TEXT_BENCH(BM_IconvUtf8ToCp1256, text);                \
  ORV_TEXT_BENCH(BM_ServerFormRoundTrip, text);              \
  ORV_TEXT_BENCH(BM_ServerFormToServerOnly, text);           \
  ORV_TEXT_BENCH(BM_ServerFormFromServerOnly, text);         \
  ORV_TEXT_BENCH(BM_ImportText, text, kContentUnicode);      \
  ORV_TEXT_BENCH(BM_ImportText, text, kContentWindows)
ORV_TEXT_BENCHES(0);
ORV_TEXT_BENCHES(1);
ORV_TEXT_BENCHES(2);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
