#pragma once
// The real tavisk-server (with its demo content and a second administrator's station
// allowed), started once for a suite, and this process logged in on it as the
// administrator through its own request dispatcher for each test. A second station, a raw
// client of its own, plays another workstation.

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/request_codes.h"
#include "requests/transport.h"
#include "servers/check_server.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {

class FixedPasswordHost final : public TCheckServerHost {
 public:
  explicit FixedPasswordHost(std::string password) : password_(std::move(password)) {}
  std::optional<std::string> AskPassword(std::string_view) override { return password_; }
  void SetStatusText(std::string_view) override {}
  void SetBusy(bool) override {}

 private:
  std::string password_;
};

class ServerSessionTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "secret";

  static void SetUpTestSuite() {
    temp_ = new TempDir;
    server_ = new ServerProcess;
    ASSERT_TRUE(server_->Start(*temp_ / "root", {"--demo", "--admin-password", kPassword}));
    Client admin;
    ASSERT_TRUE(admin.Open(server_->port(), kPassword));
    ASSERT_EQ(admin.Call(rq::kSetAdminConcurrent, 1).r_ReplyCode, 0);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete temp_;
    temp_ = nullptr;
  }

  void SetUp() override {
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 10000;
    TransportSettings().spill_directory = work_ / "Temp";
    ASSERT_TRUE(StartRequestDispatcher());
    TServerRow row;
    row.sl_ServiceKind = "TCP/IP";
    row.sl_IP = "127.0.0.1";
    row.sl_Port = server_->port();
    FixedPasswordHost host(kPassword);
    TCheckOutcome outcome;
    ASSERT_TRUE(CheckServer(row, true, host, outcome));
    ASSERT_TRUE(outcome.logged_in);
  }
  void TearDown() override {
    LogoutFromSpxServer(1);
    if (TRequestDispatcher* d = RequestDispatcher()) d->RemoveServersFromList({1});
    StopRequestDispatcher();
    TransportSettings() = saved_;
  }

  static std::string Install() { return *temp_ / "root/install"; }
  static std::string BankPath(uint16_t id, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "/DBLUSER/BANK%04u%s", id, ext);
    return Install() + name;
  }
  // Another workstation logged in as the administrator.
  static bool OpenOther(Client& other) { return other.Open(server_->port(), kPassword); }
  // The bank list's version as the other workstation reads it.
  static uint16_t BankListVersion(Client& other) {
    return static_cast<uint16_t>(other.Call(rq::kGetTextBankList).LongParam & 0xFFFF);
  }

  static inline TempDir* temp_ = nullptr;
  static inline ServerProcess* server_ = nullptr;
  TempDir work_;
  TTransportSettings saved_;
};

}  // namespace orv::test
