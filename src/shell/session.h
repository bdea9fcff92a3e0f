#pragma once
// The session as the main window holds it: whether a server is connected, which of its
// databases is active, and the main window's commands that change them (connect,
// disconnect, choose and close the active database, leaving the program). The main window
// shows the state through TMainView; the commands reach the administrator only through the
// message interface, so they run without a display.
//
// Three states: not connected; connected without an active database; connected with an
// active database (the second menu bar). Connect moves from the first to the second,
// choosing a database to the third, closing it back to the second, disconnecting from the
// second to the first. The third is left only by closing the window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/messages.h"

namespace orv {

// The database chosen as active: id, Persian and Latin names (as shown), definition path,
// parent flag.
struct TDBInfo {
  int32_t ID = 0;
  std::string NameF;
  std::string NameE;
  std::string Path;
  bool IsParent = false;
};

// Texts of the status panel.
constexpr std::string_view kNotChosenCaption = "<هنوز انتخاب نشده>";
constexpr std::string_view kNoServerCaption = "انتخاب نشده";
constexpr std::string_view kNoDatabaseCaption = "  <هنوز انتخاب نشده>";
// Where the status panel's icons stand (pixels from its left edge).
constexpr int kServerIconConnectedLeft = 0;
constexpr int kServerIconDisconnectedLeft = 20;
constexpr int kDatabaseIconLeft = 400;

// What the main window shows of the session.
class TMainView {
 public:
  virtual ~TMainView() = default;
  virtual void ShowServerName(std::string_view text) = 0;
  // im_SrvCon visible when connected, else im_SrvDis; both icons at `left`.
  virtual void ShowServerIcons(bool connected, int left) = 0;
  // mi_LogOut enabled and mi_ConnectServer disabled while connected, and the reverse.
  virtual void EnableConnectItems(bool connected) = 0;
  // mm_ActiveDB while a database is active, else mm_Main.
  virtual void ShowMenuBar(bool database_active) = 0;
  virtual void ShowDatabaseName(std::string_view text) = 0;
  // im_DbCon visible when a database is active, else im_DbDis; both icons at `left`.
  virtual void ShowDatabaseIcons(bool active, int left) = 0;
};

// The procedures of other subsystems that the main window's commands run. One that is not
// provided means its subsystem is not part of the program yet: its menu items stay
// disabled, and the command refuses.
struct TSessionProcedures {
  // The server list in connect mode: true when a login succeeded.
  std::function<bool()> choose_server_and_login;
  // The database selection dialog: the chosen database, or nullopt when cancelled.
  std::function<std::optional<TDBInfo>()> select_database;
  // Take a database for administration on the server / release it; true on success.
  std::function<bool(int32_t id)> open_database;
  std::function<bool(int32_t id)> close_database;
};

class TSession {
 public:
  explicit TSession(TMainView* view = nullptr);
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  void SetView(TMainView* view) { view_ = view; }
  TSessionProcedures& Procedures() { return procedures_; }

  bool Connected = false;
  int32_t ActiveDBID = 0;  // 1 or more: a database is active
  bool ActiveDBIsParent = false;
  TDBInfo SelectedDB;

  bool DatabaseActive() const { return ActiveDBID >= 1; }

  // Shows an error and abandons the command when no server is connected.
  void RequireConnected() const;
  // Refreshes the server half of the status panel from the dispatcher.
  void ShowServerState();
  // Sets the active id and the menu bar (and, for an id below 1, the database label).
  void SetActiveDB(int32_t id);
  // Ends the session with the server. With ask, the administrator confirms first; any
  // answer but Yes abandons the command. Nothing happens when no server is connected or
  // the dispatcher is not running.
  void Disconnect(bool ask);

  // Menu commands. Each may abandon itself with EAbort; RunCommand catches it.
  void Connect();
  void SelectActiveDB();
  void CloseActiveDB();
  // Exit: false when the administrator declined to disconnect (the program keeps running).
  bool ExitQuery();
  // The main window's close query: false keeps the window open.
  bool CloseQuery();
  // Records the outcome of a login (the connect command does it after the server list's
  // login succeeded).
  void SetConnected(bool connected) { Connected = connected; }

  // The running main window's session, or null.
  static TSession* Current();

 private:
  TMainView* view_;
  TSessionProcedures procedures_;
};

// Shows an error and abandons the command when no server is connected (no session counts
// as none).
void RequireConnected();

// The program directory and the work directory, each with a trailing separator.
std::string ProgramDir();
std::string WorkDir();

}  // namespace orv
