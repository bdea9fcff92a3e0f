// The server list's workflows: loading with its messages, saving, the closing question, add,
// edit and delete; a damaged or unreadable SLIST.DAT is never overwritten behind the
// administrator's back.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "platform/socket.h"
#include "servers/server_list.h"
#include "slist_bytes.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "text/cp1256.h"
#include "text/text_helpers.h"

namespace orv::test {
namespace {

// A loopback port with nothing listening on it.
uint16_t ClosedPort() {
  std::error_code ec;
  uint16_t port = 0;
  // Port 0 lets the system choose a free port. The listener closes when its handle is destroyed on
  // return, so the port is left with nothing listening.
  platform::SocketHandle listener(platform::TcpListen("127.0.0.1", 0, 1, &port, ec));
  return port;
}

class ServerListTest : public ::testing::Test {
 protected:
  // Modified is static state shared by every list, so it is reset around each test to keep tests
  // independent.
  void SetUp() override { TServerList::SetModified(false); }
  void TearDown() override { TServerList::SetModified(false); }
  std::string Path() const { return dir_ / "SLIST.DAT"; }

  TempDir dir_;
  ScriptedUI ui_;
};

TEST_F(ServerListTest, DamagedFileIsNotOverwrittenWhenTheWindowCloses) {
  const std::vector<uint8_t> damaged = {'T', 'I', 'M', 'U', ' ', 'X', 1, 2, 3};
  WriteBytes(Path(), damaged);
  TServerList list(Path());
  ui_.Expect(TMsgDlgType::mtError, "عبارت مشخصه فايل فهرست سرورها صحيح نيست.");
  list.Load();
  EXPECT_FALSE(list.Loaded());
  EXPECT_TRUE(list.Rows().empty());
  // Nothing was loaded, so closing asks nothing and is allowed.
  EXPECT_TRUE(list.CloseQuery());
  // Finish leaves the file untouched when loading failed.
  list.Finish();
  EXPECT_EQ(ReadBytes(Path()), damaged);

  // An explicit save is the administrator's choice: then the file is replaced.
  ASSERT_TRUE(list.Save(true));
  EXPECT_EQ(ReadBytes(Path()), SListSignatureBytes());
}

TEST_F(ServerListTest, UnreadableFileShowsItsErrorNumber) {
  // A directory in place of the file makes the read fail; 21 is EISDIR on Linux.
  std::filesystem::create_directory(Path());
  TServerList list(Path());
  ui_.Expect(TMsgDlgType::mtError, "خطاي دستيابي به فايل فهرست سرورها )شماره 21(");
  list.Load();
  EXPECT_FALSE(list.Loaded());
  list.Finish();
  EXPECT_TRUE(std::filesystem::is_directory(Path()));
}

TEST_F(ServerListTest, OtherKindsSurviveDeletionAndSaveUnchanged) {
  // Kind 3 shows as TCP/IP and kind 0 as IPX/SPX. Any other kind shows as "Other" with both names
  // replaced by "UnRecognized" in the row only.
  const auto tcp = SListRecordBytes(3, "Main", "", "MAIN", {10, 1, 1, 1}, 5000);
  const auto ipx = SListRecordBytes(0, "Old", "", "NW", {1, 2, 3, 4}, 9, 0x11);
  const auto odd = SListRecordBytes(7, "Odd", "o", "X", {5, 6, 7, 8}, 10, 0x22);
  WriteBytes(Path(), Concat({SListSignatureBytes(), tcp, ipx, odd}));

  TServerList list(Path());
  list.Load();
  ASSERT_EQ(list.Rows().size(), 3u);
  EXPECT_EQ(list.Rows()[0].sl_ServiceKind, "TCP/IP");
  EXPECT_EQ(list.Rows()[0].sl_IP, "10.1.1.1");
  EXPECT_EQ(list.Rows()[0].sl_Port, 5000);
  EXPECT_EQ(list.Rows()[1].sl_ServiceKind, "IPX/SPX");
  EXPECT_EQ(list.Rows()[1].sl_NameE, "Old");
  EXPECT_EQ(list.Rows()[2].sl_ServiceKind, "Other");
  EXPECT_EQ(list.Rows()[2].sl_NameF, "UnRecognized");
  EXPECT_EQ(list.Rows()[2].sl_NameE, "UnRecognized");

  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف سرور تحت مکاننما", mrYes);
  ASSERT_TRUE(list.DeleteServer(0));
  EXPECT_TRUE(TServerList::Modified());
  // Since a row was deleted, closing asks whether to save; Yes makes Finish write the file.
  ui_.Expect(TMsgDlgType::mtConfirmation, "پيش از خروج اطلاعات ليست سرورها ذخيره شوند؟", mrYes);
  EXPECT_TRUE(list.CloseQuery());
  list.Finish();
  EXPECT_FALSE(TServerList::Modified());
  // The IPX and unknown records come back with their reserved bytes 11h and 22h and their real
  // names, so rows of these kinds are saved from their original records, not rebuilt from the row.
  EXPECT_EQ(ReadBytes(Path()), Concat({SListSignatureBytes(), ipx, odd}));
}

TEST_F(ServerListTest, PersianNamesShowReadableAndGoBackAsTheyCame) {
  // The file holds the Persian name in the server's encoding of CP1256 text, while the row shows
  // it as UTF-8; saving unchanged rows must reproduce the bytes exactly.
  const std::string stored = EncodeServerText(true, Utf8ToCp1256("کتابخانه مرکزي"));
  const auto record = SListRecordBytes(3, "Central", stored, "SRV", {10, 0, 0, 9}, 80);
  const auto file = Concat({SListSignatureBytes(), record});
  WriteBytes(Path(), file);
  TServerList list(Path());
  list.Load();
  ASSERT_EQ(list.Rows().size(), 1u);
  EXPECT_EQ(list.Rows()[0].sl_NameF, "کتابخانه مرکزي");
  ASSERT_TRUE(list.Save(true));
  EXPECT_EQ(ReadBytes(Path()), file);

  // A name typed in the window goes into the server's form, visual order.
  list.Rows()[0].sl_NameF = "پايگاه مادر";
  ASSERT_TRUE(list.Save(true));
  // RecordFromRow gives the record a row is saved as; decoding its Persian name must give back the
  // typed text.
  TCltSrvRec rec = RecordFromRow(list.Rows()[0]);
  EXPECT_EQ(RecordNameF(rec), EncodeServerText(true, Utf8ToCp1256("پايگاه مادر")));
  EXPECT_EQ(DecodeServerText(true, RecordNameF(rec)), Utf8ToCp1256("پايگاه مادر"));
}

TEST_F(ServerListTest, PartialRecordIsDroppedOnlyByAnExplicitSave) {
  const auto tcp = SListRecordBytes(3, "Main", "", "MAIN", {10, 1, 1, 1}, 5000);
  // 40 bytes after the last whole record are too few for a record.
  const std::vector<uint8_t> partial(40, 0x7F);
  const auto with_partial = Concat({SListSignatureBytes(), tcp, partial});
  WriteBytes(Path(), with_partial);
  {
    TServerList list(Path());
    list.Load();
    ASSERT_EQ(list.Rows().size(), 1u);
    // The trailing bytes survive the implicit save on closing.
    list.Finish();  // nothing changed, no question: the save on closing keeps the bytes
    EXPECT_EQ(ReadBytes(Path()), with_partial);
  }
  TServerList list(Path());
  list.Load();
  ASSERT_TRUE(list.Save(true));
  // An explicit save writes whole records only, so the partial bytes are gone.
  EXPECT_EQ(ReadBytes(Path()), Concat({SListSignatureBytes(), tcp}));
}

TEST_F(ServerListTest, ClosingQuestionDecidesWhetherTheListIsSaved) {
  const auto a = SListRecordBytes(3, "A", "", "A", {10, 0, 0, 1}, 1);
  const auto b = SListRecordBytes(3, "B", "", "B", {10, 0, 0, 2}, 2);
  const auto original = Concat({SListSignatureBytes(), a, b});
  struct Case {
    int answer;
    bool closes;
    bool saved;
  };
  // Cancel keeps the window open, No closes without saving, Yes closes and saves.
  for (const Case& c : {Case{mrCancel, false, false}, Case{mrNo, true, false},
                        Case{mrYes, true, true}}) {
    WriteBytes(Path(), original);
    TServerList list(Path());
    list.Load();
    ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف", mrYes);
    ASSERT_TRUE(list.DeleteServer(1));
    ui_.Expect(TMsgDlgType::mtConfirmation, "ذخيره شوند؟", c.answer);
    EXPECT_EQ(list.CloseQuery(), c.closes) << c.answer;
    if (!c.closes) {
      // The window stays open; closing again with No leaves the file alone.
      ui_.Expect(TMsgDlgType::mtConfirmation, "ذخيره شوند؟", mrNo);
      EXPECT_TRUE(list.CloseQuery());
    }
    list.Finish();
    EXPECT_EQ(ReadBytes(Path()), c.saved ? Concat({SListSignatureBytes(), a}) : original)
        << c.answer;
  }
}

TEST_F(ServerListTest, DeleteAnsweredNoKeepsTheRow) {
  // The empty server name is allowed by the record layout.
  WriteBytes(Path(), Concat({SListSignatureBytes(), SListRecordBytes(3, "A", "", "", {1, 1, 1, 1}, 1)}));
  TServerList list(Path());
  list.Load();
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف سرور تحت مکاننما", mrNo);
  EXPECT_FALSE(list.DeleteServer(0));
  EXPECT_EQ(list.Rows().size(), 1u);
  // Answering No to the delete leaves the list unmodified.
  EXPECT_FALSE(TServerList::Modified());
}

TEST_F(ServerListTest, UnreachableNewServerIsKeptOnlyOnYes) {
  TServerList list(Path());
  list.Load();
  const uint16_t port = ClosedPort();
  for (int answer : {mrNo, mrYes}) {
    FakeHost host;
    // The port is widened to int to match the pair type the host queue holds.
    host.addresses.push_back(std::make_pair(std::string("127.0.0.1"), int{port}));
    ui_.Expect(TMsgDlgType::mtError, "برقراري ارتباط با اين سرور ممکن نميباشد.");
    // After the connection error the administrator chooses whether to keep the unreachable server;
    // the list counts as modified after either answer.
    ui_.Expect(TMsgDlgType::mtConfirmation, "سرور ذکر شده قابل شناسايي نميباشد", answer);
    std::optional<size_t> added = list.AddServer(host);
    EXPECT_EQ(added.has_value(), answer == mrYes);
    // Each host sees exactly one address dialog, with the add title.
    EXPECT_EQ(host.address_titles, std::vector<std::string>{"افزودن يک سرور"});
    EXPECT_TRUE(TServerList::Modified());
  }
  ASSERT_EQ(list.Rows().size(), 1u);
  EXPECT_EQ(list.Rows()[0].sl_ServiceKind, "TCP/IP");
  EXPECT_EQ(list.Rows()[0].sl_IP, "127.0.0.1");
  EXPECT_EQ(list.Rows()[0].sl_Port, port);

  // A cancelled address dialog adds nothing and asks nothing.
  FakeHost host;
  host.addresses.push_back(std::nullopt);
  // The cancelled dialog adds nothing and leaves the rows unchanged.
  EXPECT_FALSE(list.AddServer(host));
  EXPECT_EQ(list.Rows().size(), 1u);
}

TEST_F(ServerListTest, CancelledEditKeepsEarlierChangesMarked) {
  WriteBytes(Path(), Concat({SListSignatureBytes(), SListRecordBytes(3, "A", "", "", {1, 1, 1, 1}, 1)}));
  TServerList list(Path());
  list.Load();
  TServerList::SetModified(true);
  FakeHost host;
  host.addresses.push_back(std::nullopt);
  // The cancelled edit neither clears the earlier Modified flag nor touches the row.
  list.EditServer(0, host);
  EXPECT_EQ(host.address_titles, std::vector<std::string>{"ويرايش يک سرور"});
  EXPECT_TRUE(TServerList::Modified());
  EXPECT_EQ(list.Rows()[0].sl_IP, "1.1.1.1");

  // OK takes the new address and refreshes the names from the server.
  host.addresses.push_back(std::make_pair(std::string("127.0.0.1"), int{ClosedPort()}));
  // Unlike adding, an unreachable edited server only shows the error; no keep-or-drop question
  // follows, and the new address is kept.
  ui_.Expect(TMsgDlgType::mtError, "برقراري ارتباط با اين سرور ممکن نميباشد.");
  list.EditServer(0, host);
  EXPECT_EQ(list.Rows()[0].sl_IP, "127.0.0.1");
}

}  // namespace
}  // namespace orv::test
