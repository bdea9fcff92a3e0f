// Every command family of the console against a server whose reply to the family's first
// request is broken, in every way a reply can break on the wire: the command fails cleanly
// (no crash, no hang, an exit status other than 0, a message saying so) and the same command
// against a sound server right after works.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "databases/peer_server.h"
#include "hostile.h"
#include "requests/request_codes.h"
#include "support/cli_fixture.h"

namespace orv::test {
namespace {

struct Family {
  const char* name;
  std::vector<std::string> args;  // "ADDRESS" stands for the server
  bool damage_list = false;       // break the database list itself
};

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"session: database list", {"db", "list", "ADDRESS"}, true},
      {"databases", {"db", "show", "ADDRESS", "1"}},
      {"users", {"users", "list", "ADDRESS"}},
      {"access schemes", {"schemes", "list", "ADDRESS"}},
      {"server settings", {"settings", "show", "ADDRESS"}},
      {"term banks", {"banks", "list", "ADDRESS"}},
      {"word lists", {"words", "list", "ADDRESS", "0"}},
      {"import definitions", {"import", "tables", "list", "ADDRESS"}},
      {"labels", {"labels", "list", "ADDRESS"}},
  };
  return families;
}

std::vector<std::string> WithAddress(std::vector<std::string> args, const std::string& address) {
  for (auto& a : args) {
    if (a == "ADDRESS") a = address;
  }
  return args;
}

class HostileCliTest : public CliServerTest {};

TEST_F(HostileCliTest, EveryFamilyFailsCleanlyOnEveryBrokenReply) {
  int scenarios = 0;
  for (const Family& family : Families()) {
    for (Hostile h : QuickHostiles()) {
      SCOPED_TRACE(std::string(family.name) + " / " + HostileName(h));
      int damaged = 0;
      ScriptedPeer peer([&](PeerConnection& c) {
        if (!ServeConsoleLogin(c)) return;
        for (;;) {
          auto request = c.ReadRequest(10000);
          if (!request) return;
          uint16_t code = request->header.RequestCode;
          if (code == rq::kLogout) {
            c.Answer(*request);
            continue;
          }
          if (code == rq::kDBList && !family.damage_list) {
            c.Answer(*request, 3, 1, EncodeDBList(PeerDatabases(3)));
            continue;
          }
          ++damaged;
          if (!Misbehave(c, *request, h)) return;
        }
      });
      ChildResult r =
          RunAsAdmin(WithAddress(family.args, "127.0.0.1:" + std::to_string(peer.port())));
      peer.Join();
      EXPECT_GT(damaged, 0) << "the command never reached the broken reply";
      EXPECT_TRUE(r.exit_code == 1 || r.exit_code == 3) << "exit " << r.exit_code << "\n" << r.err;
      EXPECT_FALSE(r.err.empty()) << "the failure was not reported";
      ++scenarios;
    }
    // The same command against a sound server.
    ChildResult sound = RunAsAdmin(WithAddress(family.args, Address()));
    EXPECT_EQ(sound.exit_code, 0) << family.name << "\n" << sound.err;
  }
  RecordProperty("scenarios", scenarios);
  std::printf("hostile console scenarios run: %d\n", scenarios);
}

}  // namespace
}  // namespace orv::test
