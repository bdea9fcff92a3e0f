#pragma once
// The reader of the terms import: the terms of a text file, line by line or one term per
// segment, where segments are the stretches between a start phrase and an end phrase (or
// the whole file).
//
//   - A phrase is matched byte by byte; unless case-sensitive, ASCII letters match in either
//     case. Matches anywhere in the file count (the whole file is searched at once).
//   - When the file's direction differs from the bank's, the phrases are reversed first
//     (the file holds the other order).
//   - Segments: with a start phrase, each begins after it (at it when it is kept); with an
//     end phrase, each ends before it (after it when kept); with only a start phrase, at
//     the next start phrase or the end of the file; with neither, the file is one segment.
//     The next segment is looked for from the end of the one before (past the end phrase
//     when it is not kept).
//   - Line mode: each line (ended by CR or LF) without its leading blanks, and without its
//     trailing ones too when the directions differ, is a term. Whole-text mode: the
//     segment with line breaks made blanks, runs of blanks made one and the blanks at both
//     ends removed, is one term.
//   - A term shorter than the minimum is skipped; a longer one than the maximum is cut to
//     it, keeping its logical beginning: the first bytes, or the last ones when the
//     directions differ (the term is reversed when it is added). Every cut is counted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct TTextImportParams {
  std::string file;  // path
  bool file_right_to_left = false;
  bool bank_right_to_left = false;
  std::string start_phrase;  // as in the file; empty: none
  std::string end_phrase;
  bool keep_start = false;
  bool keep_end = false;
  bool case_sensitive = false;
  bool whole_text = false;  // one term per segment
  size_t min_length = 1;
  size_t max_length = 32000;

  bool DirectionsDiffer() const { return file_right_to_left != bank_right_to_left; }
};

// Largest text file the import reads.
constexpr uint64_t kMaxImportFileSize = 64u << 20;

// A term cut to `max_length` keeping its first bytes, or its last ones with keep_tail;
// true when it was cut.
bool CutTerm(std::string& term, size_t max_length, bool keep_tail);

class TTextReader {
 public:
  // Reads the file and finds the first segment. Shows what is wrong ("the file is missing",
  // "empty", "the start phrase is not in it", ...) and returns false.
  bool Prepare(const TTextImportParams& params);
  // As Prepare, over bytes already read.
  bool PrepareBytes(const TTextImportParams& params, std::string bytes);

  // The next term; false at the end.
  bool Next(std::string& term);
  // How far the reading has come, in bytes of the file, and the file's size.
  uint64_t Position() const { return position_; }
  uint64_t Size() const { return text_.size(); }
  // Terms cut to the maximum length so far.
  size_t Cuts() const { return cuts_; }

 private:
  size_t Find(std::string_view phrase, size_t from) const;
  // Finds the segment that begins at or after `from`; false when there is none more.
  // `first` shows the messages of a missing phrase.
  bool FindSegment(size_t from, bool first);
  bool Accept(std::string& term);

  TTextImportParams params_;
  std::string text_;
  std::string folded_;  // the text with ASCII letters in lower case (no case sensitivity)
  std::string start_, end_;
  size_t segment_begin_ = 0, segment_end_ = 0;  // the current segment
  size_t next_from_ = 0;                        // where the next segment is looked for
  size_t line_ = 0;                             // line mode: the next line's start
  bool in_segment_ = false;
  bool done_ = false;
  uint64_t position_ = 0;
  size_t cuts_ = 0;
};

}  // namespace orv
