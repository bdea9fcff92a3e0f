#pragma once
// A real tavisk-server in a temporary root, and helpers to talk to it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "requests/request_codes.h"
#include "requests/request_rec.h"
#include "requests/transport.h"
#include "support/server_process.h"
#include "support/diagnostics_capture.h"
#include "support/temp_dir.h"

namespace orv::test {

constexpr char kAdminPassword[] = "secret";

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 10000;
    TransportSettings().spill_directory = temp_.path();
    ASSERT_TRUE(server_.Start(root(), Args())) << server_.line();
  }
  void TearDown() override {
    if (server_.Running()) {
      EXPECT_EQ(server_.Stop(), 0);
    }
    TransportSettings() = saved_;
  }
  virtual std::vector<std::string> Args() const {
    return {"--admin-password", kAdminPassword, "--test-hooks"};
  }

  std::string root() const { return temp_ / "root"; }
  // A new directory under the root's databases/ folder, ending in '/'.
  std::string NewDbDir(const std::string& name) const {
    std::string dir = root() + "/databases/" + name + "/";
    std::error_code ec;
    platform::EnsureDirectory(dir, ec);
    return dir;
  }
  // Opens an administrator session or fails the test.
  void Open(Client& c) { ASSERT_TRUE(c.Open(server_.port(), kAdminPassword)); }

  TempDir temp_;
  ServerProcess server_;
  DiagnosticsCapture diags_;

 private:
  TTransportSettings saved_;
};

inline std::vector<uint8_t> Payload(TPayloadWriter& w) { return w.Take(); }

// The payload of add and introduce.
inline std::vector<uint8_t> Definition(bool parent, const std::string& name_e,
                                       const std::string& name_f, const std::string& def_path,
                                       const std::string& server_path) {
  TPayloadWriter w;
  w.Byte(parent ? 1 : 0).ShortStr(name_e).ShortStr(name_f).ShortStr(def_path).ShortStr(server_path);
  return w.Take();
}

// Adds a database as the client does (probe, location check, add). The refusal's error
// number, or 0.
inline uint16_t AddDatabase(Client& c, uint16_t id, const std::string& dir, bool parent = false,
                            const std::string& name = "DB") {
  uint16_t probe = static_cast<uint16_t>(1000 + id);
  WriteProbe(dir, probe);
  TRequestRec r = c.Call(rq::kAddDatabase, id, probe, 0, Definition(parent, name, "~" + name, dir, dir));
  EXPECT_EQ(r.RequestCode, rq::kAddDatabase);
  return r.Refused() ? r.Param : 0;
}

// The test hook side channel.
inline TRequestRec Hook(Client& c, uint16_t kind, std::vector<uint8_t> payload = {}) {
  return c.Call(0x0FF0, kind, 0, std::move(payload));
}

}  // namespace orv::test
