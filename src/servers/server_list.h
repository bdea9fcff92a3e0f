#pragma once
// The server list as its window works on it: the rows of SLIST.DAT, the modified flag, and
// the commands of the window (add, edit, delete, refresh names, save, close). The window
// itself (servers/windows) only shows the rows and forwards its buttons here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "servers/slist_file.h"

namespace orv {

// Texts of the service-kind column.
constexpr std::string_view kServiceTcpIp = "TCP/IP";
constexpr std::string_view kServiceIpxSpx = "IPX/SPX";
constexpr std::string_view kServiceOther = "Other";
constexpr std::string_view kUnrecognized = "UnRecognized";
constexpr size_t kIPTextCapacity = 15;

// One row of the window, with the record it came from. Texts are UTF-8 as shown.
struct TServerRow {
  std::string sl_ServiceKind;
  std::string sl_NameF;
  std::string sl_NameE;
  std::string sl_ServerName;
  std::string sl_IP;
  int sl_Port = 0;
  TCltSrvRec record{};

  bool IsTcpIp() const { return sl_ServiceKind == kServiceTcpIp; }
};

// A row as the window shows a record read from the file.
TServerRow RowFromRecord(const TCltSrvRec& rec);
// The record to write for a row: a TCP/IP row has its names, address, port and kind written
// over its record; any other row's record goes back unchanged.
TCltSrvRec RecordFromRow(const TServerRow& row);

// What the server check needs from the window it runs in.
class TCheckServerHost {
 public:
  virtual ~TCheckServerHost() = default;
  // The password dialog; nullopt when it is cancelled. The password is UTF-8.
  virtual std::optional<std::string> AskPassword(std::string_view prompt) = 0;
  // The window's status bar text ("" clears it); the window repaints before the call returns.
  virtual void SetStatusText(std::string_view text) = 0;
  // The hourglass cursor while true.
  virtual void SetBusy(bool busy) = 0;
};

// What the list's commands need from their window.
class TServerListHost : public TCheckServerHost {
 public:
  // The address dialog with `title`, filled with ip and port; false when it is cancelled.
  // On true, ip is a valid address text and port is from 1 to 65535.
  virtual bool AskAddress(std::string_view title, std::string& ip, int& port) = 0;
};

class TServerList {
 public:
  // The list in SLIST.DAT of the program directory.
  TServerList();
  explicit TServerList(std::string path);

  static std::string DefaultPath();

  // Reads the file, showing the file messages; on any of them the list stays empty and is
  // not written back unless the administrator saves it.
  void Load();
  // Writes every row in row order. by_user: the administrator asked for it (the save
  // button or Yes to the closing question); only then are bytes after the last whole
  // record, which are not a record, left out of the file. Shows an I/O error on failure.
  bool Save(bool by_user);

  bool Loaded() const { return loaded_; }
  const std::string& Path() const { return path_; }
  std::vector<TServerRow>& Rows() { return rows_; }
  const std::vector<TServerRow>& Rows() const { return rows_; }
  const std::vector<uint8_t>& Trailing() const { return trailing_; }

  // Unsaved changes, shared by every instance of the window.
  static bool Modified();
  static void SetModified(bool modified);

  // Add a server: the address dialog, a new row, the check of the row without login; an
  // unreachable server is kept only when the administrator says so. Returns the new row's
  // index, or nullopt when nothing was added.
  std::optional<size_t> AddServer(TServerListHost& host);
  // Edit the address of a TCP/IP row; on OK its names are refreshed from the server.
  void EditServer(size_t row, TServerListHost& host);
  // Delete a row after the confirmation; true when it was deleted.
  bool DeleteServer(size_t row);
  // Move a row one place up or down (the order in which the rows are offered); false when it
  // is already first (up) or last (down).
  bool MoveServer(size_t row, bool up);
  // Give a row names of its own (UTF-8 as shown); a name not given stays. A name that the
  // record cannot hold as typed is refused with its limit, and the row stays as it was.
  bool RenameServer(size_t row, const std::optional<std::string>& name_fa,
                    const std::optional<std::string>& name_en);
  // Refresh a TCP/IP row's names from its server (the check without login).
  void RefreshNames(size_t row, TCheckServerHost& host);

  // The closing question; false keeps the window open.
  bool CloseQuery();
  // The window is gone: the list is saved unless the administrator declined to, and never
  // when it was not loaded (a damaged file stays as it is). Clears the modified flag.
  void Finish();

 private:
  // Whether the list's directory may be used (this user's own, writable by no other
  // account); shows why not.
  bool DirectoryUsable() const;

  std::string path_;
  std::vector<TServerRow> rows_;
  std::vector<uint8_t> trailing_;
  bool loaded_ = false;
  bool declined_save_ = false;  // "No" to the closing question
  bool saved_on_close_ = false;
};

}  // namespace orv
