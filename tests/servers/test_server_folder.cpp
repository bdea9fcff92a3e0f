// The server's installation folder: asked of the server, proven with a probe, corrected by
// the administrator when the proof fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "servers/server_folder.h"
#include "support/admin_session.h"
#include "support/scripted_ui.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class ServerFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start(tmp_ / "root", {"--admin-password", "pw"}));
    ASSERT_TRUE(session_.Open(server_.port(), "pw"));
  }
  TempDir tmp_;
  ServerProcess server_;
  AdminSession session_;
};

TEST_F(ServerFolderTest, TheServersOwnFolderIsProvenWithoutAsking) {
  ScriptedUI ui;
  int asked = 0;
  auto folder = LocateServerFolder([&](const std::string&) {
    ++asked;
    return std::optional<std::string>();
  });
  ASSERT_TRUE(folder);
  EXPECT_EQ(fs::path(*folder), fs::path(tmp_ / "root/install/"));
  EXPECT_EQ(folder->back(), '/');
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(fs::exists(tmp_ / "root/install/DBLUSER/INITCHK.TMP"));
}

TEST_F(ServerFolderTest, CandidatesThatFailTheProof) {
  fs::create_directories(tmp_ / "elsewhere/DBLUSER");
  ScriptedUI ui;
  std::string empty;
  EXPECT_FALSE(VerifyServerFolder(empty));  // silently
  ui.Expect(TMsgDlgType::mtError, "محل ذکر شده براي سرور قابل شناسايي نيست. لطفا آنرا اصلاح کنيد.");
  std::string missing = tmp_ / "nowhere";
  EXPECT_FALSE(VerifyServerFolder(missing));
  EXPECT_EQ(missing.back(), '/');
  ui.Expect(TMsgDlgType::mtError, "محل ذکر شده براي سرور صحيح نيست. لطفا آنرا اصلاح کنيد.");
  std::string other = tmp_ / "elsewhere";
  EXPECT_FALSE(VerifyServerFolder(other));
}

TEST_F(ServerFolderTest, TheAdministratorCorrectsOrCancels) {
  // The folder the server names has lost its DBLUSER: the administrator is asked, offers a
  // folder that is not the server's, is asked again and cancels.
  fs::rename(tmp_ / "root/install/DBLUSER", tmp_ / "root/install/DBLUSER.away");
  fs::create_directories(tmp_ / "elsewhere/DBLUSER");
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "قابل شناسايي نيست");
  ui.Expect(TMsgDlgType::mtError, "صحيح نيست");
  std::vector<std::string> shown;
  auto folder = LocateServerFolder([&](const std::string& candidate) -> std::optional<std::string> {
    shown.push_back(candidate);
    if (shown.size() == 1) return tmp_ / "elsewhere";
    return std::nullopt;
  });
  EXPECT_FALSE(folder);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(fs::path(shown[0]), fs::path(tmp_ / "root/install/"));
  EXPECT_EQ(shown[1], tmp_ / "elsewhere/");
}

}  // namespace
}  // namespace orv::test
