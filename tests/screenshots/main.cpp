// orvane_screenshots OUT_DIR [ONLY]: renders the program's windows to PNG files, for the
// README and for looking at them. The connected windows show a real session with the
// stand-in server, started for the purpose. With ONLY, only the pictures whose file name
// contains it are taken. The shell's pictures:
//
//   main-not-connected.png   main-connected.png   main-database-active.png
//   main-menu.png            menu-connect.png     server-list.png      server-connect.png
//   password.png             message.png          progress.png      splash.png
//   server-folder.png

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <array>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "requests/dispatcher.h"
#include "servers/check_server.h"
#include "servers/windows/db_list_path_form.h"
#include "servers/windows/get_password_form.h"
#include "servers/windows/slist_form.h"
#include "text/display_text.h"
#include "shell/windows/app_setup.h"
#include "shell/windows/main_form.h"
#include "shell/windows/message_form.h"
#include "shell/windows/qt_ui.h"
#include "shell/windows/splash_form.h"
#include "shell/windows/wait_form.h"
#include "screenshots/shots.h"
#include "screenshots/window_check.h"
#include "shell/windows/program.h"
#include "support/server_process.h"

namespace orv {

bool TShots::Wanted(const char* name) const {
  return only.isEmpty() || QString::fromLatin1(name).contains(only);
}

void TShots::Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

namespace {

test::TCheckCounts g_counts;

// Findings that wait on work elsewhere, with what will mend them: shown, not counted.
struct TKnownFinding {
  const char* finding;  // the start of "picture: finding"
  const char* mended_by;
};
// None wait today; an entry reads {"picture.png: finding", "the work that mends it"}.
constexpr std::array<TKnownFinding, 0> kKnownFindings{};

bool Known(const QString& line) {
  for (const TKnownFinding& k : kKnownFindings) {
    if (line.startsWith(QString::fromUtf8(k.finding))) {
      std::fprintf(stderr, "%s (known: waits for %s)\n", qPrintable(line), k.mended_by);
      return true;
    }
  }
  return false;
}

}  // namespace

void TShots::Save(QWidget* w, const char* name) const {
  if (!Wanted(name)) return;
  Settle();
  if (check) {
    for (const QString& finding : test::WindowFindings(w, &g_counts)) {
      const QString line = QString::fromLatin1(name) + QStringLiteral(": ") + finding;
      if (Known(line)) continue;
      std::fprintf(stderr, "%s\n", qPrintable(line));
      ++findings;
    }
  }
  const QString path = QDir(out).filePath(QString::fromLatin1(name));
  if (!w->grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

namespace {

TShots g_shots;

void Settle() { TShots::Settle(); }
void Save(QWidget* w, const char* name) { g_shots.Save(w, name); }

// Answers the password dialog of the check with a fixed password.
class TFixedHost final : public TCheckServerHost {
 public:
  explicit TFixedHost(std::string password) : password_(std::move(password)) {}
  std::optional<std::string> AskPassword(std::string_view prompt) override {
    prompt_ = std::string(prompt);
    return password_;
  }
  void SetStatusText(std::string_view) override {}
  void SetBusy(bool) override {}
  const std::string& Prompt() const { return prompt_; }

 private:
  std::string password_;
  std::string prompt_;
};

int Run() {
  QTemporaryDir program_dir;
  platform::SetProgramDirectory(program_dir.path().toStdString());
  TQtUserInterface ui;
  const std::string password = "demo";

  QTemporaryDir server_root;
  auto server = std::make_unique<test::ServerProcess>();
  if (!server->Start(server_root.path().toStdString(),
                     {"--admin-password", password, "--demo"})) {
    std::fprintf(stderr, "the stand-in server did not start (%s): the connected windows are "
                         "skipped\n", server->line().c_str());
    server.reset();
  }

  // The server list: the demo server (its names read from it), a second address and a row
  // kept from the old IPX/SPX days.
  TServerList list;
  list.Load();
  TFixedHost host(password);
  if (server) {
    TServerRow row;
    row.sl_ServiceKind = kServiceTcpIp;
    row.sl_IP = "127.0.0.1";
    row.sl_Port = server->port();
    CheckServer(row, false, host);
    list.Rows().push_back(row);
  }
  TServerRow branch;
  branch.sl_ServiceKind = kServiceTcpIp;
  branch.sl_IP = "192.168.10.12";
  branch.sl_Port = 2600;
  branch.sl_NameE = "Branch Library";
  branch.sl_ServerName = "BRANCH-SRV";
  list.Rows().push_back(branch);
  TCltSrvRec ipx{};
  SetRecordKind(ipx, kSListKindIpxSpx);
  SetRecordNameE(ipx, "Old IPX server");
  list.Rows().push_back(RowFromRecord(ipx));
  list.Save(true);

  TMainForm form;
  InstallSubsystemWindows(form);
  form.resize(900, 560);
  g_shots.form = &form;
  g_shots.password = password;
  g_shots.server_root = server_root.path().toStdString();
  if (server) g_shots.port = server->port();
  form.show();
  Save(&form, "main-not-connected.png");

  {
    QMenu* menu = form.findChild<QMenu*>("mn_Connect");
    form.MainMenuBar()->setActiveAction(menu->menuAction());
    Save(menu, "menu-connect.png");
    menu->hide();
  }
  {
    TSListForm edit(TSListForm::Mode::kEdit);
    edit.show();
    Save(&edit, "server-list.png");
  }
  {
    TSListForm connect(TSListForm::Mode::kConnect);
    connect.show();
    Save(&connect, "server-connect.png");
  }
  {
    const std::string name = list.Rows().front().sl_NameF.empty()
                                 ? list.Rows().front().sl_NameE
                                 : list.Rows().front().sl_NameF;
    TGetPassword dialog(QString::fromUtf8("کلمه عبور\"" + name + "\"را وارد نماييد "));
    dialog.show();
    Save(&dialog, "password.png");
  }
  {
    TDBListPathForm folder(QStringLiteral("/srv/tavisk/"));
    folder.show();
    Save(&folder, "server-folder.png");
  }
  {
    TMessageForm message(QStringLiteral("پيش از خروج اطلاعات ليست سرورها ذخيره شوند؟"),
                         TMsgDlgType::mtConfirmation, mbYesNoCancel, false);
    message.show();
    Save(&message, "message.png");
  }
  {
    TWaitFrm wait;
    wait.ShowProgress("در حال تهيه پشتيبان از پايگاه کتابخانه مرکزي ...", true);
    wait.SetPosition(42);
    Save(&wait, "progress.png");
    wait.Close();
  }
  {
    TSplashForm splash;
    splash.Animate(0);
    Save(&splash, "splash.png");
  }

  if (server) {
    bool logged_in = false;
    CheckServer(list.Rows().front(), true, host, &logged_in);
    if (logged_in) {
      form.Session().ShowServerState();
      Save(&form, "main-connected.png");
      // The same with its first menu open, drawn into one picture.
      QMenu* menu = form.findChild<QMenu*>("mn_Connect");
      form.MainMenuBar()->setActiveAction(menu->menuAction());
      Settle();
      QPixmap picture = form.grab();
      {
        QPainter p(&picture);
        p.drawPixmap(form.mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
      }
      menu->hide();
      if (g_shots.Wanted("main-menu.png")) {
        picture.save(QDir(g_shots.out).filePath("main-menu.png"));
        std::printf("%s\n", qPrintable(QDir(g_shots.out).filePath("main-menu.png")));
      }
      // The picture of the third state: the first database of the server as the active one.
      const TRequestDispatcher* d = RequestDispatcher();
      if (d && !d->TheRDDBList.empty()) {
        const TRDDBEntry& db = d->TheRDDBList.front();
        form.Session().SetActiveDB(db.DBID);
        // The second name of a database record is its Persian name in the server's form.
        const std::string persian = ServerTextToDisplay(db.Name2);
        form.ShowDatabaseName(persian.empty() ? db.Name1 : persian);
        form.ShowDatabaseIcons(true, kDatabaseIconLeft);
        Save(&form, "main-database-active.png");
        form.Session().SetActiveDB(-1);
      }
      // Each subsystem's windows, with the session connected.
      g_shots.connected = true;
      for (auto shoot : {ShootDatabaseWindows, ShootUserWindows, ShootTermBankWindows,
                         ShootBackupWindows, ShootMasterFileWindows, ShootImportWindows,
                         ShootLabelWindows, ShootJournalWindows}) {
        shoot(g_shots);
      }
      g_shots.connected = false;
      form.Session().Disconnect(false);
    }
  }
  form.hide();
  return 0;
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  // --check: also look at every window for what a user would see as unfinished, and fail
  // when something is found.
  bool check = argc > 1 && std::string(argv[1]) == "--check";
  if (check) {
    --argc;
    ++argv;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: orvane_screenshots [--check] OUT_DIR [ONLY]\n");
    return 2;
  }
  QApplication app(argc, argv);
  orv::SetupApplication(app);
  orv::g_shots.check = check;
  orv::g_shots.out = QString::fromLocal8Bit(argv[1]);
  if (argc == 3) orv::g_shots.only = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(orv::g_shots.out);
  int status = orv::Run();
  if (check) {
    std::fprintf(stderr, "looked at %d windows, %d texts\n", orv::g_counts.windows,
                 orv::g_counts.texts);
  }
  if (check && orv::g_shots.findings > 0) {
    std::fprintf(stderr, "%d finding(s)\n", orv::g_shots.findings);
    if (status == 0) status = 1;
  }
  return status;
}
