/*
 * Reads a tagged text file as records. A start line (matched case-insensitively after leading
 * blanks) opens each record, header lines go into the header field, and field lines carry a number
 * in fixed columns with content from another column. Lines come from a 64 KiB buffer through
 * NextRawLine. ReadLine skips blank lines and first returns a line pushed back into pushed_, which
 * lets Next and Eof look one line ahead without losing it. Start must come before Next; End closes
 * the file and resets the buffer. Lines outside records, and lines with over-large field numbers,
 * are logged in skipped_ with their file offsets.
 */
#include "import/tagged_reader.h"

#include <algorithm>

#include "requests/operation_records.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr size_t kLineMax = 255;
constexpr size_t kStartTextMax = 20;
constexpr size_t kChunk = 64 * 1024;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// Columns count from 1; 0 or less means the first, so column 5 is index 4.
size_t Column(int column) { return column <= 1 ? 0 : static_cast<size_t>(column - 1); }

}  // namespace

TTaggedSettings TaggedSettingsOf(const TTextImportDef& method) {
  TTaggedSettings s;
  const size_t n = std::min<size_t>(method.HeaderStart[0], kStartTextMax);
  s.start_text.assign(reinterpret_cast<const char*>(method.HeaderStart.data() + 1), n);
  s.header_lines = method.HeaderLines;
  s.header_field = method.HeaderField;
  s.tag_column = method.TagColumn;
  s.tag_width = method.TagWidth;
  s.content_column = method.ContentColumn;
  return s;
}

// The file is opened here only to check that it can be; Start opens it again for each pass.
TTaggedTextMngr::TTaggedTextMngr(std::string path, TTaggedSettings settings)
    : path_(std::move(path)), settings_(std::move(settings)) {
  if (settings_.start_text.size() > kStartTextMax) settings_.start_text.resize(kStartTextMax);
  // An upper-case copy of the start text lets IsStart compare without regard to ASCII case.
  for (char c : settings_.start_text) start_upper_.push_back(Upper(c));
  std::error_code ec;
  platform::File f = platform::File::OpenRead(path_, ec);
  if (!f.IsOpen()) {
    ShowError("فايل Tagged Format يافت نشد.\r\n" +
              IOErrorText(ec, TFileAction::kOpening, path_));
    return;
  }
  ready_ = true;
}

// End comes first, so a second Start begins again at offset 0 with an empty log.
bool TTaggedTextMngr::Start() {
  End();
  skipped_.Clear();
  if (!ready_) return false;
  std::error_code ec;
  file_ = platform::File::OpenRead(path_, ec);
  if (!file_.IsOpen()) {
    ShowError("فايل Tagged Format يافت نشد.\r\n" +
              IOErrorText(ec, TFileAction::kOpening, path_));
    return false;
  }
  buf_.resize(kChunk);
  return true;
}

void TTaggedTextMngr::End() {
  file_.Close();
  pos_ = end_ = 0;
  buf_at_ = 0;
  file_done_ = false;
  failed_ = false;
  pushed_.reset();
}

bool TTaggedTextMngr::Fill() {
  if (file_done_ || !file_.IsOpen()) return false;
  // Moves buf_at_ past the chunk just used, so buf_at_ is always the file offset of buf_[0].
  buf_at_ += end_;
  std::error_code ec;
  const long long got = file_.ReadAt(buf_at_, buf_.data(), buf_.size(), ec);
  pos_ = 0;
  end_ = got > 0 ? static_cast<size_t>(got) : 0;
  if (got < 0) {
    ShowError(IOErrorText(ec, TFileAction::kReading, path_));
    failed_ = true;
  }
  // A read error or the end of the file marks the file done, so later calls stop without reading
  // again.
  if (got <= 0) file_done_ = true;
  return got > 0;
}

// line.at is the offset of the line's first byte and line.end the offset past its terminator;
// "ab\r\ncd" gives "ab" with at 0 and end 4. Text beyond 255 bytes is read but not kept.
bool TTaggedTextMngr::NextRawLine(TLine& line) {
  line.text.clear();
  if (pos_ >= end_ && !Fill()) return false;
  line.at = buf_at_ + pos_;
  for (;;) {
    if (pos_ >= end_ && !Fill()) break;
    const char c = buf_[pos_++];
    if (c == '\n') break;
    if (c == '\r') {
      // A CR in the last byte of a chunk refills the buffer so that a following LF is taken as
      // part of the same terminator.
      if (pos_ >= end_) Fill();
      if (pos_ < end_ && buf_[pos_] == '\n') ++pos_;
      break;
    }
    if (line.text.size() < kLineMax) line.text.push_back(c);
  }
  line.end = buf_at_ + pos_;
  return true;
}

bool TTaggedTextMngr::ReadLine(TLine& line) {
  if (pushed_) {
    line = std::move(*pushed_);
    pushed_.reset();
    return true;
  }
  while (NextRawLine(line)) {
    if (!TrimBlanks(line.text).empty()) return true;
  }
  return false;
}

// Peeks by reading a line and pushing it back, so asking about the end loses nothing.
bool TTaggedTextMngr::Eof() {
  if (pushed_) return false;
  TLine line;
  if (!ReadLine(line)) return true;
  pushed_ = std::move(line);
  return false;
}

bool TTaggedTextMngr::IsStart(const std::string& line) const {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  // With an empty start text this check and the loop below pass, so every line counts as a start
  // line.
  if (line.size() - i < start_upper_.size()) return false;
  for (size_t k = 0; k < start_upper_.size(); ++k) {
    if (Upper(line[i + k]) != start_upper_[k]) return false;
  }
  return true;
}

bool TTaggedTextMngr::FieldLineTag(const std::string& line, uint16_t& tag,
                                   uint64_t* too_large) const {
  if (too_large) *too_large = 0;
  // A start line is never a field line, so it ends the field loop of the record before it.
  if (IsStart(line)) return false;
  const size_t from = Column(settings_.tag_column);
  const size_t width = settings_.tag_width > 0 ? static_cast<size_t>(settings_.tag_width) : 0;
  // A blank tag area, or a width of 0, reads as tag 0 and true: such a line continues the field
  // before it.
  std::string_view area =
      from < line.size() ? std::string_view(line).substr(from, width) : std::string_view();
  area = TrimBlanks(area);
  uint64_t value = 0;
  for (char c : area) {
    if (c < '0' || c > '9') return false;
    // The value is capped at 999999999 so long runs of digits cannot overflow; " 245 " gives 245.
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), 999999999);
  }
  if (value > 65535) {
    // Never narrowed: 65781 is no field 245.
    if (too_large) *too_large = value;
    return false;
  }
  tag = static_cast<uint16_t>(value);
  return true;
}

std::string TTaggedTextMngr::Content(const std::string& line) const {
  const size_t from = Column(settings_.content_column);
  if (from >= line.size()) return {};
  return std::string(TrimBlanks(std::string_view(line).substr(from)));
}

bool TTaggedTextMngr::AddEntry(TImpRecord& record, uint16_t tag, std::string_view text) const {
  // An empty text, a full directory, or text that would bring the data to kImpMaxData is dropped
  // without notice.
  if (text.empty() || record.dir.size() >= kImpMaxFields ||
      record.data.size() + text.size() >= kImpMaxData) {
    return false;
  }
  record.dir.push_back(
      {tag, static_cast<uint16_t>(record.data.size()), static_cast<uint16_t>(text.size())});
  record.data.append(text);
  return true;
}

TReadResult TTaggedTextMngr::Next(TImpRecord& record) {
  record.Clear();
  if (!file_.IsOpen()) return TReadResult::kEnd;
  TLine line;
  // Up to the next start line.
  uint64_t skipped_at = 0, skipped_end = 0, skipped_lines = 0;
  bool started = false;
  while (ReadLine(line)) {
    if (IsStart(line.text)) {
      started = true;
      break;
    }
    // The skipped stretch runs from the first skipped line to the end of the last one, and it is
    // logged as one entry.
    if (skipped_lines++ == 0) skipped_at = line.at;
    skipped_end = line.end;
  }
  if (skipped_lines > 0) {
    skipped_.Add({skipped_at, skipped_end - skipped_at, 0,
                  std::to_string(skipped_lines) +
                      " line(s) outside any record (no start line before them)"});
  }
  if (failed_) return TReadResult::kFailed;
  if (!started) return TReadResult::kEnd;

  const uint64_t record_at = line.at;
  // A failure is logged from the start line's offset to the end of the line last read.
  auto fail = [&](const std::string& why) {
    skipped_.Add({record_at, line.end - record_at, 0, why});
    return TReadResult::kFailed;
  };
  const uint16_t header_field = settings_.header_field;
  if (settings_.header_lines > 0) {
    // The start line and the lines after it.
    AddEntry(record, header_field, TrimBlanks(line.text));
    for (int i = 1; i < settings_.header_lines; ++i) {
      if (!ReadLine(line)) {
        return fail("the file ends inside a record's header (" + std::to_string(i) + " of " +
                    std::to_string(settings_.header_lines) + " lines)");
      }
      AddEntry(record, header_field, TrimBlanks(line.text));
    }
  } else {
    // The start line, then every line up to a field line with a number or the next start
    // line (the start line always goes, so the reader moves on).
    AddEntry(record, header_field, TrimBlanks(line.text));
    for (;;) {
      TLine next;
      if (!ReadLine(next)) {
        return fail("the file ends inside a record's header (no field line after it)");
      }
      uint16_t tag = 0;
      uint64_t too_large = 0;
      // The header ends at the next start line, at a field line with a nonzero number, or at a
      // number above 65535; that line is pushed back for the field loop.
      if (IsStart(next.text) || (FieldLineTag(next.text, tag, &too_large) && tag != 0) ||
          too_large != 0) {
        pushed_ = std::move(next);
        break;
      }
      line = std::move(next);
      AddEntry(record, header_field, TrimBlanks(line.text));
    }
  }
  if (failed_) return TReadResult::kFailed;

  // The fields.
  for (;;) {
    if (!ReadLine(line)) break;
    uint16_t tag = 0;
    uint64_t too_large = 0;
    const bool field_line = FieldLineTag(line.text, tag, &too_large);
    // The over-large line and the tag-0 lines that follow it are logged together, and reading goes
    // on with the next line.
    if (!field_line && too_large != 0) {
      // A field number above 65535: the line and its continuation lines are refused.
      const uint64_t at = line.at;
      uint64_t end = line.end;
      TLine next;
      while (ReadLine(next)) {
        uint16_t more = 0;
        if (!FieldLineTag(next.text, more) || more != 0) {
          pushed_ = std::move(next);
          break;
        }
        end = next.end;
      }
      skipped_.Add({at, end - at, 0,
                    "field number " + std::to_string(too_large) + " above 65535: line refused"});
      continue;
    }
    // A line whose tag area is not all digits ends the record and is pushed back; the next Next
    // logs it as outside any record unless it is a start line.
    if (!field_line) {
      pushed_ = std::move(line);
      break;
    }
    std::string text = Content(line.text);
    for (;;) {
      TLine next;
      if (!ReadLine(next)) break;
      uint16_t more = 0;
      if (!FieldLineTag(next.text, more) || more != 0) {
        pushed_ = std::move(next);
        break;
      }
      const std::string piece = Content(next.text);
      // Each continuation is joined with one blank; a piece that would take the text past
      // kImpMaxData is left out.
      if (text.size() + 1 + piece.size() <= kImpMaxData) {
        text += ' ';
        text += piece;
      }
    }
    AddEntry(record, tag, text);
  }
  return failed_ ? TReadResult::kFailed : TReadResult::kRecord;
}

// The header field is offered as "Record Header". End closes the file afterwards, and a survey
// that finds no fields shows an error and gives nullopt.
std::optional<TSurveyResult> TTaggedTextMngr::FieldSurvey(uint8_t separator) {
  std::optional<TSurveyResult> result =
      SurveyReader(*this, separator, [this](uint16_t tag) -> std::string {
        return tag == settings_.header_field ? "Record Header" : "";
      });
  End();
  if (result && result->fields.empty()) {
    ShowError("هيچ فيلدى در فايل يافت نشد.مشخصات ذکر شده براى فايل Tagged Format را کنترل کنيد.");
    return std::nullopt;
  }
  return result;
}

}  // namespace orv
