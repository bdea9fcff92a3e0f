// Every operation against a recording server: the request it sends (header fields and
// payload bytes), the client error it shows when no reply comes, the server error it shows
// on a refusal, and the refusals it leaves to its caller.
#include <gtest/gtest.h>

#include <functional>

#include "ops_fixture.h"

namespace orv::test {
namespace {

// One operation as the table drives it: code is the request code expected on the wire,
// client_error is the number shown when nothing can be sent, and param, long_param and payload are
// the header fields and bytes the request must carry.
struct OpRow {
  const char* name;
  std::function<uint16_t()> call;
  uint16_t code;
  uint16_t client_error;
  uint16_t param = 0;
  uint32_t long_param = 0;
  std::vector<uint8_t> payload = {};
  // The data of the success reply (none by default): an operation whose reply must carry
  // data fails without it.
  std::vector<uint8_t> reply = {};
};

// Enough zero bytes for any one record a read operation takes.
const std::vector<uint8_t> kZeroData(200, 0);

// "secret" scrambled: the sum of its codes is 646, 86h modulo 256; each code XOR 86h.
const std::string kSecretScrambled = "\xF5\xE3\xE5\xF4\xE3\xF2";

// In the rows below, DBID 7 becomes Param, and ProbeNumber and RowNumber become the low and high
// halves of LongParam.
TDatabaseDefinition SampleDefinition(bool parent) {
  TDatabaseDefinition d;
  d.DBID = 7;
  d.ProbeNumber = 0x2222;
  d.RowNumber = 3;
  d.IsParent = parent;
  d.LatinName = "LAT";
  d.PersianName = "FA";
  d.DefinitionPath = "\\\\PC\\DB";
  d.ServerPath = "D:\\DB";
  return d;
}

// The parent flag as one byte, then the Latin name, Persian name, definition path and server path;
// the definition path goes before the server path.
std::vector<uint8_t> SampleDefinitionPayload(bool parent) {
  return Wire().u8(parent ? 1 : 0).str("LAT").str("FA").str("\\\\PC\\DB").str("D:\\DB");
}

std::vector<OpRow> AllOperations() {
  // Each right is sent as a 16-bit database id, a 16-bit scheme key and a priority byte.
  const std::vector<TUserRight> one_right{{5, 2, 1}};
  const std::vector<TUserRight> two_rights{{5, 2, 1}, {6, 3, 0}};
  TAccessScheme s1{1, "~A", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  // Its options are left empty and are sent as ten zero bytes.
  TAccessScheme s2{0x0203, "Readers", {}};
  // Four search flags and seven display flags, sent back to back as 11 bytes after the strings.
  TDigitalResourcesRec dr{1, "http://g", "http://m", "broker", "pw", {1, 0, 1, 0},
                          {1, 1, 0, 0, 1, 0, 1}};
  TTextBankEntry bank;
  bank.BankID = 12;
  bank.Direction = 1;
  bank.Name = "~" + std::string(44, 'b');  // sent cut to 40
  bank.EvalType = 3;
  bank.Separator = '-';
  bank.Unique = 5;  // any non-zero value goes as 1
  bank.Sorted = 1;  // not sent
  bank.Precious = 20;

  // Shared outputs; the mutable lambdas hold copies of them, so each call writes its own copy.
  uint16_t e = 0;
  TInUseCounts in_use;
  std::string s;
  std::vector<uint16_t> list;

  // Wire values worth noting: SetDBNames cuts its second name from 61 to 60 characters, and
  // SetCenterNames cuts its second name from 90 to 80. ChangeDBNumber sends the old id low and the
  // new id high. AttachParentDB and DetachParentDB put their last argument (9) low and the one
  // before it (5) high. CaptureDatabase sends 0x5555 in Param and the id in LongParam.
  return {
      // Database definitions.
      {"CheckNewDBLocation",
       [=]() mutable { return CheckNewDBLocation(1, 7, "C:\\DB", 0x1111, s, e); }, 0x0A03, 121,
       7, 0x1111, Wire().str("C:\\DB")},
      {"AddDatabase", [=]() mutable { return AddDatabase(1, SampleDefinition(true), e); },
       0x0A04, 122, 7, LongOf(0x2222, 3), SampleDefinitionPayload(true)},
      {"IntroduceDatabase",
       [=]() mutable {
         // The param output is local; only the request is checked here.
         uint16_t reply = 0;
         return IntroduceDatabase(1, SampleDefinition(false), reply, e, list);
       },
       0x0A05, 123, 7, LongOf(0x2222, 3), SampleDefinitionPayload(false)},
      {"DeleteDatabase", [=]() mutable { return DeleteDatabase(1, 9, true, e, in_use); },
       0x0A06, 124, 1, 9},
      {"SetDBNames", [] { return SetDBNames(1, 9, "Lat", std::string(61, 'f')); }, 0x0A07, 125,
       9, 0, Wire().str("Lat").str(std::string(60, 'f'))},
      {"ChangeDBNumber", [=]() mutable { return ChangeDBNumber(1, 9, 12, false, e, in_use); },
       0x0A08, 126, 0, LongOf(9, 12)},
      {"ConvertChildToParent",
       [=]() mutable { return ConvertChildToParent(1, 9, true, e, in_use); }, 0x0A09, 127, 1, 9},
      {"SetDBInstallPath", [=]() mutable { return SetDBInstallPath(1, 9, 0x3333, "E:\\X", e); },
       0x0A0A, 128, 0, LongOf(9, 0x3333), Wire().str("E:\\X")},
      {"RebuildChildList", [=]() mutable { return RebuildChildList(1, 9, false, e, in_use); },
       0x0A0B, 129, 0, 9},
      // The id in the low half, the probe number in the high half.
      {"OpenDatabase", [=]() mutable { return OpenDatabase(1, 9, 0x4444, true, e, in_use); },
       0x0A0C, 130, 1, LongOf(9, 0x4444)},
      {"CloseDatabase", [] { return CloseDatabase(1, 9); }, 0x0A0D, 131, 0, 9},
      {"AttachParentDB", [] { return AttachParentDB(1, 2, 5, 9); }, 0x0A0E, 132, 2,
       LongOf(9, 5)},
      {"DetachParentDB", [] { return DetachParentDB(1, 0, 5, 9); }, 0x0A0F, 133, 0,
       LongOf(9, 5)},
      {"CaptureDatabase", [] { return CaptureDatabase(1, 9, 0x5555); }, 0x0A10, 134, 0x5555, 9},
      {"ReleaseDatabase", [] { return ReleaseDatabase(1, 9); }, 0x0A12, 136, 0, 9},
      {"SetDBSpecialNumber", [] { return SetDBSpecialNumber(1, 9, 0xDEADBEEF); }, 0x0A13, 137,
       9, 0xDEADBEEF},
      {"GetDBInfo", [] { TServerDBInfo i; return GetDBInfo(1, 9, i); }, 0x0A14, 138, 9, 0, {},
       kZeroData},
      {"GetParentDBList",
       [] { std::vector<TParentDBEntry> p; return GetParentDBList(1, 9, p); }, 0x0122, 177, 9},
      {"GetDBProcessCounts", [] { TDBProcessCounts c; return GetDBProcessCounts(1, 9, c); },
       0x012E, 199, 9},
      // Users and access.
      {"BeginUsersEdit", [=]() mutable { return BeginUsersEdit(1, e); }, 0x0101, 139},
      {"EndUsersEdit", [] { return EndUsersEdit(1); }, 0x0102, 140},
      {"GetAccessSchemes", [] { std::vector<TAccessScheme> v; return GetAccessSchemes(1, v); },
       0x0103, 141},
      {"SaveAccessSchemes",
       [=] {
         // Param carries the scheme count 2; each scheme is a 16-bit key, its name and ten option
         // bytes.
         std::vector<TAccessScheme> v{s1, s2};
         return SaveAccessSchemes(1, v);
       },
       0x0104, 142, 2, 0,
       Wire().u16(1).str("~A").raw("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A").u16(0x0203)
           .str("Readers").fill(10, 0)},
      {"GetUserNames", [] { std::vector<std::string> v; return GetUserNames(1, 1, 20, v); },
       0x0105, 143, 1, 20},
      {"GetUserInfo", [] { TUserInfo u; return GetUserInfo(1, 4, u); }, 0x0106, 144, 4, 0, {},
       kZeroData},
      {"AddUser",
       [=]() mutable {
         // The 128 and 3 arguments go into LongParam as 3 in the low half and 128 in the high
         // half; "secret" is sent scrambled, and e serves as both the number output and the error
         // output.
         return AddUser(1, "ali", TScrambledPassword::From("secret"), 128, 3, one_right, e, e);
       },
       0x0107, 145, 1, LongOf(3, 128),
       Wire().str("ali").str(kSecretScrambled).u16(5).u16(2).u8(1)},
      {"UpdateUser",
       [=]() mutable { return UpdateUser(1, 4, "ali", 64, 1, two_rights, e, e); }, 0x0108, 146,
       2, 4, Wire().str("ali").u8(1).u8(64).u16(5).u16(2).u8(1).u16(6).u16(3).u8(0)},
      {"DeleteUser", [] { return DeleteUser(1, 4, "ali"); }, 0x0109, 147, 4, 0,
       Wire().str("ali")},
      {"ChangeUserPassword",
       [] { return ChangeUserPassword(1, 4, "ali", TScrambledPassword::From("secret")); },
       0x010A, 148, 4, 0, Wire().str("ali").str(kSecretScrambled)},
      {"SetAdminPassword",
       [=]() mutable { return SetAdminPassword(1, TScrambledPassword::From("secret"), e); },
       0x010C, 150, 0, 0, Wire().str(kSecretScrambled)},
      {"GetAdminConcurrent", [] { bool b; return GetAdminConcurrent(1, b); }, 0x015C, 247},
      {"SetAdminConcurrent", [] { return SetAdminConcurrent(1, true); }, 0x015D, 248, 1},
      {"GetUserRepositoryInf",
       [] { TRepositoryUser u; return GetUserRepositoryInf(1, "ali", u); }, 0x019B, 311, 0, 0,
       Wire().str("ali")},
      {"SetUserRepositoryInf",
       [] { return SetUserRepositoryInf(1, "ali", {"arch", "pw"}); }, 0x019C, 312, 0, 0,
       Wire().str("ali").str("arch").str("pw")},
      // Server-wide settings.
      {"SetCenterNames", [] { return SetCenterNames(1, "FA", std::string(90, 'E')); }, 0x0121,
       176, 0, 0, Wire().str("FA").str(std::string(80, 'E'))},
      {"SetCenterKind", [] { return SetCenterKind(1, 3); }, 0x0195, 303, 3, 0},
      {"GetWebAccess", [] { TWebAccess w; return GetWebAccess(1, w); }, 0x018B, 292},
      {"SetWebAccess", [] { return SetWebAccess(1, {true, "p", "a", "e"}); }, 0x018C, 293, 1, 0,
       Wire().str("p").str("a").str("e")},
      {"GetDigitalResourcesInf",
       [] { TDigitalResourcesRec r; return GetDigitalResourcesInf(1, r); }, 0x0196, 304},
      {"SetDigitalResourcesInf", [=] { return SetDigitalResourcesInf(1, dr); }, 0x0197, 305, 0,
       0,
       Wire().u8(1).str("http://g").str("http://m").str("broker").str("pw").raw(
           std::string("\x01\x00\x01\x00\x01\x01\x00\x00\x01\x00\x01", 11))},
      {"GetCircServerList",
       [] { std::vector<TCircServerEntry> v; return GetCircServerList(1, v); }, 0x018E, 295},
      {"SaveCircServerList",
       [] {
         // The 101-character name is sent cut to 100, and the empty path as a lone zero length
         // byte.
         std::vector<TCircServerEntry> v{{"n1", "http://a"}, {std::string(101, 'n'), ""}};
         return SaveCircServerList(1, v);
       },
       0x018F, 296, 2, 0, Wire().str("n1").str("http://a").str(std::string(100, 'n')).str("")},
      {"GetServerPath", [=]() mutable { return GetServerPath(1, s); }, 0x0112, 158, 0, 0, {},
       kZeroData},
      {"CheckServerPath", [] { return CheckServerPath(1, "F:\\T", 0x6666); }, 0x0113, 159,
       0x6666, 0, Wire().str("F:\\T")},
      // Term banks and word lists.
      {"GetWordList", [] { TWordList l; return GetWordList(1, 1, l); }, 0x0110, 153, 1},
      {"SaveWordList",
       [] {
         // Param is the offset count 2, and LongParam holds the text length 7 low and the list
         // number 1 high; the payload is the offsets followed by the unchanged text.
         std::vector<uint16_t> offsets{0, 4};
         std::vector<uint8_t> text{3, 'a', 'b', 'c', 2, 'd', 'e'};
         return SaveWordList(1, 1, offsets, text);
       },
       0x0111, 154, 2, LongOf(7, 1), Wire().u16(0).u16(4).raw("\x03" "abc\x02" "de")},
      {"SaveWordList (empty)", [] { return SaveWordList(1, 1, {}, {}); }, 0x0111, 154, 0,
       LongOf(0, 1)},
      {"GetTextBankList",
       [=]() mutable { std::vector<TTextBankEntry> v; return GetTextBankList(1, v, e); },
       0x0114, 160},
      {"AddTextBank", [=]() mutable { return AddTextBank(1, 8, bank, e); }, 0x0115, 161, 8, 0,
       Wire().u16(12).u8(1).str("~" + std::string(39, 'b')).u8(3).u8('-').u8(1).u8(20)},
      {"DeleteTextBank", [=]() mutable { return DeleteTextBank(1, 12, 8, e); }, 0x0116, 162, 12,
       8},
      {"RenameTextBank", [=]() mutable { return RenameTextBank(1, 12, 8, "new", e); }, 0x0117,
       163, 12, 8, Wire().str("new")},
      {"BeginTextBankEdit", [=]() mutable { return BeginTextBankEdit(1, 12, 8, e); }, 0x0118,
       164, 12, 8},
      {"EndTextBankEdit", [] { return EndTextBankEdit(1, 12); }, 0x0119, 165, 12},
      // Import and label definitions.
      {"GetImportDefLists", [=]() mutable { TImportDefLists l; return GetImportDefLists(1, l, e); },
       0x0179, 285},
      {"GetIsoImportDef",
       [=]() mutable { TIsoImportDef d; return GetIsoImportDef(1, 3, 2, d, e); }, 0x017A, 284, 3,
       2, {}, kZeroData},
      {"GetTextImportDef",
       [=]() mutable { TTextImportDef d; return GetTextImportDef(1, 3, 2, d, e); }, 0x017B, 283,
       3, 2, {}, kZeroData},
      {"GetDBFImportDef",
       [=]() mutable { TDBFImportDef d; return GetDBFImportDef(1, 3, 2, d, e); }, 0x017C, 281, 3,
       2, {}, kZeroData},
      {"GetImportFieldTable",
       [=]() mutable {
         // Without data Param is 0, so zero fields are read and the call succeeds with no reply
         // queued.
         std::vector<TImportFieldEntry> f;
         return GetImportFieldTable(1, 3, 11, f, e);
       },
       0x017D, 280, 3, 11},
      {"BeginImportDefEdit", [] { return BeginImportDefEdit(1); }, 0x017E, 278},
      {"EndImportDefEdit", [] { return EndImportDefEdit(1); }, 0x0180, 279},
      {"BeginLabelEdit", [] { return BeginLabelEdit(1); }, 0x0185, 287},
      {"EndLabelEdit", [] { return EndLabelEdit(1); }, 0x0186, 288},
  };
}

using WireTest = OperationsTest;

// Every row runs in turn over one connection; each must send exactly one request and show nothing.
TEST_F(WireTest, EveryOperationSendsItsRequest) {
  size_t sent = 0;
  for (const OpRow& row : AllOperations()) {
    SCOPED_TRACE(row.name);
    // Reads that fail without data get their zero-filled reply queued first; every other row takes
    // the server's default success without data.
    if (!row.reply.empty()) Reply({0, 0, row.reply});
    EXPECT_EQ(row.call(), kDone);
    // The running count proves each operation sent one request and no more.
    ASSERT_EQ(RequestCount(), ++sent);
    PeerRequest r = LastRequest();
    EXPECT_EQ(r.header.RequestCode, row.code);
    EXPECT_EQ(r.header.Param, row.param);
    EXPECT_EQ(r.header.LongParam, row.long_param);
    EXPECT_EQ(r.header.ExtraParam, 0);
    EXPECT_EQ(r.header.r_ReplyCode, 1);  // the database-list version last read
    // TotalLength counts only the payload bytes, so an operation with no payload sends 0.
    EXPECT_EQ(r.header.TotalLength, row.payload.size());
    EXPECT_EQ(r.payload, row.payload);
    EXPECT_TRUE(TakeMessages().empty());
  }
}

// Refusal 7 is in no operation's left-to-caller list, so every operation shows it.
TEST_F(WireTest, EveryOperationShowsARefusalWithTheServersText) {
  for (const OpRow& row : AllOperations()) {
    SCOPED_TRACE(row.name);
    Refuse(7);
    EXPECT_EQ(row.call(), kFailed);
    auto shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, ServerErrorMessage(7));
    EXPECT_EQ(shown[0].kind, TMsgDlgType::mtError);
    EXPECT_EQ(shown[0].buttons, mbOK);
    // Server refusals use the program style, where client errors use the system style.
    EXPECT_EQ(shown[0].style, kStyleProgram);
  }
}

// Built without a connection, so slot 1 has no server and every request fails before it is sent.
class NotConnectedTest : public OperationsTest {
 protected:
  NotConnectedTest() : OperationsTest(false) {}
};

TEST_F(NotConnectedTest, EveryOperationShowsItsClientErrorWhenNoReplyComes) {
  for (const OpRow& row : AllOperations()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), kFailed);
    auto shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    // The text is built from the row's client_error number alone.
    EXPECT_EQ(shown[0].text, "Client Internal Error Number " + std::to_string(row.client_error) +
                                 " (Request Execution Aborted).");
    EXPECT_EQ(shown[0].kind, TMsgDlgType::mtError);
    EXPECT_EQ(shown[0].style, kStyleSystem);
  }
}

// Operations with an error output: the refusals they leave to the caller are not shown;
// every refusal's number reaches the caller.
struct LeftRow {
  // call receives the error output; left lists the refusals this operation must hand back without
  // showing them; reply is the data for a success.
  const char* name;
  std::function<uint16_t(uint16_t& error)> call;
  std::vector<uint16_t> left;
  std::vector<uint8_t> reply = {};  // the data of the success reply, for a read that needs it
};

std::vector<LeftRow> LeftToCaller() {
  // A child definition, as in the IntroduceDatabase row of the other table.
  auto def = SampleDefinition(false);
  return {
      {"CheckNewDBLocation",
       [](uint16_t& e) { std::string p; return CheckNewDBLocation(1, 7, "C:\\DB", 1, p, e); },
       {124, 125, 126, 127, 128}},
      {"AddDatabase", [=](uint16_t& e) { return AddDatabase(1, def, e); },
       {124, 125, 126, 127, 128}},
      {"IntroduceDatabase",
       [=](uint16_t& e) {
         uint16_t p;
         std::vector<uint16_t> missing;
         // The param and missing-parent outputs are local; only the error output is checked.
         return IntroduceDatabase(1, def, p, e, missing);
       },
       {124, 125, 126, 127, 128, 129, 130}},
      {"DeleteDatabase",
       [](uint16_t& e) { TInUseCounts c; return DeleteDatabase(1, 9, false, e, c); },
       {120, 121, 132}},
      {"ChangeDBNumber",
       [](uint16_t& e) { TInUseCounts c; return ChangeDBNumber(1, 9, 10, false, e, c); },
       {120, 121, 124, 126, 132, 133}},
      {"ConvertChildToParent",
       [](uint16_t& e) { TInUseCounts c; return ConvertChildToParent(1, 9, false, e, c); },
       {120, 121, 130, 133}},
      {"SetDBInstallPath", [](uint16_t& e) { return SetDBInstallPath(1, 9, 1, "X", e); }, {128}},
      {"RebuildChildList",
       [](uint16_t& e) { TInUseCounts c; return RebuildChildList(1, 9, false, e, c); }, {121}},
      {"OpenDatabase",
       [](uint16_t& e) { TInUseCounts c; return OpenDatabase(1, 9, 1, false, e, c); },
       {120, 121, 128}},
      {"AddUser",
       [](uint16_t& e) {
         uint16_t n;
         // A default password and no rights are enough, since only the refusal matters here.
         return AddUser(1, "a", {}, 0, 0, {}, n, e);
       },
       {84}},
      {"UpdateUser",
       [](uint16_t& e) {
         uint16_t p;
         return UpdateUser(1, 1, "a", 0, 0, {}, p, e);
       },
       {84}},
      {"SetAdminPassword", [](uint16_t& e) { return SetAdminPassword(1, {}, e); }, {90}},
      {"AddTextBank", [](uint16_t& e) { return AddTextBank(1, 1, {}, e); }, {103, 105}},
      {"DeleteTextBank", [](uint16_t& e) { return DeleteTextBank(1, 1, 1, e); }, {102, 103}},
      {"RenameTextBank", [](uint16_t& e) { return RenameTextBank(1, 1, 1, "n", e); },
       {102, 103}},
      {"BeginTextBankEdit", [](uint16_t& e) { return BeginTextBankEdit(1, 1, 1, e); },
       {102, 103}},
      // The import reads show every refusal and hand its number over as well.
      {"GetImportDefLists", [](uint16_t& e) { TImportDefLists l; return GetImportDefLists(1, l, e); },
       {}},
      {"GetIsoImportDef", [](uint16_t& e) { TIsoImportDef d; return GetIsoImportDef(1, 1, 1, d, e); },
       {}, kZeroData},
      {"GetTextImportDef",
       [](uint16_t& e) { TTextImportDef d; return GetTextImportDef(1, 1, 1, d, e); }, {}, kZeroData},
      {"GetDBFImportDef", [](uint16_t& e) { TDBFImportDef d; return GetDBFImportDef(1, 1, 1, d, e); },
       {}, kZeroData},
      {"GetImportFieldTable",
       [](uint16_t& e) {
         std::vector<TImportFieldEntry> f;
         return GetImportFieldTable(1, 1, 1, f, e);
       },
       {}},
  };
}

TEST_F(WireTest, RefusalsLeftToTheCallerAreNotShownAndEveryNumberReachesTheCaller) {
  for (const LeftRow& row : LeftToCaller()) {
    SCOPED_TRACE(row.name);
    // For the import reads the list is empty, so only the shown refusal and the success are
    // checked for them.
    for (uint16_t code : row.left) {
      SCOPED_TRACE(code);
      // A non-zero LongParam rides along with every refusal; the error output must still be the
      // refusal's code.
      Refuse(code, LongOf(1, 1));
      // 99 marks an untouched output, so the check proves the refusal overwrote it.
      uint16_t error = 99;
      EXPECT_EQ(row.call(error), kFailed);
      EXPECT_EQ(error, code);
      EXPECT_TRUE(TakeMessages().empty());
    }
    // Any other refusal is shown, and its number still reaches the caller.
    Refuse(3);
    // Reset to 99 so that the shown case proves the number is written too.
    uint16_t error = 99;
    EXPECT_EQ(row.call(error), kFailed);
    EXPECT_EQ(error, 3);
    auto shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, ServerErrorMessage(3));
    // Success leaves no error behind.
    error = 99;
    // The zero-filled data lets the import-definition reads succeed.
    if (!row.reply.empty()) Reply({0, 0, row.reply});
    EXPECT_EQ(row.call(error), kDone);
    // A success writes 0 over the 99 instead of leaving the preset value.
    EXPECT_EQ(error, 0);
  }
}

}  // namespace
}  // namespace orv::test
