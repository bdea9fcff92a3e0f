#pragma once
// TRequestDispatcher: the one session object of the program. It holds the table of
// connected servers (slot numbers are 1-based positions), the databases of those servers,
// the database taken for administration, and the lock that lets only one request and its
// reply be on the wire at a time.
//
// All requests run on one thread. A request started while another holds the lock (a long
// loop that lets window messages through can do that) is refused, never interleaved on
// the socket and never left waiting for a lock its own thread holds.

#include <array>
#include <bitset>
#include <cstdint>
#include <atomic>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/socket.h"
#include "requests/request_rec.h"

namespace orv {

constexpr int kMaxServers = 100;
constexpr int kMaxDatabases = 250;
constexpr size_t kCentreNameCapacity = 80;
constexpr size_t kMachineNameCapacity = 60;
constexpr size_t kDBNameCapacity = 60;
constexpr size_t kPathCapacity = 255;
// Resends after a database-list version mismatch before the request is given up.
constexpr int kMaxVersionResends = 3;

// 12 bytes: 0..5 zero, 6..9 the IPv4 address in network order, 10..11 the port as typed
// (little-endian).
using TServerAddress = std::array<uint8_t, 12>;
TServerAddress MakeServerAddress(const platform::IPv4Address& ip, uint16_t port);
platform::IPv4Address AddressIP(const TServerAddress& a);
uint16_t AddressPort(const TServerAddress& a);

// How the last reading of a server's database list went.
enum class TDBListRefresh : uint8_t {
  kDone,
  kRefused,      // the server refused the request
  kUnreachable,  // no reply (or no connection, or a request already in progress), or a reply
                 // short of the records it announced
};

struct TRDServerEntry {
  uint8_t ServerKind = 0;  // 0 = personal-library server; others = network server
  uint8_t ServerNumber = 0;
  uint16_t DBListVersion = 0;
  std::string NameE;        // at most 80
  std::string NameF;        // at most 80, server text form
  std::string MachineName;  // at most 60
  uint8_t LoginReplyHigh = 0;
  uint8_t CenterKind = 0;
  uint16_t IdentityValue = 0;
  uint8_t State = 0;  // 1 = connected
  TServerAddress Address{};
  int Socket = platform::kNoSocket;
  uint16_t RegValue = 0;
  uint32_t ConnectionID = 0;
  // The last reading of the database list; until it is kDone the list in TheRDDBList is not
  // the server's.
  TDBListRefresh DBListState = TDBListRefresh::kUnreachable;
  uint16_t DBListError = 0;  // the server's error number with kRefused
};

struct TRDDBEntry {
  uint8_t Handle = 0;  // 1 to 250, unique
  uint8_t ServerNumber = 0;
  uint16_t Value1 = 0;
  uint16_t DBID = 0;
  uint8_t IsParent = 0;
  std::string Name1;  // at most 60
  std::string Name2;  // at most 60
};

// What the connect-and-login flow hands over for each server it connected.
struct TLoginRec {
  uint8_t ServerKind = 0;
  std::string NameE;
  std::string NameF;
  std::string MachineName;
  int Socket = platform::kNoSocket;
  uint16_t RegValue = 0;
  uint32_t ConnectionID = 0;
  TServerAddress Address{};
  uint8_t LoginReplyByte = 0;
  uint8_t CenterKind = 0;
  uint16_t IdentityValue = 0;
};

class TRequestDispatcher {
 public:
  TRequestDispatcher();
  ~TRequestDispatcher();
  TRequestDispatcher(const TRequestDispatcher&) = delete;
  TRequestDispatcher& operator=(const TRequestDispatcher&) = delete;

  bool Initialized = false;
  bool WinSockStarted = false;
  std::vector<TRDServerEntry> TheRDServerList;  // at most kMaxServers
  std::vector<TRDDBEntry> TheRDDBList;          // at most kMaxDatabases
  std::bitset<256> UsedDBHandles;
  std::bitset<104> UsedServerNumbers;
  uint16_t OpenDBID = 0;  // 0 = none
  std::string OpenDBPath;
  bool OpenDBIsParent = false;

  uint8_t ServerCount() const { return static_cast<uint8_t>(TheRDServerList.size()); }
  uint8_t DBCount() const { return static_cast<uint8_t>(TheRDDBList.size()); }
  // The entry in a 1-based slot, or null.
  TRDServerEntry* Server(int slot);

  // Sends the request in `rec` on the server in `slot` and waits for its reply. Returns
  // kDone when a reply came back (whatever its r_ReplyCode; rec then holds it) and kFailed
  // when nothing could be sent or received. rec.Payload is consumed either way. A reply
  // refusing with error 5 (stale database list) makes the dispatcher re-read the list and
  // send the same request again, at most kMaxVersionResends times.
  uint16_t DispatchRequest(int slot, TRequestRec& rec);

  // Re-reads the database list of the server in `slot` and merges it into TheRDDBList.
  // The old table stays when the request fails, is refused, or its data is short. The
  // outcome is also kept in the entry's DBListState (and DBListError).
  TDBListRefresh RefreshDBList(int slot);

  // Requests that got no reply (transport failures) since the dispatcher started: a command
  // that failed tells by it whether the server could not be reached.
  uint32_t FailedTransactions = 0;

  // Appends a server entry for every 1-based position p <= count in `positions`, from
  // logins[p - 1], and reads its database list.
  void AddServersToList(const std::set<int>& positions, int count,
                        const std::vector<TLoginRec>& logins);
  void RemoveServersFromList(const std::set<int>& slots);
  // Name2 then Name1 of the first database entry of that server with that id.
  uint16_t GetDBNamesFromList(uint8_t server_number, uint16_t id, std::string& name2,
                              std::string& name1) const;
  uint8_t GetDBParentFlagFromList(int slot, uint16_t id) const;
  void SetServerNamesInList(int slot, const std::string& name_f, const std::string& name_e);

 private:
  // The request lock. A flag rather than a mutex: a second request from the same thread
  // (re-entered through the event loop) must be refused, not deadlock.
  class TLockGuard;
  std::atomic<bool> busy_{false};
};

// The message shown when the dispatcher could not be started.
constexpr std::string_view kDispatcherFailedText = "Could not initialize Request Dispatcher...";

// Creates the program's single dispatcher; returns its Initialized.
bool StartRequestDispatcher();
void StopRequestDispatcher();
// The single dispatcher, or null before it is started.
TRequestDispatcher* RequestDispatcher();
// DispatchRequest on the single dispatcher; kFailed when there is none.
uint16_t DispatchRequest(int slot, TRequestRec& rec);

}  // namespace orv
