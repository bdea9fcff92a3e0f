/*
 * Keeps the session's table of connected servers and their databases, and sends each request over
 * one server's socket while an atomic busy flag allows only one exchange at a time.
 * AddServersToList takes entries from the login flow and reads each new server's database list
 * through RefreshDBList. RefreshDBList merges the reply into TheRDDBList and keeps handle numbers
 * stable. DispatchRequest sends a request and, when the reply reports a stale database list,
 * refreshes the list and sends again. A single process-wide dispatcher is created, reached and
 * destroyed through the free functions at the end.
 */
#include "requests/dispatcher.h"

#include <algorithm>
#include <memory>

#include "platform/diagnostics.h"
#include "requests/request_codes.h"
#include "requests/transport.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr uint16_t kErrorVersionMismatch = 5;

std::unique_ptr<TRequestDispatcher> g_dispatcher;

// Cuts by bytes, not by characters.
std::string Cut(const std::string& s, size_t capacity) {
  return s.size() <= capacity ? s : s.substr(0, capacity);
}

// One database record as parsed from a list reply, held until the whole reply has been read.
struct DBRecord {
  uint16_t Value1;
  uint16_t DBID;
  uint8_t IsParent;
  std::string Name1;
  std::string Name2;
};

}  // namespace

// Only the guard whose compare-exchange flipped the flag from false to true clears it again. A
// refused guard leaves the flag alone, so the holder's lock survives the refusal.
class TRequestDispatcher::TLockGuard {
 public:
  explicit TLockGuard(std::atomic<bool>& busy) : busy_(busy) {
    bool expected = false;
    owns_ = busy_.compare_exchange_strong(expected, true);
  }
  ~TLockGuard() {
    if (owns_) busy_.store(false);
  }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;
  bool owns_lock() const { return owns_; }

 private:
  std::atomic<bool>& busy_;
  bool owns_ = false;
};

TServerAddress MakeServerAddress(const platform::IPv4Address& ip, uint16_t port) {
  TServerAddress a{};
  std::copy(ip.begin(), ip.end(), a.begin() + 6);
  a[10] = static_cast<uint8_t>(port);
  a[11] = static_cast<uint8_t>(port >> 8);
  return a;
}

platform::IPv4Address AddressIP(const TServerAddress& a) { return {a[6], a[7], a[8], a[9]}; }

uint16_t AddressPort(const TServerAddress& a) {
  return static_cast<uint16_t>(a[10] | (a[11] << 8));
}

TRequestDispatcher::TRequestDispatcher() {
  // The tables are reserved up front so that entries never move while a request runs.
  try {
    TheRDServerList.reserve(kMaxServers);
  } catch (const std::bad_alloc&) {
    // Returning here leaves Initialized false, which StartRequestDispatcher reports to its caller.
    ReportDiagnostic("No Memory for TheRDServerList");
    return;
  }
  try {
    TheRDDBList.reserve(kMaxDatabases);
  } catch (const std::bad_alloc&) {
    ReportDiagnostic("No Memory for TheRDDBList");
    return;
  }
  // Initialized is set before StartSockets, so a failed socket start still leaves the dispatcher
  // usable as a table.
  Initialized = true;
  WinSockStarted = StartSockets();
  if (!WinSockStarted) ReportDiagnostic("WSASatrtUp Failed");
}

TRequestDispatcher::~TRequestDispatcher() {
  if (WinSockStarted) {
    for (const TRDServerEntry& s : TheRDServerList) {
      // Only entries still marked connected have their connection closed.
      if (s.State == 1 && s.Socket != platform::kNoSocket) CloseConnection(s.Socket);
    }
    StopSockets();
  }
}

TRDServerEntry* TRequestDispatcher::Server(int slot) {
  // Slot 1 is index 0; slot 0 or a slot past the end gives null.
  if (slot < 1 || slot > static_cast<int>(TheRDServerList.size())) return nullptr;
  return &TheRDServerList[static_cast<size_t>(slot - 1)];
}

uint16_t TRequestDispatcher::DispatchRequest(int slot, TRequestRec& rec) {
  // The payload is moved out first so that rec.Payload is empty on every return below.
  std::vector<uint8_t> bytes = std::move(rec.Payload);
  rec.Payload.clear();
  TRDServerEntry* server = Server(slot);
  if (!server || server->State != 1) {
    ++FailedTransactions;
    return kFailed;
  }

  // The payload's length travels in 16 bits: a longer one is refused, never sent cut.
  size_t length = bytes.size();
  std::unique_ptr<TRequestData> payload;
  if (length > 0) {
    payload = TRequestData::Make(std::move(bytes));
    if (!payload) {
      ReportDiagnostic("Request payload of " + std::to_string(length) + " bytes is too long");
      return kFailed;
    }
  }

  // A copy of the request fields, because Transact overwrites rec with the reply and a resend must
  // go out unchanged.
  const TRequestRec kept{rec.RequestCode, rec.Param, rec.LongParam, rec.ExtraParam, 0, {}, {}};
  for (int round = 0;; ++round) {
    bool resend = false;
    {
      TLockGuard lock(busy_);
      if (!lock.owns_lock()) {
        ReportDiagnostic("Request refused: another request is in progress");
        return kFailed;
      }
      rec.Data.reset();
      rec.RequestCode = kept.RequestCode;
      rec.Param = kept.Param;
      rec.LongParam = kept.LongParam;
      rec.ExtraParam = kept.ExtraParam;
      // Reloaded each round, so a resend after RefreshDBList goes out with the newly read list
      // version.
      rec.r_ReplyCode = server->DBListVersion;
      if (!Transact(server->Socket, server->ConnectionID, rec, payload.get())) {
        ++FailedTransactions;
        return kFailed;
      }
      // A mismatch is a refusing reply whose Param is 5.
      resend = rec.r_ReplyCode != 0 && rec.Param == kErrorVersionMismatch;
    }
    // The guard's scope has closed here, so the flag is clear before RefreshDBList, which takes it
    // again and would otherwise be refused.
    if (!resend) return kDone;
    rec.Data.reset();
    // Rounds 0 to 3 allow three resends, so at most four sends in total before giving up.
    if (round == kMaxVersionResends) {
      ReportDiagnostic("Request version mismatch persists");
      rec.Clear();
      return kFailed;
    }
    RefreshDBList(slot);
    server = Server(slot);
    if (!server || server->State != 1) return kFailed;
  }
}

TDBListRefresh TRequestDispatcher::RefreshDBList(int slot) {
  TRDServerEntry* server = Server(slot);
  if (!server) return TDBListRefresh::kUnreachable;
  // Records each outcome in the entry, and counts an unreachable one as a failed transaction.
  auto outcome = [&](TDBListRefresh state, uint16_t error = 0) {
    server->DBListState = state;
    server->DBListError = error;
    if (state == TDBListRefresh::kUnreachable) ++FailedTransactions;
    return state;
  };

  TRequestRec rec;
  rec.RequestCode = rq::kDBList;
  {
    TLockGuard lock(busy_);
    if (!lock.owns_lock()) {
      ReportDiagnostic("Database list refresh refused: another request is in progress");
      return outcome(TDBListRefresh::kUnreachable);
    }
    if (!Transact(server->Socket, server->ConnectionID, rec, nullptr)) {
      return outcome(TDBListRefresh::kUnreachable);
    }
  }
  if (rec.Refused()) {
    ReportDiagnostic("Database list request refused with error " + std::to_string(rec.Param));
    return outcome(TDBListRefresh::kRefused, rec.Param);
  }

  // Everything is read before anything changes, so a short reply leaves the table alone.
  size_t count = std::min<size_t>(rec.Param, kMaxDatabases);
  std::vector<DBRecord> records;
  records.reserve(count);
  TReplyReader reader(rec.Data.get());
  for (size_t i = 0; i < count; ++i) {
    DBRecord r;
    r.Value1 = reader.ReadWord();
    r.DBID = reader.ReadWord();
    r.IsParent = reader.ReadByte();
    r.Name1 = reader.ReadShortStr(kDBNameCapacity);
    r.Name2 = reader.ReadShortStr(kDBNameCapacity);
    if (reader.Short()) {
      ReportDiagnostic("Database list reply is short: " + std::to_string(i) + " of " +
                       std::to_string(count) + " records");
      return outcome(TDBListRefresh::kUnreachable);
    }
    records.push_back(std::move(r));
  }
  // Only the low 16 bits of the long parameter are kept as the version.
  server->DBListVersion = rec.LongLo();
  const uint8_t number = server->ServerNumber;

  // Starts with every handle of this server; each matched record clears its bit, and whatever
  // stays set is removed after the merge.
  std::bitset<256> vanished;
  for (const TRDDBEntry& e : TheRDDBList) {
    if (e.ServerNumber == number) vanished.set(e.Handle);
  }
  bool full_reported = false;
  for (DBRecord& r : records) {
    auto it = std::find_if(TheRDDBList.begin(), TheRDDBList.end(), [&](const TRDDBEntry& e) {
      return e.ServerNumber == number && e.DBID == r.DBID;
    });
    if (it != TheRDDBList.end()) {
      // Moved to the back with its handle unchanged, so this server's surviving and new entries
      // end up in the reply's order.
      TRDDBEntry e = std::move(*it);
      TheRDDBList.erase(it);
      e.Value1 = r.Value1;
      e.IsParent = r.IsParent;
      e.Name1 = std::move(r.Name1);
      e.Name2 = std::move(r.Name2);
      vanished.reset(e.Handle);
      TheRDDBList.push_back(std::move(e));
      continue;
    }
    if (TheRDDBList.size() >= kMaxDatabases) {
      if (!full_reported) {
        // Said once per refresh rather than once per record that does not fit.
        ShowError("Too many databases are defined in local servers.");
        full_reported = true;
      }
      continue;
    }
    TRDDBEntry e;
    // Takes the lowest free handle from 1 up.
    for (int h = 1; h <= kMaxDatabases; ++h) {
      if (!UsedDBHandles.test(static_cast<size_t>(h))) {
        e.Handle = static_cast<uint8_t>(h);
        break;
      }
    }
    e.ServerNumber = number;
    e.Value1 = r.Value1;
    e.DBID = r.DBID;
    e.IsParent = r.IsParent;
    e.Name1 = std::move(r.Name1);
    e.Name2 = std::move(r.Name2);
    UsedDBHandles.set(e.Handle);
    TheRDDBList.push_back(std::move(e));
  }
  // Drops this server's entries that no longer appear in the reply and frees their handles for
  // reuse.
  std::erase_if(TheRDDBList, [&](const TRDDBEntry& e) {
    if (e.ServerNumber != number || !vanished.test(e.Handle)) return false;
    UsedDBHandles.reset(e.Handle);
    return true;
  });
  return outcome(TDBListRefresh::kDone);
}

void TRequestDispatcher::AddServersToList(const std::set<int>& positions, int count,
                                          const std::vector<TLoginRec>& logins) {
  // Positions are 1-based and bounded by both count and the size of logins; a position not in the
  // set is skipped.
  for (int p = 1; p <= count && p <= static_cast<int>(logins.size()); ++p) {
    if (!positions.count(p)) continue;
    // Once the table is full, further positions are dropped without a message.
    if (TheRDServerList.size() >= kMaxServers) continue;
    const TLoginRec& l = logins[static_cast<size_t>(p - 1)];
    TRDServerEntry s;
    s.ServerKind = l.ServerKind;
    s.NameE = Cut(l.NameE, kCentreNameCapacity);
    s.NameF = Cut(l.NameF, kCentreNameCapacity);
    s.MachineName = Cut(l.MachineName, kMachineNameCapacity);
    s.Socket = l.Socket;
    s.RegValue = l.RegValue;
    s.ConnectionID = l.ConnectionID;
    s.Address = l.Address;
    s.LoginReplyHigh = l.LoginReplyByte;
    s.CenterKind = l.CenterKind;
    s.IdentityValue = l.IdentityValue;
    // Takes the lowest free server number from 1 up.
    for (int n = 1; n <= kMaxServers; ++n) {
      if (!UsedServerNumbers.test(static_cast<size_t>(n))) {
        s.ServerNumber = static_cast<uint8_t>(n);
        break;
      }
    }
    s.DBListVersion = 0;
    s.State = 1;
    UsedServerNumbers.set(s.ServerNumber);
    TheRDServerList.push_back(std::move(s));
    // The new entry is the last one, so its 1-based slot equals the table size.
    RefreshDBList(static_cast<int>(TheRDServerList.size()));
  }
}

void TRequestDispatcher::RemoveServersFromList(const std::set<int>& slots) {
  std::set<uint8_t> dropped;
  std::vector<TRDServerEntry> kept;
  for (size_t i = 0; i < TheRDServerList.size(); ++i) {
    if (slots.count(static_cast<int>(i + 1))) {
      dropped.insert(TheRDServerList[i].ServerNumber);
      UsedServerNumbers.reset(TheRDServerList[i].ServerNumber);
    } else {
      // Removing slots shifts the later entries down: removing slot 2 of 4 makes the old slot 3
      // become slot 2.
      kept.push_back(std::move(TheRDServerList[i]));
    }
  }
  TheRDServerList = std::move(kept);
  // The rebuilt vector only has room for the kept entries, so full capacity is reserved again.
  TheRDServerList.reserve(kMaxServers);
  std::erase_if(TheRDDBList,
                [&](const TRDDBEntry& e) { return dropped.count(e.ServerNumber) != 0; });
  UsedDBHandles.reset();
  // Handles are rebuilt from the entries that remain.
  for (const TRDDBEntry& e : TheRDDBList) UsedDBHandles.set(e.Handle);
}

uint16_t TRequestDispatcher::GetDBNamesFromList(uint8_t server_number, uint16_t id,
                                                std::string& name2, std::string& name1) const {
  for (const TRDDBEntry& e : TheRDDBList) {
    if (e.ServerNumber == server_number && e.DBID == id) {
      name2 = e.Name2;
      name1 = e.Name1;
      return kDone;
    }
  }
  return kFailed;
}

uint8_t TRequestDispatcher::GetDBParentFlagFromList(int slot, uint16_t id) const {
  if (slot < 1 || slot > static_cast<int>(TheRDServerList.size())) return 0;
  uint8_t number = TheRDServerList[static_cast<size_t>(slot - 1)].ServerNumber;
  for (const TRDDBEntry& e : TheRDDBList) {
    if (e.ServerNumber == number && e.DBID == id) return e.IsParent;
  }
  // A bad slot or an unknown id also gives 0, the same as a database that is not a parent.
  return 0;
}

void TRequestDispatcher::SetServerNamesInList(int slot, const std::string& name_f,
                                              const std::string& name_e) {
  TRDServerEntry* s = Server(slot);
  if (!s) return;
  s->NameF = Cut(name_f, kCentreNameCapacity);
  s->NameE = Cut(name_e, kCentreNameCapacity);
}

bool StartRequestDispatcher() {
  // A second call replaces the earlier dispatcher, whose destructor then closes its connections.
  g_dispatcher = std::make_unique<TRequestDispatcher>();
  return g_dispatcher->Initialized;
}

void StopRequestDispatcher() { g_dispatcher.reset(); }

TRequestDispatcher* RequestDispatcher() { return g_dispatcher.get(); }

uint16_t DispatchRequest(int slot, TRequestRec& rec) {
  if (!g_dispatcher) {
    // Clears the payload so it is consumed here too, as the member function always does.
    rec.Payload.clear();
    return kFailed;
  }
  return g_dispatcher->DispatchRequest(slot, rec);
}

}  // namespace orv
