#pragma once
// A dispatcher connected to a scripted peer on loopback, with its spill files in a
// temporary work directory and short time-outs.

#include <gtest/gtest.h>

#include "requests/dispatcher.h"
#include "requests/transport.h"
#include "support/diagnostics_capture.h"
#include "support/peer.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv::test {

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 5000;
    TransportSettings().spill_directory = work_dir();
    ASSERT_TRUE(StartRequestDispatcher());
  }
  void TearDown() override {
    StopRequestDispatcher();
    TransportSettings() = saved_;
  }

  std::string work_dir() const { return temp_ / "Temp"; }

  // Connects to the peer and enters it as slot 1; the peer script must first answer
  // the registration and the database-list request (ServeLogin does both).
  bool ConnectSlot(const ScriptedPeer& peer) {
    TConnection conn;
    if (!ConnectToServer({127, 0, 0, 1}, peer.port(), conn)) return false;
    TLoginRec login;
    login.Socket = conn.socket;
    login.ConnectionID = conn.connection_id;
    login.RegValue = conn.registration_value;
    login.NameE = "Test centre";
    login.Address = MakeServerAddress({127, 0, 0, 1}, peer.port());
    std::vector<TLoginRec> logins{login};
    RequestDispatcher()->AddServersToList({1}, 1, logins);
    return true;
  }

  TRequestDispatcher& D() { return *RequestDispatcher(); }

  TempDir temp_;
  ScriptedUI ui_;
  DiagnosticsCapture diags_;

 private:
  TTransportSettings saved_;
};

// Registration, then an answer to the first database-list request.
inline void ServeLogin(PeerConnection& c, const std::vector<PeerDBRecord>& dbs = {},
                       uint16_t version = 1, uint32_t connection_id = 0x1234) {
  c.SendRegistration(connection_id);
  auto r = c.ReadRequest();
  if (!r) {
    ADD_FAILURE() << "no database-list request";
    return;
  }
  EXPECT_EQ(r->header.RequestCode, 0x0001);
  c.Answer(*r, static_cast<uint16_t>(dbs.size()), version, EncodeDBList(dbs));
}

}  // namespace orv::test
