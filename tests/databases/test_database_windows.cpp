// The database windows on the offscreen platform, driven by their controls' names, against
// the real tavisk-server: the active database chosen and closed from the main window's
// menus (and the menu bar that follows), the database list window adding and editing, the
// parent table window.
#include <gtest/gtest.h>

#include <QAction>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTableView>
#include <cstdio>
#include <filesystem>

#include "databases/windows/db_select_form.h"
#include "databases/windows/dbs_define_form.h"
#include "databases/windows/install.h"
#include "requests/dispatcher.h"
#include "requests/transport.h"
#include "shell/windows/main_form.h"
#include "shell/windows/qt_ui.h"
#include "support/admin_session.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "windows/gui_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

QString MessageOf(QWidget* w) { return w->findChild<QLabel*>("Message")->text(); }

void SetField(QWidget* w, const char* name, const QString& text) {
  auto* edit = w->findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_TRUE(edit) << name;
  edit->setText(text);
}

void Click(QWidget* w, const char* name) {
  auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
  ASSERT_TRUE(b) << name;
  b->click();
}

class DatabaseWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The transport settings are process-wide, so they are saved before this test changes them and
    // are put back in TearDown.
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 10000;
    TransportSettings().spill_directory = tmp_ / "Temp";
    // Starts the server with its demo databases, the admin password "pw" and its test hooks;
    // session_.Hook later depends on those hooks, and the session below logs in with the same
    // password.
    ASSERT_TRUE(server_.Start(tmp_ / "root", {"--demo", "--admin-password", "pw", "--test-hooks"}));
    ASSERT_TRUE(session_.Open(server_.port(), "pw"));
    TMainFormOptions options;
    // The form gets no dispatcher of its own, so D() and the form share the one the session
    // opened.
    options.start_dispatcher = false;  // the session's own
    form_ = std::make_unique<TMainForm>(options);
    InstallDatabaseWindows(*form_);
    // Marks the form connected and shows the server state without a login through the form, so the
    // server menu items start out enabled.
    form_->Session().SetConnected(true);
    form_->Session().ShowServerState();
    form_->show();
  }
  void TearDown() override {
    // Destroys the form before the session closes, so no window outlives the dispatcher it uses;
    // the settings come back last.
    form_.reset();
    session_.Close();
    TransportSettings() = saved_;
  }
  // Looks up a menu action by its object name; the tests call through the result directly, so a
  // misspelt name fails at the call rather than at an assertion.
  QAction* Item(const char* name) { return form_->Item(QString::fromLatin1(name)); }
  TRequestDispatcher& D() { return *RequestDispatcher(); }
  // The directory the server keeps a demo database in: DemoDir("parent") is the temp dir plus
  // "root/databases/parent".
  std::string DemoDir(const char* name) { return tmp_ / ("root/databases/" + std::string(name)); }
  QString DatabaseLabel() { return form_->findChild<QLabel*>("lb_DBName")->text(); }

  // The selection dialog's step: database `id` chosen by typing it into the id box.
  static void ExpectSelect(ModalScript& script, int id) {
    // Two demo databases fill the grid at first; typing "x2" leaves "2" in the box, and the grid
    // filters down to that one row before Select.
    script.On("TDBSelect", [id](QWidget* w) {
      auto* grid = w->findChild<QTableView*>("gr_DBs");
      EXPECT_EQ(grid->model()->rowCount(), 2);
      TypeText(w->findChild<QLineEdit*>("ed_ID"), QStringLiteral("x") + QString::number(id));
      EXPECT_EQ(w->findChild<QLineEdit*>("ed_ID")->text(), QString::number(id));  // digits only
      EXPECT_EQ(grid->model()->rowCount(), 1);
      Click(w, "bt_Select");
    });
  }
  // mi_DBSelect (or mi_ChangeDB) choosing database `id`.
  void Choose(const char* item, int id) {
    // The step is registered before the trigger so that it is ready when the modal dialog opens;
    // WaitDone reports whether every registered step ran.
    ModalScript script;
    ExpectSelect(script, id);
    Item(item)->trigger();
    EXPECT_TRUE(script.WaitDone());
  }

  // Members are destroyed in reverse order, so form_ goes before the session and server, and the
  // temp directory is removed after the server has stopped.
  TempDir tmp_;
  ServerProcess server_;
  AdminSession session_;
  TQtUserInterface ui_;
  std::unique_ptr<TMainForm> form_;
  TTransportSettings saved_;
};

TEST_F(DatabaseWindowsTest, ChoosingAndClosingTheActiveDatabaseSwitchesTheMenuBar) {
  // Before any choice the main menu bar is shown, and it offers both selecting a database and the
  // server's database list.
  EXPECT_TRUE(Item("mi_DBSelect")->isEnabled());
  EXPECT_TRUE(Item("mi_ServerList")->isEnabled());
  // Choosing the child (2) has to reach the dispatcher, the session and the menu bars alike: the
  // active-database bar replaces the main one.
  Choose("mi_DBSelect", 2);
  EXPECT_EQ(D().OpenDBID, 2);
  EXPECT_EQ(form_->Session().ActiveDBID, 2);
  EXPECT_TRUE(form_->ActiveDBMenuBar()->isVisible());
  EXPECT_FALSE(form_->MainMenuBar()->isVisible());
  EXPECT_EQ(DatabaseLabel(), QStringLiteral("پايگاه فرزند"));

  // The parent's directory emptied: the change closes the child and fails to open the
  // parent, and the window then shows no active database at all.
  for (const auto& e : fs::directory_iterator(DemoDir("parent"))) fs::remove_all(e.path());
  {
    ModalScript script;
    ExpectSelect(script, 1);
    // The failure to open the emptied parent comes as a message, after the child has already been
    // closed.
    script.On("MessageForm", [](QWidget* w) {
      EXPECT_EQ(MessageOf(w), QStringLiteral("محل نصب پايگاه (هنگام تعريف) خالي است."));
      Click(w, "OK");
    });
    Item("mi_ChangeDB")->trigger();
    ASSERT_TRUE(script.WaitDone());
  }
  // No database is open: the dispatcher shows this as 0, while the session shows it as -1.
  EXPECT_EQ(D().OpenDBID, 0);
  EXPECT_EQ(form_->Session().ActiveDBID, -1);
  EXPECT_TRUE(form_->MainMenuBar()->isVisible());
  EXPECT_EQ(DatabaseLabel(), QStringLiteral("  <هنوز انتخاب نشده>"));

  // Open again, then close from the menu.
  Choose("mi_DBSelect", 2);
  ASSERT_TRUE(form_->ActiveDBMenuBar()->isVisible());
  // Disconnecting asks nothing, so no script is needed, and the main menu bar comes back at once.
  Item("mi_DBDisconnect")->trigger();
  EXPECT_EQ(D().OpenDBID, 0);
  EXPECT_TRUE(form_->MainMenuBar()->isVisible());
}

TEST_F(DatabaseWindowsTest, TheListWindowAddsAndRenamesADatabase) {
  // The list window already exists as a hidden child of the form, so it can be found before it is
  // ever shown.
  auto* list = form_->findChild<TDBsDefineForm*>("TDBsDefine");
  ASSERT_TRUE(list);
  // A database list the server refuses is a failure: said, and the window stays hidden.
  const std::vector<uint8_t> refuse_list = {0, 0, 0, 0, 0x01, 0x00, 2, 0, 0, 0, 0, 0, 2, 0};
  // The hook, installed through the server's test hooks, makes the list refresh fail; the
  // dispatcher is checked first and reports kRefused.
  ASSERT_TRUE(session_.Hook(1, refuse_list));
  EXPECT_EQ(D().RefreshDBList(1), TDBListRefresh::kRefused);
  {
    ModalScript script;
    script.On("MessageForm", [](QWidget* w) {
      EXPECT_TRUE(MessageOf(w).contains(QStringLiteral("فايل فهرست پايگاههاي اطلاعات يافت نشد.")));
      Click(w, "OK");
    });
    // The menu item meets the same refusal and says so in a message instead of showing the window.
    Item("mi_ServerList")->trigger();
    ASSERT_TRUE(script.WaitDone());
  }
  EXPECT_FALSE(list->isVisible());

  // This second trigger shows the window, so the refusal does not last past the first attempt.
  Item("mi_ServerList")->trigger();
  EXPECT_TRUE(list->isVisible());
  // The list window is not modal, so the trigger returns while the window stays open and the test
  // goes on driving it.
  EXPECT_FALSE(list->isModal());
  QTableView* grid = list->findChild<QTableView*>("gr_DBs");
  ASSERT_EQ(grid->model()->rowCount(), 2);
  // Column 2 holds the Persian name; row 1 is the demo child.
  EXPECT_EQ(grid->model()->index(1, 2).data().toString(), QStringLiteral("پايگاه فرزند"));

  const std::string dir = tmp_ / "new";
  {
    ModalScript script;
    script.On("TDBsAdd", [&](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), QStringLiteral("افزودن يک پايگاه جديد"));
      // The add dialog proposes id 3 when ids 1 and 2 are taken.
      EXPECT_EQ(w->findChild<QLineEdit*>("ed_ID")->text(), QStringLiteral("3"));
      TypeText(w->findChild<QLineEdit*>("ed_FName"), QStringLiteral("پايگاه تازه"));
      SetField(w, "ed_EName", "FRESH");
      SetField(w, "ed_ServerPath", QString::fromStdString(dir));
      SetField(w, "ed_DosPath", QString::fromStdString(dir));
      Click(w, "bt_OK");
    });
    list->findChild<QAction*>("tb_Add")->trigger();
    ASSERT_TRUE(script.WaitDone());
  }
  // The new row is appended and becomes the current one; column 1 holds the Latin name, and the
  // database's files are made in the directory that was given.
  ASSERT_EQ(grid->model()->rowCount(), 3);
  EXPECT_EQ(grid->currentIndex().row(), 2);
  EXPECT_EQ(grid->model()->index(2, 1).data().toString(), QStringLiteral("FRESH"));
  EXPECT_EQ(grid->model()->index(2, 2).data().toString(), QStringLiteral("پايگاه تازه"));
  EXPECT_TRUE(fs::exists(dir + "/MASTER.DAT"));

  // The parent cannot be turned into a parent; its name can be edited.
  grid->setCurrentIndex(grid->model()->index(0, 0));
  {
    // The steps run in order: the edit dialog of row 0 (the parent) tries rb_ToParent, a message
    // refuses it, and the same dialog name comes up a second time for the rename.
    ModalScript script;
    script.On("TDbsEdit", [](QWidget* w) { w->findChild<QRadioButton*>("rb_ToParent")->click(); })
        .On("MessageForm",
            [](QWidget* w) {
              EXPECT_EQ(MessageOf(w),
                        QStringLiteral("اين پايگاه در حال حاضر يک پايگاه پدر ميباشد"));
              Click(w, "OK");
            })
        .On("TDbsEdit", [](QWidget* w) {
          // After the refusal the dialog is back on its first page with rb_ID still chosen.
          EXPECT_TRUE(w->findChild<QRadioButton*>("rb_ID")->isChecked());
          w->findChild<QRadioButton*>("rb_Name")->click();
          Click(w, "bt_Confirm");
          // Confirming the choice swaps the ID page for the Name page.
          EXPECT_FALSE(w->findChild<QWidget*>("pn_ID")->isVisible());
          EXPECT_TRUE(w->findChild<QWidget*>("pn_Name")->isVisible());
          SetField(w, "ed_EName", "MOTHER");
          Click(w, "bt_OK");
        });
    list->findChild<QAction*>("tb_Edit")->trigger();
    ASSERT_TRUE(script.WaitDone());
  }
  EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("MOTHER"));

  // The window hides only when the administrator agrees.
  {
    ModalScript script;
    // Closing the list asks for confirmation first; answering "No" leaves the window shown.
    script.Click("MessageForm", "No");
    list->reject();
    ASSERT_TRUE(script.WaitDone());
  }
  EXPECT_TRUE(list->isVisible());
  {
    ModalScript script;
    script.Click("MessageForm", "Yes");
    list->reject();
    ASSERT_TRUE(script.WaitDone());
  }
  EXPECT_FALSE(list->isVisible());
}

// The definition dialog stays open on a refusal, with what was typed and the focus in the box
// at fault; an id typed with Persian digits is a number. Enter answers on both pages of the
// edit dialog.
TEST_F(DatabaseWindowsTest, TheDialogsKeepWhatWasTypedAndAnswerEnter) {
  auto* list = form_->findChild<TDBsDefineForm*>("TDBsDefine");
  Item("mi_ServerList")->trigger();
  ASSERT_TRUE(list->isVisible());
  QTableView* grid = list->findChild<QTableView*>("gr_DBs");
  const std::string taken = tmp_ / "taken";
  // The "taken" directory gets a file so that it is not empty; "fresh" is left uncreated for the
  // retry.
  fs::create_directories(taken);
  std::FILE* f = std::fopen((taken + "/keep.txt").c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  const std::string fresh = tmp_ / "fresh";
  {
    // QPointer turns null if the dialog is deleted, so the check made from the message can tell a
    // dialog that was closed from one that stays open.
    QPointer<QWidget> dialog;
    ModalScript script;
    script
        .On("TDBsAdd",
            [&](QWidget* w) {
              dialog = w;
              auto* id = w->findChild<QLineEdit*>("ed_ID");
              // The proposed id is cleared first so that the Persian digits typed next are the
              // whole id.
              id->clear();
              TypeText(id, QStringLiteral("۱۲"));
              TypeText(w->findChild<QLineEdit*>("ed_FName"), QStringLiteral("پايگاه تازه"));
              SetField(w, "ed_ServerPath", QString::fromStdString(taken));
              SetField(w, "ed_DosPath", QString::fromStdString(taken));
              Click(w, "bt_OK");
            })
        .On("MessageForm",
            [&](QWidget* w) {
              EXPECT_TRUE(MessageOf(w).contains(QStringLiteral(
                  "محل ذکر شده خالي نيست. تعريف پايگاه جديد در اين محل ميسر نيست.")));
              // The refusal names the directory it is about, as well as the reason.
              EXPECT_TRUE(MessageOf(w).contains(QString::fromStdString(taken)));
              // Asked over the dialog, which is still open.
              EXPECT_TRUE(dialog && dialog->isVisible());
              Click(w, "OK");
            })
        .On("TDBsAdd", [&](QWidget* w) {
          // The dialog that comes back is the same object, not a new one, which is why the typed
          // id and name are still there.
          EXPECT_EQ(w, dialog.data());
          EXPECT_EQ(w->findChild<QLineEdit*>("ed_ID")->text(), QStringLiteral("۱۲"));
          EXPECT_EQ(w->findChild<QLineEdit*>("ed_FName")->text(), QStringLiteral("پايگاه تازه"));
          ASSERT_TRUE(w->focusWidget());
          EXPECT_EQ(w->focusWidget()->objectName(), QStringLiteral("ed_DosPath"));
          SetField(w, "ed_ServerPath", QString::fromStdString(fresh));
          SetField(w, "ed_DosPath", QString::fromStdString(fresh));
          Click(w, "bt_OK");
        });
    list->findChild<QAction*>("tb_Add")->trigger();
    ASSERT_TRUE(script.WaitDone());
  }
  ASSERT_EQ(grid->model()->rowCount(), 3);
  // The Persian-digit id is stored as the ordinary number 12.
  EXPECT_EQ(grid->model()->index(2, 0).data().toString(), QStringLiteral("12"));

  // Enter on page one goes to page two; on page two it confirms.
  grid->setCurrentIndex(grid->model()->index(2, 0));
  {
    ModalScript script;
    // Enter on the rb_Name button moves to page two; Enter in ed_EName confirms and closes the
    // dialog, which lets WaitDone return.
    script.On("TDbsEdit", [](QWidget* w) {
      auto* name = w->findChild<QRadioButton*>("rb_Name");
      name->click();
      name->setFocus();
      QTest::keyClick(name, Qt::Key_Return);
      // ASSERT inside the step returns only from the lambda, so a missing page two fails here
      // without typing into a hidden box.
      ASSERT_TRUE(w->findChild<QWidget*>("pn_Name")->isVisible());
      auto* latin = w->findChild<QLineEdit*>("ed_EName");
      latin->setText(QStringLiteral("TWELVE"));
      QTest::keyClick(latin, Qt::Key_Return);
    });
    list->findChild<QAction*>("tb_Edit")->trigger();
    ASSERT_TRUE(script.WaitDone());
  }
  EXPECT_EQ(grid->model()->index(2, 1).data().toString(), QStringLiteral("TWELVE"));
  // The list is closed with "Yes" at the end so that it is hidden before TearDown destroys the
  // form.
  ModalScript close;
  close.Click("MessageForm", "Yes");
  list->reject();
  ASSERT_TRUE(close.WaitDone());
}

TEST_F(DatabaseWindowsTest, TheParentTableOfTheActiveDatabase) {
  Choose("mi_DBSelect", 2);
  ModalScript script;
  script
      .On("TParentDBS",
          [](QWidget* w) {
            EXPECT_EQ(w->findChild<QLabel*>("lb_DBName")->text(), QStringLiteral("پايگاه فرزند"));
            // The demo child starts with one parent entry.
            EXPECT_EQ(w->findChild<QLabel*>("lb_Count")->text(), QStringLiteral("1"));
            w->findChild<QAction*>("tb_Add")->trigger();
          })
      .On("TNameEdit",
          [](QWidget* w) {
            // The new entry's number box is filled in with 2 to start with, and the Persian name
            // box takes at most 59 characters.
            EXPECT_EQ(w->findChild<QLineEdit*>("ed_Number")->text(), QStringLiteral("2"));
            EXPECT_EQ(w->findChild<QLineEdit*>("ed_FName")->maxLength(), 59);
            // 65537 is refused with a message, and the name dialog then comes back for another
            // number.
            SetField(w, "ed_Number", "65537");
            SetField(w, "ed_EName", "SECOND PARENT");
            Click(w, "bt_OK");
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QStringLiteral("شماره مناسبي وارد نشده است."));
            Click(w, "OK");
          })
      .On("TNameEdit",
          [](QWidget* w) {
            SetField(w, "ed_Number", "7");
            Click(w, "bt_OK");
          })
      .On("TParentDBS", [](QWidget* w) {
        auto* grid = w->findChild<QTableView*>("gr_Parents");
        ASSERT_EQ(grid->model()->rowCount(), 2);
        // After the add, the entry numbered 7 is in row 0 and the count label reads 2.
        EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("7"));
        EXPECT_EQ(w->findChild<QLabel*>("lb_Count")->text(), QStringLiteral("2"));
        w->close();
      });
  Item("mi_Parent")->trigger();
  ASSERT_TRUE(script.WaitDone());
  // Adding parent number 7 creates FST7.DEF in the child's directory.
  EXPECT_TRUE(fs::exists(DemoDir("child") + "/FST7.DEF"));
}

}  // namespace
}  // namespace orv::test
