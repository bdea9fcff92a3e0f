// The database-definition requests against the real program: the location checks and
// their refusals, SERVER.INF and DBLIST.PAR, parents and children, activity and force.
#include "fixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <tuple>

#include "platform/byte_order.h"

namespace orv::test {
namespace {

using DatabaseTest = ServerTest;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::error_code ec;
  auto b = platform::ReadWholeFile(path, ec);
  return b ? *b : std::vector<uint8_t>{};
}

// A DBLIST.PAR with the given (number, connection, server id) entries.
void WriteParentTable(const std::string& dir,
                      const std::vector<std::tuple<uint16_t, uint32_t, uint16_t>>& entries) {
  std::vector<uint8_t> b(69, ' ');
  const char sig[] = "TIMU Parnet Definition File";
  std::memcpy(b.data(), sig, sizeof sig - 1);
  b[sizeof sig - 1] = 0x1A;
  for (auto [number, connection, id] : entries) {
    uint8_t r[69] = {};
    PutU16(r, number);
    r[2] = 1;
    r[3] = 'P';
    PutU32(r + 63, connection);
    PutU16(r + 67, id);
    b.insert(b.end(), r, r + 69);
  }
  std::error_code ec;
  platform::WriteFileAtomically(dir + "DBLIST.PAR", b.data(), b.size(), ec);
}

struct Info {
  std::string name_e, name_f, server_path, def_path;
  uint8_t parent = 0;
  uint32_t special = 0;
  std::vector<uint16_t> children;
};

Info GetInfo(Client& c, uint16_t id) {
  TRequestRec r = c.Call(rq::kGetDBInfo, id);
  EXPECT_FALSE(r.Refused()) << "GetDBInfo " << id << " refused with " << r.Param;
  Info i;
  TReplyReader in(r.Data.get());
  i.name_e = in.ReadShortStr(60);
  i.name_f = in.ReadShortStr(60);
  i.server_path = in.ReadShortStr(255);
  i.def_path = in.ReadShortStr(255);
  i.parent = in.ReadByte();
  i.special = in.ReadLong();
  uint8_t n = in.ReadByte();
  for (int k = 0; k < n; ++k) i.children.push_back(in.ReadWord());
  EXPECT_FALSE(in.Short());
  return i;
}

TEST_F(DatabaseTest, LocationCheckRefusalsAndAdd) {
  Client c;
  Open(c);
  std::string dir = NewDbDir("one");
  WriteProbe(dir, 4711);
  std::vector<uint8_t> appdir(27, 'A');
  std::error_code ec;
  platform::WriteFileAtomically(dir + "APPDIR.EDT", appdir.data(), appdir.size(), ec);
  TPayloadWriter w;
  auto check = [&](uint16_t id, uint16_t probe, const std::string& path) {
    TPayloadWriter p;
    p.ShortStr(path);
    return c.Call(rq::kCheckNewDBLocation, id, probe, 0, p.Take());
  };
  EXPECT_EQ(check(0, 4711, dir).Param, 124);
  EXPECT_EQ(check(1, 4711, root() + "/databases/missing/").Param, 125);
  EXPECT_EQ(check(1, 4711, "").Param, 125);
  EXPECT_EQ(check(1, 4712, dir).Param, 128);
  // A relative path is taken from the databases folder; backslashes are separators.
  TRequestRec ok = check(1, 4711, "one");
  ASSERT_FALSE(ok.Refused()) << ok.Param;
  TReplyReader r(ok.Data.get());
  EXPECT_EQ(r.ReadShortStr(255), dir);
  EXPECT_FALSE(check(1, 4711, root() + "\\databases\\one").Refused());

  uint16_t version = c.list_version();
  ASSERT_EQ(AddDatabase(c, 7, dir, false, "ONE"), 0);
  EXPECT_EQ(c.Call(rq::kGetDBInfo, 7).Param, 5);  // the list changed
  TRequestRec list = c.ReadList();
  EXPECT_NE(c.list_version(), version);
  ASSERT_EQ(list.Param, 1);
  TReplyReader l(list.Data.get());
  l.ReadWord();
  EXPECT_EQ(l.ReadWord(), 7);
  EXPECT_EQ(l.ReadByte(), 0);
  EXPECT_EQ(l.ReadShortStr(60), "ONE");
  EXPECT_EQ(l.ReadShortStr(60), "~ONE");

  Info info = GetInfo(c, 7);
  EXPECT_EQ(info.server_path, dir);
  EXPECT_EQ(info.def_path, dir);
  EXPECT_NE(info.special, 0u);

  // SERVER.INF names this server and records the database.
  std::vector<uint8_t> inf = ReadFile(dir + "SERVER.INF");
  ASSERT_GE(inf.size(), 90u);
  EXPECT_GT(inf[21], 0);
  EXPECT_EQ(GetU16(inf.data() + 82), 0);
  EXPECT_EQ(GetU32(inf.data() + 84), info.special);
  // The append directory is where data entry looks for it.
  EXPECT_EQ(ReadFile(dir + "DATENT/APPDIR.EDT"), appdir);

  // The same id or the same directory again.
  std::string two = NewDbDir("two");
  EXPECT_EQ(AddDatabase(c, 7, two), 126);
  EXPECT_EQ(AddDatabase(c, 8, dir), 127);
  std::filesystem::create_directory_symlink(dir, root() + "/databases/alias", ec);
  EXPECT_EQ(AddDatabase(c, 8, root() + "/databases/alias/"), 127);

  // Names, the definition path (with its own probe) and the special number.
  TPayloadWriter names;
  names.ShortStr("RENAMED").ShortStr("~X");
  EXPECT_FALSE(c.Call(rq::kSetDBNames, 7, 0, names.Take()).Refused());
  c.ReadList();
  TPayloadWriter path;
  path.ShortStr("/mnt/elsewhere/one/");
  EXPECT_EQ(c.Call(rq::kSetDBInstallPath, 0, 7, 1, path.Take()).Param, 128);
  WriteProbe(dir, 99);
  TPayloadWriter path2;
  path2.ShortStr("/mnt/elsewhere/one/");
  EXPECT_FALSE(c.Call(rq::kSetDBInstallPath, 0, 7, 99, path2.Take()).Refused());
  EXPECT_FALSE(c.Call(rq::kSetDBSpecialNumber, 7, 0x12345678u).Refused());
  info = GetInfo(c, 7);
  EXPECT_EQ(info.name_e, "RENAMED");
  EXPECT_EQ(info.def_path, "/mnt/elsewhere/one/");
  EXPECT_EQ(info.special, 0x12345678u);
  EXPECT_EQ(c.Call(rq::kGetDBInfo, 99).Param, 6);
}

TEST_F(DatabaseTest, IntroduceChecksTheDirectory) {
  Client c;
  Open(c);
  std::string parent_dir = NewDbDir("parent");
  ASSERT_EQ(AddDatabase(c, 1, parent_dir, true, "PARENT"), 0);
  c.ReadList();
  Info parent = GetInfo(c, 1);

  auto introduce = [&](uint16_t id, const std::string& dir, bool as_parent) {
    WriteProbe(dir, 321);
    return c.Call(rq::kIntroduceDatabase, id, 321, 0,
                  Definition(as_parent, "X", "~X", dir, dir));
  };

  // SERVER.INF of another server, or of a parent introduced as a child.
  std::string foreign = NewDbDir("foreign");
  std::vector<uint8_t> inf(128, 0);
  inf[21] = 5;
  std::memcpy(inf.data() + 22, "OTHER", 5);
  std::error_code ec;
  platform::WriteFileAtomically(foreign + "SERVER.INF", inf.data(), inf.size(), ec);
  EXPECT_EQ(introduce(2, foreign, false).Param, 129);
  inf[21] = 0;
  PutU16(inf.data() + 82, 1);
  platform::WriteFileAtomically(foreign + "SERVER.INF", inf.data(), inf.size(), ec);
  EXPECT_EQ(introduce(2, foreign, false).Param, 130);

  // Connected parent entries that this server cannot identify, by record number.
  std::string child = NewDbDir("child");
  WriteParentTable(child, {{1, parent.special, 1}, {2, 0, 0}, {3, 55, 1}, {4, 9, 77}});
  TRequestRec refused = introduce(3, child, false);
  EXPECT_EQ(refused.Param, 131);
  EXPECT_EQ(refused.LongLo(), 2);
  std::vector<uint8_t> numbers = DataOf(refused);
  ASSERT_EQ(numbers.size(), 4u);
  EXPECT_EQ(GetU16(numbers.data()), 3);
  EXPECT_EQ(GetU16(numbers.data() + 2), 4);

  // Once those are disconnected the child comes in, connected to its known parent.
  WriteParentTable(child, {{1, parent.special, 1}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  TRequestRec ok = introduce(3, child, false);
  ASSERT_FALSE(ok.Refused()) << ok.Param;
  EXPECT_EQ(ok.Param, 3);
  c.ReadList();
  EXPECT_EQ(GetInfo(c, 1).children, std::vector<uint16_t>{3});

  // A parent's children hold it: no delete and no new number.
  EXPECT_EQ(c.Call(rq::kDeleteDatabase, 0, 1).Param, 132);
  EXPECT_EQ(c.Call(rq::kChangeDBNumber, 0, 1, 9).Param, 132);
  // A connected child cannot change its number nor become a parent.
  EXPECT_EQ(c.Call(rq::kChangeDBNumber, 0, 3, 9).Param, 133);
  EXPECT_EQ(c.Call(rq::kConvertChildToParent, 0, 3).Param, 133);
  EXPECT_EQ(c.Call(rq::kConvertChildToParent, 0, 1).Param, 130);
  EXPECT_EQ(c.Call(rq::kChangeDBNumber, 0, 3, 0).Param, 124);
  EXPECT_EQ(c.Call(rq::kChangeDBNumber, 0, 3, 1).Param, 126);

  // The parent table as the server reports it.
  TRequestRec parents = c.Call(rq::kGetParentDBList, 3);
  ASSERT_FALSE(parents.Refused());
  EXPECT_EQ(parents.Param & 0xFF, 4);
  TReplyReader p(parents.Data.get());
  EXPECT_EQ(p.ReadWord(), 1);
  EXPECT_EQ(p.ReadShortStr(60), "P");
  EXPECT_EQ(p.ReadLong(), parent.special);
  EXPECT_EQ(p.ReadWord(), 1);

  // Detaching writes DBLIST.PAR and drops the child from the parent's list; the child is
  // then free to change; attaching again puts it back.
  EXPECT_EQ(c.Call(rq::kDetachParentDB, 1, 3, 1).Param, 134);  // row 2 is not connected
  EXPECT_FALSE(c.Call(rq::kDetachParentDB, 0, 3, 1).Refused());
  EXPECT_TRUE(GetInfo(c, 1).children.empty());
  std::vector<uint8_t> table = ReadFile(child + "DBLIST.PAR");
  EXPECT_EQ(GetU32(table.data() + 69 + 63), 0u);
  EXPECT_EQ(c.Call(rq::kAttachParentDB, 9, 3, 1).Param, 135);
  EXPECT_EQ(c.Call(rq::kAttachParentDB, 0, 3, 3).Param, 159);
  EXPECT_FALSE(c.Call(rq::kAttachParentDB, 1, 3, 1).Refused());
  EXPECT_EQ(c.Call(rq::kAttachParentDB, 1, 3, 1).Param, 136);
  EXPECT_EQ(c.Call(rq::kAttachParentDB, 2, 3, 1).Param, 137);
  table = ReadFile(child + "DBLIST.PAR");
  EXPECT_EQ(GetU32(table.data() + 2 * 69 + 63), parent.special);
  EXPECT_EQ(GetU16(table.data() + 2 * 69 + 67), 1);
  EXPECT_EQ(GetInfo(c, 1).children, std::vector<uint16_t>{3});

  // A rebuilt child list is what the children's tables say.
  EXPECT_FALSE(c.Call(rq::kRebuildChildList, 0, 1).Refused());
  EXPECT_EQ(GetInfo(c, 1).children, std::vector<uint16_t>{3});
  EXPECT_EQ(c.Call(rq::kRebuildChildList, 0, 3).Param, 159);

  // A damaged DBLIST.PAR is refused, never read as entries.
  std::vector<uint8_t> junk(200, 'J');
  platform::WriteFileAtomically(child + "DBLIST.PAR", junk.data(), junk.size(), ec);
  EXPECT_EQ(c.Call(rq::kGetParentDBList, 3).Param, 30);
}

TEST_F(DatabaseTest, ActivityCountsAndForce) {
  Client a, b;
  Open(a);
  ASSERT_FALSE(a.Call(rq::kSetAdminConcurrent, 1).Refused());
  Open(b);
  std::string dir = NewDbDir("busy");
  ASSERT_EQ(AddDatabase(a, 5, dir), 0);
  a.ReadList();
  b.ReadList();

  // Opening needs the probe; the other station's open shows in the counts.
  WriteProbe(dir, 11);
  EXPECT_EQ(b.Call(rq::kOpenDatabase, 0, 5, 12).Param, 128);
  ASSERT_FALSE(b.Call(rq::kOpenDatabase, 0, 5, 11).Refused());
  TRequestRec counts = a.Call(rq::kGetDBProcessCounts, 5);
  std::vector<uint8_t> data = DataOf(counts);
  ASSERT_EQ(data.size(), 16u);
  EXPECT_EQ(GetU16(data.data()), 1);  // one other station at work

  TRequestRec refused = a.Call(rq::kDeleteDatabase, 0, 5);
  EXPECT_EQ(refused.Param, 121);
  EXPECT_EQ(refused.LongLo(), 0);  // databases using it
  EXPECT_EQ(refused.LongHi(), 1);  // stations using it
  EXPECT_EQ(a.Call(rq::kOpenDatabase, 0, 5, 11).Param, 121);
  // Forced, the other station's open ends and the database is the forcer's.
  ASSERT_FALSE(a.Call(rq::kOpenDatabase, 1, 5, 11).Refused());
  EXPECT_EQ(b.Call(rq::kOpenDatabase, 0, 5, 11).Param, 121);
  EXPECT_FALSE(a.Call(rq::kCloseDatabase, 0, 5).Refused());
  EXPECT_FALSE(b.Call(rq::kCloseDatabase, 0, 5).Refused());  // nothing left to close

  // Captured for a backup, the database is in critical use for everyone else.
  EXPECT_EQ(b.Call(rq::kCaptureDatabase, 10, 5).Param, 128);
  ASSERT_FALSE(b.Call(rq::kCaptureDatabase, 11, 5).Refused());
  EXPECT_EQ(a.Call(rq::kCaptureDatabase, 11, 5).Param, 120);
  EXPECT_EQ(a.Call(rq::kDeleteDatabase, 1, 5).Param, 120);
  EXPECT_EQ(a.Call(rq::kReleaseDatabase, 0, 5).Param, 139);
  EXPECT_FALSE(b.Call(rq::kReleaseDatabase, 0, 5).Refused());
  EXPECT_EQ(b.Call(rq::kReleaseDatabase, 0, 5).Param, 139);

  // A lost connection releases its capture.
  ASSERT_FALSE(b.Call(rq::kCaptureDatabase, 11, 5).Refused());
  b.Close();
  for (int i = 0; i < 200 && a.Call(rq::kCaptureDatabase, 11, 5).Refused(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(a.Call(rq::kReleaseDatabase, 0, 5).Refused());

  // Work the server is told about through the hook counts too; critical work refuses.
  TPayloadWriter act;
  act.Word(5).Word(0).Word(0).Word(3).Word(0).Word(0).Word(2).Word(0).Word(0).Word(4);
  ASSERT_FALSE(Hook(a, 4, act.Take()).Refused());
  refused = a.Call(rq::kChangeDBNumber, 0, 5, 6);
  EXPECT_EQ(refused.Param, 121);
  EXPECT_EQ(refused.LongLo(), 2);
  EXPECT_EQ(refused.LongHi(), 4);
  ASSERT_FALSE(a.Call(rq::kChangeDBNumber, 1, 5, 6).Refused());
  a.ReadList();
  EXPECT_FALSE(a.Call(rq::kGetDBInfo, 6).Refused());
  TPayloadWriter critical;
  critical.Word(6);
  for (int i = 0; i < 8; ++i) critical.Word(i == 6 ? 1 : 0);
  critical.Word(0);
  ASSERT_FALSE(Hook(a, 4, critical.Take()).Refused());
  EXPECT_EQ(a.Call(rq::kDeleteDatabase, 1, 6).Param, 120);
  ASSERT_FALSE(Hook(a, 5).Refused());
  EXPECT_FALSE(a.Call(rq::kDeleteDatabase, 0, 6).Refused());
  a.ReadList();
  EXPECT_EQ(a.Call(rq::kGetDBInfo, 6).Param, 6);
}

}  // namespace
}  // namespace orv::test
