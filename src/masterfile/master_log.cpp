/*
 * Builds the lines of the check and reorganization log and writes them to disk through an
 * in-memory buffer. The free functions only return text, each line ending in CR LF; the caller
 * hands that text to TMasterLog::Write in log order. Create must come first: it opens the file and
 * resets the write offset. Write appends to the buffer and flushes at 1 MiB, and Close flushes
 * whatever remains before closing.
 */
#include "masterfile/master_log.h"

#include <cstdio>
#include <ctime>

#include "platform/safe_dir.h"

namespace orv::master {

std::string LogHead(TLogKind kind, std::string_view date, std::string_view db_path,
                    int64_t max_mfn) {
  std::string s = kind == TLogKind::kCheck ? "Running Check Master File at "
                                           : "Running Reorganize Master File at ";
  s += date;
  s += "\r\nDB Path: ";
  s += db_path;
  s += "\r\nMax MFN: ";
  s += std::to_string(max_mfn);
  s += "\r\n";
  return s;
}

std::string LogNotes(const TMfnRange& range) {
  std::string s;
  // Limited and Beyond are tested one after the other, so each condition that holds adds its own
  // line.
  if (range.Limited()) {
    s += "Next MFN " + std::to_string(range.next_mfn) + " in the control record is beyond what " +
         (range.LimitedByXref() ? "XREF.DAT holds" : "MASTER.DAT and XREF.DAT can hold") +
         "; walk limited to MFN " + std::to_string(range.highest) + "\r\n";
  }
  if (range.Beyond()) {
    s += "Next MFN " + std::to_string(range.next_mfn) +
         " in the control record is below the records of XREF.DAT, which reach MFN " +
         std::to_string(range.highest_pointer) + "\r\n";
  }
  return s;
}

std::string LogLine(int64_t mfn, TRule rule) {
  char number[32];
  // %8lld pads to 8 columns without cutting, e.g. MFN 42 gives six blanks then "42", and MFN
  // 123456789 keeps all nine digits.
  std::snprintf(number, sizeof number, "%8lld", static_cast<long long>(mfn));
  std::string s = number;
  s += ' ';
  s += RuleMessage(rule);
  s += "\r\n";
  return s;
}

std::string LogOmitted(int64_t more, int64_t listed) {
  return std::to_string(more) + " more damaged records are not listed; the log lists the first " +
         std::to_string(listed) + "\r\n";
}

std::string LogStopped(int64_t last) {
  return "Stopped by the administrator after MFN " + std::to_string(last) + "\r\n";
}

std::string TodayShortDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r gives local time; tm_year counts from 1900 and tm_mon from 0, hence the two
  // additions below.
  localtime_r(&now, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday);
  return text;
}

TMasterLog::~TMasterLog() {
  std::error_code ec;
  // The error is dropped here, so the destructor only keeps buffered lines from being lost; Close
  // is where a failed flush is reported.
  Flush(ec);
}

bool TMasterLog::Create(const std::string& path, std::error_code& ec) {
  buffer_.clear();
  written_ = 0;
  file_ = platform::CreateFileFresh(path, 0644, ec);
  return file_.IsOpen();
}

bool TMasterLog::Write(std::string_view text, std::error_code& ec) {
  buffer_ += text;
  // Anything under 1 MiB (1048576 bytes) stays in memory, so most lines cost no system call.
  if (buffer_.size() >= (size_t{1} << 20)) return Flush(ec);
  return true;
}

bool TMasterLog::Flush(std::error_code& ec) {
  ec.clear();
  // Before Create (or after Close) the text stays buffered and this reports success.
  if (!file_.IsOpen() || buffer_.empty()) return true;
  // written_ is the file offset of the buffer's first byte; on failure the buffer is kept, so a
  // later flush rewrites the same bytes at the same place.
  if (!file_.WriteAt(written_, buffer_.data(), buffer_.size(), ec)) return false;
  written_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool TMasterLog::Close(std::error_code& ec) {
  const bool ok = Flush(ec);
  // The file is closed even when the flush failed; the return value carries the flush result.
  file_.Close();
  return ok;
}

}  // namespace orv::master
