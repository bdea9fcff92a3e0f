#pragma once
// A dispatcher connected to a recording server on loopback. The server answers the
// registration and the first database-list request, then records every request and
// answers each with the next queued reply (success without data when none is queued).
// Every message the operations show is recorded; a test takes them with TakeMessages.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/server_errors.h"
#include "requests/transport.h"
#include "support/diagnostics_capture.h"
#include "support/peer.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv::test {

// Bytes as they go on the wire, little-endian.
struct Wire {
  std::vector<uint8_t> bytes;

  Wire& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Wire& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
  Wire& u32(uint32_t v) {
    return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16));
  }
  Wire& raw(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Wire& fill(size_t n, uint8_t v) {
    bytes.insert(bytes.end(), n, v);
    return *this;
  }
  // A length byte and the characters.
  Wire& str(std::string_view s) { return u8(static_cast<uint8_t>(s.size())).raw(s); }
  operator std::vector<uint8_t>() const { return bytes; }
};

struct Canned {
  uint16_t param = 0;
  uint32_t long_param = 0;
  std::vector<uint8_t> data;
  uint16_t reply_code = 0;  // non-zero: a refusal with the error number in param
};

inline uint32_t LongOf(uint16_t lo, uint16_t hi) { return uint32_t{lo} | (uint32_t{hi} << 16); }

class OperationsTest : public ::testing::Test {
 protected:
  // connect = false leaves slot 1 empty: every request then fails before it is sent.
  explicit OperationsTest(bool connect = true) : connect_(connect) {}

  void SetUp() override {
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 5000;
    TransportSettings().spill_directory = temp_ / "Temp";
    ASSERT_TRUE(StartRequestDispatcher());
    ui_.AllowUnexpected();
    if (!connect_) return;
    peer_ = std::make_unique<ScriptedPeer>([this](PeerConnection& c) { Serve(c); });
    TConnection conn;
    ASSERT_TRUE(ConnectToServer({127, 0, 0, 1}, peer_->port(), conn));
    TLoginRec login;
    login.Socket = conn.socket;
    login.ConnectionID = conn.connection_id;
    login.Address = MakeServerAddress({127, 0, 0, 1}, peer_->port());
    RequestDispatcher()->AddServersToList({1}, 1, {login});
    ASSERT_EQ(RequestDispatcher()->DBCount(), 1);
  }

  void TearDown() override {
    StopRequestDispatcher();  // closes the connection, which ends the server's loop
    peer_.reset();
    TransportSettings() = saved_;
  }

  void Reply(Canned c) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(c));
  }
  void Refuse(uint16_t error, uint32_t long_param = 0, std::vector<uint8_t> data = {}) {
    Reply({error, long_param, std::move(data), 1});
  }

  std::vector<PeerRequest> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  PeerRequest LastRequest() {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) {
      ADD_FAILURE() << "no request reached the server";
      return {};
    }
    return requests_.back();
  }
  size_t RequestCount() {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

  std::vector<TMessageRequest> TakeMessages() {
    std::vector<TMessageRequest> shown = std::move(ui_.shown);
    ui_.shown.clear();
    return shown;
  }

  TempDir temp_;
  ScriptedUI ui_;
  DiagnosticsCapture diags_;

 private:
  void Serve(PeerConnection& c) {
    c.SendRegistration(0x1234);
    auto list = c.ReadRequest();
    if (!list) return;
    c.Answer(*list, 1, 1, EncodeDBList({{0, 1, 0, "ONE", "one"}}));
    while (auto r = c.ReadRequest()) {
      Canned reply;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(*r);
        if (!queue_.empty()) {
          reply = std::move(queue_.front());
          queue_.pop_front();
        }
      }
      if (!c.Answer(*r, reply.param, reply.long_param, std::move(reply.data), reply.reply_code)) {
        return;
      }
    }
  }

  bool connect_;
  std::unique_ptr<ScriptedPeer> peer_;
  std::mutex mutex_;
  std::deque<Canned> queue_;
  std::vector<PeerRequest> requests_;
  TTransportSettings saved_;
};

}  // namespace orv::test
