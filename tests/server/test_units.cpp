// Parts of the server run in-process: password derivations (and the earlier digests), and
// the loop's bounds on connections (stalled requests, too many connections).
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <random>
#include <thread>

#include "core.h"
#include "event_loop.h"
#include "password_hash.h"
#include "platform/socket.h"
#include "requests/packet.h"
#include "requests/password.h"
#include "support/temp_dir.h"

namespace orv::srv {
namespace {

TEST(PasswordHash, ScrambledFormsVerifyAgainstTheDerivation) {
  // Each derivation is memory-hard and slow on purpose: a few random passwords, and the ones
  // whose scrambled forms hold zero bytes (which must not cut the derived text short).
  std::mt19937 rng(7);
  std::vector<std::string> passwords = {"x", std::string("a\0b", 3), std::string(30, 'z')};
  for (int i = 0; i < 5; ++i) {
    std::string pw(1 + rng() % 30, '\0');
    for (char& ch : pw) ch = static_cast<char>(rng());
    passwords.push_back(pw);
  }
  for (const std::string& pw : passwords) {
    TPasswordHash h = HashPassword(pw);
    EXPECT_EQ(h.digest.rfind("$y$", 0), 0u) << "yescrypt";
    EXPECT_TRUE(h.salt.empty());
    EXPECT_FALSE(NeedsRehash(h));
    EXPECT_TRUE(VerifyScrambled(h, ScramblePassword(pw)));
    std::string other = pw;
    other[rng() % other.size()] ^= static_cast<char>(1 + rng() % 255);
    // A different password that scrambles to the same text is the same password to the
    // protocol; any other is refused.
    EXPECT_EQ(VerifyScrambled(h, ScramblePassword(other)),
              ScramblePassword(other) == ScramblePassword(pw));
    // What a client sends is enough to store: the stored form verifies the same text.
    std::string clear;
    ASSERT_TRUE(UnscramblePassword(ScramblePassword(pw), clear));
    EXPECT_TRUE(VerifyScrambled(HashPassword(clear), ScramblePassword(pw)));
  }
  // Two passwords alike up to a zero byte are two passwords.
  EXPECT_FALSE(VerifyScrambled(HashPassword(std::string("a\0b", 3)),
                               ScramblePassword(std::string("a\0c", 3))));
  TPasswordHash none = HashPassword("");
  EXPECT_TRUE(none.Empty());
  EXPECT_TRUE(VerifyScrambled(none, ""));
  EXPECT_FALSE(VerifyScrambled(none, ScramblePassword("x")));
}

TEST(PasswordHash, TheEarlierFormStillVerifiesAndAsksToBeDerivedAgain) {
  // One round of salted SHA-256 of the clear password, as earlier versions stored it.
  TPasswordHash old;
  old.salt = std::string(16, '\x5a');
  QCryptographicHash sha(QCryptographicHash::Sha256);
  sha.addData(QByteArrayView(old.salt.data(), static_cast<qsizetype>(old.salt.size())));
  sha.addData(QByteArrayView("secret", 6));
  const QByteArray digest = sha.result();
  old.digest.assign(digest.constData(), static_cast<size_t>(digest.size()));
  EXPECT_TRUE(VerifyScrambled(old, ScramblePassword("secret")));
  EXPECT_FALSE(VerifyScrambled(old, ScramblePassword("secreT")));
  EXPECT_TRUE(NeedsRehash(old));
  const TPasswordHash now = HashScrambled(ScramblePassword("secret"));
  EXPECT_TRUE(VerifyScrambled(now, ScramblePassword("secret")));
  EXPECT_FALSE(NeedsRehash(now));
}

class LoopTest : public ::testing::Test {
 protected:
  void Start(TLoopSettings settings) {
    TCoreConfig config;
    config.root = temp_.path();
    std::string error;
    core_ = TServerCore::Open(config, &error);
    ASSERT_TRUE(core_) << error;
    loop_ = std::make_unique<TServerLoop>(*core_, settings);
    ASSERT_TRUE(loop_->Listen("127.0.0.1", 0, &error)) << error;
    thread_ = std::thread([this] { loop_->Run(); });
  }
  void TearDown() override {
    if (loop_) loop_->Stop();
    if (thread_.joinable()) thread_.join();
  }
  platform::SocketHandle Connect(bool* registered) {
    std::error_code ec;
    platform::SocketHandle s(platform::TcpConnect({127, 0, 0, 1}, loop_->Port(), 5000, ec));
    platform::SetIoTimeouts(s.Get(), 5000, ec);
    uint8_t reg[kPacketSize];
    *registered = platform::RecvAll(s.Get(), reg, sizeof reg, ec) == platform::RecvStatus::kOk;
    return s;
  }
  // Waits for the server to close the connection; false on a time-out.
  static bool Closed(int fd) {
    uint8_t b[16];
    size_t got = 0;
    std::error_code ec;
    return platform::RecvSome(fd, b, sizeof b, &got, ec) == platform::RecvStatus::kClosed;
  }

  test::TempDir temp_;
  std::unique_ptr<TServerCore> core_;
  std::unique_ptr<TServerLoop> loop_;
  std::thread thread_;
};

TEST_F(LoopTest, StalledRequestIsClosedAndIdleConnectionIsNot) {
  TLoopSettings settings;
  settings.stall_timeout = std::chrono::milliseconds(300);
  Start(settings);
  bool registered = false;
  platform::SocketHandle idle = Connect(&registered);
  ASSERT_TRUE(registered);
  platform::SocketHandle stalled = Connect(&registered);
  ASSERT_TRUE(registered);
  uint8_t half[200] = {};
  std::error_code ec;
  ASSERT_TRUE(platform::SendAll(stalled.Get(), half, sizeof half, ec));
  EXPECT_TRUE(Closed(stalled.Get()));
  // The idle one still gets its reply.
  TPacketHeader h;
  h.RequestCode = 0x0014;
  h.PacketCount = 1;
  h.Param = static_cast<uint16_t>(0x0702);
  uint8_t p[kPacketSize] = {};
  h.EncodeTo(p);
  ASSERT_TRUE(platform::SendAll(idle.Get(), p, sizeof p, ec));
  EXPECT_EQ(platform::RecvAll(idle.Get(), p, sizeof p, ec), platform::RecvStatus::kOk);
}

TEST_F(LoopTest, ConnectionsBeyondTheLimitAreTurnedAway) {
  TLoopSettings settings;
  settings.max_connections = 2;
  Start(settings);
  bool registered = false;
  platform::SocketHandle a = Connect(&registered);
  EXPECT_TRUE(registered);
  platform::SocketHandle b = Connect(&registered);
  EXPECT_TRUE(registered);
  platform::SocketHandle c = Connect(&registered);
  EXPECT_FALSE(registered);
  a.Reset();
  // Once one is gone there is room again.
  for (int i = 0; i < 100 && !registered; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    platform::SocketHandle d = Connect(&registered);
  }
  EXPECT_TRUE(registered);
}

}  // namespace
}  // namespace orv::srv
