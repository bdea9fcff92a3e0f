#pragma once
// The users workflows against the real stand-in server: a fresh server (demo content,
// administrator password "secret", test hooks) for each test, logged in as the
// administrator in this process's dispatcher (slot 1), and a scripted message interface.
// A second station is a raw client of the server (support/server_process.h).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/request_codes.h"
#include "requests/transport.h"
#include "servers/check_server.h"
#include "support/scripted_ui.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {

class FixedPassword final : public TCheckServerHost {
 public:
  explicit FixedPassword(std::string password) : password_(std::move(password)) {}
  std::optional<std::string> AskPassword(std::string_view) override { return password_; }
  void SetStatusText(std::string_view) override {}
  void SetBusy(bool) override {}

 private:
  std::string password_;
};

class UsersServerTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "secret";

  void SetUp() override {
    platform::SetProgramDirectory(temp_.path());
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 10000;
    TransportSettings().spill_directory = temp_ / "Temp";
    ASSERT_TRUE(server_.Start(temp_ / "root", {"--demo", "--admin-password", kPassword,
                                               "--test-hooks"}))
        << server_.line();
    ASSERT_TRUE(StartRequestDispatcher());
    ASSERT_TRUE(LogIn(kPassword));
  }
  void TearDown() override {
    LogOut();
    StopRequestDispatcher();
    TransportSettings() = saved_;
    platform::SetProgramDirectory("");
  }

  // Logs in as the administrator in slot 1.
  bool LogIn(const std::string& password) {
    TServerRow row;
    row.sl_ServiceKind = "TCP/IP";
    row.sl_IP = "127.0.0.1";
    row.sl_Port = server_.port();
    FixedPassword host(password);
    bool logged_in = false;
    CheckServer(row, true, host, &logged_in);
    return logged_in;
  }
  void LogOut() {
    if (RequestDispatcher() && RequestDispatcher()->ServerCount() > 0) {
      LogoutFromSpxServer(1);
      RequestDispatcher()->RemoveServersFromList({1});
    }
  }
  TRDServerEntry& Entry() { return *RequestDispatcher()->Server(1); }

  // A test hook on this session's connection (or any, with `any`).
  void Hook(uint16_t kind, std::vector<uint8_t> payload) {
    TRequestRec rec;
    rec.RequestCode = 0x0FF0;
    rec.Param = kind;
    rec.Payload = std::move(payload);
    ASSERT_EQ(DispatchRequest(1, rec), kDone);
    ASSERT_FALSE(rec.Refused()) << rec.Param;
  }
  // The server refuses the next `times` requests `code` of this session with `error`.
  void FailNext(uint16_t code, uint16_t error, uint16_t times = 1) {
    TPayloadWriter w;
    w.Long(Entry().ConnectionID).Word(code).Word(error).Long(0).Word(times);
    Hook(1, w.Take());
  }
  // The server kind the server reports from now on (0: personal-library server); the
  // session logs in again to learn it.
  void SetServerKind(uint8_t kind) {
    TPayloadWriter w;
    w.Byte(kind);
    Hook(6, w.Take());
    LogOut();
    ASSERT_TRUE(LogIn(kPassword));
  }

  // A second station logged in as the administrator (concurrency allowed first).
  bool OpenSecondStation(Client& other) {
    EXPECT_EQ(SetAdminConcurrent(1, true), kDone);
    return other.Open(server_.port(), kPassword);
  }
  // Whether another station can claim the user list now (and releases it again).
  bool SecondStationCanClaim() {
    Client other;
    if (!OpenSecondStation(other)) {
      ADD_FAILURE() << "the second station could not log in";
      return false;
    }
    TRequestRec r = other.Call(rq::kBeginUsersEdit);
    const bool claimed = r.RequestCode == rq::kBeginUsersEdit && !r.Refused();
    if (claimed) other.Call(rq::kEndUsersEdit);
    return claimed;
  }

  TempDir temp_;
  ServerProcess server_;
  ScriptedUI ui_;

 private:
  TTransportSettings saved_;
};

}  // namespace orv::test
