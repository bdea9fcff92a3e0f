#pragma once
// The server check: connect to a row's server, read its identity and write the names it
// reports into the row; with login, ask the administrator's password, log in as
// "ADMINISTRATOR" and hand the open connection to the request dispatcher as server slot 1.

#include "servers/server_list.h"

namespace orv {

// False when the row's address is not valid or the server could not be reached (no
// connection or no registration); true in every other case, including a refused identity, a
// cancelled password prompt and a failed login. *logged_in (when given) tells whether the
// session is now connected. A login refused because the administrator is connected
// elsewhere shows its message and abandons the command (EAbort).
bool CheckServer(TServerRow& row, bool login, TCheckServerHost& host,
                 bool* logged_in = nullptr);

}  // namespace orv
