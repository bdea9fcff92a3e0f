#pragma once
// A progress window that shows nothing: running from when it is shown until it is closed,
// never cancelled. For work done where no one watches (the fallback interface, benchmarks,
// fuzzing).

#include <string_view>

#include "ui/messages.h"

namespace orv {

class TSilentProgress final : public TProgress {
 public:
  void ShowAnimated(std::string_view, int) override { running_ = true; }
  void ShowProgress(std::string_view, bool) override { running_ = true; }
  void SetText(std::string_view) override {}
  void SetPosition(int) override {}
  void ProcessEvents() override {}
  bool Running() const override { return running_; }
  void Close() override { running_ = false; }

 private:
  bool running_ = false;
};

}  // namespace orv
