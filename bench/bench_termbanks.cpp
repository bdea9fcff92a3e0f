// A full term bank kept quick: 10,000 generated terms (Persian terms in the server text form
// and Latin ones, one in ten repeated, one in fifty long), in a bank whose text file also
// holds the dead texts of earlier changes.
//
//   BankSortDedupeDefragment/M   opens the bank and sorts it, removes its duplicates and
//                                defragments it, every file written, flushed and renamed
//                                as the program does (comparison method M);
//   StdSortUnique/M              the same keys, in memory, put in order with std::sort and
//                                de-duplicated with std::unique by the same comparison;
//   ImportTenThousand            fills an empty bank from a text file of 10,000 lines (the
//                                counter write_steps shows the index written once).
//
// The files go to a fresh folder under $ORVANE_BENCH_DIR (default: the system's temporary
// folder), so the cost of flushing to a disk or to memory can be compared.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "termbanks/bank_file.h"
#include "termbanks/compare.h"
#include "termbanks/term_editor.h"
#include "termbanks/text_reader.h"
#include "text/cp1256.h"
#include "text/text_helpers.h"

namespace orv {
namespace {

constexpr size_t kTerms = 10000;
constexpr uint8_t kPrecision = 40;

std::vector<std::string> GenerateTerms(bool& right_to_left) {
  right_to_left = true;
  const char* persian[] = {"کتاب",   "کتابخانه", "ملي",   "ايران",   "تاريخ", "ادبيات", "فارسي",
                           "مجموعه", "مقالات",   "پژوهش", "دانشگاه", "تهران", "شعر",    "زبان",
                           "فرهنگ",  "اسلامي",   "آموزش", "گنجينه",  "نسخه",  "خطي",    "فلسفه"};
  const char* latin[] = {"Library",   "Persian",     "literature", "history",    "Tehran", "poetry",
                         "criticism", "manuscripts", "catalogs",   "philosophy", "Iran",   "art"};
  std::mt19937 rng(2024);
  std::vector<std::string> terms;
  terms.reserve(kTerms);
  while (terms.size() < kTerms) {
    if (!terms.empty() && rng() % 10 == 0) {  // a repeat of an earlier term
      terms.push_back(terms[rng() % terms.size()]);
      continue;
    }
    std::string typed;
    const bool is_persian = rng() % 2 == 0;
    const size_t words = 2 + rng() % 5;
    for (size_t w = 0; w < words; ++w) {
      if (w) typed += (rng() % 4 == 0) ? " - " : " ";
      typed += is_persian ? persian[rng() % std::size(persian)] : latin[rng() % std::size(latin)];
    }
    typed += " " + std::to_string(rng() % 100000);
    if (rng() % 50 == 0) {  // a long one
      while (typed.size() < 3000) typed += is_persian ? " توضيحات بيشتر" : " further notes";
    }
    terms.push_back(is_persian ? EncodeServerText(true, Utf8ToCp1256(typed)) : Utf8ToCp1256(typed));
  }
  return terms;
}

const std::vector<std::string>& Terms() {
  static bool rtl = false;
  static const std::vector<std::string> terms = GenerateTerms(rtl);
  return terms;
}

std::string BenchFolder() {
  const char* base = std::getenv("ORVANE_BENCH_DIR");
  std::filesystem::path dir =
      base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
  dir /= "orvane-bench-termbanks-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir / "DBLUSER");
  return dir.string();
}

struct BankImage {
  std::string index;
  std::string text;
};

// The bank's files: its terms after a dead text each, the index in the order made.
BankImage MakeImage(uint8_t method) {
  BankImage b;
  TBankHeader h;
  h.id = 1;
  h.direction = 1;
  h.name = "BENCH";
  h.method = method;
  h.separator = '-';
  h.precision = kPrecision;
  const auto raw = h.Encode();
  b.index.assign(raw.begin(), raw.end());
  b.text = std::string(kBankTextSignature);
  for (const std::string& t : Terms()) {
    b.text += "dead text of an earlier change";
    const uint32_t at = static_cast<uint32_t>(b.text.size());
    b.text += t;
    char e[6] = {static_cast<char>(at),       static_cast<char>(at >> 8),
                 static_cast<char>(at >> 16), static_cast<char>(at >> 24),
                 static_cast<char>(t.size()), static_cast<char>(t.size() >> 8)};
    b.index.append(e, 6);
  }
  return b;
}

void Put(const std::string& dir, const BankImage& b) {
  std::ofstream(dir + "/DBLUSER/BANK0001.DIR", std::ios::binary | std::ios::trunc) << b.index;
  std::ofstream(dir + "/DBLUSER/BANK0001.TXT", std::ios::binary | std::ios::trunc) << b.text;
}

void BankSortDedupeDefragment(benchmark::State& state) {
  const auto method = static_cast<uint8_t>(state.range(0));
  const std::string dir = BenchFolder();
  const BankImage image = MakeImage(method);
  size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Put(dir, image);
    state.ResumeTiming();
    TTermBankFile bank;
    if (!bank.Open(dir, 1) || !bank.Sort() || !bank.RemoveDuplicates() || !bank.Defragment()) {
      state.SkipWithError("the bank could not be worked on");
      break;
    }
    kept = bank.Count();
  }
  state.counters["terms_kept"] = static_cast<double>(kept);
  std::filesystem::remove_all(dir);
}

void StdSortUnique(benchmark::State& state) {
  const TCompareRule rule{static_cast<uint8_t>(state.range(0)), true, '-'};
  std::vector<std::string> keys;
  for (const std::string& t : Terms()) keys.push_back(t.substr(0, kPrecision));
  size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> work = keys;
    state.ResumeTiming();
    std::sort(work.begin(), work.end(), [&](const std::string& a, const std::string& b) {
      return CompareKeys(a, b, rule, TCompareMode::kOrdering) < 0;
    });
    auto end =
        std::unique(work.begin(), work.end(), [&](const std::string& a, const std::string& b) {
          return CompareKeys(a, b, rule, TCompareMode::kExact) == 0;
        });
    kept = static_cast<size_t>(end - work.begin());
    benchmark::DoNotOptimize(kept);
  }
  state.counters["terms_kept"] = static_cast<double>(kept);
}

void ImportTenThousand(benchmark::State& state) {
  const std::string dir = BenchFolder();
  std::string lines;
  for (size_t i = 0; i < kTerms; ++i) lines += "imported term number " + std::to_string(i) + "\n";
  std::ofstream(dir + "/terms.txt", std::ios::binary) << lines;
  TBankHeader h;
  h.id = 1;
  h.name = "IMPORT";
  h.unique = 1;
  h.sorted = 1;
  h.precision = kPrecision;
  const auto raw = h.Encode();
  const BankImage empty{std::string(raw.begin(), raw.end()), std::string(kBankTextSignature)};
  int steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Put(dir, empty);
    state.ResumeTiming();
    TTermBankFile bank;
    bank.Open(dir, 1);
    TTermEditor editor(bank);
    TTextImportParams params;
    params.file = dir + "/terms.txt";
    TTextReader reader;
    reader.Prepare(params);
    FailBankWriteAt(0);
    const TImportOutcome outcome =
        editor.ImportTerms([&](std::string& term) { return reader.Next(term); }, [] { return 0; },
                           false, [&] { return reader.Cuts(); });
    steps = BankWriteSteps();
    if (outcome.added != kTerms) {
      state.SkipWithError("the import did not add every line");
      break;
    }
  }
  state.counters["write_steps"] = steps;
  std::filesystem::remove_all(dir);
}

BENCHMARK(BankSortDedupeDefragment)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(StdSortUnique)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
