/*
 * Turns a text file into import terms, one per call. Prepare checks that the file exists and reads
 * it whole, up to kMaxImportFileSize, and hands the bytes to PrepareBytes. PrepareBytes resets all
 * reading state, refuses an empty file or one holding a NUL, readies the phrases (reversed when
 * the directions differ, lowered unless case-sensitive) and finds the first segment. Next then
 * walks the segments through FindSegment, giving either each line or the whole segment as a term,
 * and Accept drops short terms and cuts and counts long ones. Position and Cuts report progress
 * meanwhile.
 */
#include "termbanks/text_reader.h"

#include <algorithm>

#include "platform/files.h"
#include "termbanks/bank_texts.h"
#include "text/storable.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

// Only space and tab are blanks; CR and LF end lines instead.
bool Blank(char c) { return c == ' ' || c == '\t'; }

// Only 'A' to 'Z' change, and by 32, so every other byte (UTF-8 sequences included) stays as it is
// and folded_ keeps text_'s length: offsets found in one are valid in the other.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string Lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

void TrimFront(std::string& s) {
  size_t n = 0;
  while (n < s.size() && Blank(s[n])) ++n;
  s.erase(0, n);
}

void TrimBack(std::string& s) {
  while (!s.empty() && Blank(s.back())) s.pop_back();
}

}  // namespace

// Example: a 10-byte term with a maximum of 4 keeps bytes 0 to 3, or with keep_tail the erase
// drops the first 6 and keeps the last 4.
bool CutTerm(std::string& term, size_t max_length, bool keep_tail) {
  if (term.size() <= max_length) return false;
  if (keep_tail) {
    term.erase(0, term.size() - max_length);
  } else {
    term.resize(max_length);
  }
  return true;
}

bool TTextReader::Prepare(const TTextImportParams& params) {
  std::error_code ec;
  if (!platform::FileExists(params.file)) {
    ShowError(std::string(bank_text::kTextFileMissing) + "\r\n" + params.file);
    return false;
  }
  // The size cap makes an oversized file fail with errc::file_too_large, which gets its own
  // message; any other failure shows the read error with the path.
  auto bytes = platform::ReadWholeFile(params.file, ec, kMaxImportFileSize);
  if (!bytes) {
    if (ec == std::errc::file_too_large) {
      ShowError(bank_text::kTextFileTooBig);
    } else {
      ShowError(std::string(bank_text::kTextFileMissing) + "\r\n" +
                IOErrorText(ec, TFileAction::kReading, params.file));
    }
    return false;
  }
  return PrepareBytes(params, std::string(bytes->begin(), bytes->end()));
}

bool TTextReader::PrepareBytes(const TTextImportParams& params, std::string bytes) {
  params_ = params;
  // Whatever the caller asks, no term is kept longer than 32000 bytes.
  params_.max_length = std::min<size_t>(params_.max_length, 32000);
  text_ = std::move(bytes);
  // Every piece of reading state is reset, so one reader can be prepared again for another file.
  cuts_ = 0;
  position_ = 0;
  done_ = false;
  in_segment_ = false;
  if (text_.empty()) {
    ShowError(bank_text::kTextFileEmpty);
    return false;
  }
  // A term never holds a NUL: a file with one is not a text file.
  if (const size_t nul = text_.find('\0'); nul != std::string::npos) {
    ShowError(bank_text::TextLineProblem(LineNumberAt(text_, nul), bank_text::kTextHoldsNul));
    return false;
  }
  start_ = params_.start_phrase;
  end_ = params_.end_phrase;
  // Reversing the phrases turns their order into the order in which the file holds them.
  if (params_.DirectionsDiffer()) {
    std::reverse(start_.begin(), start_.end());
    std::reverse(end_.begin(), end_.end());
  }
  // folded_ is built only here, when it is needed; Find searches it instead of text_.
  if (!params_.case_sensitive) {
    folded_ = Lowered(text_);
    start_ = Lowered(start_);
    end_ = Lowered(end_);
  }
  // first is true, so a missing start or end phrase is shown here, and Prepare fails.
  if (!FindSegment(0, true)) return false;
  in_segment_ = true;
  line_ = segment_begin_;
  return true;
}

size_t TTextReader::Find(std::string_view phrase, size_t from) const {
  const std::string& haystack = params_.case_sensitive ? text_ : folded_;
  if (from > haystack.size()) return std::string::npos;
  return haystack.find(phrase, from);
}

bool TTextReader::FindSegment(size_t from, bool first) {
  // With no phrases the first call makes the whole file one segment and every later call finds
  // none.
  if (!first && start_.empty() && end_.empty()) return false;
  size_t begin = from, search = from;
  if (!start_.empty()) {
    const size_t at = Find(start_, from);
    if (at == std::string::npos) {
      if (first) ShowError(bank_text::kStartPhraseMissing);
      return false;
    }
    // Example: a two-byte start phrase at offset 10 gives begin 10 when kept, 12 otherwise; the
    // end phrase is looked for from 12 either way, so it never overlaps the start phrase.
    begin = params_.keep_start ? at : at + start_.size();
    search = at + start_.size();
  }
  size_t end = text_.size();
  if (!end_.empty()) {
    const size_t at = Find(end_, search);
    if (at == std::string::npos) {
      if (first) ShowError(bank_text::kEndPhraseMissing);
      return false;
    }
    end = params_.keep_end ? at + end_.size() : at;
    next_from_ = at + end_.size();
  } else if (!start_.empty()) {
    const size_t at = Find(start_, search);
    end = at == std::string::npos ? text_.size() : at;
    next_from_ = end;
  } else {
    next_from_ = text_.size();
  }
  segment_begin_ = begin;
  // segment_end_ is kept no lower than segment_begin_, so the segment's length never goes below
  // zero.
  segment_end_ = std::max(begin, end);
  return true;
}

bool TTextReader::Accept(std::string& term) {
  // The minimum is in bytes of the term as it stands after trimming.
  if (term.size() < params_.min_length) return false;
  // When the directions differ the term is reversed later, so its logical beginning is its tail,
  // and that is what the cut keeps.
  if (CutTerm(term, params_.max_length, params_.DirectionsDiffer())) ++cuts_;
  return true;
}

bool TTextReader::Next(std::string& term) {
  const bool differ = params_.DirectionsDiffer();
  while (!done_) {
    if (!in_segment_) {
      if (!FindSegment(next_from_, false)) break;
      in_segment_ = true;
      line_ = segment_begin_;
    }
    if (params_.whole_text) {
      // The segment gives exactly one term; clearing in_segment_ makes the next call look for the
      // next segment.
      in_segment_ = false;
      position_ = segment_end_;
      std::string t;
      t.reserve(segment_end_ - segment_begin_);
      for (size_t i = segment_begin_; i < segment_end_; ++i) {
        char c = text_[i];
        // Example: "a\r\n\tb" becomes "a b": each break or tab turns into a space and a space
        // after a space is dropped.
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        if (c == ' ' && !t.empty() && t.back() == ' ') continue;
        t.push_back(c);
      }
      // One term of the segment, without blanks at either end (in either direction).
      TrimFront(t);
      TrimBack(t);
      if (Accept(t)) {
        term = std::move(t);
        return true;
      }
      continue;
    }
    // The segment's lines are used up; the loop goes on to look for the next segment.
    if (line_ >= segment_end_) {
      in_segment_ = false;
      continue;
    }
    size_t stop = line_;
    while (stop < segment_end_ && text_[stop] != '\r' && text_[stop] != '\n') ++stop;
    std::string t = text_.substr(line_, stop - line_);
    line_ = stop + 1;
    // CR LF counts as one break, a lone CR or LF as one each, so a blank line yields an empty
    // term, which Accept skips unless the minimum is 0.
    if (stop + 1 < segment_end_ && text_[stop] == '\r' && text_[stop + 1] == '\n') ++line_;
    position_ = std::min(line_, segment_end_);
    TrimFront(t);
    // Trailing blanks are removed only when the directions differ, since reversal would make them
    // leading ones.
    if (differ) TrimBack(t);
    if (Accept(t)) {
      term = std::move(t);
      return true;
    }
  }
  // done_ latches, so every later call returns false at once, with Position at the file's size.
  done_ = true;
  position_ = text_.size();
  return false;
}

}  // namespace orv
