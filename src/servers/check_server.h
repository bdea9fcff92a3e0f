#pragma once
// The server check: connect to a row's server, read its identity and write the names it
// reports into the row; with login, ask the administrator's password, log in as
// "ADMINISTRATOR" and hand the open connection to the request dispatcher as server slot 1.

#include "requests/operation_records.h"
#include "servers/server_list.h"

namespace orv {

// What a check found out, for callers that report more than the row shows.
struct TCheckOutcome {
  // The server took the connection but did not register it within the connect time-out: it
  // is there and does not answer (stopped, or hanging).
  bool silent = false;
  bool identified = false;        // the identity was read
  uint16_t identity_error = 0;    // the server's refusal of the identity (162: too old)
  uint16_t required_version = 0;  // with 162: the lowest client version it accepts
  TServerIdentity identity;       // as the server sent it
  bool login_answered = false;    // the login request got a reply
  bool logged_in = false;
};

// False when the row's address is not valid or the server could not be reached (no
// connection or no registration); true in every other case, including a refused identity, a
// cancelled password prompt and a failed login. *logged_in (when given) tells whether the
// session is now connected. A login refused because the administrator is connected
// elsewhere shows its message and abandons the command (EAbort).
bool CheckServer(TServerRow& row, bool login, TCheckServerHost& host,
                 bool* logged_in = nullptr);
// The same, telling what it found out.
bool CheckServer(TServerRow& row, bool login, TCheckServerHost& host, TCheckOutcome& outcome);

}  // namespace orv
