// What the operations make of the server's replies: the outputs, the special readings, and
// replies that promise more than they carry.
#include <gtest/gtest.h>

#include <functional>

#include "ops_fixture.h"

namespace orv::test {
namespace {

using RepliesTest = OperationsTest;

// The one message shown since the last call, which must be a client error `number`.
void ExpectClientError(std::vector<TMessageRequest> shown, uint16_t number) {
  // ASSERT_EQ inside this helper returns only from the helper, so the calling test goes on to its
  // next checks even when the count is wrong.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, ClientErrorMessage(number));
  EXPECT_EQ(shown[0].style, kStyleSystem);
}

// Builds a GetDBInfo reply in the order the test reads it back: four length-prefixed strings
// (Latin name, Persian name, server path, definition path), the parent byte, the 32-bit special
// number, the child count, then ids_sent 16-bit child ids counting up from 20. A children count
// larger than ids_sent gives a reply that announces more ids than it carries; DBInfoData(2, 2)
// ends with ids 20 and 21.
std::vector<uint8_t> DBInfoData(uint8_t children, size_t ids_sent) {
  Wire w;
  w.str("Latin").str("Farsi").str("D:\\DB").str("\\\\PC\\DB").u8(1).u32(0xA1B2C3D4).u8(children);
  for (size_t i = 0; i < ids_sent; ++i) w.u16(static_cast<uint16_t>(20 + i));
  return w;
}

TEST_F(RepliesTest, GetDBInfoReadsEverythingOrNothing) {
  TServerDBInfo info;
  // Param and LongParam are zero here; everything GetDBInfo returns comes from the data.
  Reply({0, 0, DBInfoData(2, 2)});
  ASSERT_EQ(GetDBInfo(1, 9, info), kDone);
  EXPECT_EQ(info.LatinName, "Latin");
  EXPECT_EQ(info.PersianName, "Farsi");
  EXPECT_EQ(info.ServerPath, "D:\\DB");
  EXPECT_EQ(info.DefinitionPath, "\\\\PC\\DB");
  EXPECT_EQ(info.IsParent, 1);
  EXPECT_EQ(info.SpecialNumber, 0xA1B2C3D4u);
  EXPECT_EQ(info.ChildIDs, (std::vector<uint16_t>{20, 21}));

  // Without data: no database is described, so the operation fails with its client error
  // (the list then shows the row of a database it cannot read), and nothing of the previous
  // call remains.
  EXPECT_EQ(GetDBInfo(1, 9, info), kFailed);
  // No reply is queued, so the fixture's server answers success with no data; the failure is the
  // client's own error 138, not a server refusal.
  ExpectClientError(TakeMessages(), 138);
  EXPECT_TRUE(info.LatinName.empty());
  EXPECT_TRUE(info.ChildIDs.empty());
  EXPECT_EQ(info.SpecialNumber, 0u);

  struct Broken {
    const char* name;
    std::vector<uint8_t> data;
  } broken[] = {
      {"three children, two ids", DBInfoData(3, 2)},
      {"more children than databases", DBInfoData(251, 251)},
      {"cut inside the paths", [] {
         // The two names take 1 + 5 bytes each, so cutting to 12 ends the data exactly where the
         // server path's length byte would start.
         auto d = DBInfoData(0, 0);
         d.resize(12);
         return d;
       }()},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    // A good read first fills info, so the checks after the broken one show the failure clears the
    // fields instead of leaving the previous values.
    Reply({0, 0, DBInfoData(1, 1)});
    ASSERT_EQ(GetDBInfo(1, 9, info), kDone);
    Reply({0, 0, b.data});
    EXPECT_EQ(GetDBInfo(1, 9, info), kFailed);
    // A malformed reply is reported with the same client error as a missing one.
    ExpectClientError(TakeMessages(), 138);
    EXPECT_TRUE(info.LatinName.empty());
    EXPECT_TRUE(info.ChildIDs.empty());
  }
  // Broken replies also leave a diagnostic line that starts with the operation's name and a colon.
  EXPECT_TRUE(diags_.Contains("GetDBInfo: "));
}

// The other reads whose reply must describe something: a success without data fails with
// the operation's client error instead of handing empty values on (a user without a name, an
// installation folder of "", a conversion method of zeros).
TEST_F(RepliesTest, ReadsThatNeedDataFailWithoutIt) {
  // Each row names a read, a call that runs it on slot 1 with a fresh output, and the client error
  // it must show when the success reply has no data.
  struct Row {
    const char* name;
    std::function<uint16_t()> call;
    uint16_t client_error;
  };
  // Shared error output for the import-definition reads; those lambdas capture it by reference.
  uint16_t e = 0;
  const Row rows[] = {
      {"GetUserInfo", [] { TUserInfo u; return GetUserInfo(1, 4, u); }, 144},
      {"GetServerPath", [] { std::string p; return GetServerPath(1, p); }, 158},
      {"GetIsoImportDef", [&] { TIsoImportDef d; return GetIsoImportDef(1, 3, 2, d, e); }, 284},
      {"GetTextImportDef", [&] { TTextImportDef d; return GetTextImportDef(1, 3, 2, d, e); }, 283},
      {"GetDBFImportDef", [&] { TDBFImportDef d; return GetDBFImportDef(1, 3, 2, d, e); }, 281},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty data vector is the same reply the server gives when nothing is queued: success with
    // no data.
    Reply({0, 0, {}});
    EXPECT_EQ(row.call(), kFailed);
    ExpectClientError(TakeMessages(), row.client_error);
  }
  // The preset value shows that the output is overwritten from the reply's one length-prefixed
  // string.
  std::string path = "kept?";
  Reply({0, 0, Wire().str("/srv/tavisk/")});
  EXPECT_EQ(GetServerPath(1, path), kDone);
  EXPECT_EQ(path, "/srv/tavisk/");
}

TEST_F(RepliesTest, IntroduceDatabaseListsTheParentsItCannotIdentify) {
  TDatabaseDefinition def;
  uint16_t param = 0, error = 0;
  // Starts non-empty so the success below must clear the list.
  std::vector<uint16_t> missing{99};

  // Only Param is set; IntroduceDatabase hands it back through its param output unchanged.
  Reply({0x0102});
  EXPECT_EQ(IntroduceDatabase(1, def, param, error, missing), kDone);
  EXPECT_EQ(param, 0x0102);
  EXPECT_TRUE(missing.empty());

  // Refusal 131 announces three parent numbers in LongParam's low half; the data holds four, so
  // the fourth (777) is ignored and only 1, 4 and 250 are returned.
  Refuse(131, LongOf(3, 0), Wire().u16(1).u16(4).u16(250).u16(777));
  EXPECT_EQ(IntroduceDatabase(1, def, param, error, missing), kFailed);
  EXPECT_EQ(error, 131);
  // A refusal resets the param output to 0 instead of keeping the 0x0102 of the earlier success.
  EXPECT_EQ(param, 0);
  EXPECT_EQ(missing, (std::vector<uint16_t>{1, 4, 250}));
  // Refusal 131 is left to the caller, so nothing is shown.
  EXPECT_TRUE(TakeMessages().empty());

  // A list the client cannot hold, or one shorter than its count: the refusal is shown as a
  // broken reply, and the caller is not sent after a list it did not get.
  struct Broken {
    const char* name;
    uint16_t count;
    size_t numbers_sent;
  } broken[] = {{"251 parents", 251, 251}, {"three announced, two sent", 3, 2}};
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    Wire w;
    for (size_t i = 0; i < b.numbers_sent; ++i) w.u16(1);
    // The count goes in LongParam's low half as in the good case; 251 numbers that are all present
    // still fail, and so do two numbers for a count of three.
    Refuse(131, LongOf(b.count, 0), w);
    EXPECT_EQ(IntroduceDatabase(1, def, param, error, missing), kFailed);
    // The refusal number is not handed on: error stays 0 and missing stays empty, while client
    // error 123 is shown instead.
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(missing.empty());
    ExpectClientError(TakeMessages(), 123);
  }
}

// The five operations that take a TInUseCounts output share the same reading of refusal 121.
TEST_F(RepliesTest, InUseRefusalsCarryTheirTwoCounts) {
  using Call = std::function<uint16_t(uint16_t&, TInUseCounts&)>;
  const std::pair<const char*, Call> ops[] = {
      {"DeleteDatabase", [](auto& e, auto& c) { return DeleteDatabase(1, 9, false, e, c); }},
      {"ChangeDBNumber", [](auto& e, auto& c) { return ChangeDBNumber(1, 9, 8, false, e, c); }},
      {"ConvertChildToParent",
       [](auto& e, auto& c) { return ConvertChildToParent(1, 9, false, e, c); }},
      {"RebuildChildList", [](auto& e, auto& c) { return RebuildChildList(1, 9, false, e, c); }},
      {"OpenDatabase", [](auto& e, auto& c) { return OpenDatabase(1, 9, 5, false, e, c); }},
  };
  for (const auto& [name, call] : ops) {
    SCOPED_TRACE(name);
    uint16_t error = 0;
    TInUseCounts counts;
    // LongOf(4, 9) puts 4 in LongParam's low half, read as Databases, and 9 in the high half, read
    // as Stations.
    Refuse(121, LongOf(4, 9));
    EXPECT_EQ(call(error, counts), kFailed);
    EXPECT_EQ(error, 121);
    EXPECT_EQ(counts.Databases, 4);
    EXPECT_EQ(counts.Stations, 9);
    // Refusal 121 is left to the caller, so nothing is shown.
    EXPECT_TRUE(TakeMessages().empty());
    // The counts belong to refusal 121 only.
    Refuse(120, LongOf(4, 9));
    EXPECT_EQ(call(error, counts), kFailed);
    EXPECT_EQ(error, 120);
    // With refusal 120 the same LongParam is ignored and both counts read as zero, so the 4 and 9
    // from the line above do not survive.
    EXPECT_EQ(counts.Databases, 0);
    EXPECT_EQ(counts.Stations, 0);
    TakeMessages();  // 120 is shown by the operations that do not leave it to the caller
  }
}

TEST_F(RepliesTest, DatabaseReadings) {
  std::string path = "old";
  uint16_t error = 0;
  Reply({0, 0, Wire().str("D:\\SERVER\\DB")});
  // The location is sent in lower case, and the server's upper-case spelling is what comes back in
  // path, replacing "old".
  EXPECT_EQ(CheckNewDBLocation(1, 7, "d:\\server\\db", 1, path, error), kDone);
  EXPECT_EQ(path, "D:\\SERVER\\DB");

  std::vector<TParentDBEntry> parents;
  // Each parent entry is a 16-bit number, a length-prefixed name, a 32-bit connection value and a
  // 16-bit parent id; Param 0x0302 yields a count of 2.
  Reply({0x0302, 0,
         Wire().u16(1).str("~PARENT").u32(0x01020304).u16(44).u16(2).str("Other").u32(0).u16(0)});
  ASSERT_EQ(GetParentDBList(1, 9, parents), kDone);  // only the low byte of Param counts
  ASSERT_EQ(parents.size(), 2u);
  EXPECT_EQ(parents[0].ParentNumber, 1);
  EXPECT_EQ(parents[0].Name, "~PARENT");
  EXPECT_EQ(parents[0].ConnectionValue, 0x01020304u);
  EXPECT_EQ(parents[0].ParentDBID, 44);
  EXPECT_EQ(parents[1].Name, "Other");
  // Param announces three entries but the data holds one, so the read fails, the list is cleared
  // and client error 177 is shown.
  Reply({3, 0, Wire().u16(1).str("A").u32(0).u16(0)});
  EXPECT_EQ(GetParentDBList(1, 9, parents), kFailed);
  EXPECT_TRUE(parents.empty());
  ExpectClientError(TakeMessages(), 177);

  TDBProcessCounts counts;
  // Eight 16-bit counts with the values 1 to 8; the checks show that Ordinary is the first,
  // Asynchronous the fifth, UsingDatabases the sixth and TimeConsuming the eighth.
  Reply({0, 0, Wire().u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).u16(7).u16(8)});
  ASSERT_EQ(GetDBProcessCounts(1, 9, counts), kDone);
  EXPECT_EQ(counts.Ordinary, 1);
  EXPECT_EQ(counts.Asynchronous, 5);
  EXPECT_EQ(counts.UsingDatabases, 6);
  EXPECT_EQ(counts.TimeConsuming, 8);
  EXPECT_EQ(counts.ActivityTotal(), 15u);
  // Two counts instead of eight: the read fails and Ordinary is reset from 1 to 0.
  Reply({0, 0, Wire().u16(1).u16(2)});
  EXPECT_EQ(GetDBProcessCounts(1, 9, counts), kFailed);
  EXPECT_EQ(counts.Ordinary, 0);
  ExpectClientError(TakeMessages(), 199);
}

TEST_F(RepliesTest, UserReadings) {
  uint16_t count = 0;
  // The count of users comes from Param alone.
  Reply({321});
  ASSERT_EQ(BeginUsersEdit(1, count), kDone);
  EXPECT_EQ(count, 321);

  // Schemes: the count is Param's low byte; a name longer than 30 is kept to 30 and the
  // options after it still come from the right place.
  std::vector<TAccessScheme> schemes;
  // Two schemes: key 7 with a 33-character name and the options "0123456789", then key 8 named "B"
  // with ten 0xFF option bytes.
  Reply({0x0102, 0,
         Wire().u16(7).str(std::string(33, 's')).raw("0123456789").u16(8).str("B").fill(10, 0xFF)});
  ASSERT_EQ(GetAccessSchemes(1, schemes), kDone);
  ASSERT_EQ(schemes.size(), 2u);
  EXPECT_EQ(schemes[0].Key, 7);
  // The name is cut to 30, yet Options[0] is '0', so the reader skipped all 33 name bytes before
  // reading the options.
  EXPECT_EQ(schemes[0].Name, std::string(30, 's'));
  EXPECT_EQ(schemes[0].Options[0], '0');
  EXPECT_EQ(schemes[0].Options[9], '9');
  EXPECT_EQ(schemes[1].Name, "B");
  EXPECT_EQ(schemes[1].Options[9], 0xFF);

  std::vector<std::string> names;
  // Param gives the number of names that follow as length-prefixed strings.
  Reply({2, 0, Wire().str("ali").str("reza")});
  ASSERT_EQ(GetUserNames(1, 1, 5, names), kDone);
  EXPECT_EQ(names, (std::vector<std::string>{"ali", "reza"}));
  // More names than were asked for.
  Reply({6, 0, Wire().str("a").str("b").str("c").str("d").str("e").str("f")});
  EXPECT_EQ(GetUserNames(1, 1, 5, names), kFailed);
  EXPECT_TRUE(names.empty());
  ExpectClientError(TakeMessages(), 143);
  // At most 1000 are asked for.
  EXPECT_EQ(GetUserNames(1, 1, 1500, names), kDone);
  EXPECT_EQ(LastRequest().header.LongParam, 1000u);

  TUserInfo info;
  // Param gives 2 rights; LongParam's low half holds the flag bits and its high half the level
  // 192. After the name, each right is a 16-bit database id, a 16-bit scheme key and a priority
  // byte.
  Reply({2, LongOf(0x0006 | 0x0001, 192), Wire().str("ali").u16(5).u16(2).u8(1).u16(6).u16(3).u8(9)});
  ASSERT_EQ(GetUserInfo(1, 4, info), kDone);
  EXPECT_EQ(info.Name, "ali");
  EXPECT_EQ(info.Flags, kUserMultipleStations | kUserWebDataEntry);
  EXPECT_EQ(info.Level, 192);
  ASSERT_EQ(info.Rights.size(), 2u);
  EXPECT_EQ(info.Rights[1].DBID, 6);
  EXPECT_EQ(info.Rights[1].SchemeKey, 3);
  EXPECT_EQ(info.Rights[1].Priority, 9);
  // 451 rights with all 451 * 5 right bytes present still fail, so the count itself is over what
  // GetUserInfo accepts.
  Reply({451, 0, Wire().str("x").fill(451 * 5, 1)});
  EXPECT_EQ(GetUserInfo(1, 4, info), kFailed);
  EXPECT_TRUE(info.Rights.empty());
  ExpectClientError(TakeMessages(), 144);

  uint16_t number = 0, error = 0;
  Reply({17});
  // The number the server assigns comes back in Param (17); with empty rights no right bytes are
  // sent.
  EXPECT_EQ(AddUser(1, "new", TScrambledPassword::From(""), 0, 0, {}, number, error), kDone);
  EXPECT_EQ(number, 17);
  // An empty password still goes on the wire as a zero length byte after the name.
  EXPECT_EQ(LastRequest().payload, std::vector<uint8_t>(Wire().str("new").str("")));

  bool allowed = false;
  // A Param of 2 reads as allowed.
  Reply({2});
  EXPECT_EQ(GetAdminConcurrent(1, allowed), kDone);
  EXPECT_TRUE(allowed);

  TRepositoryUser archive;
  // Two length-prefixed strings: the repository name, then its password.
  Reply({0, 0, Wire().str("arch").str("pw")});
  EXPECT_EQ(GetUserRepositoryInf(1, "ali", archive), kDone);
  EXPECT_EQ(archive.Name, "arch");
  EXPECT_EQ(archive.Password, "pw");
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(RepliesTest, SettingsReadings) {
  TWebAccess web;
  // Param 1 sets NeedsPassword; the three strings follow in the order Persian, Arabic, English.
  Reply({1, 0, Wire().str("fa").str("ar").str("en")});
  ASSERT_EQ(GetWebAccess(1, web), kDone);
  EXPECT_TRUE(web.NeedsPassword);
  EXPECT_EQ(web.PersianText, "fa");
  EXPECT_EQ(web.ArabicText, "ar");
  EXPECT_EQ(web.EnglishText, "en");

  TDigitalResourcesRec dr;
  // An active byte, a 130-character guest URL, three more strings, four search-flag bytes and
  // seven display-flag bytes.
  Reply({0, 0,
         Wire().u8(1).str(std::string(130, 'g')).str("m").str("u").str("p").raw("\x01\x02\x03\x04")
             .raw("ABCDEFG")});
  ASSERT_EQ(GetDigitalResourcesInf(1, dr), kDone);
  EXPECT_EQ(dr.Active, 1);
  // The URL is kept to 128 characters while the later fields still line up, so all 130 bytes were
  // skipped.
  EXPECT_EQ(dr.GuestURL, std::string(128, 'g'));
  EXPECT_EQ(dr.BrokerPassword, "p");
  EXPECT_EQ(dr.SearchFlags, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(dr.DisplayFlags[6], 'G');

  std::vector<TCircServerEntry> circ;
  // Param gives 2 name and path pairs; the 120-character path of the first is kept to 100.
  Reply({2, 0, Wire().str("one").str(std::string(120, 'h')).str("two").str("")});
  ASSERT_EQ(GetCircServerList(1, circ), kDone);
  ASSERT_EQ(circ.size(), 2u);
  EXPECT_EQ(circ[0].Path, std::string(100, 'h'));
  EXPECT_EQ(circ[1].Name, "two");
  // 301 entries of two empty strings (2 bytes each) fill the 602 bytes exactly, yet the read
  // fails: the count alone is over the limit.
  Reply({301, 0, Wire().fill(602, 0)});
  EXPECT_EQ(GetCircServerList(1, circ), kFailed);
  EXPECT_TRUE(circ.empty());
  ExpectClientError(TakeMessages(), 295);
  // Saving more than can be read back is refused before anything is sent.
  const size_t sent = RequestCount();
  // The same count of 301 that the read above refused fails here with client error 296 before
  // anything is sent.
  std::vector<TCircServerEntry> many(301);
  EXPECT_EQ(SaveCircServerList(1, many), kFailed);
  ExpectClientError(TakeMessages(), 296);
  // 251 schemes are refused the same way, with client error 142.
  std::vector<TAccessScheme> schemes(251);
  EXPECT_EQ(SaveAccessSchemes(1, schemes), kFailed);
  ExpectClientError(TakeMessages(), 142);
  EXPECT_EQ(RequestCount(), sent);

  std::string path = "old";
  Reply({0, 0, Wire().str("\\\\SERVER\\TAVISK\\")});
  EXPECT_EQ(GetServerPath(1, path), kDone);
  EXPECT_EQ(path, "\\\\SERVER\\TAVISK\\");
  // Without data there is no folder to work in: a failure, not a folder of "".
  EXPECT_EQ(GetServerPath(1, path), kFailed);
  ExpectClientError(TakeMessages(), 158);
  // The failure clears the previous folder to an empty string.
  EXPECT_EQ(path, "");

  // CheckServerPath: 128 is its special outcome, shown by nobody.
  Refuse(128);
  EXPECT_EQ(CheckServerPath(1, "X", 1), kSpecial);
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(RepliesTest, TermBankAndWordListReadings) {
  std::vector<TTextBankEntry> banks;
  uint16_t version = 0;
  // Param gives 2 banks; LongParam's low half, 41, is the list version. Each bank is a 16-bit id,
  // a direction byte, a length-prefixed name, then eval type, separator, unique, sorted and
  // precious bytes, and a 16-bit count.
  Reply({2, LongOf(41, 0),
         Wire().u16(3).u8(1).str("~bank").u8(4).u8('-').u8(1).u8(0).u8(30).u16(1234)
             .u16(4).u8(0).str("").u8(0).u8(0).u8(0).u8(1).u8(10).u16(0)});
  ASSERT_EQ(GetTextBankList(1, banks, version), kDone);
  EXPECT_EQ(version, 41);
  ASSERT_EQ(banks.size(), 2u);
  EXPECT_EQ(banks[0].BankID, 3);
  EXPECT_EQ(banks[0].Direction, 1);
  EXPECT_EQ(banks[0].Name, "~bank");
  EXPECT_EQ(banks[0].EvalType, 4);
  EXPECT_EQ(banks[0].Separator, '-');
  EXPECT_EQ(banks[0].Unique, 1);
  EXPECT_EQ(banks[0].Sorted, 0);
  EXPECT_EQ(banks[0].Precious, 30);
  EXPECT_EQ(banks[0].Count, 1234);
  EXPECT_EQ(banks[1].Name, "");
  EXPECT_EQ(banks[1].Sorted, 1);
  // Three banks are announced but the data stops inside the first, so the list is emptied, the
  // version reads 0 and client error 160 is shown.
  Reply({3, LongOf(42, 0), Wire().u16(3).u8(1).str("x")});
  EXPECT_EQ(GetTextBankList(1, banks, version), kFailed);
  EXPECT_TRUE(banks.empty());
  EXPECT_EQ(version, 0);
  ExpectClientError(TakeMessages(), 160);

  // Two blocks: the offsets, then the text of the remaining length.
  TWordList list;
  // Three offsets, 0, 4 and 6, take 6 bytes; the 9 bytes after them are the text: "\x03the" (4
  // bytes), "\x01a" (2) and "\x09an" (3).
  Reply({3, 0, Wire().u16(0).u16(4).u16(6).raw("\x03" "the\x01" "a\x09" "an")});
  ASSERT_EQ(GetWordList(1, 0, list), kDone);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Offsets, (std::vector<uint16_t>{0, 4, 6}));
  // Text holds all the data after the offsets block.
  EXPECT_EQ(list.Text.size(), 9u);
  EXPECT_EQ(list.Word(0), "the");
  EXPECT_EQ(list.Word(1), "a");
  EXPECT_EQ(list.Word(2), "an");  // its length byte says 9: cut at the end of the block
  // An index past Count gives an empty word.
  EXPECT_EQ(list.Word(3), "");
  // An offsets block that does not fit in the data.
  Reply({5, 0, Wire().u16(0).u16(1).u16(2)});
  EXPECT_EQ(GetWordList(1, 0, list), kFailed);
  EXPECT_TRUE(list.Offsets.empty());
  ExpectClientError(TakeMessages(), 153);
}

TEST_F(RepliesTest, ImportDefinitionReadings) {
  TImportDefLists lists;
  uint16_t error = 0;
  // Three list counts: Param 1 for list 0, LongParam's low half 0 for list 1 and its high half 2
  // for list 2. The data starts with the version 77, then each entry is a name and a 16-bit
  // number: iso/1, d1/2, d2/3.
  Reply({1, LongOf(0, 2), Wire().u16(77).str("iso").u16(1).str("d1").u16(2).str("d2").u16(3)});
  ASSERT_EQ(GetImportDefLists(1, lists, error), kDone);
  EXPECT_EQ(lists.Version, 77);
  ASSERT_EQ(lists.Lists[0].size(), 1u);
  EXPECT_EQ(lists.Lists[0][0].Name, "iso");
  EXPECT_TRUE(lists.Lists[1].empty());
  ASSERT_EQ(lists.Lists[2].size(), 2u);
  EXPECT_EQ(lists.Lists[2][1].Number, 3);

  TIsoImportDef iso;
  // Number 2, the name, separator '^', two bytes of 1, content kind 4, and a 16-bit field table
  // number 12.
  Reply({0, 0, Wire().u16(2).str("ISO method").u8('^').u8(1).u8(1).u8(4).u16(12)});
  ASSERT_EQ(GetIsoImportDef(1, 77, 2, iso, error), kDone);
  EXPECT_EQ(iso.Number, 2);
  EXPECT_EQ(iso.Name, "ISO method");
  EXPECT_EQ(iso.Separator, '^');
  EXPECT_EQ(iso.ContentKind, 4);
  EXPECT_EQ(iso.FieldTable, 12);

  TTextImportDef text;
  Wire header_start;
  // A length-prefixed "*** " padded with 16 zero bytes, 21 bytes in all, sent as the header-start
  // block.
  header_start.str("*** ").fill(16, 0);
  Reply({0, 0,
         Wire().u16(5).str("Tagged").u16(900).raw(std::string(header_start.bytes.begin(),
                                                               header_start.bytes.end()))
             .u8(2).u8(1).u8(3).u8(5).u8('$').u8(2).u8(0).u8(0).u16(13)});
  ASSERT_EQ(GetTextImportDef(1, 77, 5, text, error), kDone);
  EXPECT_EQ(text.HeaderField, 900);
  // HeaderStart keeps the raw block, so its first byte is the length 4 and the second is the first
  // '*'.
  EXPECT_EQ(text.HeaderStart[0], 4);
  EXPECT_EQ(text.HeaderStart[1], '*');
  EXPECT_EQ(text.HeaderLines, 2);
  EXPECT_EQ(text.ContentColumn, 5);
  EXPECT_EQ(text.Separator, '$');
  EXPECT_EQ(text.Standard, 2);
  EXPECT_EQ(text.FieldTable, 13);
  EXPECT_TRUE(TakeMessages().empty());
}

// One field on the wire, with sub-fields given as (identifier, text char, MFN char).
Wire FieldOnWire(uint16_t tag, std::vector<std::array<uint8_t, 3>> subs) {
  // Tag, name, repeatable 1, a zero byte, last sub-field 'C', the two 32-bit sub-field sets, a
  // byte 1, the whole-field char '@', flags 5, and the sub-field count as one byte.
  Wire w;
  w.u16(tag).str("Title").u8(1).u8(0).u8('C').u32(0x0000000F).u32(0x00000004).u8(1).u8('@')
      .u8(5).u8(static_cast<uint8_t>(subs.size()));
  // Each sub-field takes 10 bytes: the identifier, "sub" with its length byte, direction 1, the
  // 16-bit parent tag 0x0102, the text char and the MFN char.
  for (const auto& s : subs) w.u8(s[0]).str("sub").u8(1).u16(0x0102).u8(s[1]).u8(s[2]);
  return w;
}

TEST_F(RepliesTest, GetImportFieldTableShiftsTheSubFieldBytes) {
  std::vector<TImportFieldEntry> fields;
  uint16_t error = 0;
  // Identifiers 32, 1 and 26 exercise the space case and the +64 shift; 191 as an MFN char shows
  // the shift reaching 255.
  Wire data = FieldOnWire(245, {{32, 0, 32}, {1, 2, 191}, {26, 255, 32}});
  Wire second = FieldOnWire(300, {});
  // A second field with no sub-fields follows, so the count of 2 is met.
  data.raw(std::string(second.bytes.begin(), second.bytes.end()));
  Reply({2, 0, data});
  ASSERT_EQ(GetImportFieldTable(1, 77, 11, fields, error), kDone);
  ASSERT_EQ(fields.size(), 2u);
  const TImportFieldEntry& f = fields[0];
  EXPECT_EQ(f.fld_Tag, 245);
  EXPECT_EQ(f.fld_Name, "Title");
  EXPECT_EQ(f.fld_Repeatable, 1);
  EXPECT_EQ(f.fld_LastSubField, 'C');
  EXPECT_EQ(f.fld_SubFieldSet, 0x0Fu);
  EXPECT_EQ(f.fld_RightSubFieldSet, 0x04u);
  EXPECT_EQ(f.fld_WholeSubFieldChar, '@');
  EXPECT_EQ(f.fld_Flags, 5);
  ASSERT_EQ(f.SubFields.size(), 3u);
  // A space becomes "@", any other value goes up by 64: 1 is "A", 26 is "Z".
  EXPECT_EQ(f.SubFields[0].sf_Char, 64);
  EXPECT_EQ(f.SubFields[1].sf_Char, 65);
  EXPECT_EQ(f.SubFields[2].sf_Char, 'Z');
  EXPECT_EQ(f.SubFields[0].sf_TextChar, 64);  // 0 goes up by 64 too
  EXPECT_EQ(f.SubFields[0].sf_MFNChar, 64);
  EXPECT_EQ(f.SubFields[1].sf_TextChar, 66);
  EXPECT_EQ(f.SubFields[1].sf_MFNChar, 255);
  EXPECT_EQ(f.SubFields[1].sf_Name, "sub");
  EXPECT_EQ(f.SubFields[1].sf_Dir, 1);
  EXPECT_EQ(f.SubFields[1].sf_ParentTag, 0x0102);
  EXPECT_TRUE(fields[1].SubFields.empty());

  struct Broken {
    const char* name;
    uint16_t count;
    std::vector<uint8_t> data;
  } broken[] = {
      {"501 fields", 501, Wire().fill(501 * 18, 0)},
      {"28 sub-fields", 1, FieldOnWire(1, std::vector<std::array<uint8_t, 3>>(28, {1, 0, 0}))},
      {"a sub-field missing", 1,
       [] {
         Wire w = FieldOnWire(1, {{1, 0, 0}, {2, 0, 0}});
         // With 10 bytes per sub-field, dropping the last 9 leaves only the identifier byte of the
         // second one.
         w.bytes.resize(w.bytes.size() - 9);
         return std::vector<uint8_t>(w);
       }()},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    Reply({b.count, 0, b.data});
    EXPECT_EQ(GetImportFieldTable(1, 77, 11, fields, error), kFailed);
    EXPECT_TRUE(fields.empty());
    // A malformed reply is not a refusal, so the error output stays 0.
    EXPECT_EQ(error, 0);
    ExpectClientError(TakeMessages(), 280);
  }
}

// The first refusal finds an output already holding a name, and the second a filled info; both
// outputs are cleared.
TEST_F(RepliesTest, ARefusalClearsWhatAnEarlierCallReturned) {
  std::vector<std::string> names{"stale"};
  Refuse(86);
  EXPECT_EQ(GetUserNames(1, 1, 5, names), kFailed);
  EXPECT_TRUE(names.empty());
  TServerDBInfo info;
  info.LatinName = "stale";
  info.ChildIDs = {1};
  Refuse(6);
  EXPECT_EQ(GetDBInfo(1, 9, info), kFailed);
  EXPECT_TRUE(info.LatinName.empty());
  EXPECT_TRUE(info.ChildIDs.empty());
  // Neither 86 nor 6 is left to these operations' callers, so each refusal is shown once.
  EXPECT_EQ(TakeMessages().size(), 2u);
}

}  // namespace
}  // namespace orv::test
