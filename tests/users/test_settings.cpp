// Server-wide settings against the real server: the administrator's password (error 90),
// the personal-library server's refusals, web access, the centre's names and kind following
// into the session, the digital-resources record and the circulation servers.
#include <gtest/gtest.h>

#include "fixture.h"
#include "users/server_settings.h"
#include "users/server_users.h"

namespace orv::test {
namespace {

class SettingsTest : public UsersServerTest {
 protected:
  bool AdminCanLogIn(const std::string& password) {
    LogOut();
    return LogIn(password);
  }
};

TEST_F(SettingsTest, AdministratorPassword) {
  // Different texts: the dialog stays, nothing is sent.
  ui_.Expect(TMsgDlgType::mtError, "تکرار کلمه عبور با کلمه عبور مطابقت ندارد.");
  EXPECT_EQ(ApplyAdminPassword("abc", "abd"), TApplyResult::kStayOpen);
  // Not trimmed: a space makes them differ.
  ui_.Expect(TMsgDlgType::mtError, "تکرار کلمه عبور با کلمه عبور مطابقت ندارد.");
  EXPECT_EQ(ApplyAdminPassword("abc ", "abc"), TApplyResult::kStayOpen);

  // Removing it asks first; No keeps the dialog without a message.
  ui_.Expect(TMsgDlgType::mtWarning, "تاييد حذف کلمه عبور Administrator", mrNo);
  EXPECT_EQ(ApplyAdminPassword("", ""), TApplyResult::kStayOpen);
  // Yes, with ordinary users on the server: error 90's own message, the dialog stays.
  ui_.Expect(TMsgDlgType::mtWarning, "شما در حال حذف کلمه عبور مسئول سرور (Administrator) هستيد.",
             mrYes)
      .Expect(TMsgDlgType::mtError,
              "براي اين سرور، استفاده کننده عادي تعريف شده است. حذف کلمه عبور Administrator "
              "ميسر نيست.");
  EXPECT_EQ(ApplyAdminPassword("", ""), TApplyResult::kStayOpen);
  EXPECT_TRUE(AdminCanLogIn(kPassword));

  // A new password: done, and it is the one that logs in.
  EXPECT_EQ(ApplyAdminPassword("n3w-secret", "n3w-secret"), TApplyResult::kDone);
  ui_.Expect(TMsgDlgType::mtError, "از درستي کلمه عبور مدير سيستم مطمئن شويد");
  EXPECT_FALSE(AdminCanLogIn(kPassword));
  EXPECT_TRUE(AdminCanLogIn("n3w-secret"));

  // Without ordinary users it can be removed.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(DeleteUser(1, 1, i == 0 ? "LIBRARIAN" : "READER"), kDone);
  ui_.Expect(TMsgDlgType::mtWarning, "", mrYes);
  EXPECT_EQ(ApplyAdminPassword("", ""), TApplyResult::kDone);
  EXPECT_TRUE(AdminCanLogIn(""));
}

TEST_F(SettingsTest, APersonalLibraryServerRefusesConcurrencyAndWebAtOnce) {
  SetServerKind(0);
  // Were the server asked, these refusals would show their own messages too.
  FailNext(rq::kGetAdminConcurrent, 30);
  FailNext(rq::kGetWebAccess, 30);
  ui_.Expect(TMsgDlgType::mtError, "امکان دسترسي همزمان در کتابخانه شخصي (سرور Dos( وجود ندارد.");
  EXPECT_THROW(ReadAdminConcurrent(), EAbort);
  ui_.Expect(TMsgDlgType::mtError,
             "امکان دسترسي از طريق شبکه جهاني WEB در کتابخانه شخصي )سرور DOS( وجود ندارد.");
  EXPECT_THROW(ReadWebAccess(), EAbort);
  // The user dialog's multiple-stations box is off there too.
  TUserInfo info;
  ASSERT_EQ(GetUserInfo(1, 1, info), kDone);
  EXPECT_FALSE(FieldsOf(info).multiple_stations_enabled);

  // On a network server both are read and written.
  SetServerKind(1);
  EXPECT_TRUE(FieldsOf(info).multiple_stations_enabled);
  EXPECT_FALSE(ReadAdminConcurrent());
  EXPECT_EQ(ApplyAdminConcurrent(true), TApplyResult::kDone);
  EXPECT_TRUE(ReadAdminConcurrent());
  FailNext(0x015D, 36);
  ui_.Expect(TMsgDlgType::mtError, "");
  EXPECT_EQ(ApplyAdminConcurrent(false), TApplyResult::kStayOpen);
  EXPECT_TRUE(ReadAdminConcurrent());
}

TEST_F(SettingsTest, WebAccessSendsThePersianTextTwice) {
  TWebAccessFields web = ReadWebAccess();
  EXPECT_FALSE(web.needs_password);
  web.needs_password = true;
  web.persian = "با کتابخانه تماس بگيريد 12";
  web.english = "Call the library";
  EXPECT_EQ(ApplyWebAccess(web), TApplyResult::kDone);

  TWebAccess raw;
  ASSERT_EQ(GetWebAccess(1, raw), kDone);
  EXPECT_TRUE(raw.NeedsPassword);
  EXPECT_EQ(raw.ArabicText, raw.PersianText);
  EXPECT_EQ(raw.EnglishText, "Call the library");
  const TWebAccessFields again = ReadWebAccess();
  EXPECT_EQ(again.persian, "با کتابخانه تماس بگيريد 12");

  // Unchanged texts go back as they were, even in a form the conversions would not make.
  TWebAccess odd = raw;
  odd.PersianText = "\xEE\x97\x91\x93\x20\x20\xA1";
  odd.ArabicText = odd.PersianText;
  ASSERT_EQ(SetWebAccess(1, odd), kDone);
  TWebAccessFields unchanged = ReadWebAccess();
  unchanged.needs_password = false;
  EXPECT_EQ(ApplyWebAccess(unchanged), TApplyResult::kDone);
  ASSERT_EQ(GetWebAccess(1, raw), kDone);
  EXPECT_EQ(raw.PersianText, odd.PersianText);
  EXPECT_FALSE(raw.NeedsPassword);
}

TEST_F(SettingsTest, CentreNamesAndKindFollowIntoTheSession) {
  TCentreNames names = ReadCentreNames();
  EXPECT_EQ(names.persian, "کتابخانه مرکزي");
  EXPECT_EQ(names.latin, "Tavisk Demo Centre");
  names.persian = "کتابخانه ملي";
  names.latin = "National Library";
  EXPECT_EQ(ApplyCentreNames(names), TApplyResult::kDone);
  EXPECT_EQ(ReadCentreNames().persian, "کتابخانه ملي");
  EXPECT_EQ(Entry().NameE, "National Library");

  EXPECT_EQ(ReadCentreKind(), 4);
  EXPECT_EQ(ApplyCentreKind(1), TApplyResult::kDone);
  EXPECT_EQ(ReadCentreKind(), 1);
  FailNext(rq::kSetCenterKind, 36);
  ui_.Expect(TMsgDlgType::mtError, "");
  EXPECT_EQ(ApplyCentreKind(2), TApplyResult::kStayOpen);
  EXPECT_EQ(ReadCentreKind(), 1);

  // A new session reads what was written.
  LogOut();
  ASSERT_TRUE(LogIn(kPassword));
  EXPECT_EQ(ReadCentreKind(), 1);
  EXPECT_EQ(ReadCentreNames().persian, "کتابخانه ملي");
  EXPECT_EQ(ReadCentreNames().latin, "National Library");
}

TEST_F(SettingsTest, DigitalResourcesRoundTrip) {
  TDigitalResourcesFields f = ReadDigitalResources();
  EXPECT_FALSE(f.active);
  f.active = true;
  f.guest_url = "http://archive.example.org/" + std::string(200, 'g');
  f.broker_user = "broker";
  f.broker_password = "pw";
  f.search = {true, false, true, false};
  f.display = {false, false, false, false, false, false, true};
  // An address longer than its field is refused with the limit (the dialog stays open), not
  // cut; nothing is written.
  ui_.Expect(TMsgDlgType::mtError, "مسير عمومي حداکثر 128 حرف ميتواند داشته باشد");
  EXPECT_EQ(ApplyDigitalResources(f), TApplyResult::kStayOpen);
  EXPECT_FALSE(ReadDigitalResources().active);
  f.guest_url.resize(128);
  EXPECT_EQ(ApplyDigitalResources(f), TApplyResult::kDone);
  const TDigitalResourcesFields back = ReadDigitalResources();
  EXPECT_TRUE(back.active);
  EXPECT_EQ(back.guest_url.size(), 128u);
  EXPECT_EQ(back.broker_user, "broker");
  EXPECT_EQ(back.broker_password, "pw");
  EXPECT_EQ(back.search, f.search);
  EXPECT_EQ(back.display, f.display);
}

TEST_F(SettingsTest, CirculationServers) {
  TCircServers list;
  ASSERT_TRUE(list.Load());
  EXPECT_TRUE(list.Rows().empty());

  // A row is stored only with a name.
  size_t row = list.Insert(0);
  ui_.Expect(TMsgDlgType::mtError, "نام سرور امانت تعيين نشده");
  EXPECT_FALSE(list.Store(row, "  ", "http://x"));
  ui_.Expect(TMsgDlgType::mtError, "نام سرور امانت تعيين نشده");
  EXPECT_FALSE(list.CloseQuery());
  ASSERT_TRUE(list.Store(row, "امانت مرکزي", "http://circ/loan"));
  // A new row goes in at the current position.
  ASSERT_TRUE(list.Store(list.Insert(0), "Branch", "http://branch/loan"));
  ASSERT_TRUE(list.Save());
  std::vector<TCircServerEntry> raw;
  ASSERT_EQ(GetCircServerList(1, raw), kDone);
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw[0].Name, "Branch");
  EXPECT_EQ(raw[1].Path, "http://circ/loan");

  // Deleting and closing asks whether to save: Cancel stays, No leaves the server as it was.
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف سرور تحت مکاننما.", mrYes);
  ASSERT_TRUE(list.Delete(0));
  ui_.Expect(TMsgDlgType::mtWarning, "ليست سرورها ذخيره نشده، تاييد ذخيره تغييرات پيش از خروج",
             mrCancel);
  EXPECT_FALSE(list.CloseQuery());
  ui_.Expect(TMsgDlgType::mtWarning, "ليست سرورها ذخيره نشده", mrNo);
  EXPECT_TRUE(list.CloseQuery());
  ASSERT_EQ(GetCircServerList(1, raw), kDone);
  EXPECT_EQ(raw.size(), 2u);

  // An edit that changes nothing is no change; a new row deleted before it was stored
  // neither.
  ASSERT_TRUE(list.Load());
  ASSERT_TRUE(list.Store(0, "Branch", "http://branch/loan"));
  EXPECT_FALSE(list.Changed());
  row = list.Insert(1);
  ui_.Expect(TMsgDlgType::mtConfirmation, "", mrYes);
  ASSERT_TRUE(list.Delete(row));
  EXPECT_FALSE(list.Changed());
  EXPECT_TRUE(list.CloseQuery());

  // Up to 300; the 301st is refused.
  ASSERT_TRUE(list.Load());
  while (list.Rows().size() < 300) {
    ASSERT_TRUE(list.Store(list.Insert(list.Rows().size()), "S" + std::to_string(list.Rows().size()),
                           "http://s"));
  }
  ASSERT_TRUE(list.Save());
  ui_.Expect(TMsgDlgType::mtError, "تعداد سرورهاي امانت بيش از حد مجاز سيستم مي باشد.");
  EXPECT_THROW(list.Insert(0), EAbort);
  EXPECT_EQ(list.Rows().size(), 300u);
  ASSERT_EQ(GetCircServerList(1, raw), kDone);
  EXPECT_EQ(raw.size(), 300u);
}

}  // namespace
}  // namespace orv::test
