// Server users against the real server: the claim and its release on every way out, names
// that go back unchanged, levels, passwords, add/edit/copy/delete, the rights window named
// by number, rights for several databases at once, and the digital-archive user.
#include <gtest/gtest.h>

#include <deque>

#include "fixture.h"
#include "users/server_users.h"
#include "users/user_rights.h"

namespace orv::test {
namespace {

// Answers the users window's dialogs from queues and records what they were shown.
class FakeUsersHost final : public TUsersHost, public TRightsHost {
 public:
  // Each entry is a callback that sees, and may change, the user dialog's fields. Its return value
  // is the dialog's result. A call made while the queue is empty fails the test.
  std::deque<std::function<bool(TUserFields&)>> users;
  std::deque<std::optional<TRepositoryUser>> archive;
  // Fields as each user dialog received them, in order.
  std::vector<TUserFields> shown;
  // The numbers of the users the rights window was opened for, in order.
  std::vector<uint16_t> rights_opened;
  std::vector<std::string> archive_names;
  // What the rights window does when it opens (after reading the user).
  std::function<void(TUserRights&)> on_rights;

  bool EditUser(TUserFields& fields) override {
    shown.push_back(fields);
    if (users.empty()) {
      ADD_FAILURE() << "unexpected user dialog";
      return false;
    }
    auto answer = users.front();
    users.pop_front();
    return answer(fields);
  }
  // Runs a real TUserRights for the given user number against the server and lets on_rights act on
  // it. The result is whatever Saved() reports, so the rights outcome comes from the real class
  // rather than from a queue.
  std::optional<std::vector<TUserRight>> EditRights(uint16_t number) override {
    rights_opened.push_back(number);
    TLookUps lookups;
    TUserRights rights(lookups, number);
    rights.Open();
    if (on_rights) on_rights(rights);
    return rights.Saved();
  }
  bool EditRepositoryUser(std::string_view name, TRepositoryUser& user) override {
    archive_names.emplace_back(name);
    if (archive.empty()) {
      ADD_FAILURE() << "unexpected archive user dialog";
      return false;
    }
    auto a = archive.front();
    archive.pop_front();
    if (!a) return false;
    user = *a;
    return true;
  }
  // Always accepts the multi-add dialog with the choice preset in multi_add, ignoring the lookups.
  bool AskMultiAdd(const TLookUps&, TMultiAddChoice& choice) override {
    choice = multi_add;
    return true;
  }
  TMultiAddChoice multi_add;
};

class UsersTest : public UsersServerTest {
 protected:
  // The stored names of the server's users, in order.
  std::vector<std::string> StoredNames() {
    uint16_t count = 0;
    EXPECT_EQ(BeginUsersEdit(1, count), kDone);
    std::vector<std::string> names;
    EXPECT_EQ(GetUserNames(1, 1, count, names), kDone);
    EXPECT_EQ(EndUsersEdit(1), kDone);
    return names;
  }
  // Whether `user` can log in with `password` from another station.
  bool CanLogIn(const std::string& user, const std::string& password) {
    // A separate connection, so the fixture's administrator session is not disturbed.
    Client c;
    if (!c.Connect(server_.port())) return false;
    c.Identity();
    TRequestRec r = c.Login(password, user);
    // A login counts only when the request is not refused and the low byte of Param is nonzero.
    return !r.Refused() && (r.Param & 0xFF) != 0;
  }
  FakeUsersHost host_;
};

TEST_F(UsersTest, LevelsReadBackByRangeAndGoBackAsTheirValue) {
  const struct {
    uint8_t byte;
    size_t index;
    uint8_t sent;
  } cases[] = {{0, 0, 0},     {63, 0, 0},     {64, 1, 64},    {100, 1, 64},  {127, 1, 64},
               {128, 2, 128}, {191, 2, 128},  {192, 3, 192},  {254, 3, 192}, {255, 4, 255}};
  // Stored bytes are read by range: 0–63 → 0, 64–127 → 1, 128–191 → 2, 192–254 → 3, and only 255 →
  // 4. Each index goes back as its range's first value. For example, 100 reads as index 1 and is
  // sent back as 64.
  for (const auto& c : cases) {
    EXPECT_EQ(LevelIndex(c.byte), c.index) << int{c.byte};
    EXPECT_EQ(LevelValue(LevelIndex(c.byte)), c.sent) << int{c.byte};
  }
  EXPECT_EQ(kLevelNames[1], "کم");
}

TEST_F(UsersTest, PasswordDialogChecks) {
  const struct {
    const char* password;
    const char* repeat;
    TPasswordRules rules;
    const char* problem;  // "" when accepted
    const char* result;
  } cases[] = {
      {"ab", "ab", kUserPasswordRules, "", "ab"},
      {" ab ", "ab", kUserPasswordRules, "", "ab"},
      {"", "", kUserPasswordRules, "", ""},
      {"a", "a", kUserPasswordRules, "کلمه عبور بايد حداقل 2حرفي باشد.", ""},
      {"ab", "ac", kUserPasswordRules, "کلمه عبور و تکرار آن يکسان نميباشند.", ""},
      {"", "", {false, 0}, "کلمه عبور تعيين نگرديده است.", ""},
      {"a", "a", kArchivePasswordRules, "", "a"},
      {"سب", "سب", kUserPasswordRules, "", "سب"},
  };
  for (const auto& c : cases) {
    // Starts as "unchanged" so that an untouched result would be noticed. It is compared only when
    // no problem is returned: " ab " against "ab" is accepted and yields the trimmed "ab".
    std::string result = "unchanged";
    auto problem = CheckPasswordPair(c.password, c.repeat, c.rules, result);
    EXPECT_EQ(problem.value_or(""), c.problem) << c.password;
    if (!problem) {
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST_F(UsersTest, TheClaimIsReleasedOnEveryWayOut) {
  {
    // While the claim is held, a second station cannot claim. Leaving the scope releases it.
    TUsersEditClaim claim;
    EXPECT_EQ(claim.UserCount(), 2);
    EXPECT_FALSE(SecondStationCanClaim());
  }
  EXPECT_TRUE(SecondStationCanClaim());

  // The list cannot be read: the window never opens, and the claim goes with it.
  FailNext(rq::kGetUserNames, 30);
  ui_.Expect(TMsgDlgType::mtError, "").Expect(TMsgDlgType::mtError, "اشکال در خواندن ليست کاربران");
  EXPECT_THROW(
      {
        TUsersEditClaim claim;
        TServerUsers users(host_, claim.UserCount());
        users.Fill();
      },
      EAbort);
  EXPECT_TRUE(SecondStationCanClaim());

  // A claim the server refuses ends the command, and releases nothing of another's.
  Client other;
  ASSERT_TRUE(OpenSecondStation(other));
  // The other station claims first. Our refused claim must not release it, so a second station
  // still cannot claim afterwards.
  ASSERT_FALSE(other.Call(rq::kBeginUsersEdit).Refused());
  ui_.Expect(TMsgDlgType::mtError, "");
  EXPECT_THROW(TUsersEditClaim(), EAbort);
  EXPECT_FALSE(SecondStationCanClaim());
}

TEST_F(UsersTest, PersianNamesShownSavedUnchangedAndShownAgainIdentically) {
  // One typed in the user dialog, and one stored by another program in visual order.
  const std::string visual = "\xEE\x97\x91\x93\xA1\x91\xF7\xF9";  // a Persian name, visual order
  uint16_t number = 0, error = 0;
  // Added directly, so the name reaches the server without conversion. It becomes user 3.
  ASSERT_EQ(AddUser(1, visual, {}, 0, 0, std::vector<TUserRight>{{1, 1, 0}}, number, error), kDone);

  TUsersEditClaim claim;
  TServerUsers users(host_, claim.UserCount());
  // Typed Persian name with level index 2, which is stored as 128, as checked below.
  host_.users.push_back([](TUserFields& f) {
    f.name = "علي رضايي 2";
    f.level = 2;
    return true;
  });
  // The rights window adds scheme 1 on database 2 and saves it.
  host_.on_rights = [](TUserRights& r) {
    r.AddRights({1, {2}});
    EXPECT_TRUE(r.Save());
  };
  users.Add();
  ASSERT_EQ(users.Names().size(), 4u);
  EXPECT_EQ(users.Names()[3].shown, "علي رضايي 2");
  // The new user is number 4, the rights window is opened by that number, and its row (index 3)
  // becomes the selection.
  EXPECT_EQ(host_.rights_opened, std::vector<uint16_t>{4});
  EXPECT_EQ(users.Selected(), 3);

  const std::vector<std::string> before = StoredNames();
  const std::string shown_visual = users.Names()[2].shown;
  for (int row : {2, 3}) {
    const std::string shown = users.Names()[static_cast<size_t>(row)].shown;
    users.Select(row);
    // Captures shown by reference. This is valid because users.Edit() runs the callback within the
    // same iteration.
    host_.users.push_back([&](TUserFields& f) {
      EXPECT_EQ(f.name, shown);
      // The dialog's password field holds "00000". Because password_changed is left unset, the
      // edit does not touch the password.
      EXPECT_EQ(f.password, "00000");
      f.web_entry = true;  // a change elsewhere; the name as shown
      return true;
    });
    users.Edit();
  }
  // Changing only the web flag must leave every stored name byte-identical, the visual-order one
  // included.
  EXPECT_EQ(StoredNames(), before);
  ASSERT_EQ(users.Names().size(), 4u);
  EXPECT_EQ(users.Names()[2].shown, shown_visual);
  EXPECT_EQ(users.Names()[3].shown, "علي رضايي 2");
  TUserInfo info;
  ASSERT_EQ(GetUserInfo(1, 4, info), kDone);
  EXPECT_EQ(info.Flags, kUserWebDataEntry);
  EXPECT_EQ(info.Level, 128);
  ASSERT_EQ(info.Rights.size(), 1u);
  EXPECT_EQ(info.Rights[0].DBID, 2);
}

TEST_F(UsersTest, EditChangesThePasswordOnlyWhenAskedAndSaysSoWhenTheUpdateFails) {
  TUsersEditClaim claim;
  TServerUsers users(host_, claim.UserCount());
  users.Fill();
  users.Select(1);  // READER
  // Only the level changes, so READER still logs in with the old password.
  host_.users.push_back([](TUserFields& f) {
    f.level = 1;
    return true;
  });
  users.Edit();
  EXPECT_TRUE(CanLogIn("READER", "reader"));

  host_.users.push_back([](TUserFields& f) {
    f.password = "new-pass";
    f.password_changed = true;
    return true;
  });
  // The update fails after the password has already been sent. The second message says so, and the
  // new password is in effect while the old one no longer works.
  FailNext(rq::kUpdateUser, 36);
  ui_.Expect(TMsgDlgType::mtError, "")
      .Expect(TMsgDlgType::mtError,
              "کلمه عبور استفادهکننده تغيير يافت، اما ساير تغييرات ذخيره نگرديد.");
  EXPECT_THROW(users.Edit(), EAbort);
  EXPECT_TRUE(CanLogIn("READER", "new-pass"));
  EXPECT_FALSE(CanLogIn("READER", "reader"));

  // A user edited into having no rights is saved only when confirmed.
  host_.users.push_back([](TUserFields& f) {
    f.rights();
    return true;
  });
  // The rights window removes every row by database id and saves the empty set.
  host_.on_rights = [](TUserRights& r) {
    while (!r.Rows().empty()) r.Remove(r.Rows().front().fsc_DBID);
    EXPECT_TRUE(r.Save());
  };
  // The no-rights question is answered No. rights_opened shows the window opened only on this
  // third edit, for user 2.
  ui_.Expect(TMsgDlgType::mtConfirmation,
             "اختيارات استفادهکننده تعيين نشده است. تعريف استفادهکننده را تاييد ميکنيد؟", mrNo);
  users.Edit();
  EXPECT_EQ(host_.rights_opened, std::vector<uint16_t>{2});
}

TEST_F(UsersTest, AddCopyAndDelete) {
  // A user whose name is 25 characters long, with rights and a priority kept as read.
  const std::string long_name = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  uint16_t number = 0, error = 0;
  ASSERT_EQ(AddUser(1, long_name, TScrambledPassword::From("pw"), 192, kUserMultipleStations,
                    std::vector<TUserRight>{{1, 2, 7}, {2, 1, 0}}, number, error),
            kDone);

  TUsersEditClaim claim;
  TServerUsers again(host_, claim.UserCount());
  again.Fill();
  // Fill leaves nothing selected (-1), so Edit, Copy and Delete do nothing. No dialog is queued,
  // so any dialog opening would fail the test.
  EXPECT_EQ(again.Selected(), -1);
  // Without a selection the commands do nothing.
  again.Edit();
  again.Copy();
  again.Delete();

  // A duplicate name (in another case) is refused with its message.
  host_.users.push_back([](TUserFields& f) {
    EXPECT_EQ(f.name, "");
    EXPECT_EQ(f.level, 0u);
    EXPECT_FALSE(f.rights);
    f.name = "reader";
    return true;
  });
  ui_.Expect(TMsgDlgType::mtError, "نام استفادهکننده تکراري است.");
  EXPECT_THROW(again.Add(), EAbort);
  EXPECT_EQ(again.UserCount(), 3);

  again.Select(2);
  // The copy proposes the name followed by "(Repe", an empty password, the same level index (3,
  // from 192) and the same multiple-stations flag.
  host_.users.push_back([&](TUserFields& f) {
    EXPECT_EQ(f.name, long_name + "(Repe");
    EXPECT_EQ(f.password, "");
    EXPECT_EQ(f.level, 3u);
    EXPECT_TRUE(f.multiple_stations);
    f.name = "COPY";
    return true;
  });
  again.Copy();
  ASSERT_EQ(again.Names().size(), 4u);
  EXPECT_EQ(again.Names()[3].shown, "COPY");
  TUserInfo copy;
  ASSERT_EQ(GetUserInfo(1, 4, copy), kDone);
  // The copy keeps the level, the flags and both rights, with priority 7 as read. Its empty
  // password logs in.
  EXPECT_EQ(copy.Level, 192);
  EXPECT_EQ(copy.Flags, kUserMultipleStations);
  ASSERT_EQ(copy.Rights.size(), 2u);
  EXPECT_EQ(copy.Rights[0].Priority, 7);
  EXPECT_TRUE(CanLogIn("COPY", ""));

  again.Select(3);
  // No keeps the user. Yes deletes COPY, so the long name is again last in storage.
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف استفاده کننده تحت مکان نما.", mrNo);
  again.Delete();
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف استفاده کننده تحت مکان نما.", mrYes);
  again.Delete();
  EXPECT_EQ(again.UserCount(), 3);
  EXPECT_EQ(again.Names().size(), 3u);
  EXPECT_EQ(StoredNames().back(), long_name);
}

TEST_F(UsersTest, BeyondTheFirst1000TheRightsWindowGetsTheNewUsersNumber) {
  Client other;
  ASSERT_TRUE(OpenSecondStation(other));
  // 1001 users added from another station bring the total to 1003.
  for (int i = 0; i < 1001; ++i) {
    TPayloadWriter w;
    w.ShortStr("U" + std::to_string(i)).ShortStr("");
    ASSERT_FALSE(other.Call(rq::kAddUser, 0, 0, 0, w.Take()).Refused()) << i;
  }
  other.Close();

  TUsersEditClaim claim;
  EXPECT_EQ(claim.UserCount(), 1003);
  TServerUsers users(host_, claim.UserCount());
  users.Fill();
  // Only the first 1000 names are listed.
  EXPECT_EQ(users.Names().size(), 1000u);
  users.Select(0);
  host_.users.push_back([](TUserFields& f) {
    f.name = "LATE";
    return true;
  });
  std::string opened_for;
  host_.on_rights = [&](TUserRights& r) { opened_for = r.UserName().shown; };
  users.Add();
  // The new user, number 1004, lies beyond the listed rows. The rights window still gets it by
  // number, nothing is selected, and FindUser finds the user by name regardless of case.
  EXPECT_EQ(host_.rights_opened, std::vector<uint16_t>{1004});
  EXPECT_EQ(opened_for, "LATE");
  EXPECT_EQ(users.Selected(), -1);
  EXPECT_EQ(users.FindUser("late"), 1004);
}

TEST_F(UsersTest, RightsForSeveralDatabasesStopAtOneThatHasARight) {
  TLookUps lookups;
  TUserRights rights(lookups, 2);  // READER: databases 1 and 2 with scheme 1
  rights.Open();
  ASSERT_EQ(rights.Rows().size(), 2u);
  // Deleting database 1's row leaves only database 2.
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف اختيار تحت مکاننما", mrYes);
  ASSERT_TRUE(rights.Delete(0));  // database 1

  // Scheme 2 for databases 1, 2 and 3: database 1 is added, database 2 already has a right so the
  // command stops there with the message, and database 3 is never reached.
  host_.multi_add = {2, {1, 2, 3}};
  ui_.Expect(TMsgDlgType::mtError, "براي هر پايگاه تنها يک سطح دسترسي ميتوان تعريف کرد.");
  EXPECT_THROW(rights.AddMulti(host_), EAbort);
  ASSERT_EQ(rights.Rows().size(), 2u);
  EXPECT_EQ(rights.Rows()[1].fsc_DBID, 1);
  EXPECT_EQ(rights.Rows()[1].fsc_SchemeID, 2);
  EXPECT_EQ(rights.Rows()[1].fsc_Priority, 0);
  ASSERT_TRUE(rights.Save());

  TUserInfo info;
  ASSERT_EQ(GetUserInfo(1, 2, info), kDone);
  EXPECT_EQ(info.Name, "READER");
  EXPECT_EQ(info.Level, 0);
  ASSERT_EQ(info.Rights.size(), 2u);
  // Storage follows the row order, so database 2 comes first and the re-added database 1 second.
  EXPECT_EQ(info.Rights[0].DBID, 2);
  EXPECT_EQ(info.Rights[1].DBID, 1);
  EXPECT_EQ(info.Rights[1].SchemeKey, 2);

  // More than 450 rights are not sent.
  TMultiAddChoice many{1, {}};
  // 460 databases (100 to 559) exceed the 450 limit, so Save refuses with its message.
  for (uint16_t db = 100; db < 560; ++db) many.databases.push_back(db);
  rights.AddRights(many);
  ui_.Expect(TMsgDlgType::mtError, "تعداد اختيارات از تعداد سطوح دسترسي بيشتر ميباشد.");
  EXPECT_FALSE(rights.Save());

  // The multi-add dialog's own checks.
  EXPECT_EQ(CheckMultiAdd(false, 2).value_or(""), "هيچ سطح دسترسي انتخاب نشده");
  EXPECT_EQ(CheckMultiAdd(true, 0).value_or(""), "هيچ پايگاهي انتخاب نشده");
  EXPECT_FALSE(CheckMultiAdd(true, 1));
}

TEST_F(UsersTest, ArchiveUsersAreTrimmedAndRefusedBeyondTheirFieldAndAnEmptyNameTakesNoPassword) {
  TUsersEditClaim claim;
  TServerUsers users(host_, claim.UserCount());
  users.Fill();
  users.Select(0);
  // Beyond the 30 characters of its field a password is refused with the limit, not cut;
  // nothing is written.
  TRepositoryUser before, stored;
  ASSERT_EQ(GetUserRepositoryInf(1, "LIBRARIAN", before), kDone);
  // The password is 42 characters raw but 40 after trimming. The message reports 40, so the length
  // is measured after the trim, and storage stays as before.
  host_.archive.push_back(TRepositoryUser{"  archivist  ", " " + std::string(40, 'p') + " "});
  ui_.Expect(TMsgDlgType::mtError, "کلمه عبور حداکثر 30 حرف ميتواند داشته باشد (متن وارد شده 40 حرف است).");
  EXPECT_THROW(users.RepositoryUser(), EAbort);
  ASSERT_EQ(GetUserRepositoryInf(1, "LIBRARIAN", stored), kDone);
  EXPECT_EQ(stored.Name, before.Name);
  EXPECT_EQ(stored.Password, before.Password);
  // Exactly 30 characters after trimming is accepted, and both the name and the password are
  // stored trimmed.
  host_.archive.push_back(TRepositoryUser{"  archivist  ", " " + std::string(30, 'p') + " "});
  users.RepositoryUser();
  ASSERT_EQ(GetUserRepositoryInf(1, "LIBRARIAN", stored), kDone);
  EXPECT_EQ(stored.Name, "archivist");
  EXPECT_EQ(stored.Password, std::string(30, 'p'));

  // A name that is blank after trimming clears both the name and the password. The typed password
  // is dropped.
  host_.archive.push_back(TRepositoryUser{"   ", "kept?"});
  users.RepositoryUser();
  ASSERT_EQ(GetUserRepositoryInf(1, "LIBRARIAN", stored), kDone);
  EXPECT_EQ(stored.Name, "");
  EXPECT_EQ(stored.Password, "");
  // Every archive dialog received the selected user's name.
  EXPECT_EQ(host_.archive_names, (std::vector<std::string>{"LIBRARIAN", "LIBRARIAN", "LIBRARIAN"}));

  // The administrator's: its own messages.
  FailNext(rq::kGetUserRepositoryInf, 30);
  // For the administrator, a failed read shows the request's message and then its own message
  // before EAbort.
  ui_.Expect(TMsgDlgType::mtError, "")
      .Expect(TMsgDlgType::mtError, "خطا در هنگام خواندن اطلاعات سرور ديجيتال مدير سيستم");
  EXPECT_THROW(EditRepositoryUser(host_, kAdministratorName, kAdministratorName, true), EAbort);
  host_.archive.push_back(TRepositoryUser{"admin-archive", "pw"});
  EditRepositoryUser(host_, kAdministratorName, kAdministratorName, true);
  // The administrator's archive user is stored under "ADMINISTRATOR".
  ASSERT_EQ(GetUserRepositoryInf(1, "ADMINISTRATOR", stored), kDone);
  EXPECT_EQ(stored.Name, "admin-archive");
  EXPECT_EQ(stored.Password, "pw");
}

}  // namespace
}  // namespace orv::test
