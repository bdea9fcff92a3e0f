#pragma once
// Diagnostics: English texts for the developer, never shown to the administrator.
// By default they go to standard error as one line each, prefixed "orvane: ".
// Thread safety: ReportDiagnostic may be called from any thread; the reporter is
// replaced only while no other thread reports.

#include <functional>
#include <string>
#include <string_view>

namespace orv {

using DiagnosticReporter = std::function<void(std::string_view text)>;

// Sends one diagnostic to the current reporter.
void ReportDiagnostic(std::string_view text);

// Replaces the reporter; an empty function restores the standard-error log.
// Returns the previous reporter so a caller (a test) can put it back.
DiagnosticReporter SetDiagnosticReporter(DiagnosticReporter reporter);

}  // namespace orv
