// End to end against the real stand-in server, started by the test: add a server row and
// check it, log in with a wrong and with the right password, disconnect; a server that wants
// a newer client. Everything is driven through the windows by their controls' names.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <filesystem>

#include "gui_support.h"
#include "platform/files.h"
#include "requests/dispatcher.h"
#include "requests/transport.h"
#include "servers/slist_file.h"
#include "text/display_text.h"
#include "shell/windows/main_form.h"
#include "shell/windows/qt_ui.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

// Sockets this process holds open.
int OpenSockets() {
  // Counts this process's open sockets by reading the link behind each entry of /proc/self/fd; a
  // target that begins with "socket:" is a socket. If the directory cannot be listed, ec is set,
  // the loop sees no entries and the count is 0.
  int n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    const auto target = std::filesystem::read_symlink(entry.path(), link_ec);
    // rfind with a start position of 0 can only match at position 0, so this is a prefix test. An
    // entry whose link cannot be read sets link_ec and is not counted.
    if (!link_ec && target.string().rfind("socket:", 0) == 0) ++n;
  }
  return n;
}

// Message windows put their text in a child QLabel named "Message"; this returns that label's
// text.
QString MessageOf(QWidget* w) { return w->findChild<QLabel*>("Message")->text(); }

// Fills the named QLineEdit in one step with setText, unlike TypeText, which sends one key event
// per character.
void SetField(QWidget* w, const char* name, const QString& text) {
  w->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
}

class EndToEndTest : public ::testing::Test {
 protected:
  // The program directory points at a fresh temporary directory, so the server list file is read
  // and written there (the test reads temp_ / "SLIST.DAT" back). The transport settings are saved
  // before they are changed, and the socket baseline is taken before any window opens, so later
  // counts show only the connections the test itself leaves open.
  void SetUp() override {
    platform::SetProgramDirectory(temp_.path());
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 10000;
    TransportSettings().spill_directory = temp_ / "Temp";
    baseline_sockets_ = OpenSockets();
  }
  // The form is destroyed before the request dispatcher is stopped. Then the transport settings
  // and the program directory are put back, so the next test starts from the same state.
  void TearDown() override {
    form_.reset();
    StopRequestDispatcher();
    TransportSettings() = saved_;
    platform::SetProgramDirectory("");
  }

  // Each call replaces any earlier form with a new one and shows it; the returned reference is
  // valid until the next call or TearDown.
  TMainForm& Form() {
    form_ = std::make_unique<TMainForm>();
    form_->show();
    return *form_;
  }
  QAction* Item(const char* name) { return form_->Item(QString::fromLatin1(name)); }

  // The connect-mode steps up to the password dialog, typing `password` there.
  void ConnectWith(ModalScript& script, const QString& password) {
    // Two steps are queued: press OK in the server list, then in the password dialog check how the
    // prompt begins, type the password one key at a time and press OK. Each step acts only once
    // its window is the top modal one.
    script.Click("SListForm", "bt_OK").On("GetPassword", [password](QWidget* w) {
      EXPECT_TRUE(w->findChild<QLabel*>("lb_Prompt")->text().startsWith(QStringLiteral("کلمه عبور\"")));
      TypeText(w->findChild<QLineEdit*>("ed_Password"), password);
      w->findChild<QPushButton*>("bt_OK")->click();
    });
  }

  // Starts the stand-in server in a data directory of its own.
  void StartServer(const std::vector<std::string>& extra) {
    // On failure, the server's output line is added to the message.
    ASSERT_TRUE(server_.Start(server_root_.path(), extra)) << server_.line();
  }

  TempDir temp_;
  TempDir server_root_;
  ServerProcess server_;
  TQtUserInterface ui_;
  std::unique_ptr<TMainForm> form_;
  int baseline_sockets_ = 0;

 private:
  TTransportSettings saved_;
};

TEST_F(EndToEndTest, AddCheckLogInAndDisconnect) {
  // The server gets an administrator password and the --demo flag; the login steps below use
  // "wrong" and "secret" against it.
  StartServer({"--admin-password", "secret", "--demo"});
  TMainForm& form = Form();

  // Add the server in the list editor: its names come from the server, and the check leaves
  // no connection open.
  ModalScript script;
  // The list editor appears twice in the script. The add-server dialog comes on top of it between
  // the two steps, and that is what lets the second SListForm step run. Closing the editor then
  // asks a question, which is answered Yes.
  script.On("SListForm", [](QWidget* w) { w->findChild<QAction*>("tb_Insert")->trigger(); })
      .On("SListAddServer",
          [this](QWidget* w) {
            SetField(w, "ed_IP", "127.0.0.1");
            SetField(w, "ed_Port", QString::number(server_.port()));
            w->findChild<QPushButton*>("bt_OK")->click();
          })
      .On("SListForm",
          [this](QWidget* w) {
            auto* model = w->findChild<QTableView*>("gr_Servers")->model();
            EXPECT_EQ(model->rowCount(), 1);
            EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("Tavisk Demo Centre"));
            EXPECT_FALSE(model->index(0, 3).data().toString().isEmpty());
            EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("کتابخانه مرکزي"));
            // Checking the new server must not leave a connection open: the socket count is back
            // at its baseline.
            EXPECT_EQ(OpenSockets(), baseline_sockets_);
            w->close();
          })
      .Click("MessageForm", "Yes");
  // trigger runs the modal windows in nested event loops and returns only after they close. Done
  // can therefore be checked at once, without WaitDone.
  Item("mi_EditServers")->trigger();
  ASSERT_TRUE(script.Done());
  // Reading the file back shows that answering Yes saved the row, with the Latin name, the port,
  // and the stored local name as the server sent them.
  TSListContents saved = ReadSListFile(temp_ / "SLIST.DAT");
  ASSERT_EQ(saved.records.size(), 1u);
  EXPECT_EQ(RecordNameE(saved.records[0]), "Tavisk Demo Centre");
  EXPECT_EQ(RecordPort(saved.records[0]), server_.port());
  EXPECT_EQ(ServerTextToDisplay(RecordNameF(saved.records[0])), "کتابخانه مرکزي");

  // A wrong password: the message, no session, the connection closed.
  ConnectWith(script, "wrong");
  script
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w),
                      QStringLiteral("ارتباط با سرور مورد نظر ميسر نميباشد، از درستي کلمه عبور "
                                     "مدير سيستم مطمئن شويد"));
            w->findChild<QPushButton*>("OK")->click();
          })
      .On("SListForm", [this](QWidget* w) {
        EXPECT_EQ(OpenSockets(), baseline_sockets_);
        w->findChild<QPushButton*>("bt_Cancel")->click();
      });
  Item("mi_ConnectServer")->trigger();
  ASSERT_TRUE(script.Done());
  // After the refused login, no session exists and the connect item stays enabled, so the user can
  // try again.
  EXPECT_FALSE(form.Session().Connected);
  EXPECT_TRUE(Item("mi_ConnectServer")->isEnabled());

  // The right one: connected, the database list read, one connection open.
  ConnectWith(script, "secret");
  Item("mi_ConnectServer")->trigger();
  ASSERT_TRUE(script.Done());
  EXPECT_TRUE(form.Session().Connected);
  // A successful login adds one server to the dispatcher, reads at least two databases, and leaves
  // exactly one more socket open than the baseline.
  ASSERT_EQ(RequestDispatcher()->ServerCount(), 1);
  EXPECT_GE(RequestDispatcher()->DBCount(), 2);
  EXPECT_EQ(OpenSockets(), baseline_sockets_ + 1);
  EXPECT_TRUE(Item("mi_LogOut")->isEnabled());
  EXPECT_FALSE(Item("mi_ConnectServer")->isEnabled());
  EXPECT_EQ(form.findChild<QLabel*>("TheServerNameLB")->text(), QStringLiteral("کتابخانه مرکزي"));

  // Disconnect.
  script.Click("MessageForm", "Yes");
  // Logging out needs a Yes in the confirmation. After it, the dispatcher holds no server and the
  // socket count returns to the baseline.
  Item("mi_LogOut")->trigger();
  ASSERT_TRUE(script.Done());
  EXPECT_FALSE(form.Session().Connected);
  EXPECT_EQ(RequestDispatcher()->ServerCount(), 0);
  EXPECT_EQ(OpenSockets(), baseline_sockets_);
  EXPECT_EQ(form.findChild<QLabel*>("TheServerNameLB")->text(), QStringLiteral("انتخاب نشده"));
}

TEST_F(EndToEndTest, AServerThatWantsANewerClientSaysWhichVersion) {
  StartServer({"--admin-password", "secret", "--min-client-version", "8.3"});
  // A one-record server list pointing at the local server is written directly. Connect mode then
  // finds the server without going through the editor.
  TCltSrvRec rec{};
  SetRecordKind(rec, kSListKindTcpIp);
  SetRecordIP(rec, {127, 0, 0, 1});
  SetRecordPort(rec, server_.port());
  std::error_code ec;
  ASSERT_TRUE(WriteSListFile(temp_ / "SLIST.DAT", {rec}, {}, ec));

  Form();
  ModalScript script;
  // The server was started demanding version 8.3. The refusal message must name that version, and
  // the socket is already closed when the list comes back.
  script.Click("SListForm", "bt_OK")
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QStringLiteral("شما براي اتصال به اين سرور نيازمند به داشتن "
                                                   "نسخه 8.3 يا بالاتر نرم افزار ميباشيد."));
            w->findChild<QPushButton*>("OK")->click();
          })
      .On("SListForm", [this](QWidget* w) {
        EXPECT_EQ(OpenSockets(), baseline_sockets_);
        w->findChild<QPushButton*>("bt_Cancel")->click();
      });
  Item("mi_ConnectServer")->trigger();
  ASSERT_TRUE(script.Done());
  EXPECT_FALSE(form_->Session().Connected);
}

}  // namespace
}  // namespace orv::test
