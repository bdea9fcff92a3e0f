// Users and schemes, server-wide settings, word lists, term banks, import definitions
// and the claims between stations, against the real program.
#include "fixture.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/byte_order.h"
#include "requests/password.h"
#include "text/cp1256.h"
#include "text/text_helpers.h"
#include "users/scheme_options.h"

namespace orv::test {
namespace {

using ListsTest = ServerTest;

// Each entry is five bytes: the database word, the scheme word and a constant byte 7. For {{1, 2},
// {4, 1}} that gives 10 bytes, which AddUser turns back into an entry count of 2 by dividing by 5.
std::vector<uint8_t> Rights(std::initializer_list<std::pair<uint16_t, uint16_t>> entries) {
  TPayloadWriter w;
  for (auto [db, scheme] : entries) w.Word(db).Word(scheme).Byte(7);
  return w.Take();
}

// The name, the scrambled password and the raw rights bytes travel in the payload. The entry
// count, flags and level go in the request parameters. The returned Param is the new user's number
// or a refusal code, as the tests below expect.
TRequestRec AddUser(Client& c, const std::string& name, const std::string& password,
                    uint8_t flags, uint8_t level, const std::vector<uint8_t>& rights) {
  TPayloadWriter w;
  w.ShortStr(name).ShortStr(ScramblePassword(password)).Bytes(rights.data(), rights.size());
  return c.Call(rq::kAddUser, static_cast<uint16_t>(rights.size() / 5), flags, level, w.Take());
}

// Calls with 1 and 1000, then reads as many names of up to 30 characters as Param reports. A reply
// holding fewer names than Param claims makes in.Short() true and fails the expectation.
std::vector<std::string> UserNames(Client& c) {
  TRequestRec r = c.Call(rq::kGetUserNames, 1, 1000);
  EXPECT_FALSE(r.Refused());
  std::vector<std::string> names;
  TReplyReader in(r.Data.get());
  for (int i = 0; i < r.Param; ++i) names.push_back(in.ReadShortStr(30));
  EXPECT_FALSE(in.Short());
  return names;
}

TEST_F(ListsTest, UsersRightsAndPasswords) {
  Client c;
  Open(c);
  ASSERT_FALSE(c.Call(rq::kSetAdminConcurrent, 1).Refused());
  // The user list is claimed for editing before any user is added; ClaimsBetweenTwoConnections
  // shows another station's claim makes AddUser fail with 141.
  EXPECT_EQ(c.Call(rq::kBeginUsersEdit).Param, 0);

  TRequestRec added = AddUser(c, "ALI", "pw1", 3, 192, Rights({{1, 2}, {4, 1}}));
  ASSERT_FALSE(added.Refused()) << added.Param;
  EXPECT_EQ(added.Param, 1);
  EXPECT_EQ(AddUser(c, "BAHAR", "", 0, 0, {}).Param, 2);
  // "ali" collides with "ALI", so the server compares user names without regard to case.
  EXPECT_EQ(AddUser(c, "ali", "x", 0, 0, {}).Param, 84);
  EXPECT_EQ(AddUser(c, "Administrator", "x", 0, 0, {}).Param, 93);
  EXPECT_EQ(UserNames(c), (std::vector<std::string>{"ALI", "BAHAR"}));

  TRequestRec info = c.Call(rq::kGetUserInfo, 1);
  ASSERT_FALSE(info.Refused());
  EXPECT_EQ(info.Param, 2);
  // Flags sit in the low 16 bits and the level in the high 16: 3 | (192 << 16). Param 2 is the
  // number of rights entries.
  EXPECT_EQ(info.LongParam, 3u | (192u << 16));
  std::vector<uint8_t> data = DataOf(info);
  std::vector<uint8_t> rights = Rights({{1, 2}, {4, 1}});
  // Four bytes precede the rights entries in the reply, and the entries come back exactly as
  // AddUser sent them.
  ASSERT_EQ(data.size(), 4 + rights.size());
  EXPECT_TRUE(std::equal(rights.begin(), rights.end(), data.begin() + 4));
  EXPECT_EQ(c.Call(rq::kGetUserInfo, 3).Param, 86);

  // The user logs in with its password; the server knows it only as a digest.
  Client u;
  ASSERT_TRUE(u.Connect(server_.port()));
  // A wrong password comes back with a low byte of 0.
  EXPECT_EQ(u.Login("wrong", "ALI").Param & 0xFF, 0);
  TRequestRec in = u.Login("pw1", "ALI");
  // A successful login packs the level in the high byte and the user number in the low byte: (192
  // << 8) | 1.
  EXPECT_EQ(in.Param, (192 << 8) | 1);
  u.ReadList();
  EXPECT_EQ(u.Call(rq::kGetUserNames, 1, 10).Param, 123);  // not an administrator

  TPayloadWriter upd;
  // The update carries a name, flags and level but no rights entries. Afterwards GetUserInfo
  // reports Param 0 where it reported 2 before.
  upd.ShortStr("ALIREZA").Byte(1).Byte(64);
  EXPECT_EQ(c.Call(rq::kUpdateUser, 0, 1, upd.Take()).Param, 1);
  TPayloadWriter dup;
  dup.ShortStr("BAHAR").Byte(0).Byte(0);
  EXPECT_EQ(c.Call(rq::kUpdateUser, 0, 1, dup.Take()).Param, 84);
  info = c.Call(rq::kGetUserInfo, 1);
  EXPECT_EQ(info.Param, 0);
  EXPECT_EQ(info.LongParam, 1u | (64u << 16));

  TPayloadWriter pw;
  pw.ShortStr("ALIREZA").ShortStr(ScramblePassword("new password"));
  EXPECT_FALSE(c.Call(rq::kChangeUserPassword, 1, 0, pw.Take()).Refused());
  // A fresh connection is opened so the new password is checked by a new login.
  ASSERT_TRUE(u.Connect(server_.port()));
  EXPECT_NE(u.Login("new password", "ALIREZA").Param & 0xFF, 0);

  // The administrator password cannot be removed while users exist.
  TPayloadWriter empty;
  empty.ShortStr("");
  // An empty administrator password is refused with 90 because ALIREZA still exists.
  EXPECT_EQ(c.Call(rq::kSetAdminPassword, 0, 0, empty.Take()).Param, 90);

  // The archive user follows the user's name.
  TPayloadWriter repo;
  repo.ShortStr("ALIREZA").ShortStr("arch").ShortStr("pass");
  EXPECT_FALSE(c.Call(rq::kSetUserRepositoryInf, 0, 0, repo.Take()).Refused());
  TPayloadWriter ask;
  // Asked in lower case, the mapping stored under "ALIREZA" is still found.
  ask.ShortStr("alireza");
  TRequestRec mapping = c.Call(rq::kGetUserRepositoryInf, 0, 0, ask.Take());
  TReplyReader got(mapping.Data.get());
  EXPECT_EQ(got.ReadShortStr(30), "arch");
  EXPECT_EQ(got.ReadShortStr(30), "pass");
  TPayloadWriter nobody;
  nobody.ShortStr("NOBODY");
  EXPECT_EQ(c.Call(rq::kGetUserRepositoryInf, 0, 0, nobody.Take()).Param, 91);

  TPayloadWriter del;
  del.ShortStr("BAHAR");
  // The first parameter is a user number that must match the name in the payload. Number 1 is
  // ALIREZA, so naming BAHAR with it is refused with 88.
  EXPECT_EQ(c.Call(rq::kDeleteUser, 1, 0, del.Take()).Param, 88);  // names user 1
  TPayloadWriter del2;
  del2.ShortStr("BAHAR");
  EXPECT_FALSE(c.Call(rq::kDeleteUser, 2, 0, del2.Take()).Refused());
  EXPECT_EQ(UserNames(c), std::vector<std::string>{"ALIREZA"});
  EXPECT_FALSE(c.Call(rq::kEndUsersEdit).Refused());

  // Malformed payloads are refused, never half applied.
  EXPECT_EQ(c.Call(rq::kAddUser, 3, 0, 0, {3, 'X', 'Y', 'Z', 0}).Param, 7);
  EXPECT_EQ(UserNames(c).size(), 1u);
}

// A root with no saved schemes reports one scheme per entry of kSchemePresets, numbered from 1 in
// order.
TEST_F(ListsTest, ANewRootStartsWithTheOptionsDialogsPresetsAsSchemes) {
  Client c;
  Open(c);
  TRequestRec schemes = c.Call(rq::kGetAccessSchemes);
  ASSERT_FALSE(schemes.Refused());
  ASSERT_EQ(schemes.Param & 0xFF, kSchemePresets.size());
  TReplyReader in(schemes.Data.get());
  // These names must stay in the same order as kSchemePresets, since entry i is compared with
  // PresetChecks(i).
  const char* names[] = {"تمام",           "جستجو",           "جستجو و گزارشهاي آماده شده",
                         "گزارشگيري از فايل اصلي", "گزارش گيري کامل", "ورود اطلاعات"};
  for (size_t i = 0; i < kSchemePresets.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(in.ReadWord(), i + 1);
    // Named as the schemes window names a Persian scheme.
    EXPECT_EQ(DecodeServerText(true, in.ReadShortStr(30)), "~" + Utf8ToCp1256(names[i]));
    const TOptionSet set = SetOf(PresetChecks(i));
    // Each scheme carries 10 option bytes, which must equal the option set built from the preset's
    // checks.
    std::vector<uint8_t> options(10);
    in.ReadBytes(options.data(), options.size());
    EXPECT_EQ(options, std::vector<uint8_t>(set.begin(), set.end()));
  }
  EXPECT_FALSE(in.Short());
}

TEST_F(ListsTest, SchemesAndSettings) {
  Client c;
  Open(c);
  TPayloadWriter s;
  // A scheme record is a number word, a short-string name and exactly 10 option bytes. The reply
  // returns the name bytes unchanged.
  s.Word(1).ShortStr("~\x90\x92").Bytes("\x03\0\0\0\0\0\0\0\0\0", 10);
  s.Word(2).ShortStr("FULL").Bytes("\xFF\xFF\xFF\x01\0\0\0\0\0\0", 10);
  ASSERT_FALSE(c.Call(rq::kSaveAccessSchemes, 2, 0, s.Take()).Refused());
  TRequestRec schemes = c.Call(rq::kGetAccessSchemes);
  EXPECT_EQ(schemes.Param & 0xFF, 2);
  TReplyReader in(schemes.Data.get());
  EXPECT_EQ(in.ReadWord(), 1);
  EXPECT_EQ(in.ReadShortStr(30), "~\x90\x92");
  in.Skip(10);
  EXPECT_EQ(in.ReadWord(), 2);
  TPayloadWriter dup;
  // Both records use number 1, and the whole save is refused with 83.
  dup.Word(1).ShortStr("A").Bytes("\0\0\0\0\0\0\0\0\0\0", 10).Word(1).ShortStr("B").Bytes("\0\0\0\0\0\0\0\0\0\0", 10);
  EXPECT_EQ(c.Call(rq::kSaveAccessSchemes, 2, 0, dup.Take()).Param, 83);

  TPayloadWriter names;
  // The first string is stored as one of the centre's names and the second as the other. The
  // identity seen by an unauthenticated connection lists the second string first.
  names.ShortStr("\xEE\x97\x91").ShortStr("New Centre");
  ASSERT_FALSE(c.Call(rq::kSetCenterNames, 0, 0, names.Take()).Refused());
  ASSERT_FALSE(c.Call(rq::kSetCenterKind, 3).Refused());
  Client other;
  ASSERT_TRUE(other.Connect(server_.port()));
  TRequestRec identity = other.Identity();
  TReplyReader id(identity.Data.get());
  EXPECT_EQ(id.ReadShortStr(80), "New Centre");
  EXPECT_EQ(id.ReadShortStr(80), "\xEE\x97\x91");
  // A 60-character string and one byte are skipped; the byte after them holds the kind set to 3.
  id.ReadShortStr(60);
  id.ReadByte();
  EXPECT_EQ(id.ReadByte(), 3);

  TPayloadWriter web;
  web.ShortStr("fa").ShortStr("fa").ShortStr("en");
  // The first request parameter comes back as the reply's Param, and the third string is read back
  // from the third slot.
  ASSERT_FALSE(c.Call(rq::kSetWebAccess, 1, 0, web.Take()).Refused());
  TRequestRec w = c.Call(rq::kGetWebAccess);
  EXPECT_EQ(w.Param, 1);
  TReplyReader wr(w.Data.get());
  wr.ReadShortStr(255);
  wr.ReadShortStr(255);
  EXPECT_EQ(wr.ReadShortStr(255), "en");

  TPayloadWriter dr;
  dr.Byte(1).ShortStr("http://g").ShortStr("http://m").ShortStr("broker").ShortStr("pw");
  dr.Bytes("\1\0\1\0", 4).Bytes("\1\1\0\0\1\0\1", 7);
  std::vector<uint8_t> record = dr.Take();
  // The digital-resources record is stored and returned byte for byte. A three-byte payload that
  // does not fit the record is refused with 7.
  ASSERT_FALSE(c.Call(rq::kSetDigitalResourcesInf, 0, 0, record).Refused());
  EXPECT_EQ(DataOf(c.Call(rq::kGetDigitalResourcesInf)), record);
  EXPECT_EQ(c.Call(rq::kSetDigitalResourcesInf, 0, 0, {1, 5, 'x'}).Param, 7);

  TPayloadWriter circ;
  circ.ShortStr("Main").ShortStr("http://circ/").ShortStr("Branch").ShortStr("");
  // Each circulation server is a name followed by an address, so four strings make a count of 2.
  ASSERT_FALSE(c.Call(rq::kSaveCircServerList, 2, 0, circ.Take()).Refused());
  TRequestRec list = c.Call(rq::kGetCircServerList);
  EXPECT_EQ(list.Param, 2);
  // A count of 301 with no payload is refused with 7.
  EXPECT_EQ(c.Call(rq::kSaveCircServerList, 301).Param, 7);

  // The installation directory and its probe.
  TRequestRec server_path = c.Call(rq::kGetServerPath);
  TReplyReader sp(server_path.Data.get());
  std::string install = sp.ReadShortStr(255);
  // The installation directory is the root's install folder, with a trailing '/'.
  EXPECT_EQ(install, root() + "/install/");
  WriteProbe(install + "DBLUSER/", 777);
  TPayloadWriter p1, p2;
  p1.ShortStr("X:\\TAVISK\\");
  p2.ShortStr("X:\\TAVISK\\");
  // The path sent is not the real installation directory, yet probe 777 passes and 778 is refused
  // with 128. So the outcome here follows the probe number written under DBLUSER.
  EXPECT_FALSE(c.Call(rq::kCheckServerPath, 777, 0, p1.Take()).Refused());
  EXPECT_EQ(c.Call(rq::kCheckServerPath, 778, 0, p2.Take()).Param, 128);
}

TEST_F(ListsTest, WordListsAndTermBanks) {
  Client c;
  Open(c);
  // Word list 1: "A", "THE" (offsets 0 and 2).
  std::vector<uint8_t> block = {0, 0, 2, 0, 1, 'A', 3, 'T', 'H', 'E'};
  // The second parameter 6 is the length of the string part after the two offset words: 1+1 for
  // "A" plus 1+3 for "THE". A 7 in the next check disagrees with the block and is refused.
  ASSERT_FALSE(c.Call(rq::kSaveWordList, 2, 6, 1, block).Refused());
  TRequestRec got = c.Call(rq::kGetWordList, 1);
  EXPECT_EQ(got.Param, 2);
  EXPECT_EQ(DataOf(got), block);
  // Word list 0 holds nothing and reports 0 entries.
  EXPECT_EQ(c.Call(rq::kGetWordList, 0).Param, 0);
  std::vector<uint8_t> bad = {0, 0, 5, 0, 1, 'A', 3, 'T', 'H', 'E'};  // offset 5 overruns
  EXPECT_EQ(c.Call(rq::kSaveWordList, 2, 6, 1, bad).Param, 7);
  EXPECT_EQ(c.Call(rq::kSaveWordList, 2, 7, 1, block).Param, 7);  // lengths disagree
  // Both refused saves left the earlier block untouched.
  EXPECT_EQ(DataOf(c.Call(rq::kGetWordList, 1)), block);

  TRequestRec banks = c.Call(rq::kGetTextBankList);
  // The text-bank list's version is carried in the low half of LongParam, and every add, rename or
  // delete must quote it.
  uint16_t version = banks.LongLo();
  auto add = [&](uint16_t v, uint16_t id, const std::string& name) {
    TPayloadWriter w;
    // The bank record is an id, a flag byte, a name and four further bytes.
    w.Word(id).Byte(1).ShortStr(name).Byte(2).Byte(0).Byte(1).Byte(40);
    return c.Call(rq::kAddTextBank, v, 0, w.Take());
  };
  TRequestRec added = add(version, 12, "~BANK");
  ASSERT_FALSE(added.Refused()) << added.Param;
  EXPECT_EQ(added.Param, 12);
  EXPECT_EQ(add(version, 13, "OTHER").Param, 103);  // the list changed meanwhile
  banks = c.Call(rq::kGetTextBankList);
  EXPECT_NE(banks.LongLo(), version);
  version = banks.LongLo();
  // With the current version, reusing id 12 is still refused, with 105.
  EXPECT_EQ(add(version, 12, "AGAIN").Param, 105);

  // The bank's files exist with their headers; the list reads the files.
  std::string dbluser = root() + "/install/DBLUSER/";
  std::error_code ec;
  auto dir = platform::ReadWholeFile(dbluser + "BANK0012.DIR", ec);
  ASSERT_TRUE(dir);
  // A new bank's directory file is a 79-byte header with no terms.
  ASSERT_EQ(dir->size(), 79u);
  EXPECT_EQ(std::string(dir->begin(), dir->begin() + 29), "TIMU Term Bank Directory File");
  EXPECT_EQ((*dir)[77], 1);  // unique banks are kept sorted
  auto txt = platform::ReadWholeFile(dbluser + "BANK0012.TXT", ec);
  ASSERT_TRUE(txt);
  EXPECT_EQ(txt->size(), 25u);
  // Term entries are 6 bytes each after the header, so a file of 79 + 18 bytes is reported as 3
  // terms.
  dir->resize(79 + 3 * 6, 0);  // a client added three terms
  platform::WriteFileAtomically(dbluser + "BANK0012.DIR", dir->data(), dir->size(), ec);
  banks = c.Call(rq::kGetTextBankList);
  ASSERT_EQ(banks.Param, 1);
  TReplyReader b(banks.Data.get());
  EXPECT_EQ(b.ReadWord(), 12);
  EXPECT_EQ(b.ReadByte(), 1);
  EXPECT_EQ(b.ReadShortStr(255), "~BANK");
  b.Skip(5);
  EXPECT_EQ(b.ReadWord(), 3);

  // Renaming counts the version up by exactly one.
  TPayloadWriter rn;
  rn.ShortStr("RENAMED");
  ASSERT_FALSE(c.Call(rq::kRenameTextBank, 12, version, 0, rn.Take()).Refused());
  EXPECT_EQ(c.Call(rq::kGetTextBankList).LongLo(), static_cast<uint16_t>(version + 1));
  ++version;
  ASSERT_FALSE(c.Call(rq::kDeleteTextBank, 12, version, 0).Refused());
  EXPECT_FALSE(platform::FileExists(dbluser + "BANK0012.DIR"));
  // After the delete, claiming bank 12 is refused with 100.
  EXPECT_EQ(c.Call(rq::kBeginTextBankEdit, 12, static_cast<uint16_t>(version + 1), 0).Param, 100);
}

TEST_F(ListsTest, ClaimsBetweenTwoConnections) {
  Client a, b;
  Open(a);
  ASSERT_FALSE(a.Call(rq::kSetAdminConcurrent, 1).Refused());
  Open(b);
  uint16_t v = a.Call(rq::kGetTextBankList).LongLo();
  TPayloadWriter w;
  // A bank must exist for the bank claim in the loop below to have something to hold. The add
  // moves the version on by one.
  w.Word(1).Byte(0).ShortStr("B").Byte(0).Byte(0).Byte(0).Byte(30);
  ASSERT_FALSE(a.Call(rq::kAddTextBank, v, 0, w.Take()).Refused());
  ++v;

  struct Pair {
    // begin and end are the request codes; param and lo are passed with begin; busy is the refusal
    // another station gets while the claim is held.
    uint16_t begin, end, param, lo, busy;
  };
  for (Pair p : {Pair{rq::kBeginUsersEdit, rq::kEndUsersEdit, 0, 0, 141},
                 Pair{rq::kBeginTextBankEdit, rq::kEndTextBankEdit, 1, v, 102},
                 Pair{rq::kBeginImportDefEdit, rq::kEndImportDefEdit, 0, 0, 204},
                 Pair{rq::kBeginLabelEdit, rq::kEndLabelEdit, 0, 0, 208}}) {
    ASSERT_FALSE(a.Call(p.begin, p.param, p.lo, 0).Refused()) << p.begin;
    EXPECT_FALSE(a.Call(p.begin, p.param, p.lo, 0).Refused()) << p.begin;  // again: fine
    EXPECT_EQ(b.Call(p.begin, p.param, p.lo, 0).Param, p.busy) << p.begin;
    // Releasing a claim the caller does not hold is not refused.
    EXPECT_FALSE(b.Call(p.end, p.param).Refused());  // not b's: nothing to release
    EXPECT_EQ(b.Call(p.begin, p.param, p.lo, 0).Param, p.busy) << p.begin;
    EXPECT_FALSE(a.Call(p.end, p.param).Refused());
    // After a releases, b takes the claim, so every claim is b's when the loop ends. That is why a
    // is refused below.
    EXPECT_FALSE(b.Call(p.begin, p.param, p.lo, 0).Refused()) << p.begin;
  }
  // A claimed bank can be neither deleted nor renamed by another station, and a user
  // cannot be added while another station edits the users.
  EXPECT_EQ(a.Call(rq::kDeleteTextBank, 1, v, 0).Param, 102);
  EXPECT_EQ(AddUser(a, "X", "", 0, 0, {}).Param, 141);

  // b's claims end with its connection.
  b.Close();
  bool released = false;
  // The server releases b's claims only after it notices the closed connection. The loop polls for
  // up to 200 tries of 10 ms before giving up.
  for (int i = 0; i < 200 && !released; ++i) {
    released = !a.Call(rq::kBeginUsersEdit).Refused();
    if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(released);
  EXPECT_FALSE(a.Call(rq::kBeginTextBankEdit, 1, v, 0).Refused());
  EXPECT_FALSE(a.Call(rq::kBeginImportDefEdit).Refused());
  EXPECT_FALSE(a.Call(rq::kBeginLabelEdit).Refused());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  ASSERT_TRUE(platform::WriteFileAtomically(path, bytes.data(), bytes.size(), ec));
}

// The header occupies one full record: the signature, a 0x1A byte, then zeros. Each record is
// padded or cut to record_size. With 89 and one record the file is 178 bytes.
std::vector<uint8_t> MethodFile(size_t record_size, const std::string& signature,
                                const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> f(record_size, 0);
  std::memcpy(f.data(), signature.data(), signature.size());
  f[signature.size()] = 0x1A;
  for (auto r : records) {
    r.resize(record_size, 0);
    f.insert(f.end(), r.begin(), r.end());
  }
  return f;
}

TEST_F(ListsTest, ImportDefinitionsFromTheFolder) {
  Client c;
  Open(c);
  std::string impfdt = root() + "/install/IMPFDT/";
  // One ISO method (number 4, table 12) and one tagged-text method (number 9).
  std::vector<uint8_t> iso(89, 0);
  // The layout is the number at 0, the name's length and text at 2, '^' and 1 at 63 and 64, and
  // table 12 at 67. The reply below is the number, the name, then bytes 63 to 68:
  // 4,0,3,'I','S','O','^',1,0,0,12,0.
  PutU16(iso.data(), 4);
  iso[2] = 3;
  std::memcpy(iso.data() + 3, "ISO", 3);
  iso[63] = '^';
  iso[64] = 1;
  PutU16(iso.data() + 67, 12);
  WriteFile(impfdt + "ISO.DEF", MethodFile(89, "TIMU ISO 2709 Import Files Definiton File", {iso}));
  std::vector<uint8_t> tag(116, 0);
  PutU16(tag.data(), 9);
  PutU16(tag.data() + 63, 900);
  tag[86] = 2;
  PutU16(tag.data() + 94, 12);
  WriteFile(impfdt + "TAGTEXT.DEF",
            MethodFile(116, "TIMU Tagged Format Text Files Definiton File", {tag}));
  // Table 12: one field (tag 245) with the sub-fields "@" and "A".
  std::vector<uint8_t> table(40, 0);
  const char sig[] = "TIMU Import Field Definition Table File";
  std::memcpy(table.data(), sig, sizeof sig - 1);
  table[39] = 0x1A;
  // A count word of 1 follows the 40-byte header. Byte 47 of the 48-byte field record gives its
  // two 37-byte sub-field records.
  table.push_back(1);
  table.push_back(0);
  std::vector<uint8_t> field(48, 0);
  PutU16(field.data(), 245);
  field[47] = 2;
  table.insert(table.end(), field.begin(), field.end());
  for (uint8_t id : {uint8_t{'@'}, uint8_t{'A'}}) {
    std::vector<uint8_t> sf(37, 0);
    sf[0] = id;
    sf[35] = id;
    table.insert(table.end(), sf.begin(), sf.end());
  }
  WriteFile(impfdt + "IFDT0012.DEF", table);

  TRequestRec lists = c.Call(rq::kGetImportDefLists);
  ASSERT_FALSE(lists.Refused()) << lists.Param;
  // Param 1 and LongLo 1 match the one ISO and one tagged-text method written; LongHi 0 matches
  // the absent DBF.DEF.
  EXPECT_EQ(lists.Param, 1);
  EXPECT_EQ(lists.LongLo(), 1);
  EXPECT_EQ(lists.LongHi(), 0);
  TReplyReader l(lists.Data.get());
  // The stamp returned with the lists must accompany each later request for a definition.
  uint16_t stamp = l.ReadWord();
  EXPECT_EQ(l.ReadShortStr(60), "ISO");
  EXPECT_EQ(l.ReadWord(), 4);

  TRequestRec m = c.Call(rq::kGetIsoImportDef, stamp, 4, 0);
  ASSERT_FALSE(m.Refused());
  EXPECT_EQ(DataOf(m), (std::vector<uint8_t>{4, 0, 3, 'I', 'S', 'O', '^', 1, 0, 0, 12, 0}));
  TRequestRec t = c.Call(rq::kGetTextImportDef, stamp, 9, 0);
  ASSERT_FALSE(t.Refused());
  EXPECT_EQ(DataOf(t).size(), 2 + 1 + 2 + 21 + 8 + 2u);
  // Method 4 is an ISO method, and asking for it as a DBF method is refused with 205.
  EXPECT_EQ(c.Call(rq::kGetDBFImportDef, stamp, 4, 0).Param, 205);

  TRequestRec f = c.Call(rq::kGetImportFieldTable, stamp, 12, 0);
  ASSERT_FALSE(f.Refused()) << f.Param;
  EXPECT_EQ(f.Param, 1);
  std::vector<uint8_t> d = DataOf(f);
  // One field takes 2+1+3+8+4 = 18 bytes, and each sub-field 7. Byte 18 starts the first sub-field
  // and byte 25 the second.
  ASSERT_EQ(d.size(), 2 + 1 + 3 + 8 + 4 + 2 * (1 + 1 + 1 + 2 + 1 + 1u));
  EXPECT_EQ(GetU16(d.data()), 245);
  EXPECT_EQ(d[18], ' ');  // "@" travels as a space
  EXPECT_EQ(d[25], 1);    // "A" travels as 1
  // No IFDT0013.DEF exists, and the refusal is 10.
  EXPECT_EQ(c.Call(rq::kGetImportFieldTable, stamp, 13, 0).Param, 10);

  // A client changing a definition file makes the old stamp stale.
  tag[86] = 3;
  WriteFile(impfdt + "TAGTEXT.DEF",
            MethodFile(116, "TIMU Tagged Format Text Files Definiton File", {tag}));
  // Rewriting TAGTEXT.DEF makes the old stamp stale, and requests quoting it get 203, even for the
  // field table file, which was not rewritten.
  EXPECT_EQ(c.Call(rq::kGetTextImportDef, stamp, 9, 0).Param, 203);
  EXPECT_EQ(c.Call(rq::kGetImportFieldTable, stamp, 12, 0).Param, 203);
  uint16_t fresh = DataOf(c.Call(rq::kGetImportDefLists))[0];
  EXPECT_FALSE(c.Call(rq::kGetTextImportDef, fresh, 9, 0).Refused());

  // A damaged method file is refused.
  WriteFile(impfdt + "DBF.DEF", std::vector<uint8_t>(89, 'x'));
  // A method file without its signature makes the whole list request fail with 205.
  EXPECT_EQ(c.Call(rq::kGetImportDefLists).Param, 205);
}

}  // namespace
}  // namespace orv::test
