/*
 * Tracks the connected server and the active database for the main window, and runs the commands
 * that change them. The first TSession built registers itself as Current(), later ones do not
 * replace it, and a session clears the registration on destruction only if it holds it. Connect,
 * SelectActiveDB and CloseActiveDB work through the procedures_ callbacks, and each visible state
 * change is mirrored to view_, which may be null. Dispatcher server slot 1 is the session's server
 * for ShowServerState and Disconnect.
 */
#include "shell/session.h"

#include <new>
#include <stdexcept>

#include "platform/diagnostics.h"
#include "platform/files.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/display_text.h"
#include "ui/messages.h"

namespace orv {
namespace {

TSession* g_current = nullptr;

constexpr std::string_view kChooseServerFirst = "ابتدا سرور مورد نظر خود را انتخاب کنيد";

}  // namespace

TSession::TSession(TMainView* view) : view_(view) {
  if (!g_current) g_current = this;
}

TSession::~TSession() {
  if (g_current == this) g_current = nullptr;
}

TSession* TSession::Current() { return g_current; }

void TSession::RequireConnected() const {
  if (!Connected) ShowErrorAndAbort(kChooseServerFirst);
}

void TSession::ShowServerState() {
  TRequestDispatcher* d = RequestDispatcher();
  TRDServerEntry* server = d ? d->Server(1) : nullptr;
  if (server) {
    std::string name = ServerTextToDisplay(server->NameF);
    if (name.empty()) name = AnsiToDisplay(server->NameE);
    if (view_) {
      view_->ShowServerName(name);
      view_->EnableConnectItems(true);
      view_->ShowServerIcons(true, kServerIconConnectedLeft);
    }
  } else if (view_) {
    view_->ShowServerName(kNoServerCaption);
    view_->ShowServerIcons(false, kServerIconDisconnectedLeft);
    view_->EnableConnectItems(false);
  }
}

void TSession::SetActiveDB(int32_t id) {
  ActiveDBID = id;
  if (!view_) return;
  // The menu bar shows only for an id of 1 or more; captions are reset here only for the closed
  // case, and SelectActiveDB sets them for an opened database.
  view_->ShowMenuBar(id >= 1);
  if (id < 1) {
    view_->ShowDatabaseName(kNoDatabaseCaption);
    view_->ShowDatabaseIcons(false, kDatabaseIconLeft);
  }
}

void TSession::Disconnect(bool ask) {
  TRequestDispatcher* d = RequestDispatcher();
  if (!d || d->ServerCount() == 0) return;
  if (ask && ShowMessageDlg("تاييد قطع اتصال", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
    AbortCommand();
  }
  // The logout result is ignored, so the slot is removed and the state shown as disconnected even
  // if the logout failed.
  LogoutFromSpxServer(1);
  d->RemoveServersFromList({1});
  ShowServerState();
  Connected = false;
}

void TSession::Connect() {
  if (!RequestDispatcher()) {
    // The program runs on without its dispatcher, but nothing can be connected.
    ShowSystemError(kDispatcherFailedText);
    AbortCommand();
  }
  if (!procedures_.choose_server_and_login) AbortCommand();
  // Connected and the displayed server change only when the procedure reports a login.
  if (procedures_.choose_server_and_login()) {
    Connected = true;
    ShowServerState();
  }
}

void TSession::SelectActiveDB() {
  RequireConnected();
  if (!procedures_.select_database || !procedures_.open_database ||
      !procedures_.close_database) {
    AbortCommand();
  }
  std::optional<TDBInfo> chosen = procedures_.select_database();
  if (!chosen) return;
  SelectedDB = *chosen;
  // Choosing the database that is already active only updates SelectedDB.
  if (chosen->ID == ActiveDBID) return;
  if (DatabaseActive()) {
    // If closing the old database fails, nothing changes and the new one is not opened.
    if (!procedures_.close_database(ActiveDBID)) return;
    // The previous database is closed on the server now, whatever follows.
    SetActiveDB(-1);
  }
  // If opening fails after a close, the session is left with no active database.
  if (!procedures_.open_database(chosen->ID)) return;
  SetActiveDB(chosen->ID);
  ActiveDBIsParent = chosen->IsParent;
  if (view_) {
    view_->ShowDatabaseName(chosen->NameF.empty() ? chosen->NameE : chosen->NameF);
    view_->ShowDatabaseIcons(true, kDatabaseIconLeft);
  }
}

void TSession::CloseActiveDB() {
  TRequestDispatcher* d = RequestDispatcher();
  // Whether a close is sent depends on the dispatcher's OpenDBID, not on ActiveDBID.
  if (d && d->OpenDBID != 0) {
    if (!procedures_.close_database || !procedures_.close_database(d->OpenDBID)) {
      ShowErrorAndAbort("خطا در حين قطع اتصال از پايگاه");
    }
  }
  SetActiveDB(-1);
}

bool TSession::ExitQuery() {
  return RunCommand([&] { Disconnect(true); });
}

bool TSession::CloseQuery() {
  // With no open database, closing reduces to the confirmed disconnect, and its RunCommand result
  // says whether closing may go on.
  if (!DatabaseActive()) return RunCommand([&] { Disconnect(true); });
  if (ShowMessageDlg("تاييد قطع اتصال از پايگاه و خروج از نرم افزار",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
    return false;
  }
  // After the combined confirmation the disconnect does not ask again, and closing goes on even if
  // it failed.
  RunCommand([&] { Disconnect(false); });
  return true;
}

void RequireConnected() {
  TSession* s = TSession::Current();
  if (!s || !s->Connected) ShowErrorAndAbort(kChooseServerFirst);
}

namespace {
std::string WithSeparator(std::string dir) {
  // Appends '/' only when it is missing, so an empty dir becomes "/".
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}
}  // namespace

std::string ProgramDir() { return WithSeparator(platform::ProgramDirectory()); }

std::string WorkDir() { return WithSeparator(platform::WorkDirectory()); }

}  // namespace orv
