/*
 * Routes each diagnostic to one process-wide reporter guarded by a mutex, or to standard error
 * when none is set.
 */
#include "platform/diagnostics.h"

#include <cstdio>
#include <mutex>

namespace orv {
namespace {

std::mutex g_mutex;
DiagnosticReporter g_reporter;

void LogToStderr(std::string_view text) {
  // The precision form is needed to print a string_view, which need not end in a null.
  std::fprintf(stderr, "orvane: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace

void ReportDiagnostic(std::string_view text) {
  DiagnosticReporter reporter;
  {
    std::lock_guard lock(g_mutex);
    // The reporter is copied under the lock and called outside it, so a reporter may itself report
    // or replace the reporter without deadlocking.
    reporter = g_reporter;
  }
  if (reporter) {
    reporter(text);
  } else {
    LogToStderr(text);
  }
}

DiagnosticReporter SetDiagnosticReporter(DiagnosticReporter reporter) {
  std::lock_guard lock(g_mutex);
  DiagnosticReporter previous = std::move(g_reporter);
  g_reporter = std::move(reporter);
  return previous;
}

}  // namespace orv
