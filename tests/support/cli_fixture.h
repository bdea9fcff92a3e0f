#pragma once
// Tests of orvane-cli commands: the real program run as a child process against the real
// tavisk-server (started once per suite with its demo content), with the program directory
// in a fresh folder of each test. Link orvane_test_cli for ORVANE_CLI_BIN.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {

class CliServerTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "secret";

  static void SetUpTestSuite() {
    temp_ = new TempDir;
    server_ = new ServerProcess;
    ASSERT_TRUE(server_->Start(*temp_ / "root", {"--demo", "--admin-password", kPassword}));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete temp_;
    temp_ = nullptr;
  }

  static std::string Address() { return "127.0.0.1:" + std::to_string(server_->port()); }
  // The stand-in server's data directory.
  static std::string ServerRoot() { return *temp_ / "root"; }

  // Runs orvane-cli with the program directory in this test's own folder; the password is
  // not in the environment unless `env` gives it.
  ChildResult Run(const std::vector<std::string>& args,
                  std::map<std::string, std::string> env = {}) {
    env.emplace("ORVANE_PROGRAM_DIR", home_.path());
    env.emplace("TAVISK_PASSWORD", "");
    return RunChild(ORVANE_CLI_BIN, args, home_.path(), env);
  }
  // The same, logged in with the administrator's password.
  ChildResult RunAsAdmin(const std::vector<std::string>& args) {
    return Run(args, {{"TAVISK_PASSWORD", kPassword}});
  }

  static QJsonObject Json(const ChildResult& r) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out << r.err;
    return doc.object();
  }

  static inline TempDir* temp_ = nullptr;
  static inline ServerProcess* server_ = nullptr;
  TempDir home_;
};

}  // namespace orv::test
