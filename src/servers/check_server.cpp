/*
 * Checks one row of the server list: validates its IP text, connects with the registration
 * handshake, asks the server who it is and writes the names into the row. When login is requested,
 * it prompts for the administrator password, logs in, and hands the open socket to the request
 * dispatcher. It returns false only for a bad address or an unreachable server. From the point
 * where a connection exists it returns true, and the outcome records how far the check got. The
 * busy cursor is released before every dialog, and the SocketHandle closes the socket on every
 * exit except the handover.
 */
#include "servers/check_server.h"

#include "platform/socket.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/transport.h"
#include "text/display_text.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr std::string_view kBadAddress = "IP Address نادرست ميباشد";
constexpr std::string_view kConnecting = "در حال اتصال به سرور ...";
constexpr std::string_view kCannotReach =
    "برقراري ارتباط با اين سرور ممکن نميباشد. آدرس و پورت درج شده را دوباره کنترل نماييد.";
constexpr std::string_view kAdminElsewhere =
    "اتصال به اين سرور ممکن نميباشد.کاربر Administrator در اين سرور امکان اتصال همزمان را "
    "ندارد و در حال حاضر از ايستگاه ديگري به سيستم متصل ميباشد.";
constexpr std::string_view kLoginRefused =
    "ارتباط با سرور مورد نظر ميسر نميباشد، از درستي کلمه عبور مدير سيستم مطمئن شويد";
// Compared with the identity error to pick the version message over the generic unreachable one.
constexpr uint16_t kErrorClientTooOld = 162;

// The hourglass for as long as it lives.
class TBusyCursor {
 public:
  // busy_ starts true, so Release turns the cursor off at most once, whether it is called early or
  // by the destructor.
  explicit TBusyCursor(TCheckServerHost& host) : host_(host) { host_.SetBusy(true); }
  ~TBusyCursor() { Release(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
  void Release() {
    if (busy_) host_.SetBusy(false);
    busy_ = false;
  }

 private:
  TCheckServerHost& host_;
  bool busy_ = true;
};

std::string VersionMessage(uint16_t version) {
  // The high byte is the major version and the low byte the minor one: 0x0203 gives "2.3".
  return "شما براي اتصال به اين سرور نيازمند به داشتن نسخه " + std::to_string(version >> 8) +
         "." + std::to_string(version & 0xFF) + " يا بالاتر نرم افزار ميباشيد.";
}

}  // namespace

bool CheckServer(TServerRow& row, bool login, TCheckServerHost& host, bool* logged_in) {
  if (logged_in) *logged_in = false;  // also when the command is abandoned
  TCheckOutcome outcome;
  bool result = CheckServer(row, login, host, outcome);
  if (logged_in) *logged_in = outcome.logged_in;
  return result;
}

bool CheckServer(TServerRow& row, bool login, TCheckServerHost& host, TCheckOutcome& outcome) {
  outcome = TCheckOutcome();
  platform::IPv4Address ip{};
  if (!ValidIPText(row.sl_IP, &ip)) {
    ShowError(kBadAddress);
    return false;
  }
  const uint16_t port = static_cast<uint16_t>(row.sl_Port);

  TBusyCursor busy(host);
  TConnection conn;
  host.SetStatusText(kConnecting);
  bool reached = ConnectToServer(ip, port, conn);
  // The status text is cleared before any dialog can appear.
  host.SetStatusText("");
  // Copied even when the connect fails, so the caller can tell a server that accepted the
  // connection but never registered it.
  outcome.silent = conn.silent;
  if (!reached) {
    busy.Release();
    ShowError(kCannotReach);
    return false;
  }
  // Closed on every way out, unless the dispatcher takes it over.
  platform::SocketHandle socket(conn.socket);

  TServerIdentity& identity = outcome.identity;
  if (GetServerSecurityInf(socket.Get(), conn.connection_id, identity, outcome.identity_error,
                           outcome.required_version) != kDone) {
    // The socket is closed before the dialog; true follows because the server was reached.
    socket.Reset();
    busy.Release();
    ShowError(outcome.identity_error == kErrorClientTooOld
                  ? VersionMessage(outcome.required_version)
                  : kCannotReach);
    return true;
  }
  outcome.identified = true;
  // The Persian name goes through the server-text conversion; the English and machine names are
  // treated as ANSI.
  row.sl_NameF = ServerTextToDisplay(identity.NameF);
  row.sl_NameE = AnsiToDisplay(identity.NameE);
  row.sl_ServerName = AnsiToDisplay(identity.MachineName);
  if (!login) return true;

  busy.Release();
  std::string prompt = "کلمه عبور\"" + row.sl_NameF + "\"را وارد نماييد ";
  std::optional<std::string> password = host.AskPassword(prompt);
  // A cancelled prompt ends the check as done; the handle closes the socket.
  if (!password) return true;

  TBusyCursor login_busy(host);
  // The typed password is converted back to ANSI before it is scrambled.
  const TScrambledPassword scrambled = TScrambledPassword::From(DisplayToAnsi(*password));
  TLoginReply reply;
  if (LoginToSpxServer(socket.Get(), conn.connection_id, kAdministratorUserName, scrambled,
                       reply) != kDone) {
    socket.Reset();
    login_busy.Release();
    ShowError(kCannotReach);
    return true;
  }
  outcome.login_answered = true;
  login_busy.Release();
  if (!reply.LoggedIn) {
    socket.Reset();
    // When the server reports that the administrator is connected from elsewhere, that message
    // goes through ShowErrorAndAbort ahead of the general refusal.
    if (reply.AdminElsewhere) ShowErrorAndAbort(kAdminElsewhere);
    ShowError(kLoginRefused);
    return true;
  }

  TRequestDispatcher* dispatcher = RequestDispatcher();
  if (!dispatcher) {
    // Logged in, but there is nothing to hand the connection to.
    socket.Reset();
    ShowSystemError(kDispatcherFailedText);
    return true;
  }
  TLoginRec rec;
  rec.ServerKind = identity.ServerKind;
  rec.NameE = identity.NameE;
  rec.NameF = identity.NameF;
  rec.MachineName = identity.MachineName;
  // Ownership passes to the login record here, so the handle no longer closes the socket.
  rec.Socket = socket.Release();
  rec.RegValue = conn.registration_value;
  rec.ConnectionID = conn.connection_id;
  rec.Address = MakeServerAddress(ip, port);
  rec.LoginReplyByte = reply.KeptByte;
  rec.CenterKind = identity.CenterKind;
  rec.IdentityValue = identity.Value;
  dispatcher->AddServersToList({1}, 1, {rec});
  // Set only after the dispatcher has taken the connection.
  outcome.logged_in = true;
  return true;
}

}  // namespace orv
