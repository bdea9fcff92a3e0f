#pragma once
// The log MST$LOG.ERR of a check or reorganization: four head lines ("Running ... at" and the
// date, "DB Path: ", "Max MFN: ", an empty line) and then one line per damaged record, the MFN
// right-aligned in 8 characters (wider when it has more digits), a blank and the message of
// the rule the record broke. Lines end with CR LF. When the control record disagrees with
// XREF.DAT a note line stands before the empty line. The log lists at most a bound of damaged
// records and then says how many more there were; a stopped walk ends with a line saying so.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "masterfile/master_format.h"
#include "masterfile/master_reader.h"
#include "platform/files.h"

namespace orv::master {

constexpr std::string_view kLogName = "MST$LOG.ERR";

enum class TLogKind { kCheck, kReorganize };

// The head lines as text (without the note lines and the empty line).
std::string LogHead(TLogKind kind, std::string_view date, std::string_view db_path,
                    int64_t max_mfn);
// The note lines of a control record that disagrees with XREF.DAT ("" when it agrees).
std::string LogNotes(const TMfnRange& range);
// One damaged record's line.
std::string LogLine(int64_t mfn, TRule rule);
// The line after the listed damaged records when there were more than the log lists.
std::string LogOmitted(int64_t more, int64_t listed);
// The last line of a walk the administrator stopped after MFN `last`.
std::string LogStopped(int64_t last);

// The damaged records a log lists at most; the ones beyond are counted in one line.
constexpr int64_t kLogLineLimit = 100000;

// Today's date as the log shows it: yyyy/mm/dd with ASCII digits.
std::string TodayShortDate();

// The log file, written through a buffer.
class TMasterLog {
 public:
  ~TMasterLog();
  bool Create(const std::string& path, std::error_code& ec);
  bool Write(std::string_view text, std::error_code& ec);
  bool Close(std::error_code& ec);  // flushes

 private:
  bool Flush(std::error_code& ec);
  platform::File file_;
  std::string buffer_;
  uint64_t written_ = 0;
};

}  // namespace orv::master
