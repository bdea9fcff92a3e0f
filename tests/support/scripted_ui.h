#pragma once
// A user interface for tests: it records every message and answers from a script.
// A message that the script does not expect fails the test (and is answered with the
// dialog's cancel result, so the workflow unwinds as if the user backed out).

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/messages.h"

namespace orv::test {

struct ScriptedAnswer {
  // Expected kind and text (a substring of the message; empty matches any text).
  std::optional<TMsgDlgType> kind;
  std::string text_contains;
  int result = mrOk;
};

class ScriptedProgress final : public TProgress {
 public:
  explicit ScriptedProgress(int* created_count) { ++*created_count; }
  void ShowAnimated(std::string_view text, int) override {
    running_ = true;
    texts.emplace_back(text);
  }
  void ShowProgress(std::string_view text, bool) override {
    running_ = true;
    texts.emplace_back(text);
  }
  void SetText(std::string_view text) override { texts.emplace_back(text); }
  void SetPosition(int p) override { position = p; }
  void ProcessEvents() override {
    ++events;
    if (cancel_after_events >= 0 && events >= cancel_after_events) running_ = false;
    // Ctrl+C as a terminal sends it (the work must be in an interrupt scope by then).
    if (interrupt_after_events >= 0 && events == interrupt_after_events) std::raise(SIGINT);
  }
  bool Running() const override { return running_; }
  void Close() override { running_ = false; }

  std::vector<std::string> texts;
  int position = 0;
  int events = 0;
  int cancel_after_events = -1;
  int interrupt_after_events = -1;

 private:
  bool running_ = false;
};

class ScriptedUI final : public TUserInterface {
 public:
  ScriptedUI() { previous_ = SetUserInterface(this); }
  ~ScriptedUI() override {
    SetUserInterface(previous_);
    if (!script_.empty() && check_unused_) {
      ADD_FAILURE() << script_.size() << " scripted answer(s) were never asked for; first: "
                    << script_.front().text_contains;
    }
  }

  // Expects one more message and answers it with `result`.
  ScriptedUI& Expect(TMsgDlgType kind, std::string text_contains, int result = mrOk) {
    script_.push_back({kind, std::move(text_contains), result});
    return *this;
  }
  // Answers any one message with `result`.
  ScriptedUI& ExpectAny(int result = mrOk) {
    script_.push_back({std::nullopt, "", result});
    return *this;
  }
  // Answer every message with its cancel result instead of failing the test.
  void AllowUnexpected() { allow_unexpected_ = true; }
  void DontCheckUnused() { check_unused_ = false; }

  int ShowMessage(const TMessageRequest& request) override {
    shown.push_back(request);
    if (script_.empty()) {
      if (!allow_unexpected_) {
        ADD_FAILURE() << "unexpected message (kind " << static_cast<int>(request.kind)
                      << "): " << request.text;
      }
      return CancelResultFor(request.buttons);
    }
    ScriptedAnswer a = script_.front();
    script_.pop_front();
    if (a.kind) {
      EXPECT_EQ(static_cast<int>(*a.kind), static_cast<int>(request.kind)) << request.text;
    }
    if (!a.text_contains.empty()) {
      EXPECT_NE(request.text.find(a.text_contains), std::string::npos)
          << "message \"" << request.text << "\" lacks \"" << a.text_contains << "\"";
    }
    return a.result;
  }

  // A question with its own buttons answers from the same script; its kind counts as
  // mtCustom and its buttons are kept in `choices`.
  int ShowChoice(const TChoiceRequest& request) override {
    choices.push_back(request);
    TMessageRequest as_message;
    as_message.text = request.text;
    as_message.kind = TMsgDlgType::mtCustom;
    as_message.buttons = 0;
    if (script_.empty()) {
      shown.push_back(as_message);
      if (!allow_unexpected_) ADD_FAILURE() << "unexpected question: " << request.text;
      return request.cancel_result;
    }
    return ShowMessage(as_message);
  }

  std::unique_ptr<TProgress> CreateProgress() override {
    auto p = std::make_unique<ScriptedProgress>(&progress_created);
    p->cancel_after_events = cancel_progress_after_events;
    p->interrupt_after_events = interrupt_progress_after_events;
    last_progress = p.get();
    return p;
  }

  std::vector<TMessageRequest> shown;
  std::vector<TChoiceRequest> choices;
  int progress_created = 0;
  // Every progress window created is cancelled at its n-th look (-1: never).
  int cancel_progress_after_events = -1;
  // At its n-th look every progress window raises SIGINT (-1: never).
  int interrupt_progress_after_events = -1;
  ScriptedProgress* last_progress = nullptr;  // valid while its owner keeps it

 private:
  std::deque<ScriptedAnswer> script_;
  TUserInterface* previous_ = nullptr;
  bool allow_unexpected_ = false;
  bool check_unused_ = true;
};

}  // namespace orv::test
