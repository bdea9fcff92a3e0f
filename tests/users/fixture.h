#pragma once
// The users workflows against the real stand-in server: a fresh server (demo content,
// administrator password "secret", test hooks) for each test, logged in as the
// administrator in this process's dispatcher (slot 1, support/admin_session.h), and a
// scripted message interface.
// A second station is a raw client of the server (support/server_process.h).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/request_codes.h"
#include "requests/transport.h"
#include "support/admin_session.h"
#include "support/scripted_ui.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {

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
    ASSERT_TRUE(LogIn(kPassword));
  }
  void TearDown() override {
    session_.Close();
    TransportSettings() = saved_;
    platform::SetProgramDirectory("");
  }

  // Logs in as the administrator in slot 1 (again).
  bool LogIn(const std::string& password) { return session_.Open(server_.port(), password); }
  void LogOut() { session_.Close(); }
  TRDServerEntry& Entry() { return *RequestDispatcher()->Server(1); }

  void Hook(uint16_t kind, std::vector<uint8_t> payload) {
    ASSERT_TRUE(session_.Hook(kind, payload)) << "hook " << kind;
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
  AdminSession session_;
  ScriptedUI ui_;

 private:
  TTransportSettings saved_;
};

}  // namespace orv::test
