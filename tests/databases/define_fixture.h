#pragma once
// The database commands against the real tavisk-server (with its demo databases: 1, a
// parent, and 2, its child, under ROOT/databases/) in a temporary directory, with the
// client's own dispatcher logged in, a scripted user interface and dialogs answered from
// queues.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>

#include "databases/database_list.h"
#include "databases/parent_dbs.h"
#include "requests/dispatcher.h"
#include "support/admin_session.h"
#include "support/scripted_ui.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {

// The list's dialogs, answered from queues; an empty queue cancels.
class FakeDefineHost : public TDBsDefineHost {
 public:
  std::deque<TDefinitionFields> definitions;
  std::deque<std::function<void(TEditFields&)>> edits;
  std::vector<TDefinitionFields> shown;  // what each definition dialog opened with
  std::vector<bool> edit_pages;          // second_page of each edit dialog
  std::vector<std::vector<TChildRow>> child_lists;
  bool personal = false;

  bool AskDefinition(bool, bool personal_server, TDefinitionFields& fields) override {
    shown.push_back(fields);
    personal = personal_server;
    if (definitions.empty()) return false;
    fields = definitions.front();
    definitions.pop_front();
    return true;
  }
  bool AskEdit(bool second_page, TEditFields& fields) override {
    edit_pages.push_back(second_page);
    if (edits.empty()) return false;
    edits.front()(fields);
    edits.pop_front();
    return true;
  }
  void ShowChildList(const std::vector<TChildRow>& rows) override { child_lists.push_back(rows); }
};

// The parent table's dialogs, answered from queues; an empty queue cancels.
class FakeParentHost : public TParentDBSHost {
 public:
  std::deque<TNameFields> names;
  std::vector<TNameFields> shown;
  std::deque<uint16_t> picks;
  std::vector<std::vector<TDatabaseRow>> offered;

  bool AskName(bool, TNameFields& fields) override {
    shown.push_back(fields);
    if (names.empty()) return false;
    const TNameFields& n = names.front();
    if (!n.number.empty()) fields.number = n.number;
    fields.name_fa = n.name_fa;
    fields.name_en = n.name_en;
    names.pop_front();
    return true;
  }
  std::optional<uint16_t> PickParent(const std::vector<TDatabaseRow>& parents) override {
    offered.push_back(parents);
    if (picks.empty()) return std::nullopt;
    uint16_t p = picks.front();
    picks.pop_front();
    return p;
  }
};

// The definition dialog's answer for a new database in `dir`.
inline TDefinitionFields Fields(uint16_t id, const std::string& dir, bool parent = false,
                                std::string name_fa = "پايگاه آزمايشي",
                                std::string name_en = "TRIAL") {
  TDefinitionFields f;
  f.id = std::to_string(id);
  f.name_fa = std::move(name_fa);
  f.name_en = std::move(name_en);
  f.server_path = dir;
  f.definition_path = dir;
  f.parent = parent;
  return f;
}

class DefineTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "pw";

  void SetUp() override {
    ASSERT_TRUE(
        server_.Start(tmp_ / "root", {"--demo", "--admin-password", kPassword, "--test-hooks"}));
    ASSERT_TRUE(session_.Open(server_.port(), kPassword));
  }

  TRequestDispatcher& D() { return *RequestDispatcher(); }
  std::string DemoDir(const char* name) { return tmp_ / ("root/databases/" + std::string(name)); }
  bool InSessionList(uint16_t id) {
    for (const TRDDBEntry& e : D().TheRDDBList) {
      if (e.DBID == id) return true;
    }
    return false;
  }
  // Hook 1: the next `times` requests with this code are refused with `error`.
  bool RefuseNext(uint16_t code, uint16_t error, uint16_t times = 1, uint32_t long_param = 0) {
    std::vector<uint8_t> p;
    auto u16 = [&p](uint16_t v) {
      p.push_back(static_cast<uint8_t>(v));
      p.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
      u16(static_cast<uint16_t>(v));
      u16(static_cast<uint16_t>(v >> 16));
    };
    u32(0);
    u16(code);
    u16(error);
    u32(long_param);
    u16(times);
    return session_.Hook(1, p);
  }
  TempDir tmp_;
  ServerProcess server_;
  AdminSession session_;
};

}  // namespace orv::test
