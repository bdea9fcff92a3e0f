// The session's states and the main window's commands, without a display: a recording view,
// scripted answers, a scripted server on loopback for the logout.
#include <gtest/gtest.h>

#include "requests/fixture.h"
#include "shell/session.h"

namespace orv::test {
namespace {

// Keeps the last value each view call received; the starting values "<unset>" and -1 show when a
// call never happened.
struct RecordingView : TMainView {
  std::string server_name = "<unset>";
  bool server_connected = false;
  int server_left = -1;
  bool connect_items_connected = false;
  bool active_menu = false;
  std::string db_name = "<unset>";
  bool db_active = false;
  int db_left = -1;

  void ShowServerName(std::string_view t) override { server_name = t; }
  void ShowServerIcons(bool c, int left) override {
    server_connected = c;
    server_left = left;
  }
  void EnableConnectItems(bool c) override { connect_items_connected = c; }
  void ShowMenuBar(bool a) override { active_menu = a; }
  void ShowDatabaseName(std::string_view t) override { db_name = t; }
  void ShowDatabaseIcons(bool a, int left) override {
    db_active = a;
    db_left = left;
  }
};

class SessionTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    session_.SetView(&view_);
    TSessionProcedures& p = session_.Procedures();
    // select_database counts its calls and returns next_choice_; open and close log into calls_
    // and update D().OpenDBID only when open_ok_ or close_ok_ allows it, so a test can make either
    // one fail.
    p.select_database = [this]() -> std::optional<TDBInfo> {
      ++selections_;
      return next_choice_;
    };
    p.open_database = [this](int32_t id) {
      calls_.push_back("open " + std::to_string(id));
      if (!open_ok_) return false;
      D().OpenDBID = static_cast<uint16_t>(id);
      return true;
    };
    p.close_database = [this](int32_t id) {
      calls_.push_back("close " + std::to_string(id));
      if (!close_ok_) return false;
      D().OpenDBID = 0;
      return true;
    };
  }

  // A peer that takes the login and then counts the requests that follow until the client
  // hangs up.
  std::unique_ptr<ScriptedPeer> ConnectedPeer() {
    // The script serves the login and then answers each later request with Answer's default
    // arguments, recording its code until ReadRequest returns nothing, either after a 10 s wait or
    // when the client hangs up.
    auto peer = std::make_unique<ScriptedPeer>([this](PeerConnection& c) {
      ServeLogin(c);
      while (auto r = c.ReadRequest(10000)) {
        requests_after_login_.push_back(r->header.RequestCode);
        c.Answer(*r);
      }
    });
    // The login chooser's result is simply whether ConnectSlot connected the session to this peer.
    session_.Procedures().choose_server_and_login = [this, p = peer.get()] {
      if (!ConnectSlot(*p)) return false;
      return true;
    };
    EXPECT_TRUE(RunCommand([&] { session_.Connect(); }));
    return peer;
  }

  // The last field is true for even ids, so Db(6, ...) later makes ActiveDBIsParent true.
  TDBInfo Db(int32_t id, std::string name_f, std::string name_e = "Latin") {
    return TDBInfo{id, std::move(name_f), std::move(name_e), "/db", id % 2 == 0};
  }

  RecordingView view_;
  TSession session_;
  std::optional<TDBInfo> next_choice_;
  int selections_ = 0;
  bool open_ok_ = true;
  bool close_ok_ = true;
  std::vector<std::string> calls_;
  std::vector<uint16_t> requests_after_login_;
};

// Without a server, SelectActiveDB shows the error and fails before select_database is asked,
// which leaves selections_ at 0; RequireConnected shows the same text.
TEST_F(SessionTest, CommandsThatNeedAServerRefuseWithoutOne) {
  ui_.Expect(TMsgDlgType::mtError, "ابتدا سرور مورد نظر خود را انتخاب کنيد");
  EXPECT_FALSE(RunCommand([&] { session_.SelectActiveDB(); }));
  EXPECT_EQ(selections_, 0);
  ui_.Expect(TMsgDlgType::mtError, "ابتدا سرور مورد نظر خود را انتخاب کنيد");
  EXPECT_FALSE(RunCommand([] { RequireConnected(); }));
}

TEST_F(SessionTest, ThreeStatesAndTheirTransitions) {
  auto peer = ConnectedPeer();
  // Connected: the server is shown by its English name, as its Persian one is empty.
  EXPECT_TRUE(session_.Connected);
  EXPECT_EQ(view_.server_name, "Test centre");
  EXPECT_TRUE(view_.server_connected);
  EXPECT_EQ(view_.server_left, 0);
  EXPECT_TRUE(view_.connect_items_connected);
  EXPECT_FALSE(view_.active_menu);

  next_choice_ = Db(5, "کتابخانه");
  EXPECT_TRUE(RunCommand([&] { session_.SelectActiveDB(); }));
  EXPECT_EQ(calls_, std::vector<std::string>{"open 5"});
  EXPECT_EQ(session_.ActiveDBID, 5);
  EXPECT_TRUE(view_.active_menu);
  EXPECT_EQ(view_.db_name, "کتابخانه");
  EXPECT_TRUE(view_.db_active);
  EXPECT_EQ(view_.db_left, 400);

  // The database that is already active: nothing is closed or opened.
  EXPECT_TRUE(RunCommand([&] { session_.SelectActiveDB(); }));
  EXPECT_EQ(selections_, 2);
  EXPECT_EQ(calls_.size(), 1u);

  // Another one: the active one is closed first. Without a Persian name the Latin one shows.
  next_choice_ = Db(6, "", "Archive");
  // Switching databases closes 5 before opening 6, as the order of calls_ shows.
  EXPECT_TRUE(RunCommand([&] { session_.SelectActiveDB(); }));
  EXPECT_EQ(calls_, (std::vector<std::string>{"open 5", "close 5", "open 6"}));
  EXPECT_EQ(view_.db_name, "Archive");
  EXPECT_TRUE(session_.ActiveDBIsParent);

  // Closing it goes back to the second state.
  EXPECT_TRUE(RunCommand([&] { session_.CloseActiveDB(); }));
  EXPECT_EQ(calls_.back(), "close 6");
  EXPECT_EQ(session_.ActiveDBID, -1);
  EXPECT_FALSE(view_.active_menu);
  EXPECT_EQ(view_.db_name, "  <هنوز انتخاب نشده>");
  EXPECT_FALSE(view_.db_active);

  // Disconnecting goes back to the first.
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد قطع اتصال", mrYes);
  // The confirmation is answered yes. The session then clears the dispatcher's server and database
  // lists.
  EXPECT_TRUE(RunCommand([&] { session_.Disconnect(true); }));
  // Join returns only after the script's read loop ends on the hang-up, so requests_after_login_
  // is complete only from here on.
  peer->Join();
  EXPECT_EQ(requests_after_login_, std::vector<uint16_t>{0x0013});
  EXPECT_FALSE(session_.Connected);
  EXPECT_EQ(D().ServerCount(), 0);
  EXPECT_EQ(D().DBCount(), 0);
  EXPECT_EQ(view_.server_name, "انتخاب نشده");
  EXPECT_FALSE(view_.server_connected);
  EXPECT_EQ(view_.server_left, 20);
  EXPECT_FALSE(view_.connect_items_connected);
}

TEST_F(SessionTest, FailedCloseOfTheActiveDatabaseKeepsIt) {
  auto peer = ConnectedPeer();
  next_choice_ = Db(5, "الف");
  ASSERT_TRUE(RunCommand([&] { session_.SelectActiveDB(); }));
  close_ok_ = false;
  ui_.Expect(TMsgDlgType::mtError, "خطا در حين قطع اتصال از پايگاه");
  // A refused close shows the error, makes the command fail and keeps database 5 active.
  EXPECT_FALSE(RunCommand([&] { session_.CloseActiveDB(); }));
  EXPECT_EQ(session_.ActiveDBID, 5);
  EXPECT_TRUE(view_.active_menu);

  // Changing to a database that then fails to open: the previous one is closed on the server
  // by then, and the window no longer shows it as active.
  close_ok_ = true;
  open_ok_ = false;
  next_choice_ = Db(7, "ب");
  // The command still succeeds, but after close 5 and a failed open 7 nothing is active.
  EXPECT_TRUE(RunCommand([&] { session_.SelectActiveDB(); }));
  EXPECT_EQ(session_.ActiveDBID, -1);
  EXPECT_FALSE(view_.active_menu);
  // Stopping the dispatcher drops the connection, which ends the peer's read loop so Join can
  // return; the dispatcher is then started again.
  StopRequestDispatcher();
  peer->Join();
  ASSERT_TRUE(StartRequestDispatcher());
}

TEST_F(SessionTest, DisconnectWithNothingConnectedAsksAndSendsNothing) {
  // With nothing connected, no confirmation is asked and no message of any kind is shown.
  EXPECT_TRUE(RunCommand([&] { session_.Disconnect(true); }));
  EXPECT_TRUE(session_.CloseQuery());
  EXPECT_TRUE(session_.ExitQuery());
  EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(SessionTest, CloseQueryWithoutAnActiveDatabase) {
  auto peer = ConnectedPeer();
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد قطع اتصال", mrNo);
  // Answering no keeps the connection; answering yes below logs out with a single request.
  EXPECT_FALSE(session_.CloseQuery());
  EXPECT_TRUE(session_.Connected);
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد قطع اتصال", mrYes);
  EXPECT_TRUE(session_.CloseQuery());
  peer->Join();
  EXPECT_EQ(requests_after_login_, std::vector<uint16_t>{0x0013});
  EXPECT_FALSE(session_.Connected);
}

TEST_F(SessionTest, CloseQueryWithAnActiveDatabaseAsksOnceAndKeepsTheDatabaseOpen) {
  auto peer = ConnectedPeer();
  next_choice_ = Db(5, "الف");
  ASSERT_TRUE(RunCommand([&] { session_.SelectActiveDB(); }));

  // An active database changes the question's text, and only one question is asked for it.
  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد قطع اتصال از پايگاه و خروج از نرم افزار", mrNo);
  EXPECT_FALSE(session_.CloseQuery());
  EXPECT_TRUE(session_.Connected);
  EXPECT_EQ(session_.ActiveDBID, 5);

  ui_.Expect(TMsgDlgType::mtConfirmation, "تاييد قطع اتصال از پايگاه و خروج از نرم افزار", mrYes);
  EXPECT_TRUE(session_.CloseQuery());
  peer->Join();
  // Only the logout: the database is not closed on the server first.
  EXPECT_EQ(requests_after_login_, std::vector<uint16_t>{0x0013});
  EXPECT_EQ(calls_, std::vector<std::string>{"open 5"});
  // Only the two confirmations were shown; no error came from leaving.
  EXPECT_EQ(ui_.shown.size(), 2u);
}

TEST_F(SessionTest, WithoutADispatcherConnectRefusesAndLeavingWorks) {
  StopRequestDispatcher();
  bool chooser_ran = false;
  session_.Procedures().choose_server_and_login = [&] { return chooser_ran = true; };
  ui_.Expect(TMsgDlgType::mtError, "Could not initialize Request Dispatcher...");
  // Connect shows a system-styled error and fails before the login chooser runs.
  EXPECT_FALSE(RunCommand([&] { session_.Connect(); }));
  EXPECT_EQ(ui_.shown.back().style, kStyleSystem);
  EXPECT_FALSE(chooser_ran);
  // The leaving commands still succeed without a dispatcher.
  EXPECT_TRUE(RunCommand([&] { session_.Disconnect(true); }));
  EXPECT_TRUE(RunCommand([&] { session_.CloseActiveDB(); }));
  EXPECT_TRUE(session_.CloseQuery());
  EXPECT_TRUE(session_.ExitQuery());
  ASSERT_TRUE(StartRequestDispatcher());
}

// RunCommand returns true when the command ends normally and false after AbortCommand or any other
// exception, which does not propagate out of it.
TEST(RunCommand, AbandonIsQuietAndOtherExceptionsStopThere) {
  EXPECT_TRUE(RunCommand([] {}));
  EXPECT_FALSE(RunCommand([] { AbortCommand(); }));
  EXPECT_FALSE(RunCommand([] { throw std::runtime_error("boom"); }));
}

}  // namespace
}  // namespace orv::test
