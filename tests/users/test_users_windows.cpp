// The users and settings windows against the real server, offscreen, opened from the main
// window's menu and driven by their controls' names: each window's main path, the claim
// released when a window cannot fill itself, and the messages as the program shows them.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "fixture.h"
#include "gui_support.h"
#include "shell/windows/main_form.h"
#include "shell/windows/qt_ui.h"
#include "text/windows/bidi_text.h"
#include "ui/report.h"
#include "users/windows/effective_form.h"
#include "users/windows/install.h"

namespace orv::test {
namespace {

// Looks a child up by object name among all descendants. A miss is recorded as a non-fatal failure
// naming both the child and the window, and null is then returned.
template <typename T>
T* Find(QWidget* w, const char* name) {
  T* found = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_TRUE(found) << name << " in " << w->objectName().toStdString();
  return found;
}

// Clears the edit before typing, so the typed text replaces the value instead of being added to
// it. For example, ed_Key holding the proposed "3" becomes "12", not "312".
void Type(QWidget* w, const char* name, const QString& text) {
  auto* edit = Find<QLineEdit>(w, name);
  edit->clear();
  TypeText(edit, text);
}

// Fires the action itself rather than clicking a toolbar button, so only the action's object name
// has to match.
void Trigger(QWidget* w, const char* action) { Find<QAction>(w, action)->trigger(); }
// Goes through QAbstractButton, so one helper serves push, radio and check buttons, and also the
// message window's buttons named "Yes", "No", "OK" and "Cancel".
void Press(QWidget* w, const char* button) { Find<QAbstractButton>(w, button)->click(); }

// Reads the text of the label named "Message" in the message window that the step received.
QString MessageOf(QWidget* w) { return Find<QLabel>(w, "Message")->text(); }

// Clicks a list item as a user does.
void ClickItem(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  // Sets the current item before emitting, so slots connected to itemClicked see the clicked row
  // as current; setCurrentItem alone does not emit itemClicked.
  list->setCurrentItem(item);
  emit list->itemClicked(item);
}

// Builds a main form against the users server fixture, with its dispatcher off and the users
// windows installed in its menus. The session is marked connected and the server state shown
// before any test opens a menu item, whose enabled state Run checks.
class UsersWindowsTest : public UsersServerTest {
 protected:
  void SetUp() override {
    UsersServerTest::SetUp();
    TMainFormOptions options;
    options.start_dispatcher = false;
    form_ = std::make_unique<TMainForm>(options);
    InstallUserWindows(*form_);
    form_->Session().SetConnected(true);
    form_->Session().ShowServerState();
    form_->show();
  }
  void TearDown() override {
    // The form is destroyed first, while the server fixture it works against is still set up.
    form_.reset();
    UsersServerTest::TearDown();
  }
  // Triggers a main-window menu item by name, then waits for the script to run all its steps. The
  // ASSERT here returns only from Run, so a missing or disabled item still lets the calling test
  // go on to its server checks.
  void Run(const char* item, ModalScript& script) {
    QAction* a = form_->Item(QString::fromLatin1(item));
    ASSERT_TRUE(a && a->isEnabled()) << item;
    a->trigger();
    EXPECT_TRUE(script.WaitDone()) << item;
  }

  TQtUserInterface qt_ui_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(UsersWindowsTest, SchemesInsertWithAPresetAndSaveOnClosing) {
  ModalScript script;
  // The server starts with two access schemes, and the first one's column 2 holds its English
  // name.
  script.On("UserSchems", [](QWidget* w) {
          EXPECT_EQ(w->windowTitle(), QStringLiteral("انواع دسترسي استفاده کنندگان"));
          auto* grid = Find<QTableView>(w, "gr_Schems");
          EXPECT_EQ(grid->model()->rowCount(), 2);
          EXPECT_EQ(grid->model()->index(0, 2).data().toString(), "SEARCH");
          Trigger(w, "tb_Insert");
        })
      .On("UserSchemsAdd",
          [](QWidget* w) {
            // With two schemes present, the add window proposes key 3; the step then overrides it
            // with 12.
            EXPECT_EQ(Find<QLineEdit>(w, "ed_Key")->text(), "3");
            Type(w, "ed_Name", QStringLiteral("جستجوي ساده"));
            Type(w, "ed_EName", "SIMPLE");
            Type(w, "ed_Key", "12");
            Press(w, "bt_OK");
          })
      .On("UsersOptions",
          [](QWidget* w) {
            // Clicking preset row 1 does not apply it straight away: a confirmation comes first,
            // and only Yes applies it to the option list.
            ClickItem(Find<QListWidget>(w, "lb_Presets"), 1);
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QStringLiteral("تاييد اعمال اختيارات کلي جستجو."));
            Press(w, "Yes");
          })
      .On("UsersOptions",
          [](QWidget* w) {
            auto* options = Find<QListWidget>(w, "clb_Options");
            for (int i = 0; i < options->count(); ++i) {
              // After the preset, exactly items 0 and 1 are checked. This matches the saved
              // Options[0] of 0x03, which has bits 0 and 1 set.
              EXPECT_EQ(options->item(i)->checkState() == Qt::Checked, i < 2) << i;
            }
            Press(w, "bt_OK");
          })
      .On("UserSchems",
          [](QWidget* w) {
            auto* m = Find<QTableView>(w, "gr_Schems")->model();
            ASSERT_EQ(m->rowCount(), 3);
            EXPECT_EQ(m->index(2, 0).data().toInt(), 12);
            EXPECT_EQ(m->index(2, 1).data().toString(), QStringLiteral("جستجوي ساده"));
            EXPECT_EQ(m->index(2, 2).data().toString(), "");
            // The window is closed rather than confirmed, so saving depends on the next question
            // being answered Yes.
            w->close();
          })
      .On("MessageForm", [](QWidget* w) {
        EXPECT_EQ(MessageOf(w), QStringLiteral("تغييرات انجام شده اعمال گردند؟"));
        Press(w, "Yes");
      });
  Run("mi_UsrSec", script);
  std::vector<TAccessScheme> schemes;
  // Reads the schemes back from the server after every window has closed, which proves the new
  // scheme was saved and not only shown.
  ASSERT_EQ(GetAccessSchemes(1, schemes), kDone);
  ASSERT_EQ(schemes.size(), 3u);
  EXPECT_EQ(schemes[2].Key, 12);
  EXPECT_EQ(schemes[2].Options[0], 0x03);
}

TEST_F(UsersWindowsTest, UsersAddWithPasswordLevelAndRightsInTwoDatabases) {
  ModalScript script;
  script.On("SrvUsrsEdit", [this](QWidget* w) {
          EXPECT_EQ(Find<QListWidget>(w, "lb_Users")->count(), 2);
          EXPECT_FALSE(SecondStationCanClaim());
          Trigger(w, "tb_Add");
        })
      .On("SrvUsrAdd",
          [](QWidget* w) {
            // A user not yet saved gets no rights button, and level 0 is preselected.
            EXPECT_FALSE(Find<QPushButton>(w, "bt_Rights")->isVisible());
            EXPECT_TRUE(Find<QRadioButton>(w, "rb_Level0")->isChecked());
            Type(w, "ed_Name", QStringLiteral("علي رضايي"));
            Press(w, "bt_Password");
          })
      .On("ChangePass",
          [](QWidget* w) {
            // A one-character password is refused with a message, and the password window comes
            // back for a second try.
            Type(w, "ed_Password", "a");
            Type(w, "ed_Repeat", "a");
            Press(w, "bt_OK");
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QStringLiteral("کلمه عبور بايد حداقل 2حرفي باشد."));
            Press(w, "OK");
          })
      .On("ChangePass",
          [](QWidget* w) {
            Type(w, "ed_Password", "pw12");
            Type(w, "ed_Repeat", "pw12");
            Press(w, "bt_OK");
          })
      .On("SrvUsrAdd",
          [](QWidget* w) {
            // The password accepted in the password window is copied into the add window's own
            // password edit.
            EXPECT_EQ(Find<QLineEdit>(w, "ed_Password")->text(), "pw12");
            // rb_Level3 is saved as Level 192, and the next test saves rb_Level1 as 64, both
            // consistent with 64 times the level number.
            Find<QRadioButton>(w, "rb_Level3")->click();
            Find<QCheckBox>(w, "cb_WebEntry")->setChecked(true);
            Press(w, "bt_OK");
          })
      .On("SrvUserFascs",
          [](QWidget* w) {
            EXPECT_EQ(Find<QLabel>(w, "lb_UserName")->text(), QStringLiteral("علي رضايي"));
            EXPECT_EQ(Find<QTableView>(w, "gr_Rights")->model()->rowCount(), 0);
            Trigger(w, "tb_Add");
          })
      .On("SrvUsrFascsAddMulty",
          [](QWidget* w) {
            // Confirming with no scheme chosen gives a message and returns to the same window.
            Press(w, "bt_OK");  // nothing chosen yet
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QStringLiteral("هيچ سطح دسترسي انتخاب نشده"));
            Press(w, "OK");
          })
      .On("SrvUsrFascsAddMulty",
          [](QWidget* w) {
            auto* schemes = Find<QComboBox>(w, "cb_Schemes");
            ASSERT_EQ(schemes->count(), 2);
            EXPECT_EQ(schemes->itemText(1), "FULL ACCESS");
            schemes->setCurrentIndex(1);
            auto* dbs = Find<QListWidget>(w, "clb_Databases");
            ASSERT_EQ(dbs->count(), 2);
            // Each database item shows its name followed by its number in parentheses.
            EXPECT_EQ(dbs->item(0)->text(), QStringLiteral("پايگاه مادر (1)"));
            dbs->item(0)->setCheckState(Qt::Checked);
            dbs->item(1)->setCheckState(Qt::Checked);
            Press(w, "bt_OK");
          })
      .On("SrvUserFascs",
          [](QWidget* w) {
            auto* m = Find<QTableView>(w, "gr_Rights")->model();
            ASSERT_EQ(m->rowCount(), 2);
            // One right is added for each checked database, so two were checked and two rows
            // appear.
            EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("پايگاه فرزند"));
            EXPECT_EQ(m->index(1, 1).data().toString(), "FULL ACCESS");
            Press(w, "bt_OK");
          })
      .On("SrvUsrsEdit", [](QWidget* w) {
        auto* list = Find<QListWidget>(w, "lb_Users");
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(2)->text(), QStringLiteral("علي رضايي"));
        // Returning to the users window selects the new user, appended as row 2.
        EXPECT_EQ(list->currentRow(), 2);
        Press(w, "bt_OK");
      });
  Run("mi_DefUser", script);
  EXPECT_TRUE(SecondStationCanClaim());
  TUserInfo info;
  // The new user is read back as user 3, after the two users present at the start.
  ASSERT_EQ(GetUserInfo(1, 3, info), kDone);
  EXPECT_EQ(info.Level, 192);
  EXPECT_EQ(info.Flags, kUserWebDataEntry);
  ASSERT_EQ(info.Rights.size(), 2u);
  EXPECT_EQ(info.Rights[1].DBID, 2);
  EXPECT_EQ(info.Rights[1].SchemeKey, 2);
}

TEST_F(UsersWindowsTest, EditThroughTheRightsButtonThenCopyAndDelete) {
  ModalScript script;
  script.On("SrvUsrsEdit", [](QWidget* w) {
          Find<QListWidget>(w, "lb_Users")->setCurrentRow(1);
          Trigger(w, "tb_Edit");
        })
      .On("SrvUsrAdd",
          [](QWidget* w) {
            // Row 1 is READER; its stored password is shown in the edit as plain text.
            EXPECT_EQ(Find<QLineEdit>(w, "ed_Name")->text(), "READER");
            EXPECT_EQ(Find<QLineEdit>(w, "ed_Password")->text(), "00000");
            // isVisibleTo checks the button against its own window, so the result does not depend
            // on whether the window is shown on screen yet.
            EXPECT_TRUE(Find<QPushButton>(w, "bt_Rights")->isVisibleTo(w));
            Press(w, "bt_Rights");
          })
      .On("SrvUserFascs",
          [](QWidget* w) {
            EXPECT_EQ(Find<QTableView>(w, "gr_Rights")->model()->rowCount(), 2);
            // Deleting a right asks first; after Yes the grid drops from two rows to one.
            Trigger(w, "tb_Delete");
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QStringLiteral("تاييد حذف اختيار تحت مکاننما"));
            Press(w, "Yes");
          })
      .On("SrvUserFascs",
          [](QWidget* w) {
            EXPECT_EQ(Find<QTableView>(w, "gr_Rights")->model()->rowCount(), 1);
            // OK in the rights window goes back to the edit window. The edit window's OK then
            // saves both the level change and the remaining right.
            Press(w, "bt_OK");
          })
      .On("SrvUsrAdd",
          [](QWidget* w) {
            Find<QRadioButton>(w, "rb_Level1")->click();
            Press(w, "bt_OK");
          })
      .On("SrvUsrsEdit",
          [](QWidget* w) {
            Find<QListWidget>(w, "lb_Users")->setCurrentRow(1);
            // Copy opens the add window prefilled from row 1. The name gets the "(Repeated)"
            // suffix, the level is kept, and the rights button is hidden as for a new user.
            Trigger(w, "tb_Copy");
          })
      .On("SrvUsrAdd",
          [](QWidget* w) {
            EXPECT_EQ(Find<QLineEdit>(w, "ed_Name")->text(), "READER(Repeated)");
            EXPECT_TRUE(Find<QRadioButton>(w, "rb_Level1")->isChecked());
            EXPECT_FALSE(Find<QPushButton>(w, "bt_Rights")->isVisibleTo(w));
            Press(w, "bt_OK");
          })
      .On("SrvUsrsEdit",
          [](QWidget* w) {
            auto* list = Find<QListWidget>(w, "lb_Users");
            ASSERT_EQ(list->count(), 3);
            // The copy was appended as row 2; deleting it after Yes brings the list back to two
            // users.
            list->setCurrentRow(2);
            Trigger(w, "tb_Delete");
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QStringLiteral("تاييد حذف استفاده کننده تحت مکان نما."));
            Press(w, "Yes");
          })
      .On("SrvUsrsEdit", [](QWidget* w) {
        EXPECT_EQ(Find<QListWidget>(w, "lb_Users")->count(), 2);
        // Cancel here leaves the earlier saves in place; the checks below still see level 64 and
        // the single right in database 2.
        Press(w, "bt_Cancel");
      });
  Run("mi_DefUser", script);
  TUserInfo info;
  // User 2 keeps only its right in database 2, so the deleted right was the one in the other
  // database.
  ASSERT_EQ(GetUserInfo(1, 2, info), kDone);
  EXPECT_EQ(info.Level, 64);
  ASSERT_EQ(info.Rights.size(), 1u);
  EXPECT_EQ(info.Rights[0].DBID, 2);
}

// A right deleted in the rights window is not given up unasked when the window is closed by
// Escape: Cancel stays in the window, No leaves the server's rights as they were, Yes saves.
TEST_F(UsersWindowsTest, EscapeInTheRightsWindowAsksBeforeGivingUpAChange) {
  // The cases run in order against one server. No leaves both rights, so the Yes case also starts
  // from two rights; in the reverse order the No case would start from one.
  struct Case {
    const char* answer;
    size_t rights_after;
  } cases[] = {{"No", 2}, {"Yes", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ModalScript script;
    script.On("SrvUsrsEdit", [](QWidget* w) {
            Find<QListWidget>(w, "lb_Users")->setCurrentRow(1);
            // tb_Rights opens the rights window straight from the users list, without going
            // through the edit window.
            Trigger(w, "tb_Rights");
          })
        .On("SrvUserFascs", [](QWidget* w) { Trigger(w, "tb_Delete"); })
        .Click("MessageForm", "Yes")
        .On("SrvUserFascs",
            [](QWidget* w) { QTest::keyClick(Find<QTableView>(w, "gr_Rights"), Qt::Key_Escape); })
        .On("MessageForm",
            [](QWidget* w) {
              EXPECT_TRUE(MessageOf(w).contains(QStringLiteral("ذخيره نشدهاند")));
              // Cancel keeps the window open with the deletion still pending, which the next step
              // checks with a row count of 1.
              Press(w, "Cancel");
            })
        .On("SrvUserFascs",
            [](QWidget* w) {
              EXPECT_EQ(Find<QTableView>(w, "gr_Rights")->model()->rowCount(), 1);
              // A second Escape asks again; this time the case's answer decides whether the
              // deletion reaches the server.
              QTest::keyClick(Find<QTableView>(w, "gr_Rights"), Qt::Key_Escape);
            })
        .Click("MessageForm", c.answer)
        .On("SrvUsrsEdit", [](QWidget* w) { Press(w, "bt_Cancel"); });
    Run("mi_DefUser", script);
    TUserInfo info;
    ASSERT_EQ(GetUserInfo(1, 2, info), kDone);
    EXPECT_EQ(info.Rights.size(), c.rights_after);
  }
}

TEST_F(UsersWindowsTest, AUsersWindowThatCannotFillItselfReleasesTheClaim) {
  // Makes the next user-names request fail, so the users window cannot fill its list.
  FailNext(rq::kGetUserNames, 30);
  ModalScript script;
  // Two messages come in turn: the first is dismissed without checking its text, and the second
  // must be the one about reading the user list.
  script.Click("MessageForm", "OK").On("MessageForm", [](QWidget* w) {
    EXPECT_EQ(MessageOf(w), QStringLiteral("اشکال در خواندن ليست کاربران"));
    Press(w, "OK");
  });
  Run("mi_DefUser", script);
  // Even though the window never filled itself, the claim it took has been released.
  EXPECT_TRUE(SecondStationCanClaim());
}

TEST_F(UsersWindowsTest, AdministratorPasswordMismatchAndError90) {
  ModalScript script;
  script.On("EdtAdminPass", [](QWidget* w) {
          Type(w, "ed_Password", "one");
          Type(w, "ed_Repeat", "two");
          Press(w, "bt_OK");
        })
      .On("MessageForm",
          [](QWidget* w) {
            // Differing password and repeat give a message, and the administrator window comes
            // back.
            EXPECT_EQ(MessageOf(w), QStringLiteral("تکرار کلمه عبور با کلمه عبور مطابقت ندارد."));
            Press(w, "OK");
          })
      .On("EdtAdminPass",
          [](QWidget* w) {
            // Both fields are emptied, so the request is to remove the password. The question that
            // follows is answered Yes, and the server's refusal is then shown.
            Find<QLineEdit>(w, "ed_Password")->clear();
            Find<QLineEdit>(w, "ed_Repeat")->clear();
            Press(w, "bt_OK");
          })
      .Click("MessageForm", "Yes")
      .On("MessageForm",
          [](QWidget* w) {
            // The Latin name is shown in its own isolate.
            EXPECT_TRUE(MessageOf(w).contains(
                IsolatedRuns(QStringLiteral("حذف کلمه عبور Administrator ميسر نيست."))));
            // After the refusal the window opens once more, and a matching password saves.
            Press(w, "OK");
          })
      .On("EdtAdminPass", [](QWidget* w) {
        Type(w, "ed_Password", "n3w");
        Type(w, "ed_Repeat", "n3w");
        Press(w, "bt_OK");
      });
  Run("mi_AdminPas", script);
  LogOut();
  // Logging out and back in with the new password proves it reached the server.
  EXPECT_TRUE(LogIn("n3w"));
}

TEST_F(UsersWindowsTest, ConcurrencyWebNamesAndKind) {
  {
    ModalScript script;
    script.On("EdtAdminConCurrent", [](QWidget* w) {
      auto* box = Find<QCheckBox>(w, "cb_Concurrent");
      // Concurrency starts off, and checking the box saves it as allowed.
      EXPECT_FALSE(box->isChecked());
      box->setChecked(true);
      Press(w, "bt_OK");
    });
    Run("mi_Sync", script);
  }
  bool allowed = false;
  ASSERT_EQ(GetAdminConcurrent(1, allowed), kDone);
  EXPECT_TRUE(allowed);

  {
    ModalScript web;
    web.On("EdtWebAccess", [](QWidget* w) {
      Type(w, "ed_PersianHelp", QStringLiteral("با کتابخانه تماس بگيريد"));
      Type(w, "ed_EnglishHelp", "Call us");
      Find<QCheckBox>(w, "cb_NeedsPassword")->setChecked(true);
      Press(w, "bt_OK");
    });
    Run("mi_Web", web);
  }
  TWebAccess raw;
  ASSERT_EQ(GetWebAccess(1, raw), kDone);
  EXPECT_TRUE(raw.NeedsPassword);
  // Only the Persian text was typed, yet the Arabic text read back equals it, so saving stores the
  // Persian text in both fields.
  EXPECT_EQ(raw.ArabicText, raw.PersianText);
  EXPECT_EQ(raw.EnglishText, "Call us");

  {
    ModalScript names;
    names.On("EdtCenterName", [](QWidget* w) {
      EXPECT_EQ(Find<QLineEdit>(w, "ed_PersianName")->text(), QStringLiteral("کتابخانه مرکزي"));
      Type(w, "ed_PersianName", QStringLiteral("کتابخانه ملي"));
      Press(w, "bt_OK");
    });
    Run("mi_EdtName", names);
  }
  // Saving a new center name updates the server-name label on the main form.
  EXPECT_EQ(form_->findChild<QLabel*>("TheServerNameLB")->text(), QStringLiteral("کتابخانه ملي"));

  {
    ModalScript kind;
    kind.On("EdtCenterKind", [](QWidget* w) {
      // The center kind starts as kind 4; choosing rb_Kind1 saves CenterKind 1.
      EXPECT_TRUE(Find<QRadioButton>(w, "rb_Kind4")->isChecked());
      Find<QRadioButton>(w, "rb_Kind1")->click();
      Press(w, "bt_OK");
    });
    Run("mi_EditCenterKind", kind);
  }
  EXPECT_EQ(Entry().CenterKind, 1);

  // On a personal-library server the concurrency command stops at once.
  SetServerKind(0);
  {
    // No dialog step is listed: the only window expected is the message, and its Latin run is
    // isolated as in the administrator test.
    ModalScript personal;
    personal.On("MessageForm", [](QWidget* w) {
      EXPECT_EQ(MessageOf(w), IsolatedRuns(QStringLiteral(
                                  "امکان دسترسي همزمان در کتابخانه شخصي (سرور Dos( وجود ندارد.")));
      Press(w, "OK");
    });
    Run("mi_Sync", personal);
  }
}

TEST_F(UsersWindowsTest, DigitalResourcesAndTheAdministratorsArchiveUser) {
  {
    ModalScript script;
    script.On("ElectronicResourcesDlg", [](QWidget* w) {
      auto* url = Find<QLineEdit>(w, "ed_GuestURL");
      // The guest URL edit is enabled only while cb_Active is checked.
      EXPECT_FALSE(url->isEnabled());
      Find<QCheckBox>(w, "cb_Active")->setChecked(true);
      EXPECT_TRUE(url->isEnabled());
      Type(w, "ed_GuestURL", "http://archive/guest");
      Find<QCheckBox>(w, "cb_Display7")->setChecked(true);
      Press(w, "bt_OK");
    });
    Run("mi_ERSpec", script);
  }
  TDigitalResourcesRec rec;
  ASSERT_EQ(GetDigitalResourcesInf(1, rec), kDone);
  EXPECT_EQ(rec.Active, 1);
  EXPECT_EQ(rec.GuestURL, "http://archive/guest");
  // cb_Display7 maps to DisplayFlags[6], because the checkbox numbers start at 1 and the array
  // starts at 0.
  EXPECT_EQ(rec.DisplayFlags[6], 1);

  {
    ModalScript archive;
    archive.On("RepositoryInfDlg", [](QWidget* w) {
             // The window shows whose archive user is being edited, here the administrator.
             EXPECT_EQ(Find<QLabel>(w, "lb_UserName")->text(), QStringLiteral("نام کاربر: ADMINISTRATOR"));
             Type(w, "ed_Name", "archive-admin");
             Press(w, "bt_Password");
           })
        .On("ChangePass",
            [](QWidget* w) {
              // Unlike the users add window, this path accepts the one-character password "k" with
              // no message, and the read-back below checks it.
              Type(w, "ed_Password", "k");
              Type(w, "ed_Repeat", "k");
              Press(w, "bt_OK");
            })
        .On("RepositoryInfDlg", [](QWidget* w) { Press(w, "bt_OK"); });
    Run("mi_AdminRepositoryInf", archive);
  }
  TRepositoryUser user;
  ASSERT_EQ(GetUserRepositoryInf(1, "ADMINISTRATOR", user), kDone);
  EXPECT_EQ(user.Name, "archive-admin");
  EXPECT_EQ(user.Password, "k");
}

TEST_F(UsersWindowsTest, CirculationServersAddSaveAndARowWithoutAName) {
  ModalScript script;
  script.On("CircSrvs", [](QWidget* w) {
          // Rows are added and filled through the grid's model, then saved, before a second,
          // nameless row is added.
          Trigger(w, "tb_Add");
          auto* m = Find<QTableView>(w, "gr_CircSrvs")->model();
          ASSERT_EQ(m->rowCount(), 1);
          m->setData(m->index(0, 0), QStringLiteral("امانت مرکزي"));
          m->setData(m->index(0, 1), "http://circ/loan");
          Trigger(w, "tb_Save");
          Trigger(w, "tb_Add");
          w->close();  // the new row has no name
        })
      .On("MessageForm",
          [](QWidget* w) {
            // Closing with a nameless row gives a message and the window stays open, still holding
            // both rows.
            EXPECT_EQ(MessageOf(w), QStringLiteral("نام سرور امانت تعيين نشده"));
            Press(w, "OK");
          })
      .On("CircSrvs",
          [](QWidget* w) {
            EXPECT_EQ(Find<QTableView>(w, "gr_CircSrvs")->model()->rowCount(), 2);
            // Deleting after Yes removes a row, and the following close then gives no message.
            Trigger(w, "tb_Delete");
          })
      .Click("MessageForm", "Yes")
      .On("CircSrvs", [](QWidget* w) {
        EXPECT_EQ(Find<QTableView>(w, "gr_CircSrvs")->model()->rowCount(), 1);
        w->close();
      });
  Run("mi_CircSrvs", script);
  std::vector<TCircServerEntry> list;
  // Only the saved row, with its path, reaches the server.
  ASSERT_EQ(GetCircServerList(1, list), kDone);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Path, "http://circ/loan");
}

// The effective rights from the users window: the grid of users by databases, why a cell
// is as it is, the two filters, and the print of what the filters leave.
TEST_F(UsersWindowsTest, EffectiveRightsGridFiltersWhyAndPrint) {
  ModalScript script;
  script.On("SrvUsrsEdit", [](QWidget* w) { Trigger(w, "tb_Effective"); })
      .On("SrvUsrsEffective",
          [](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("اختيارات موثر استفادهکنندگان"));
            auto* grid = Find<QTableView>(w, "gr_Effective");
            QAbstractItemModel* m = grid->model();
            ASSERT_EQ(m->rowCount(), 2);
            ASSERT_EQ(m->columnCount(), 5);  // user, level, stations, two databases
            EXPECT_EQ(m->index(0, 0).data().toString(), "LIBRARIAN");
            EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("زياد"));
            EXPECT_EQ(m->index(0, 3).data().toString(), QStringLiteral("تمام"));
            EXPECT_EQ(m->index(1, 4).data().toString(), QStringLiteral("جستجو"));
            // Selecting a cell fills mm_Why with the reason for that cell: the user's scheme and
            // the missing option.
            grid->setCurrentIndex(m->index(1, 4));
            auto* form = static_cast<TSrvUsrsEffective*>(w);
            const QString why = Find<QPlainTextEdit>(w, "mm_Why")->toPlainText();
            EXPECT_TRUE(why.contains(QStringLiteral("نوع دستيابي: «SEARCH» (کد 1)"))) << why.toStdString();
            EXPECT_TRUE(why.contains(QStringLiteral(
                "ندارد: ملاحظه گزارش هاي آماده شده (در نوع دستيابي «SEARCH» انتخاب نشده است)")))
                << why.toStdString();
            Type(w, "ed_UserFilter", "read");
            EXPECT_EQ(m->rowCount(), 1);
            auto* dbs = Find<QComboBox>(w, "cb_Database");
            // With two database columns there are three entries; entry 2 hides database column 3
            // and keeps column 4.
            ASSERT_EQ(dbs->count(), 3);
            dbs->setCurrentIndex(2);
            EXPECT_TRUE(grid->isColumnHidden(3));
            EXPECT_FALSE(grid->isColumnHidden(4));
            // The print parameters follow the filters: only the rows left and the visible columns,
            // which here leaves db_2 as the one database field.
            const TReportBasicParams params = form->PrintParams();
            EXPECT_EQ(params.title, "اختيارات موثر استفادهکنندگان");
            ASSERT_EQ(params.rows.size(), 1u);
            EXPECT_EQ(params.rows[0][0], "READER");
            std::vector<std::string> printed;
            for (const TReportColumn& c : params.columns) {
              if (c.visible) printed.push_back(c.field);
            }
            EXPECT_EQ(printed,
                      (std::vector<std::string>{"usr_Name", "usr_Level", "usr_Stations", "db_2"}));
            // The print, once this step has ended: its preview is the next modal window.
            QMetaObject::invokeMethod(Find<QAction>(w, "tb_Print"), "trigger",
                                      Qt::QueuedConnection);
          })
      .On("TGridReportForm", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); })
      .On("SrvUsrsEffective", [](QWidget* w) { Press(w, "bt_Close"); })
      .On("SrvUsrsEdit", [](QWidget* w) { w->close(); });
  // Runs through the users window, the effective rights window, the print preview that is
  // rejected, and the closing of both windows, in that order.
  Run("mi_DefUser", script);
}

}  // namespace
}  // namespace orv::test
