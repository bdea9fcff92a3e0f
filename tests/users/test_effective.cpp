// Effective rights against the real server: users at each level, with and without rights,
// schemes with options on and off, the flags on a network and on a personal-library server,
// and why each option is as it is.
#include <gtest/gtest.h>

#include "fixture.h"
#include "users/effective_rights.h"
#include "users/server_users.h"

namespace orv::test {
namespace {

// The options (numbers from 1) of the scheme dialog's list.
TOptionSet OptionsOf(std::initializer_list<int> numbers) {
  TOptionSet set{};
  for (int n : numbers) SetOptionBit(set, kSchemeOptions[static_cast<size_t>(n - 1)].bit, true);
  return set;
}

std::vector<int> GrantedNumbers(const TEffectiveCell& cell) {
  std::vector<int> out;
  for (size_t i = 0; i < kSchemeOptionCount; ++i) {
    if (cell.options[i].granted) out.push_back(static_cast<int>(i + 1));
  }
  return out;
}

class EffectiveTest : public UsersServerTest {
 protected:
  // The demo's schemes (1 SEARCH: options 1 and 2; 2 FULL ACCESS: all) and two more:
  // 3 ENTRY grants options 2 and 13 only, 4 NONE grants nothing.
  void SetUp() override {
    UsersServerTest::SetUp();
    std::vector<TAccessScheme> schemes;
    ASSERT_EQ(GetAccessSchemes(1, schemes), kDone);
    TAccessScheme entry{3, "YRTNE", {}};
    entry.Options = OptionsOf({2, 13});
    TAccessScheme none{4, "ENON", {}};
    schemes.push_back(entry);
    schemes.push_back(none);
    ASSERT_EQ(SaveAccessSchemes(1, schemes), kDone);
  }

  void AddServerUser(const std::string& name, uint8_t level, uint8_t flags,
                     std::vector<TUserRight> rights) {
    uint16_t number = 0, error = 0;
    ASSERT_EQ(AddUser(1, name, TScrambledPassword::From(""), level, flags, rights, number, error),
              kDone)
        << name << " " << error;
  }

  static const TEffectiveUser& UserNamed(const TEffectiveRights& r, const std::string& name) {
    for (const TEffectiveUser& u : r.users) {
      if (u.name == name) return u;
    }
    ADD_FAILURE() << "no user " << name;
    static TEffectiveUser none;
    return none;
  }
  static const TEffectiveCell& CellOf(const TEffectiveUser& u, uint16_t db) {
    for (const TEffectiveCell& c : u.cells) {
      if (c.db_id == db) return c;
    }
    ADD_FAILURE() << "no database " << db << " for " << u.name;
    static TEffectiveCell none;
    return none;
  }
};

// Every level with the scheme that grants everything in database 1 and no right in
// database 2: the level bounds the options to one preset, "نامحدود" grants everything
// everywhere.
TEST_F(EffectiveTest, EachLevelReachesItsPreset) {
  struct Case {
    const char* name;
    uint8_t level;
    size_t in_db1;
    const char* summary1;
    size_t in_db2;
  };
  const Case cases[] = {
      {"L0", 0, 3, "جستجو و ملاحظه گزارشهاي آماده شده", 0},
      {"L64", 64, 11, "گزارش گيري کامل", 0},
      {"L128", 128, 15, "ورود اطلاعات", 0},
      {"L192", 192, 25, "تمام", 0},
      {"L255", 255, 25, "تمام", 25},
      {"L100", 100, 11, "گزارش گيري کامل", 0},  // read back as the level "کم"
  };
  for (const Case& c : cases) AddServerUser(c.name, c.level, 0, {{1, 2, 0}});
  const TEffectiveRights r = ReadEffectiveRights(std::nullopt, std::nullopt, kMaxServerUsers);
  ASSERT_EQ(r.databases.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TEffectiveUser& u = UserNamed(r, c.name);
    const TEffectiveCell& db1 = CellOf(u, 1);
    const TEffectiveCell& db2 = CellOf(u, 2);
    EXPECT_EQ(db1.Granted(), c.in_db1);
    EXPECT_EQ(CellSummary(db1), c.summary1);
    EXPECT_EQ(db2.Granted(), c.in_db2);
    EXPECT_EQ(CellSummary(db2), c.in_db2 ? "تمام" : "بدون اختيار");
    for (const TRightVerdict& v : db1.options) {
      if (c.level == 255) {
        EXPECT_EQ(v.cause, TRightCause::kUnlimitedLevel);
      } else {
        EXPECT_EQ(v.cause, v.granted ? TRightCause::kSchemeGrants : TRightCause::kLevelCeiling);
      }
    }
    for (const TRightVerdict& v : db2.options) {
      EXPECT_EQ(v.cause, c.level == 255 ? TRightCause::kUnlimitedLevel : TRightCause::kNoRight);
    }
  }
  // The demo's users are there too: the reader searches with the scheme SEARCH.
  const TEffectiveCell& reader = CellOf(UserNamed(r, "READER"), 2);
  EXPECT_EQ(GrantedNumbers(reader), (std::vector<int>{1, 2}));
  EXPECT_EQ(CellSummary(reader), "جستجو");
  EXPECT_EQ(reader.scheme_caption, "SEARCH");
}

// A scheme's options on and off, a scheme the server does not have, rights in databases the
// server does not list, and the flags.
TEST_F(EffectiveTest, SchemesOptionsAndFlagsDecide) {
  AddServerUser("ENTRY", 192, kUserMultipleStations | kUserWebDataEntry,
                {{1, 3, 0}, {2, 4, 0}, {77, 2, 0}});
  AddServerUser("GHOST", 192, kUserWebDataEntry, {{1, 99, 0}});
  AddServerUser("LOWENTRY", 64, kUserWebDataEntry, {{1, 3, 0}});
  const TEffectiveRights r = ReadEffectiveRights(std::nullopt, std::nullopt, kMaxServerUsers);

  const TEffectiveUser& entry = UserNamed(r, "ENTRY");
  const TEffectiveCell& e1 = CellOf(entry, 1);
  EXPECT_EQ(GrantedNumbers(e1), (std::vector<int>{2, 13}));
  EXPECT_EQ(e1.options[0].cause, TRightCause::kSchemeDenies);
  EXPECT_EQ(e1.options[12].cause, TRightCause::kSchemeGrants);
  EXPECT_TRUE(e1.web_entry.granted);
  EXPECT_EQ(CellSummary(e1), "2 اختيار از 25");
  const TEffectiveCell& e2 = CellOf(entry, 2);
  EXPECT_EQ(e2.Granted(), 0u);
  EXPECT_EQ(e2.options[1].cause, TRightCause::kSchemeDenies);
  EXPECT_EQ(e2.web_entry.cause, TRightCause::kNoDataEntry);
  EXPECT_TRUE(entry.several_stations.granted);
  ASSERT_EQ(entry.other_rights.size(), 1u);
  EXPECT_EQ(entry.other_rights[0].DBID, 77);

  const TEffectiveCell& g1 = CellOf(UserNamed(r, "GHOST"), 1);
  EXPECT_FALSE(g1.scheme_known);
  EXPECT_EQ(g1.Granted(), 0u);
  EXPECT_EQ(g1.options[0].cause, TRightCause::kUnknownScheme);
  EXPECT_EQ(UserNamed(r, "GHOST").several_stations.cause, TRightCause::kFlagOff);

  // The level "کم" does not reach data entry, so neither does the web.
  const TEffectiveCell& l1 = CellOf(UserNamed(r, "LOWENTRY"), 1);
  EXPECT_EQ(GrantedNumbers(l1), (std::vector<int>{2}));
  EXPECT_EQ(l1.options[12].cause, TRightCause::kLevelCeiling);
  EXPECT_EQ(l1.web_entry.cause, TRightCause::kNoDataEntry);

  // "Why" names the level, the scheme and each option's cause.
  const std::vector<std::string> why = ExplainCell(UserNamed(r, "LOWENTRY"), l1, "PARENT DEMO (1)");
  ASSERT_EQ(why.size(), 3 + kSchemeOptionCount + 2);
  EXPECT_EQ(why[1], "سطح دسترسي: کم");
  EXPECT_EQ(why[2], "نوع دستيابي: «ENTRY» (کد 3)");
  EXPECT_EQ(why[3 + 12],
            "ندارد: وارد نمودن اطلاعات جديد در فايل تدوين (سطح دسترسي «کم» تنها به اختيارات "
            "«گزارش گيري کامل» ميرسد)");
  EXPECT_EQ(why[3 + 1], "دارد: جستجو در پايگاه اطلاعات (نوع دستيابي «ENTRY» آن را دارد)");
  EXPECT_EQ(why.back(),
            "ندارد: امکان ورود اطلاعات از طريق اينترنت (اختيار «وارد نمودن اطلاعات جديد در "
            "فايل تدوين» را در اين پايگاه ندارد)");
}

// On a personal-library server neither flag grants anything.
TEST_F(EffectiveTest, PersonalServerServesOneStationAndNoWeb) {
  AddServerUser("ENTRY", 255, kUserMultipleStations | kUserWebDataEntry, {});
  SetServerKind(0);
  const TEffectiveRights r = ReadEffectiveRights(std::string_view("entry"), std::nullopt, 1);
  ASSERT_EQ(r.users.size(), 1u);
  const TEffectiveUser& u = r.users[0];
  EXPECT_EQ(u.name, "ENTRY");
  EXPECT_TRUE(r.personal_server);
  EXPECT_EQ(u.several_stations.cause, TRightCause::kPersonalServer);
  EXPECT_EQ(CellOf(u, 1).Granted(), 25u);
  EXPECT_EQ(CellOf(u, 1).web_entry.cause, TRightCause::kPersonalServer);
}

// One user, one database; a name or a database the server does not have ends the command
// with its message.
TEST_F(EffectiveTest, FiltersAndTheirRefusals) {
  const TEffectiveRights r = ReadEffectiveRights(std::string_view("reader"), 2, kMaxServerUsers);
  ASSERT_EQ(r.users.size(), 1u);
  ASSERT_EQ(r.databases.size(), 1u);
  EXPECT_EQ(r.databases[0].DBID, 2);
  ASSERT_EQ(r.users[0].cells.size(), 1u);
  EXPECT_EQ(r.users_on_server, 2u);

  ui_.Expect(TMsgDlgType::mtError, "استفادهکننده «NOBODY» در فهرست کاربران سرور نيست.");
  EXPECT_THROW(ReadEffectiveRights(std::string_view("NOBODY"), std::nullopt, kMaxServerUsers),
               EAbort);
  ui_.Expect(TMsgDlgType::mtError, "پايگاه شماره 9 در فهرست پايگاههاي سرور نيست.");
  EXPECT_THROW(ReadEffectiveRights(std::nullopt, 9, kMaxServerUsers), EAbort);
}

}  // namespace
}  // namespace orv::test
