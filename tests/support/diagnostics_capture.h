/*
 * Installs a reporter that appends each diagnostic line under a mutex and puts the previous
 * reporter back on destruction, so nested captures restore correctly when destroyed in reverse
 * order. The mutex is mutable so the const readers can lock it.
 */
#pragma once
// Collects the diagnostics reported while it lives.

#include <mutex>
#include <string>
#include <vector>

#include "platform/diagnostics.h"

namespace orv::test {

class DiagnosticsCapture {
 public:
  DiagnosticsCapture() {
    previous_ = SetDiagnosticReporter([this](std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(text);
    });
  }
  ~DiagnosticsCapture() { SetDiagnosticReporter(std::move(previous_)); }

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Contains(const std::string& part) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  DiagnosticReporter previous_;
};

}  // namespace orv::test
