/*
 * Stands in for the server list's host window by popping one scripted answer from the front of a
 * queue for each dialog it is asked to show. A dialog that arrives with its queue empty fails the
 * current test, and every title, prompt and status text is appended in order so a test can compare
 * the whole sequence afterwards.
 */
#pragma once
// A scripted window for the server list's workflows: answers the address and password
// dialogs from queues and records the status texts and the busy cursor.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "servers/server_list.h"

namespace orv::test {

class FakeHost : public TServerListHost {
 public:
  // Each SetBusy(true) must be matched by a SetBusy(false) before the host goes out of scope,
  // otherwise the owning test fails here.
  ~FakeHost() override { EXPECT_EQ(busy, 0) << "the busy cursor was left on"; }

  // A nullopt entry plays a cancelled dialog.
  std::deque<std::optional<std::pair<std::string, int>>> addresses;
  std::deque<std::optional<std::string>> passwords;
  std::vector<std::string> address_titles;
  std::vector<std::string> prompts;
  std::vector<std::string> statuses;
  // On-calls minus off-calls; it goes negative if the cursor is switched off more often than on.
  int busy = 0;

  bool AskAddress(std::string_view title, std::string& ip, int& port) override {
    address_titles.emplace_back(title);
    if (addresses.empty()) {
      ADD_FAILURE() << "unexpected address dialog";
      return false;
    }
    auto a = addresses.front();
    addresses.pop_front();
    // Cancelled: ip and port keep the values the caller passed in.
    if (!a) return false;
    ip = a->first;
    port = a->second;
    return true;
  }
  std::optional<std::string> AskPassword(std::string_view prompt) override {
    prompts.emplace_back(prompt);
    if (passwords.empty()) {
      ADD_FAILURE() << "unexpected password dialog";
      return std::nullopt;
    }
    auto p = passwords.front();
    passwords.pop_front();
    return p;
  }
  void SetStatusText(std::string_view text) override { statuses.emplace_back(text); }
  void SetBusy(bool on) override { busy += on ? 1 : -1; }
};

}  // namespace orv::test
