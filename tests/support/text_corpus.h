#pragma once
// The three texts on which the Persian text conversions are measured (bench/bench_text.cpp)
// and held to their reference (tests/text/test_differential.cpp):
//   kRecords    real catalogue records of Persian books, every field (romanized and Persian
//               script), line by line;
//   kPersian    the Persian-script fields of those records alone;
//   kSynthetic  a synthetic mix in which every line mixes Persian and Latin words with
//               numbers, dates, percentages and bracketed numbers (the hardest case for
//               reordering).
// The real records come from the sample data (../shared/data beside the source tree, or the
// folder ORVANE_SAMPLE_DATA names); without them those two texts are empty. Every line uses
// only characters that code page 1256 has (others are brought to it first), so the plain
// code-page conversion of a peer takes every one of them. A text of a given size repeats the
// real fields, or draws more synthetic lines, until it is that long; a shorter one is the
// start of a longer one.

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "text/cp1256.h"
#include "text/unicode_cnv.h"

namespace orv::test {

enum class TTextKind { kRecords, kPersian, kSynthetic };

struct TTextCorpus {
  std::string utf8;               // all lines, back to back
  std::vector<size_t> utf8_ends;  // end of each line in utf8
  std::u16string utf16;           // the same lines in UTF-16
  std::vector<size_t> utf16_ends;
  std::vector<int> modes;  // paragraph direction of each line: 2 for Persian lines

  size_t Lines() const { return modes.size(); }
  std::string_view Utf8(size_t i) const {
    const size_t begin = i == 0 ? 0 : utf8_ends[i - 1];
    return std::string_view(utf8).substr(begin, utf8_ends[i] - begin);
  }
  std::u16string_view Utf16(size_t i) const {
    const size_t begin = i == 0 ? 0 : utf16_ends[i - 1];
    return std::u16string_view(utf16).substr(begin, utf16_ends[i] - begin);
  }
  void Add(const std::string& line, int mode) {
    utf8 += line;
    utf8_ends.push_back(utf8.size());
    utf16 += TUnicodeCnv::UTF8StrToUnicode(line);
    utf16_ends.push_back(utf16.size());
    modes.push_back(mode);
  }
};

inline std::string SampleDataFolder() {
  if (const char* dir = std::getenv("ORVANE_SAMPLE_DATA"); dir && *dir) return dir;
  return std::string(ORVANE_SOURCE_DIR) + "/../shared/data";
}

// Synthetic catalogue lines: Persian and Latin words, numbers, dates, percentages and
// bracketed volume numbers, thoroughly mixed (six lines in ten Persian).
inline TTextCorpus SyntheticText(size_t bytes) {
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
  TTextCorpus c;
  c.utf8.reserve(bytes + 1024);
  std::string line;
  while (c.utf8.size() < bytes) {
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
    c.Add(line, persian_line ? 2 : 0);
  }
  return c;
}

// Real catalogue records of Persian books, field by field, repeated to the size asked (0: each
// field once): all fields, or only those in Persian script. Characters that code page 1256
// lacks are brought to it first (Persian yeh to Arabic yeh, Persian digits to ASCII, anything
// else to "?"). Empty when the sample data is not there.
inline TTextCorpus RecordsText(bool persian_only, size_t bytes) {
  TTextCorpus c;
  std::vector<std::pair<std::string, int>> fields;
  for (const char* name : {"nyu__per_273r_pkgd_marc_final.mrk", "nyu__ARA-75r.mrk"}) {
    std::ifstream in(SampleDataFolder() + "/tagged/" + name);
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
  c.utf8.reserve(bytes + 1024);
  do {
    for (const auto& [text, mode] : fields) c.Add(text, mode);
  } while (c.utf8.size() < bytes);
  return c;
}

inline TTextCorpus Text(TTextKind kind, size_t bytes) {
  switch (kind) {
    case TTextKind::kRecords:
      return RecordsText(false, bytes);
    case TTextKind::kPersian:
      return RecordsText(true, bytes);
    default:
      return SyntheticText(bytes);
  }
}

}  // namespace orv::test
