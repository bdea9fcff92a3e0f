#pragma once
// The stand-in Tavisk server's logic: every request code, the sessions of the connected
// clients, their claims, the databases they opened or captured, and the test hooks. It
// knows nothing of sockets: the event loop hands it one whole request at a time and sends
// back the reply it returns, so it also runs in-process in tests.
//
// The root directory holds:
//   state.db       the state database (SQLite)
//   install/       the installation directory: DBLUSER/ (term banks, label layouts, the
//                  probe file of the installation check) and IMPFDT/ (import definitions)
//   databases/     where new databases go; a relative server path is taken from here
//   server.lock    held while a server runs on this root
//
// Not thread-safe: one thread owns it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "requests/packet.h"
#include "state.h"
#include "store.h"

namespace orv::srv {

// The client version this server accepts at least, unless told otherwise.
constexpr uint16_t kDefaultMinClientVersion = 0x0700;

// A side channel for the client's own tests, answered only when the server runs with test
// hooks and only to a logged-in administrator; otherwise it is an unknown request. Param
// names the hook; the payload carries its arguments:
//   1 fail next:   u32 target connection (0 = any), u16 request code (0 = any),
//                  u16 error number, u32 reply LongParam, u16 times (0 counts as 1).
//                  The next `times` matching requests are refused with that error. With
//                  code 0 the session requests (list, login, logout, identity) are spared.
//   2 stale list:  u32 target connection, u16 times: the next `times` requests that carry
//                  a list version are refused with error 5 (the version stays as it is).
//   3 shuffle:     u32 target connection (0 = every connection), u8 on: the packets of
//                  replies of more than one packet are sent out of order.
//   4 activity:    u16 database id, eight u16 activity counters, u16 stations using it:
//                  the database reports this much work besides what the server sees
//                  itself; a forced change clears it; counter 7 (critical) refuses
//                  changes with error 120 until cleared.
//   5 reset:       clears every hook.
//   6 server kind: u8 kind (0 = personal-library server); kept in the state.
constexpr uint16_t kTestHookRequest = 0x0FF0;

struct TCoreConfig {
  std::string root;
  uint16_t min_client_version = kDefaultMinClientVersion;  // major in the high byte
  bool test_hooks = false;
  // The administrator's password: a new root takes it. For an existing root, when it was
  // given (admin_password_given) it must be the root's own, unless change_admin_password
  // says to make it the root's new one; a different one is refused and changes nothing.
  std::string admin_password;
  bool admin_password_given = false;
  bool change_admin_password = false;
  // Used only when the root is created:
  bool demo = false;
};

// A login in three steps, so that the password's derivation (memory-hard, slow on purpose)
// can run beside the server's loop: BeginLogin reads the request and takes what the check
// needs from the state, CheckLoginPassword checks it (touching nothing else, so on any
// thread), FinishLogin answers.
struct TLoginAttempt {
  std::string user;  // as the client gave it
  bool admin = false;
  bool known = false;        // the administrator, or a user of that name
  bool needs_check = false;  // CheckLoginPassword has work to do
  TPasswordHash stored;
  std::string scrambled;
  // What the check found:
  bool matches = false;
  std::optional<TPasswordHash> rehashed;  // the password derived again in the current form
};

struct TReply {
  uint16_t Param = 0;
  uint32_t LongParam = 0;
  uint16_t r_ReplyCode = 0;  // 0 = success
  std::vector<uint8_t> data;

  static TReply Error(uint16_t error, uint32_t long_param = 0, std::vector<uint8_t> data = {}) {
    TReply r;
    r.r_ReplyCode = 1;
    r.Param = error;
    r.LongParam = long_param;
    r.data = std::move(data);
    return r;
  }
  bool Refused() const { return r_ReplyCode != 0; }
};

class TServerCore {
 public:
  // Opens the root, creating it on first start. Null with *error set when that fails
  // (or when another server runs on the same root).
  static std::unique_ptr<TServerCore> Open(const TCoreConfig& config, std::string* error);
  ~TServerCore();
  TServerCore(const TServerCore&) = delete;
  TServerCore& operator=(const TServerCore&) = delete;

  // A new connection: its id (non-zero, unique among the connected).
  uint32_t Connect();
  // The connection is gone: its login ends and what it held is released.
  void Disconnect(uint32_t connection);
  // Answers one whole request of a connection.
  TReply Handle(uint32_t connection, const TPacketHeader& header, std::span<const uint8_t> payload);

  // The login request in steps (see TLoginAttempt); Handle runs all three at once.
  // `malformed` when the payload is not a login's: FinishLogin then refuses it.
  TLoginAttempt BeginLogin(std::span<const uint8_t> payload, bool& malformed) const;
  static void CheckLoginPassword(TLoginAttempt& attempt);
  // *wrong_password: the login failed for its password or for an unknown user name.
  TReply FinishLogin(uint32_t connection, TLoginAttempt& attempt, bool* wrong_password);

  // Whether the administrator has no password (anyone may administer the server).
  bool AdminPasswordEmpty() const { return data_.settings.admin_password.Empty(); }
  // What opening the root did that the operator should hear of (a password changed).
  const std::string& Notice() const { return notice_; }
  // Whether the connection is logged in.
  bool LoggedIn(uint32_t connection) const;
  // Whether replies to this connection go out with their packets out of order.
  bool ShuffleReplies(uint32_t connection) const;

  const std::string& InstallDir() const { return install_dir_; }
  const std::string& DatabasesDir() const { return databases_dir_; }

 private:
  struct TSession {
    bool logged_in = false;
    bool is_admin = false;
    std::string user;
  };
  struct TCall {
    uint32_t conn;
    TSession& session;
    const TPacketHeader& h;
    std::span<const uint8_t> payload;
    uint16_t Lo() const { return static_cast<uint16_t>(h.LongParam); }
    uint16_t Hi() const { return static_cast<uint16_t>(h.LongParam >> 16); }
  };
  using THandler = TReply (TServerCore::*)(TCall&);
  enum class TAccess { kAnyone, kLoggedIn, kAdmin };
  struct TRoute {
    THandler handler;
    TAccess access;
    bool version_checked;
  };
  struct TFailRule {
    uint32_t target;
    uint16_t code;
    uint16_t error;
    uint32_t long_param;
    uint16_t times;
  };
  struct TActivity {
    std::array<uint16_t, 8> counters{};
    uint16_t stations = 0;
  };

  explicit TServerCore(const TCoreConfig& config);
  bool Init(std::string* error);
  // Releases the claims, opened and captured databases of a connection.
  void ReleaseHolds(uint32_t connection);
  // The demo's content in the new root (its lists in data_, its files on disk); false with
  // `why` when a file could not be written.
  bool CreateDemo(std::string& why);
  static const TRoute* Route(uint16_t code);
  std::optional<TReply> TakeFailRule(uint32_t conn, uint16_t code);

  // Session.
  TReply DBList(TCall& c);
  TReply Login(TCall& c);
  TReply Logout(TCall& c);
  TReply Identity(TCall& c);
  TReply TestHook(TCall& c);

  // Databases.
  TReply CheckNewDBLocation(TCall& c);
  TReply AddDatabase(TCall& c);
  TReply IntroduceDatabase(TCall& c);
  TReply DeleteDatabase(TCall& c);
  TReply SetDBNames(TCall& c);
  TReply ChangeDBNumber(TCall& c);
  TReply ConvertChildToParent(TCall& c);
  TReply SetDBInstallPath(TCall& c);
  TReply RebuildChildList(TCall& c);
  TReply OpenDatabase(TCall& c);
  TReply CloseDatabase(TCall& c);
  TReply AttachParentDB(TCall& c);
  TReply DetachParentDB(TCall& c);
  TReply CaptureDatabase(TCall& c);
  TReply ReleaseDatabase(TCall& c);
  TReply SetDBSpecialNumber(TCall& c);
  TReply GetDBInfo(TCall& c);
  TReply GetParentDBList(TCall& c);
  TReply GetDBProcessCounts(TCall& c);

  // Users and access.
  TReply BeginUsersEdit(TCall& c);
  TReply EndUsersEdit(TCall& c);
  TReply GetAccessSchemes(TCall& c);
  TReply SaveAccessSchemes(TCall& c);
  TReply GetUserNames(TCall& c);
  TReply GetUserInfo(TCall& c);
  TReply AddUser(TCall& c);
  TReply UpdateUser(TCall& c);
  TReply DeleteUser(TCall& c);
  TReply ChangeUserPassword(TCall& c);
  TReply SetAdminPassword(TCall& c);
  TReply GetAdminConcurrent(TCall& c);
  TReply SetAdminConcurrent(TCall& c);
  TReply GetUserRepositoryInf(TCall& c);
  TReply SetUserRepositoryInf(TCall& c);

  // Server-wide settings.
  TReply SetCenterNames(TCall& c);
  TReply SetCenterKind(TCall& c);
  TReply GetWebAccess(TCall& c);
  TReply SetWebAccess(TCall& c);
  TReply GetDigitalResourcesInf(TCall& c);
  TReply SetDigitalResourcesInf(TCall& c);
  TReply GetCircServerList(TCall& c);
  TReply SaveCircServerList(TCall& c);
  TReply GetServerPath(TCall& c);
  TReply CheckServerPath(TCall& c);

  // Term banks and word lists.
  TReply GetWordList(TCall& c);
  TReply SaveWordList(TCall& c);
  TReply GetTextBankList(TCall& c);
  TReply AddTextBank(TCall& c);
  TReply DeleteTextBank(TCall& c);
  TReply RenameTextBank(TCall& c);
  TReply BeginTextBankEdit(TCall& c);
  TReply EndTextBankEdit(TCall& c);

  // Import and label definitions.
  TReply GetImportDefLists(TCall& c);
  TReply GetIsoImportDef(TCall& c);
  TReply GetTextImportDef(TCall& c);
  TReply GetDBFImportDef(TCall& c);
  TReply GetMethod(TCall& c, int kind);
  TReply GetImportFieldTable(TCall& c);
  TReply BeginImportDefEdit(TCall& c);
  TReply EndImportDefEdit(TCall& c);
  TReply BeginLabelEdit(TCall& c);
  TReply EndLabelEdit(TCall& c);

  // Helpers for databases.
  TDatabase* FindDatabase(uint16_t id);
  const TDatabase* FindDatabase(uint16_t id) const;
  std::optional<std::string> NormalizeServerPath(const std::string& raw) const;
  bool SamePath(const std::string& a, const std::string& b) const;
  // The checks shared by the location check, add and introduce: 124 to 128, and 4 for a
  // full list. On success *path holds the normalised server path.
  std::optional<TReply> CheckLocation(uint16_t id, uint16_t probe, const std::string& raw_path,
                                      std::string* path);
  // Activity: other stations and child databases using a database.
  uint16_t StationsUsing(uint16_t id, uint32_t conn) const;
  uint16_t DatabasesUsing(uint16_t id, uint32_t conn) const;
  // The refusals before a disturbing change (120, 121); with force, stops the other work.
  std::optional<TReply> CheckActivity(uint16_t id, uint32_t conn, bool force);
  bool SaveDatabases(std::vector<TDatabase>& next, bool list_changed);
  bool WriteServerInfFor(const TDatabase& db);
  void ForgetDatabase(uint16_t id);
  uint32_t NewSpecialNumber();

  // Helpers for banks and import definitions.
  bool BankClaimedByOther(uint16_t id, uint32_t conn) const;
  uint16_t CurrentImportVersion();
  bool SaveSettings();
  // Stores a new bank list with the list version counted up by one, in one transaction; on
  // success it becomes the list, on failure nothing changes.
  bool CommitBanks(std::map<uint16_t, TBankHeader>& banks);
  // Refusal 133 when the database's parent table has connected entries; nothing otherwise
  // (a damaged parent table gives its own error).
  std::optional<TReply> RefuseIfConnectedToParents(const TDatabase& db);

  // The password of an existing root against the one given (TCoreConfig).
  bool SettleAdminPassword(std::string* error);

  TCoreConfig config_;
  std::string notice_;
  std::string install_dir_, dbluser_dir_, impfdt_dir_, databases_dir_;
  int lock_fd_ = -1;
  std::unique_ptr<TStore> store_;
  TServerData data_;

  std::unordered_map<uint32_t, TSession> sessions_;
  uint32_t users_claim_ = 0;
  uint32_t import_claim_ = 0;
  uint32_t label_claim_ = 0;
  std::map<uint16_t, uint32_t> bank_claims_;
  std::map<uint16_t, std::set<uint32_t>> opens_;
  std::map<uint16_t, uint32_t> captures_;

  std::vector<TFailRule> fail_rules_;
  std::set<uint32_t> shuffle_;  // 0 = every connection
  std::map<uint16_t, TActivity> activity_;

  std::mt19937 rng_;
};

}  // namespace orv::srv
