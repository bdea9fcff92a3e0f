#pragma once
// TTaggedTextMngr: reads an incoming tagged text file. A record begins with a line that
// starts (after leading blanks, ASCII letters compared in upper case) with the start text;
// the next header lines are handed out under the header field number; then come field
// lines: a field number in fixed columns, the text further right, and continuation lines
// whose number area is blank.
//
// Lines end with CR LF, LF or a lone CR; a line is cut at 255 bytes; lines that are empty or
// hold only blanks (the byte 20h) are skipped. Columns count from 1 (0 counts as 1). Lines
// that come before a record's start line and belong to no record are passed over and logged.
// Memory is bounded whatever the file's size.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/imp_record.h"
#include "import/survey.h"
#include "platform/files.h"

namespace orv {

struct TTextImportDef;

struct TTaggedSettings {
  std::string start_text;  // at most 20 characters
  int header_lines = 0;    // 0: every line up to the first field line
  uint16_t header_field = 0;
  int tag_column = 1;
  int tag_width = 3;
  int content_column = 5;
};
TTaggedSettings TaggedSettingsOf(const TTextImportDef& method);

class TTaggedTextMngr final : public TImpReader {
 public:
  // Checks that the file opens ("فايل Tagged Format يافت نشد." when it doesn't).
  TTaggedTextMngr(std::string path, TTaggedSettings settings);
  bool Ready() const { return ready_; }

  // Opens the file at its top / closes it.
  bool Start();
  void End();
  // The file is at its end and no line is waiting.
  bool Eof();
  // The next record: kRecord, kEnd when no further record starts (a successful read), or
  // kFailed when the file ends inside a record's header (logged).
  TReadResult ReadRecord(TImpRecord& record) { return Next(record); }
  // The survey pass from the top; no field at all shows "هيچ فيلدى در فايل يافت نشد..."
  // and fails.
  std::optional<TSurveyResult> FieldSurvey(uint8_t separator);

  bool Rewind() override { return Start(); }
  TReadResult Next(TImpRecord& record) override;

 private:
  struct TLine {
    std::string text;
    uint64_t at = 0;   // its first byte in the file
    uint64_t end = 0;  // the byte after its end of line
  };
  bool ReadLine(TLine& line);  // the next line that is not blank; false at the end
  bool NextRawLine(TLine& line);
  bool Fill();
  bool IsStart(const std::string& line) const;
  // Whether the line is a field line, and its tag (0: a continuation line). A number area
  // holding a number above 65535 makes no field line; `too_large` then gets the number
  // (at most 999999999), else 0.
  bool FieldLineTag(const std::string& line, uint16_t& tag, uint64_t* too_large = nullptr) const;
  std::string Content(const std::string& line) const;
  bool AddEntry(TImpRecord& record, uint16_t tag, std::string_view text) const;

  std::string path_;
  TTaggedSettings settings_;
  std::string start_upper_;
  bool ready_ = false;
  platform::File file_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t buf_at_ = 0;  // file offset of buf_[0]
  bool file_done_ = false;
  bool failed_ = false;  // a read error was shown
  std::optional<TLine> pushed_;
};

}  // namespace orv
