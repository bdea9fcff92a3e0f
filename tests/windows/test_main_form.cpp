// The main window: its menus and items, the three states of the session and their
// transitions through the menus, the close query, the window without a dispatcher, and the
// splash.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "gui_support.h"
#include "requests/dispatcher.h"
#include "requests/transport.h"
#include "shell/splash_tiles.h"
#include "shell/windows/main_form.h"
#include "shell/windows/pictures.h"
#include "shell/windows/qt_ui.h"
#include "shell/windows/splash_form.h"
#include "support/peer.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

// One row per menu item: the menu's title, the item's object name, its caption, and its shortcut,
// where an empty shortcut means none.
struct ItemCase {
  const char* menu;
  const char* name;
  const char* caption;
  const char* shortcut;
};

// Ctrl+L and Ctrl+D each appear on two items, one on the main bar and one on the active-database
// bar. The states test checks that only the item on the visible bar answers.
const ItemCase kItems[] = {
    {"اتصال", "mi_ConnectServer", "اتصال به يک سرور تاويسک", "Ctrl+O"},
    {"اتصال", "mi_LogOut", "قطع اتصال از سرور", "Ctrl+D"},
    {"اتصال", "mi_DBSelect", "انتخاب پايگاه فعال", "Ctrl+S"},
    {"اتصال", "mi_EditServers", "تدوين ليست سرورهاي تاويسک", "Ctrl+L"},
    {"اتصال", "mi_Journal", "دفتر کارهاي مدير سيستم", ""},
    {"اتصال", "mi_Exit", "قطع اتصال و خروج از نرم افزار", "Ctrl+X"},
    {"سرور", "mi_ServerList", "تدوين فهرست پايگاههاي سرور", ""},
    {"سرور", "mi_EdtName", "اصلاح نام مرکز اطلاع رساني", ""},
    {"سرور", "mi_EditCenterKind", "اصلاح نوع مرکز اطلاع رساني", ""},
    {"سرور", "mi_UsrSec", "تعريف انواع دستيابي استفادهکنندگان", ""},
    {"سرور", "mi_AdminPas", "تغيير کلمه عبور مدير سيستم (Administrator)", ""},
    {"سرور", "mi_Sync", "اصلاح امکان دسترسي همزمان مدير سيستم (Administrator)", ""},
    {"سرور", "mi_AdminRepositoryInf", "تعيين کاربر متناظر در آرشيو براي مدير سيستم (Administrator)", ""},
    {"سرور", "mi_DefUser", "تعريف استفادهکنندگان سرور", ""},
    {"سرور", "mi_Web", "اصلاح دسترسي از طريق شبکه جهاني WEB", ""},
    {"سرور", "mi_WordBank", "بانکهاي عبارت", ""},
    {"سرور", "N3", "بانک واژگان حروف تعريف", ""},
    {"سرور", "N4", "بانک واژگان کم ارزش", ""},
    {"سرور", "mi_CircSrvs", "سرورهاي امانت", ""},
    {"سرور", "mi_ERSpec", "اصلاح مشخصات سرويس ويژه منابع ديجيتال", ""},
    {"پشتيبان", "mi_Backup", "تهيه پشتيبان", "Ctrl+B"},
    {"پشتيبان", "mi_Identify", "شناسايي فايل پشتيبان", "Ctrl+I"},
    {"پشتيبان", "mi_Control", " بررسي صحت فايل پشتيبان", "Ctrl+T"},
    {"تبديل", "miTag2Timu", "تبديل فايل Tagged Format به فايل Timu-2 ...", ""},
    {"تبديل", "TaggedFormat1", "تعريف روشهاي تبديل فايل Tagged Format ...", ""},
    {"تبديل", "ISO2709Timu2", "تبديل فايل ISO 2709 به فايل Timu-2 ...", ""},
    {"تبديل", "ISO27091", "تعريف روشهاي تبديل فايل ISO 2709 ...", ""},
    {"تبديل", "DBFTimu2", "تبديل فايل DBF  به فايل Timu-2 ...", ""},
    {"تبديل", "ISO27092", "تعريف روشهاي تبديل فايل DBF ...", ""},
    {"تبديل", "mi_FDTFiles", "جدولهاي تعريف فيلد فايلهاي وارده", ""},
    {"تبديل", "mi_CopyFDT", "کپي فايلهاي تعاريف تبديل در سرور", ""},
    {"برچسب", "mi_Label", "تعريف انواع برچسب", ""},
    {"پايگاه", "mi_Parent", "تدوين جدول پايگاههاي پدر", "Ctrl+L"},
    {"پايگاه", "mi_ChangeDB", "تغيير پايگاه فعال", "Ctrl+C"},
    {"پايگاه", "mi_DBDisconnect", "بستن پايگاه فعال", "Ctrl+D"},
    {"پايگاه", "mi_Restore", "بازيابي پشتيبان", "Ctrl+R"},
    {"پايگاه", "mi_CheckMstr", "آزمايش صحت فايل اصلي", ""},
    {"پايگاه", "mi_ReorgMstr", "بازسازي فايل اصلي", ""},
};

class MainFormTest : public ::testing::Test {
 protected:
  // The transport timeout is 5000 ms here, against 10000 in the end-to-end tests.
  void SetUp() override {
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 5000;
    TransportSettings().spill_directory = temp_ / "Temp";
  }
  void TearDown() override {
    form_.reset();
    StopRequestDispatcher();
    TransportSettings() = saved_;
  }

  // Making the form the active window lets the shortcuts sent with QTest::keyClick reach it.
  TMainForm& Form(const TMainFormOptions& options = {}) {
    form_ = std::make_unique<TMainForm>(options);
    form_->show();
    QApplication::setActiveWindow(form_.get());
    return *form_;
  }
  QAction* Item(const char* name) { return form_->Item(QString::fromLatin1(name)); }
  QLabel* Label(const char* name) { return form_->findChild<QLabel*>(QString::fromLatin1(name)); }
  // Whether the named label would show inside the form, independent of the form's own visibility.
  bool Shows(const char* name) { return Label(name)->isVisibleTo(form_.get()); }

  // Database procedures that record their calls and keep the dispatcher's open database.
  void ProvideDatabases() {
    // select_database returns whatever next_choice_ holds when it is called. open_database and
    // close_database log "open N" or "close N" and set the dispatcher's OpenDBID to the id or to
    // 0, so the form sees the state it expects.
    TSessionProcedures p;
    p.select_database = [this]() -> std::optional<TDBInfo> { return next_choice_; };
    p.open_database = [this](int32_t id) {
      calls_.push_back("open " + std::to_string(id));
      RequestDispatcher()->OpenDBID = static_cast<uint16_t>(id);
      return true;
    };
    p.close_database = [this](int32_t id) {
      calls_.push_back("close " + std::to_string(id));
      RequestDispatcher()->OpenDBID = 0;
      return true;
    };
    form_->SetSessionProcedures(p);
  }

  // A scripted server that takes the login and answers everything after it; connect
  // through it as the server list would.
  std::unique_ptr<ScriptedPeer> ProvideServer() {
    // The peer sends its registration, answers the first request, and then answers every later
    // request. It records each later request code until none arrives within 10000 ms. after_login_
    // therefore lists what the program sent after the login.
    auto peer = std::make_unique<ScriptedPeer>([this](PeerConnection& c) {
      c.SendRegistration(0x42);
      auto list = c.ReadRequest();
      if (!list) return;
      c.Answer(*list, 0, 1);
      while (auto r = c.ReadRequest(10000)) {
        after_login_.push_back(r->header.RequestCode);
        c.Answer(*r);
      }
    });
    TSessionProcedures p;
    // The port is captured by value because the peer is moved out to the caller. The procedure
    // counts its calls and fails if the connection fails. Otherwise it registers one server named
    // "Demo Centre" with the dispatcher and marks the session connected.
    p.choose_server_and_login = [this, port = peer->port()] {
      ++connects_;
      TConnection conn;
      if (!ConnectToServer({127, 0, 0, 1}, port, conn)) return false;
      TLoginRec login;
      login.Socket = conn.socket;
      login.ConnectionID = conn.connection_id;
      login.NameE = "Demo Centre";
      RequestDispatcher()->AddServersToList({1}, 1, {login});
      form_->Session().SetConnected(true);
      return true;
    };
    form_->SetSessionProcedures(p);
    return peer;
  }

  TempDir temp_;
  TQtUserInterface ui_;
  std::unique_ptr<TMainForm> form_;
  std::optional<TDBInfo> next_choice_;
  std::vector<std::string> calls_;
  std::vector<uint16_t> after_login_;
  int connects_ = 0;

 private:
  TTransportSettings saved_;
};

TEST_F(MainFormTest, EveryItemWithItsCaptionShortcutAndEnabling) {
  TMainForm& form = Form();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("نرمافزار مديريت پايگاههاي تاويسک (Admin)"));
  EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
  EXPECT_TRUE(form.DispatcherStarted());
  // With no session, only these three items are enabled, and mi_CopyFDT is the only hidden item.
  const QStringList available = {"mi_ConnectServer", "mi_EditServers", "mi_Exit"};
  for (const ItemCase& c : kItems) {
    QAction* a = Item(c.name);
    ASSERT_TRUE(a) << c.name;
    EXPECT_EQ(a->text(), QString::fromUtf8(c.caption)) << c.name;
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(c.shortcut))) << c.name;
    auto* menu = qobject_cast<QMenu*>(a->parent());
    ASSERT_TRUE(menu) << c.name;
    EXPECT_EQ(menu->title(), QString::fromUtf8(c.menu)) << c.name;
    EXPECT_EQ(a->isEnabled(), available.contains(QString::fromLatin1(c.name))) << c.name;
    EXPECT_EQ(a->isVisible(), QString::fromLatin1(c.name) != "mi_CopyFDT") << c.name;
  }
  EXPECT_TRUE(form.MainMenuBar()->isVisibleTo(&form));
  EXPECT_FALSE(form.ActiveDBMenuBar()->isVisibleTo(&form));
  // The active-database bar stays hidden and holds a single action, its one menu.
  EXPECT_EQ(form.ActiveDBMenuBar()->actions().size(), 1);
  EXPECT_EQ(Label("TheServerNameLB")->text(), QStringLiteral("<هنوز انتخاب نشده>"));
  EXPECT_EQ(Label("lb_DBName")->text(), QStringLiteral("<هنوز انتخاب نشده>"));
  EXPECT_TRUE(Shows("im_SrvDis"));
  EXPECT_FALSE(Shows("im_SrvCon"));
  EXPECT_TRUE(Shows("im_DbDis"));
  EXPECT_FALSE(Shows("im_DbCon"));
}

// mi_Backup is enabled even without a server. Triggering it shows a message asking for a server
// first, and the command itself never runs.
TEST_F(MainFormTest, CommandsThatNeedAServerAskForOneFirst) {
  Form();
  int ran = 0;
  form_->SetCommand("mi_Backup", [&] { ++ran; });
  EXPECT_TRUE(Item("mi_Backup")->isEnabled());
  ModalScript script;
  script.On("MessageForm", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QLabel*>("Message")->text(),
              QStringLiteral("ابتدا سرور مورد نظر خود را انتخاب کنيد"));
    w->findChild<QPushButton*>("OK")->click();
  });
  Item("mi_Backup")->trigger();
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(ran, 0);
}

TEST_F(MainFormTest, TheThreeStatesThroughTheMenus) {
  TMainForm& form = Form();
  auto peer = ProvideServer();
  ProvideDatabases();
  // Selecting a database is enabled before connecting.
  EXPECT_TRUE(Item("mi_DBSelect")->isEnabled());

  // Not connected -> connected.
  Item("mi_ConnectServer")->trigger();
  // The server label takes the name from the login record that choose_server_and_login registered.
  EXPECT_EQ(Label("TheServerNameLB")->text(), QStringLiteral("Demo Centre"));
  EXPECT_TRUE(Shows("im_SrvCon"));
  EXPECT_FALSE(Shows("im_SrvDis"));
  // The state icons are checked at fixed x positions: 0 here, 400 for the database icon, and 20
  // for the disconnected server icon.
  EXPECT_EQ(Label("im_SrvCon")->x(), 0);
  EXPECT_FALSE(Item("mi_ConnectServer")->isEnabled());
  EXPECT_TRUE(Item("mi_LogOut")->isEnabled());

  // -> a database active: the second menu bar.
  next_choice_ = TDBInfo{3, "کتابخانه مرکزي", "Central", "/db/3", false};
  Item("mi_DBSelect")->trigger();
  EXPECT_EQ(calls_, std::vector<std::string>{"open 3"});
  EXPECT_FALSE(form.MainMenuBar()->isVisibleTo(&form));
  EXPECT_TRUE(form.ActiveDBMenuBar()->isVisibleTo(&form));
  EXPECT_EQ(Label("lb_DBName")->text(), QStringLiteral("کتابخانه مرکزي"));
  EXPECT_TRUE(Shows("im_DbCon"));
  EXPECT_EQ(Label("im_DbCon")->x(), 400);

  // The same database again: nothing happens.
  Item("mi_ChangeDB")->trigger();
  EXPECT_EQ(calls_.size(), 1u);

  // The shortcuts belong to the bar that is shown: Ctrl+L is mi_Parent here.
  int parent_runs = 0;
  form.SetCommand("mi_Parent", [&] { ++parent_runs; });
  QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(parent_runs, 1);

  // Ctrl+D closes the active database -> connected without one.
  QTest::keyClick(&form, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(calls_.back(), "close 3");
  EXPECT_TRUE(form.MainMenuBar()->isVisibleTo(&form));
  EXPECT_EQ(Label("lb_DBName")->text(), QStringLiteral("  <هنوز انتخاب نشده>"));
  EXPECT_TRUE(Shows("im_DbDis"));

  // Ctrl+D now is mi_LogOut: confirmed, it disconnects -> not connected.
  ModalScript script;
  script.Click("MessageForm", "Yes");
  // With the main bar shown again, the same Ctrl+D reaches mi_LogOut, which asks for confirmation
  // first.
  QTest::keyClick(&form, Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(script.Done());
  // Join waits for the peer to finish before after_login_ is read. Exactly one request, with code
  // 0x0013, came after the login.
  peer->Join();
  EXPECT_EQ(after_login_, std::vector<uint16_t>{0x0013});
  EXPECT_EQ(Label("TheServerNameLB")->text(), QStringLiteral("انتخاب نشده"));
  EXPECT_TRUE(Shows("im_SrvDis"));
  EXPECT_EQ(Label("im_SrvDis")->x(), 20);
  EXPECT_TRUE(Item("mi_ConnectServer")->isEnabled());
  EXPECT_FALSE(Item("mi_LogOut")->isEnabled());
  EXPECT_EQ(parent_runs, 1);
}

TEST_F(MainFormTest, DoubleClickOnTheIconsRunsTheirCommands) {
  Form();
  auto peer = ProvideServer();
  ProvideDatabases();
  // Double-clicking the disconnected server icon runs the connect procedure once. Double-clicking
  // the database icon runs the selection.
  QTest::mouseDClick(Label("im_SrvDis"), Qt::LeftButton);
  EXPECT_EQ(connects_, 1);
  next_choice_ = TDBInfo{4, "", "Books", "/db/4", true};
  QTest::mouseDClick(Label("im_DbDis"), Qt::LeftButton);
  EXPECT_EQ(calls_, std::vector<std::string>{"open 4"});
  // Database 4 has an empty first name, and the label shows "Books". The record's last field,
  // true, sets ActiveDBIsParent.
  EXPECT_EQ(Label("lb_DBName")->text(), QStringLiteral("Books"));
  EXPECT_TRUE(form_->Session().ActiveDBIsParent);
  StopRequestDispatcher();
  peer->Join();
}

TEST_F(MainFormTest, ClosingAsksAsTheSessionRequires) {
  // With no session, close succeeds without asking anything.
  TMainForm& form = Form();
  // Nothing connected: the window closes without a question.
  EXPECT_TRUE(form.close());

  Form();
  auto peer = ProvideServer();
  ProvideDatabases();
  Item("mi_ConnectServer")->trigger();
  ModalScript script;
  script.On("MessageForm", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QLabel*>("Message")->text(), QStringLiteral("تاييد قطع اتصال"));
    w->findChild<QPushButton*>("No")->click();
  });
  // Answering No to the disconnect question refuses the close, and the form stays visible.
  EXPECT_FALSE(form_->close());
  EXPECT_TRUE(form_->isVisible());

  // With a database active: one combined question; No keeps everything as it was.
  next_choice_ = TDBInfo{8, "الف", "A", "/db/8", false};
  Item("mi_DBSelect")->trigger();
  script.On("MessageForm", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QLabel*>("Message")->text(),
              QStringLiteral("تاييد قطع اتصال از پايگاه و خروج از نرم افزار"));
    w->findChild<QPushButton*>("No")->click();
  });
  EXPECT_FALSE(form_->close());
  EXPECT_EQ(form_->Session().ActiveDBID, 8);
  EXPECT_TRUE(form_->Session().Connected);

  // Yes logs out without a second question and without closing the database first.
  script.Click("MessageForm", "Yes");
  EXPECT_TRUE(form_->close());
  EXPECT_TRUE(script.Done());
  peer->Join();
  EXPECT_EQ(after_login_, std::vector<uint16_t>{0x0013});
  EXPECT_EQ(calls_, std::vector<std::string>{"open 8"});
}

TEST_F(MainFormTest, ExitRefusedKeepsTheProgramRunning) {
  Form();
  auto peer = ProvideServer();
  Item("mi_ConnectServer")->trigger();
  ModalScript script;
  // A No to the exit question keeps the form shown and connected. A Yes on the next exit hides the
  // form, and the peer then sees only 0x0013 after the login.
  script.Click("MessageForm", "No");
  Item("mi_Exit")->trigger();
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(form_->isVisible());
  EXPECT_TRUE(form_->Session().Connected);
  script.Click("MessageForm", "Yes");
  Item("mi_Exit")->trigger();
  EXPECT_FALSE(form_->isVisible());
  peer->Join();
  EXPECT_EQ(after_login_, std::vector<uint16_t>{0x0013});
}

TEST_F(MainFormTest, WithoutADispatcherEveryCommandRefusesCleanly) {
  // The dispatcher is stopped and the form is built with the options field set to false.
  // Connecting then shows a system message box, and the server label keeps its placeholder.
  StopRequestDispatcher();
  TMainForm& form = Form(TMainFormOptions{false});
  EXPECT_FALSE(form.DispatcherStarted());
  ModalScript script;
  script.Click("SystemMessageBox", "OK");
  Item("mi_ConnectServer")->trigger();
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(Label("TheServerNameLB")->text(), QStringLiteral("<هنوز انتخاب نشده>"));
  // Once the session is disconnected, mi_Exit closes the form without a question.
  form.Session().Disconnect(true);
  Item("mi_Exit")->trigger();
  EXPECT_FALSE(form.isVisible());
}

TEST(Splash, OnlyTheFirstArgumentShowsItAndEveryTileIsDrawn) {
  // The splash shows only when the first argument after the program name is exactly "-s". It does
  // not show when "-s" comes later, or when the argument is "-S".
  EXPECT_FALSE(RunSplash({"orvane"}, 0));
  EXPECT_FALSE(RunSplash({"orvane", "-x", "-s"}, 0));
  EXPECT_FALSE(RunSplash({"orvane", "-S"}, 0));
  EXPECT_TRUE(RunSplash({"orvane", "-s"}, 0));

  TSplashForm splash;
  EXPECT_EQ(splash.size(), QSize(499, 240));
  // Animate(0) draws the whole animation at once. The tile count must lie between 400 and 700, and
  // the canvas must end up identical to the full picture.
  splash.Animate(0);
  EXPECT_GE(splash.TilesDrawn(), 400);
  EXPECT_LE(splash.TilesDrawn(), 700);
  // The whole picture has been revealed.
  EXPECT_EQ(splash.Canvas().toImage(), SplashPicture().toImage());
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// Qt's own dialogs (files, colours, printing) speak the program's language, Persian, and lay
// themselves out right to left; only the main window's title carries the program's name.
TEST(ProgramSetup, QtsOwnDialogsInPersianAndRightToLeft) {
  // The display name is either unset or equal to the application name. Native dialogs are turned
  // off, so Qt's own dialogs are used and follow the application's layout direction.
  EXPECT_TRUE(QGuiApplication::applicationDisplayName().isEmpty() ||
              QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName());
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
  QFileDialog files;
  EXPECT_EQ(files.layoutDirection(), Qt::RightToLeft);
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Without Qt's Persian translation file, the translation checks are skipped rather than failed.
  if (!QFile::exists(dir + QStringLiteral("/qtbase_fa.qm"))) {
    GTEST_SKIP() << "Qt's Persian translations (qt6-translations-l10n) are not installed";
  }
  // A translated string differs from its English source only if the Persian translation file was
  // loaded.
  EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  EXPECT_NE(QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"),
            QStringLiteral("Print Preview"));
}

}  // namespace
}  // namespace orv::test
