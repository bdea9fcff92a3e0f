// The server list window in its two modes, the address dialog's checks, and the password
// dialog, against a scripted server on loopback.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>

#include "../servers/slist_bytes.h"
#include "gui_support.h"
#include "requests/dispatcher.h"
#include "requests/transport.h"
#include "servers/windows/slist_form.h"
#include "shell/windows/qt_ui.h"
#include "text/windows/bidi_text.h"
#include "support/peer.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

// The payload is three short strings, then bytes 1 and 2 and word 3. The tests below expect the
// first string as sl_NameE and the third as sl_ServerName.
std::vector<uint8_t> Identity() {
  TPayloadWriter w;
  w.ShortStr("Central Library").ShortStr("").ShortStr("LIBSRV").Byte(1).Byte(2).Word(3);
  return w.Take();
}

class SListFormTest : public ::testing::Test {
 protected:
  // SetUp clears the list's modified flag and saves the global transport settings. It then
  // shortens the I/O timeout and moves the spill directory into the test's temporary directory. A
  // dispatcher that fails to start ends the test.
  void SetUp() override {
    TServerList::SetModified(false);
    saved_ = TransportSettings();
    TransportSettings().io_timeout_ms = 5000;
    TransportSettings().spill_directory = temp_ / "Temp";
    ASSERT_TRUE(StartRequestDispatcher());
  }
  void TearDown() override {
    // The dispatcher is stopped before the saved settings are put back, and the modified flag is
    // cleared again so no later test inherits it.
    StopRequestDispatcher();
    TransportSettings() = saved_;
    TServerList::SetModified(false);
  }
  std::string Path() const { return temp_ / "SLIST.DAT"; }

  // An ASSERT inside this void helper returns only from the helper; a missing field is reported,
  // but the calling test goes on.
  static void SetField(QWidget* w, const char* name, const QString& text) {
    auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_TRUE(e) << name;
    e->setText(text);
  }
  // Assumes the widget has a label named Message and dereferences it directly.
  static QString MessageOf(QWidget* w) { return w->findChild<QLabel*>("Message")->text(); }

  TempDir temp_;
  TQtUserInterface ui_;

 private:
  TTransportSettings saved_;
};

// The file holds a kind-3 record with an IP address and port 2000, and a kind-0 record with no
// address and flag 0x11. Edit mode lists both rows, and the second row's column 0 reads IPX/SPX.
TEST_F(SListFormTest, EditModeShowsEveryRowAndEnablesToolsByRow) {
  WriteBytes(Path(), Concat({SListSignatureBytes(),
                             SListRecordBytes(3, "Main", "", "MAIN", {10, 0, 0, 1}, 2000),
                             SListRecordBytes(0, "Old", "", "NW", {}, 0, 0x11)}));
  TSListForm form(TSListForm::Mode::kEdit, Path());
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("تدوين ليست سرورهاي تاويسک"));
  auto* grid = form.findChild<QTableView*>("gr_Servers");
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->model()->rowCount(), 2);
  EXPECT_EQ(grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("آدرس IP"));
  EXPECT_EQ(grid->model()->index(0, 4).data().toString(), QStringLiteral("10.0.0.1"));
  EXPECT_EQ(grid->model()->index(1, 0).data().toString(), QStringLiteral("IPX/SPX"));
  // Edit mode hides the connect action and the bottom panel and shows the toolbar.
  EXPECT_FALSE(form.findChild<QAction*>("tb_ConnectToServer")->isVisible());
  EXPECT_FALSE(form.findChild<QWidget*>("pn_Bottom")->isVisible());
  EXPECT_TRUE(form.findChild<QToolBar*>()->isVisible());
  EXPECT_EQ(form.findChild<QAction*>("tb_Insert")->toolTip(), QStringLiteral("افزودن سرور جديد"));

  // The first row starts current, and Edit and Connect are enabled for it. On the kind-0 row both
  // are disabled while delete stays enabled.
  EXPECT_EQ(form.CurrentRow(), 0);
  EXPECT_TRUE(form.findChild<QAction*>("tb_Edit")->isEnabled());
  EXPECT_TRUE(form.findChild<QAction*>("tb_Connect")->isEnabled());
  form.SetCurrentRow(1);
  EXPECT_FALSE(form.findChild<QAction*>("tb_Edit")->isEnabled());
  EXPECT_FALSE(form.findChild<QAction*>("tb_Connect")->isEnabled());
  EXPECT_TRUE(form.findChild<QAction*>("tb_del")->isEnabled());

  // Enter does nothing in edit mode.
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_TRUE(form.isVisible());
  // close succeeds with no scripted question because nothing in the list was changed.
  EXPECT_TRUE(form.close());
}

TEST_F(SListFormTest, AddressDialogRefusesBadEntriesThenTheServerIsChecked) {
  // The peer sends a registration and answers the first request with Identity(). It then reads
  // once more, waiting up to 5000 ms, before its thread ends.
  ScriptedPeer peer([](PeerConnection& c) {
    c.SendRegistration(7);
    if (auto r = c.ReadRequest()) c.Answer(*r, 0, 0, Identity());
    c.ReadRequest(5000);
  });
  TSListForm form(TSListForm::Mode::kEdit, Path());
  form.show();
  ModalScript script;
  // First, "1.2.3" is refused as a bad IP address. Next, a valid address with port 70000 is
  // refused because ports run from 1 to 65535. The third handler sets only the port, so the dialog
  // keeps the address typed in the second round.
  script
      .On("SListAddServer",
          [](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("افزودن يک سرور"));
            SetField(w, "ed_IP", "1.2.3");
            SetField(w, "ed_Port", "80");
            w->findChild<QPushButton*>("bt_OK")->click();
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), IsolatedRuns(QStringLiteral("IP Address نادرست ميباشد")));
            w->findChild<QPushButton*>("OK")->click();
          })
      .On("SListAddServer",
          [](QWidget* w) {
            SetField(w, "ed_IP", "127.0.0.1");
            SetField(w, "ed_Port", "70000");
            w->findChild<QPushButton*>("bt_OK")->click();
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QStringLiteral("شماره پورت بايد عددي از 1 تا 65535 باشد"));
            w->findChild<QPushButton*>("OK")->click();
          })
      .On("SListAddServer", [&peer](QWidget* w) {
        SetField(w, "ed_Port", QString::number(peer.port()));
        w->findChild<QPushButton*>("bt_OK")->click();
      });
  // Triggering insert runs all five handlers in order; Done confirms each one ran.
  form.findChild<QAction*>("tb_Insert")->trigger();
  EXPECT_TRUE(script.Done());
  peer.Join();
  // The single new row holds the typed address and port plus the names from the peer's Identity()
  // answer.
  ASSERT_EQ(form.List().Rows().size(), 1u);
  const TServerRow& row = form.List().Rows()[0];
  EXPECT_EQ(row.sl_IP, "127.0.0.1");
  EXPECT_EQ(row.sl_Port, peer.port());
  EXPECT_EQ(row.sl_NameE, "Central Library");
  EXPECT_EQ(row.sl_ServerName, "LIBSRV");
  EXPECT_EQ(form.CurrentRow(), 0);

  script.On("MessageForm", [](QWidget* w) {
    EXPECT_EQ(MessageOf(w), QStringLiteral("پيش از خروج اطلاعات ليست سرورها ذخيره شوند؟"));
    w->findChild<QPushButton*>("Yes")->click();
  });
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadBytes(Path()),
            Concat({SListSignatureBytes(),
                    SListRecordBytes(3, "Central Library", "", "LIBSRV", {127, 0, 0, 1},
                                     peer.port())}));
}

TEST_F(SListFormTest, DamagedListIsShownEmptyAndLeftAsItWas) {
  // Ten ASCII bytes with no valid signature. The refusal message is scripted before the form is
  // built because it appears during construction, before show().
  const std::vector<uint8_t> damaged = {'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 's', 't'};
  WriteBytes(Path(), damaged);
  ModalScript script;
  script.On("MessageForm", [](QWidget* w) {
    EXPECT_EQ(MessageOf(w), QStringLiteral("عبارت مشخصه فايل فهرست سرورها صحيح نيست."));
    w->findChild<QPushButton*>("OK")->click();
  });
  {
    TSListForm form(TSListForm::Mode::kEdit, Path());
    EXPECT_TRUE(script.WaitDone());
    form.show();
    EXPECT_EQ(form.findChild<QTableView*>("gr_Servers")->model()->rowCount(), 0);
    EXPECT_TRUE(form.close());
  }
  // Once the form is destroyed at the end of the block, the file still holds exactly the damaged
  // bytes.
  EXPECT_EQ(ReadBytes(Path()), damaged);
}

TEST_F(SListFormTest, ConnectModeLogsInAndClosesWithOK) {
  std::optional<PeerRequest> login;
  // The peer sends a registration and answers the identity request. It keeps the login request,
  // answers it with 1, answers the next request with 0 and 1, then waits up to 10000 ms for a last
  // request.
  ScriptedPeer peer([&](PeerConnection& c) {
    c.SendRegistration(7);
    if (auto r = c.ReadRequest()) c.Answer(*r, 0, 0, Identity());
    login = c.ReadRequest();
    if (!login) return;
    c.Answer(*login, 1);
    if (auto list = c.ReadRequest()) c.Answer(*list, 0, 1);
    c.ReadRequest(10000);
  });
  // The kind-0 row comes first and the TCP row has empty names. Connect mode shows only the TCP
  // row, and the names are filled in from the server.
  WriteBytes(Path(), Concat({SListSignatureBytes(),
                             SListRecordBytes(0, "Old", "", "NW", {}, 0, 0x11),
                             SListRecordBytes(3, "", "", "", {127, 0, 0, 1}, peer.port())}));
  ModalScript script;
  script
      .On("SListForm",
          [](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("اتصال به يک سرور تاويسک"));
            EXPECT_EQ(w->size(), QSize(500, 300));
            auto* grid = w->findChild<QTableView*>("gr_Servers");
            EXPECT_EQ(grid->model()->rowCount(), 1);  // only the TCP/IP row
            // Connect mode hides columns 0, 4 and 5 and shows column 1.
            EXPECT_TRUE(grid->isColumnHidden(0));
            EXPECT_FALSE(grid->isColumnHidden(1));
            EXPECT_TRUE(grid->isColumnHidden(4));
            EXPECT_TRUE(grid->isColumnHidden(5));
            EXPECT_FALSE(w->findChild<QToolBar*>()->isVisible());
            EXPECT_TRUE(w->findChild<QWidget*>("pn_Bottom")->isVisible());
            w->findChild<QPushButton*>("bt_OK")->click();
          })
      .On("GetPassword", [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("کلمه عبور"));
        EXPECT_EQ(w->findChild<QLabel*>("lb_Prompt")->text(),
                  QStringLiteral("کلمه عبور\"\"را وارد نماييد "));
        auto* edit = w->findChild<QLineEdit*>("ed_Password");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        TypeText(edit, "secret");
        w->findChild<QPushButton*>("bt_OK")->click();
      });
  bool logged_in = false;
  // RunCommand returns true here, where the command completes, and false when the command is
  // abandoned, as in the last test.
  EXPECT_TRUE(RunCommand([&] { logged_in = ChooseServerAndLogin(nullptr, Path()); }));
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(logged_in);
  ASSERT_TRUE(login);
  // The login payload is 21 bytes; its last term equals the six characters typed as the password.
  EXPECT_EQ(login->payload.size(), 1u + 13 + 1 + 6);
  // Servers in the dispatcher are numbered from 1.
  ASSERT_EQ(RequestDispatcher()->ServerCount(), 1);
  EXPECT_EQ(RequestDispatcher()->Server(1)->NameE, "Central Library");
  // The names the server reported were saved with the list; the other row is unchanged.
  EXPECT_EQ(ReadBytes(Path()),
            Concat({SListSignatureBytes(), SListRecordBytes(0, "Old", "", "NW", {}, 0, 0x11),
                    SListRecordBytes(3, "Central Library", "", "LIBSRV", {127, 0, 0, 1},
                                     peer.port())}));
  // The dispatcher is stopped before Join, while the peer's last read, limited to 10000 ms, is
  // pending.
  StopRequestDispatcher();
  peer.Join();
}

TEST_F(SListFormTest, ConnectWithAnEmptyListIsAbandoned) {
  // A file holding only the signature gives zero rows, so the message is shown and the command is
  // abandoned.
  WriteBytes(Path(), SListSignatureBytes());
  ModalScript script;
  script.On("MessageForm", [](QWidget* w) {
    EXPECT_EQ(MessageOf(w), QStringLiteral("هنوز هيچ سرور تاويسکي براي اتصال تعريف نشده است."));
    w->findChild<QPushButton*>("OK")->click();
  });
  EXPECT_FALSE(RunCommand([&] { ChooseServerAndLogin(nullptr, Path()); }));
  EXPECT_TRUE(script.Done());
}

}  // namespace
}  // namespace orv::test
