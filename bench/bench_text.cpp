// Server text form throughput, beside the C library's iconv on the same text:
//   server form: 100 MB of text (measured as UTF-8), line by line from UTF-16 to the server
//                text form (mapping, reordering, shaping, lam-alef) and back again;
//   iconv:       the same lines from UTF-8 to code page 1256 (a plain character mapping).
// Both report bytes per second of the same UTF-8 text. Three texts (the argument):
//   0  real catalogue records of Persian books, every field (romanized and Persian script);
//   1  the Persian-script fields of those records alone;
//   2  a synthetic mix in which every line mixes Persian and Latin words with numbers,
//      dates, percentages and bracketed numbers (the hardest case for reordering).
// The real records are read from ../shared/data beside the source tree, or from the folder
// ORVANE_SAMPLE_DATA names; without them 0 and 1 are skipped. The lines use only characters that code page 1256 has (others are brought to
// it first), so iconv converts every one of them.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "text/cp1256.h"
#include "text/unicode_cnv.h"

namespace orv {
namespace {

constexpr size_t kCorpusBytes = 100u << 20;

struct Corpus {
  std::string utf8;               // all lines, back to back
  std::vector<size_t> utf8_ends;  // end of each line in utf8
  std::u16string utf16;           // the same lines in UTF-16
  std::vector<size_t> utf16_ends;
  std::vector<int> modes;  // paragraph direction of each line
};

void AddLine(Corpus& c, const std::string& line, int mode) {
  c.utf8 += line;
  c.utf8_ends.push_back(c.utf8.size());
  c.utf16 += TUnicodeCnv::UTF8StrToUnicode(line);
  c.utf16_ends.push_back(c.utf16.size());
  c.modes.push_back(mode);
}

// Synthetic catalogue lines: Persian and Latin words, numbers, dates, percentages and
// bracketed volume numbers, thoroughly mixed (six lines in ten Persian).
Corpus SyntheticCorpus() {
  // clang-format off
  const char* persian[] = {
      "کتاب",   "کتابخانه", "ملي",      "ايران",  "تاريخ",     "ادبيات", "فارسي",
      "مجموعه", "مقالات",   "پژوهش",   "دانشگاه", "تهران",     "چاپ",    "اول",
      "نشر",    "گزارش",    "سال",      "شعر",    "زبان",      "علم",    "فرهنگ",
      "اسلامي", "مؤسسه",    "آموزش",    "لاله",   "مي‌خواهم", "نامه‌ها", "کتاب‌ها",
      "سلام",   "گنجينه",   "ژرف",      "،",      "؛",        "نويسنده", "ترجمه"};
  const char* latin[] = {"Library", "Persian", "literature", "history", "Tehran",
                         "University", "Press", "edition", "ISBN", "vol.", "the", "of",
                         "and", "Proceedings", "catalogue", ":", "."};
  // clang-format on
  std::mt19937 rng(1402);
  Corpus c;
  c.utf8.reserve(kCorpusBytes + 1024);
  std::string line;
  while (c.utf8.size() < kCorpusBytes) {
    line.clear();
    const bool persian_line = rng() % 10 < 6;
    const int words = 5 + static_cast<int>(rng() % 21);
    for (int w = 0; w < words; ++w) {
      if (w) line += ' ';
      const unsigned pick = rng() % 100;
      if (pick < 6) {
        line += std::to_string(1300 + rng() % 150) + "/" + std::to_string(10 + rng() % 3) + "/" +
                std::to_string(10 + rng() % 20);
      } else if (pick < 10) {
        line += std::to_string(rng() % 100) + "%";
      } else if (pick < 14) {
        line += "(" + std::string(persian[rng() % std::size(persian)]) + " " +
                std::to_string(1 + rng() % 9) + ")";
      } else if (pick < 22) {
        line += std::to_string(rng() % 10000);
      } else if ((pick < 75) == persian_line) {
        line += persian[rng() % std::size(persian)];
      } else {
        line += latin[rng() % std::size(latin)];
      }
    }
    AddLine(c, line, persian_line ? 2 : 0);
  }
  return c;
}

// Real catalogue records of Persian books, field by field, repeated to the corpus size: all
// fields, or only those in Persian script. Characters that code page 1256 lacks are brought
// to it first (Persian yeh to Arabic yeh, Persian digits to ASCII, anything else to "?"), so
// that both converters read the same text. Empty when the sample data is not there.
Corpus RecordsCorpus(bool persian_only) {
  Corpus c;
  std::vector<std::pair<std::string, int>> fields;
  const char* env = std::getenv("ORVANE_SAMPLE_DATA");
  const std::string data =
      env && *env ? std::string(env) : std::string(ORVANE_SOURCE_DIR) + "/../shared/data";
  for (const char* name : {"nyu__per_273r_pkgd_marc_final.mrk", "nyu__ARA-75r.mrk"}) {
    std::ifstream in(data + "/tagged/" + name);
    std::string line;
    while (std::getline(in, line)) {
      if (line.size() < 7 || line[0] != '=' || line.compare(1, 3, "LDR") == 0) continue;
      std::u16string text = TUnicodeCnv::UTF8StrToUnicode(line.substr(6));
      bool arabic = false;
      for (char16_t& ch : text) {
        if (ch == 0x06CC) ch = 0x064A;
        if (ch >= 0x06F0 && ch <= 0x06F9) ch = static_cast<char16_t>(u'0' + ch - 0x06F0);
        if (Cp1256CharToUnicode(UnicodeCharToCp1256(ch)) != ch) ch = u'?';
        arabic |= ch >= 0x0600 && ch < 0x0700;
      }
      if (persian_only && !arabic) continue;
      fields.emplace_back(Utf16ToUtf8(text), arabic ? 2 : 0);
    }
  }
  if (fields.empty()) return c;
  c.utf8.reserve(kCorpusBytes + 1024);
  while (c.utf8.size() < kCorpusBytes) {
    for (const auto& [text, mode] : fields) AddLine(c, text, mode);
  }
  return c;
}

const Corpus& TheCorpus(int which) {
  if (which == 0) {
    static const Corpus records = RecordsCorpus(false);
    return records;
  }
  if (which == 1) {
    static const Corpus persian = RecordsCorpus(true);
    return persian;
  }
  static const Corpus synthetic = SyntheticCorpus();
  return synthetic;
}

void BM_ServerFormRoundTrip(benchmark::State& state) {
  const Corpus& c = TheCorpus(static_cast<int>(state.range(0)));
  if (c.utf8.empty()) {
    state.SkipWithError("no sample records");
    return;
  }
  TUnicodeCnv cnv;
  size_t out_chars = 0;
  for (auto _ : state) {
    size_t begin = 0;
    for (size_t i = 0; i < c.utf16_ends.size(); ++i) {
      const std::u16string_view line(c.utf16.data() + begin, c.utf16_ends[i] - begin);
      const std::string server = cnv.UnicodeToServer(c.modes[i], line);
      const std::u16string back = cnv.ServerToUnicode(c.modes[i], server);
      out_chars += back.size();
      benchmark::DoNotOptimize(back.data());
      begin = c.utf16_ends[i];
    }
  }
  benchmark::DoNotOptimize(out_chars);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(c.utf8.size()));
  state.counters["lines"] = static_cast<double>(c.utf8_ends.size());
  state.counters["chars"] = static_cast<double>(c.utf16.size());
}

void BM_ServerFormToServerOnly(benchmark::State& state) {
  const Corpus& c = TheCorpus(static_cast<int>(state.range(0)));
  if (c.utf8.empty()) {
    state.SkipWithError("no sample records");
    return;
  }
  TUnicodeCnv cnv;
  for (auto _ : state) {
    size_t begin = 0;
    for (size_t i = 0; i < c.utf16_ends.size(); ++i) {
      const std::u16string_view line(c.utf16.data() + begin, c.utf16_ends[i] - begin);
      const std::string server = cnv.UnicodeToServer(c.modes[i], line);
      benchmark::DoNotOptimize(server.data());
      begin = c.utf16_ends[i];
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(c.utf8.size()));
}

// The peer: iconv on the same lines, one call per line into a reused buffer.
void BM_IconvUtf8ToCp1256(benchmark::State& state) {
  const Corpus& c = TheCorpus(static_cast<int>(state.range(0)));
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
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(c.utf8.size()));
}

// Argument 0: the real records; 1: their Persian-script fields; 2: the synthetic mix.
// Each text: the round trip, then iconv beside it; the one-way figures last.
#define ORV_TEXT_BENCH(fn, text) \
  BENCHMARK(fn)->Arg(text)->Unit(benchmark::kMillisecond)->Iterations(3)
ORV_TEXT_BENCH(BM_ServerFormRoundTrip, 0);
ORV_TEXT_BENCH(BM_IconvUtf8ToCp1256, 0);
ORV_TEXT_BENCH(BM_ServerFormRoundTrip, 1);
ORV_TEXT_BENCH(BM_IconvUtf8ToCp1256, 1);
ORV_TEXT_BENCH(BM_ServerFormRoundTrip, 2);
ORV_TEXT_BENCH(BM_IconvUtf8ToCp1256, 2);
ORV_TEXT_BENCH(BM_ServerFormToServerOnly, 0);
ORV_TEXT_BENCH(BM_ServerFormToServerOnly, 1);
ORV_TEXT_BENCH(BM_ServerFormToServerOnly, 2);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
