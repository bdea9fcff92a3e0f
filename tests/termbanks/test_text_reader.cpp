// The import's reader of text files: lines or segments between phrases, blanks, lengths,
// directions, and the messages of a file it cannot use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank_bytes.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "termbanks/bank_texts.h"
#include "termbanks/text_reader.h"

namespace orv::test {
namespace {

// Drains a reader prepared from text in memory. A refused preparation comes back as the single
// entry "<refused>", so it fails any expected list of terms. After the last term, the position
// must equal the size, which means the whole text was consumed. The count of cut terms is handed
// out only when asked for.
std::vector<std::string> ReadAll(const TTextImportParams& params, const std::string& text,
                                 size_t* cuts = nullptr) {
  TTextReader reader;
  std::vector<std::string> terms;
  if (!reader.PrepareBytes(params, text)) return {"<refused>"};
  std::string term;
  while (reader.Next(term)) terms.push_back(term);
  EXPECT_EQ(reader.Position(), reader.Size());
  if (cuts) *cuts = reader.Cuts();
  return terms;
}

// All other parameters keep their defaults. Without whole the reader works line by line, as the
// case "lines between phrases" shows.
TTextImportParams Phrases(std::string start, std::string end, bool whole = false) {
  TTextImportParams p;
  p.start_phrase = std::move(start);
  p.end_phrase = std::move(end);
  p.whole_text = whole;
  return p;
}

TEST(TextReader, TermsOfLinesAndSegments) {
  TTextImportParams keep_both = Phrases("BEGIN", "END", true);
  keep_both.keep_start = keep_both.keep_end = true;
  TTextImportParams sensitive = Phrases("begin", "END", true);
  sensitive.case_sensitive = true;
  TTextImportParams lengths;
  lengths.min_length = 3;
  lengths.max_length = 5;
  struct Case {
    const char* what;
    TTextImportParams params;
    std::string text;
    std::vector<std::string> terms;
  };
  // In the lengths case, with a minimum of 3 and a maximum of 5, "ab" is dropped, "abc" passes,
  // and "abcdefg" is cut to its first five bytes, "abcde". In the case of leading and trailing
  // blanks, " x " gives "x ": the leading blank goes and the trailing one stays.
  const Case cases[] = {
      {"lines: blanks and empty lines", {}, "alpha\n  beta\n", {"alpha", "beta"}},
      {"CR, LF and CRLF end lines", {}, "a\rb\r\nc\n\nd", {"a", "b", "c", "d"}},
      {"trailing blanks kept in the same direction", {}, " x \n", {"x "}},
      {"whole text between phrases",
       Phrases("BEGIN", "END", true),
       "x BEGIN a END y BEGIN b END",
       {"a", "b"}},
      {"phrases kept", keep_both, "x BEGIN a END y", {"BEGIN a END"}},
      {"lines between phrases",
       Phrases("BEGIN", "END"),
       "BEGIN\none\ntwo\nEND\nout\n",
       {"one", "two"}},
      {"start phrase only: up to the next", Phrases("#", "", true), "x#a b#c\nd", {"a b", "c d"}},
      {"end phrase only", Phrases("", ";", true), "a;b;tail", {"a", "b"}},
      {"phrases match either case", Phrases("begin", "end", true), "BEGIN a End", {"a"}},
      {"case-sensitive phrase", sensitive, "BEGIN a END begin b END", {"b"}},
      {"whole text: breaks and runs of blanks",
       Phrases("[", "]", true),
       "[ a\r\n\n  b\t c ]",
       {"a b c"}},
      {"lengths: short skipped, long cut", lengths, "ab\nabc\nabcdefg\n", {"abc", "abcde"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadAll(c.params, c.text), c.terms);
  }
}

// A file in the other direction than the bank's: the phrases are looked for reversed,
// trailing blanks go too, and a long term keeps its end (its beginning once reversed).
TEST(TextReader, TheOtherDirectionReversesPhrasesAndKeepsTheLogicalBeginning) {
  TTextImportParams p = Phrases("AB", "YZ");
  p.file_right_to_left = true;
  p.max_length = 4;
  size_t cuts = 0;
  // The reversed phrases BA and ZY are the ones the text holds. The six-byte term 123456 loses the
  // blanks on both sides and, with a maximum of 4, keeps its last four bytes; that makes the
  // single cut. The term x is short enough to pass whole.
  EXPECT_EQ(ReadAll(p, "BA\n  123456  \n  x\nZY", &cuts), (std::vector<std::string>{"3456", "x"}));
  EXPECT_EQ(cuts, 1u);
}

// The phrases are found wherever they are, also across the 32000-byte windows of a scan.
TEST(TextReader, PhrasesAcrossLongStretches) {
  // 31998 filler bytes place the first BEGIN at bytes 31998 to 32002, across the first 32000-byte
  // boundary. After 13 + 40000 more bytes, the second pair starts at byte 72011, within the third
  // window.
  std::string text(31998, 'x');
  text += "BEGIN one END" + std::string(40000, 'y') + "BEGIN two END";
  EXPECT_EQ(ReadAll(Phrases("BEGIN", "END", true), text), (std::vector<std::string>{"one", "two"}));
}

TEST(TextReader, FilesItCannotUseAreReported) {
  TempDir dir;
  WriteFileBytes(dir / "empty.txt", "");
  WriteFileBytes(dir / "text.txt", "a b c");
  struct Case {
    const char* what;
    std::string file;
    TTextImportParams params;
    std::string_view message;
  };
  const Case cases[] = {
      {"missing", dir / "none.txt", {}, bank_text::kTextFileMissing},
      {"empty", dir / "empty.txt", {}, bank_text::kTextFileEmpty},
      {"no start phrase", dir / "text.txt", Phrases("S", ""), bank_text::kStartPhraseMissing},
      {"no end phrase", dir / "text.txt", Phrases("a", "E"), bank_text::kEndPhraseMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh ScriptedUI for each case holds only that case's expected error.
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, std::string(c.message));
    TTextImportParams p = c.params;
    p.file = c.file;
    TTextReader reader;
    EXPECT_FALSE(reader.Prepare(p));
  }
}

}  // namespace
}  // namespace orv::test
