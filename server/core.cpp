/*
 * Holds the server's state in memory and turns each incoming request into a reply. Open builds a
 * core and runs Init, which lays out the directory tree under the root, takes an exclusive lock on
 * server.lock, opens the state store and, when the store is new, fills it in one transaction with
 * settings, preset schemes and optional demo data. Each connection gets a random nonzero id from
 * Connect. Handle then finds the session and the route for the request code and applies fail
 * rules, login, administrator and list-version checks in that order before calling the member
 * handler. Claims, opens, fail rules and shuffle settings are keyed by connection id and dropped
 * by ReleaseHolds and Disconnect.
 */
#include "core.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "errors.h"
#include "payload_reader.h"
#include "platform/files.h"
#include "requests/password.h"
#include "requests/request_codes.h"
#include "requests/request_rec.h"
#include "text/cp1256.h"
#include "text/text_helpers.h"
#include "text_util.h"
#include "users/scheme_options.h"

namespace orv::srv {
namespace {

// The four requests that a fail rule with code 0 applies to (see TakeFailRule).
bool IsSessionCode(uint16_t code) {
  return code == rq::kDBList || code == rq::kLogin || code == rq::kLogout ||
         code == rq::kIdentity;
}

// The names of the starting schemes: the presets' own, but for one that is longer than a
// scheme's Persian name may be (29 characters), which leaves out one word.
constexpr std::string_view kPresetSchemeNames[] = {
    "تمام",
    "جستجو",
    "جستجو و گزارشهاي آماده شده",
    "گزارشگيري از فايل اصلي",
    "گزارش گيري کامل",
    "ورود اطلاعات",
};
// Holds the list to six names; PresetSchemes stops at the shorter of this list and kSchemePresets.
static_assert(std::size(kPresetSchemeNames) == 6);

// Scheme ids count from 1, so the third name gets id 3 together with the option set of
// PresetChecks(2), kept as a byte string.
std::vector<TScheme> PresetSchemes() {
  std::vector<TScheme> schemes;
  for (size_t i = 0; i < kSchemePresets.size() && i < std::size(kPresetSchemeNames); ++i) {
    const TOptionSet set = SetOf(PresetChecks(i));
    // Stored as the schemes window stores a Persian name: "~" and the name, all of it in the
    // server text form in right-to-left visual order.
    schemes.push_back({static_cast<uint16_t>(i + 1),
                       EncodeServerText(true, "~" + Utf8ToCp1256(kPresetSchemeNames[i])),
                       std::string(set.begin(), set.end())});
  }
  return schemes;
}

}  // namespace

// One generator, seeded once per core, supplies both the connection ids and the bytes of the probe
// file.
TServerCore::TServerCore(const TCoreConfig& config) : config_(config), rng_(std::random_device{}()) {}

// The store is closed before the lock descriptor, so the lock is still held while the state is
// released.
TServerCore::~TServerCore() {
  store_.reset();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

// Returns null when Init fails, with the reason in *error when error is given; the half-made core
// is destroyed and so closes any lock it took.
std::unique_ptr<TServerCore> TServerCore::Open(const TCoreConfig& config, std::string* error) {
  std::unique_ptr<TServerCore> core(new TServerCore(config));
  if (!core->Init(error)) return nullptr;
  return core;
}

bool TServerCore::Init(std::string* error) {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (config_.root.empty()) return fail("no root directory given");
  std::error_code ec;
  fs::path root = fs::absolute(config_.root, ec);
  if (ec) return fail("root " + config_.root + ": " + ec.message());
  root = root.lexically_normal();
  // A relative root is made absolute against the current directory and normalized, and trailing
  // slashes are trimmed except for a lone '/', so every later join gives a single separator.
  std::string r = root.string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  config_.root = r;
  install_dir_ = platform::JoinPath(r, "install") + "/";
  dbluser_dir_ = install_dir_ + "DBLUSER/";
  impfdt_dir_ = install_dir_ + "IMPFDT/";
  databases_dir_ = platform::JoinPath(r, "databases") + "/";
  // Creates the root first and then its children in list order; the first failure stops Init with
  // that path and the error text.
  for (const std::string& d : {r, install_dir_, dbluser_dir_, impfdt_dir_, databases_dir_}) {
    if (!platform::EnsureDirectory(d, ec)) return fail("cannot create " + d + ": " + ec.message());
  }

  std::string lock_path = platform::JoinPath(r, "server.lock");
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd_ < 0) return fail("cannot open " + lock_path);
  // LOCK_NB makes a second server on the same root fail at once instead of waiting; the lock lasts
  // as long as lock_fd_ stays open.
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    return fail("another server is running on " + r);
  }

  std::string why;
  store_ = TStore::Open(platform::JoinPath(r, "state.db"), &why);
  if (!store_) return fail("state database: " + why);

  // Only a just-created store is filled; an existing one keeps its settings, and its administrator
  // password is settled below instead.
  if (store_->IsNew()) {
    TSettings& s = data_.settings;
    char host[256] = {};
    // gethostname may not terminate a truncated name, so the buffer is zeroed and one byte held
    // back; an error or an empty name gives a fixed default.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::strcpy(host, "tavisk");
    s.machine_name = Cut(host, 60);
    s.name_e = "Tavisk Server";
    // Cut to the same capacity that SettleAdminPassword uses, so both derive from the same text.
    s.admin_password = HashPassword(Cut(config_.admin_password, kPasswordCapacity));
    if (!store_->Begin()) return fail("state database: " + store_->LastError());
    // As an installation starts: the access schemes of the options dialog's presets, so that
    // rights can be given from the first day.
    data_.schemes = PresetSchemes();
    bool ok = store_->SaveSettings(s) && store_->SaveSchemes(data_.schemes);
    // Demo data is built and saved inside the same transaction, so a failure rolls back to the
    // state before setup instead of leaving a half-filled store.
    if (ok && config_.demo) {
      if (!CreateDemo(why)) {
        store_->Rollback();
        return fail("demo: " + why);
      }
      ok = store_->SaveSettings(data_.settings) && store_->SaveDatabases(data_.databases) &&
           store_->SaveUsersFrom(data_.users, 0) && store_->SaveSchemes(data_.schemes) &&
           store_->SaveBanks(data_.banks) && store_->SaveWordList(0, data_.word_lists[0]) &&
           store_->SaveWordList(1, data_.word_lists[1]);
    }
    if (!ok || !store_->Commit()) {
      store_->Rollback();
      return fail("state database: " + store_->LastError());
    }
    // The installation check's probe file exists from the start; clients overwrite it.
    uint8_t probe[2] = {static_cast<uint8_t>(rng_()), static_cast<uint8_t>(rng_())};
    // The probe holds two random bytes; a write error stays in ec and does not stop Init.
    platform::WriteFileAtomically(dbluser_dir_ + "INITCHK.TMP", probe, sizeof probe, ec);
  }
  // Read after setup; on a first run SettleAdminPassword is skipped, since the given password was
  // only just stored.
  const bool created = store_->IsNew();
  if (!store_->Load(data_)) return fail("state database: " + store_->LastError());
  if (!created && config_.admin_password_given && !SettleAdminPassword(error)) return false;
  return true;
}

// With change_admin_password set, the given password replaces the stored one, refused when it is
// empty while users exist. Otherwise the given password must match the stored one, so a wrong
// password on the command line keeps the server from starting and changes nothing.
bool TServerCore::SettleAdminPassword(std::string* error) {
  TSettings& s = data_.settings;
  const std::string given = Cut(config_.admin_password, kPasswordCapacity);
  if (config_.change_admin_password) {
    if (given.empty() && !data_.users.empty()) {
      if (error) *error = "the server has users, so the administrator password cannot be empty";
      return false;
    }
    const TPasswordHash before = s.admin_password;
    s.admin_password = HashPassword(given);
    // On a failed save the earlier hash is put back, so memory and store keep agreeing.
    if (!SaveSettings()) {
      s.admin_password = before;
      if (error) *error = "state database: " + store_->LastError();
      return false;
    }
    notice_ = given.empty() ? "the administrator password of " + config_.root + " was removed"
                            : "the administrator password of " + config_.root + " was changed";
    return true;
  }
  // The given password is scrambled first, so the check takes the same path as a client's login,
  // whose payload carries the scrambled form.
  if (!VerifyScrambled(s.admin_password, ScramblePassword(given))) {
    if (error) {
      *error = config_.root + " keeps an administrator password of its own and the one given "
               "is not it; nothing was changed (to change it, add --change-admin-password)";
    }
    return false;
  }
  // The right one: an earlier form of it is derived again now.
  if (NeedsRehash(s.admin_password)) {
    // A stored hash in an older form is replaced by a fresh one; if that save fails the old hash
    // stays and the start still succeeds.
    const TPasswordHash before = s.admin_password;
    s.admin_password = HashPassword(given);
    if (!SaveSettings()) s.admin_password = before;
  }
  return true;
}

// Draws until the id is nonzero and unused; 0 stays free because the claims use 0 for nobody and
// fail rules and shuffle use target 0 for every connection.
uint32_t TServerCore::Connect() {
  uint32_t id;
  do {
    id = static_cast<uint32_t>(rng_());
  } while (id == 0 || sessions_.count(id) != 0);
  sessions_.emplace(id, TSession{});
  return id;
}

// Drops every claim and open this connection holds, removing any open whose set of connections
// becomes empty, so opens_ never keeps empty entries.
void TServerCore::ReleaseHolds(uint32_t conn) {
  if (users_claim_ == conn) users_claim_ = 0;
  if (import_claim_ == conn) import_claim_ = 0;
  if (label_claim_ == conn) label_claim_ = 0;
  std::erase_if(bank_claims_, [&](const auto& kv) { return kv.second == conn; });
  std::erase_if(captures_, [&](const auto& kv) { return kv.second == conn; });
  for (auto it = opens_.begin(); it != opens_.end();) {
    it->second.erase(conn);
    // erase returns the following iterator, so the loop never steps from a removed one.
    it = it->second.empty() ? opens_.erase(it) : std::next(it);
  }
}

void TServerCore::Disconnect(uint32_t conn) {
  ReleaseHolds(conn);
  // Beyond ReleaseHolds, also drops the fail rules and shuffle entry aimed at this connection and
  // then the session itself; rules with target 0 stay.
  std::erase_if(fail_rules_, [&](const TFailRule& r) { return r.target == conn; });
  shuffle_.erase(conn);
  sessions_.erase(conn);
}

bool TServerCore::LoggedIn(uint32_t conn) const {
  auto it = sessions_.find(conn);
  return it != sessions_.end() && it->second.logged_in;
}

// A shuffle entry for 0 turns shuffling on for every connection.
bool TServerCore::ShuffleReplies(uint32_t conn) const {
  return shuffle_.count(0) != 0 || shuffle_.count(conn) != 0;
}

const TServerCore::TRoute* TServerCore::Route(uint16_t code) {
  using S = TServerCore;
  constexpr TAccess kAnyone = TAccess::kAnyone;
  constexpr TAccess kLogged = TAccess::kLoggedIn;
  constexpr TAccess kAdmin = TAccess::kAdmin;
  // Built once on the first call. Each route gives the member handler, the access level needed and
  // whether the client's database list version must match; only the four session codes and the
  // test hook skip that version check.
  static const std::map<uint16_t, TRoute> routes = {
      {rq::kDBList, {&S::DBList, kLogged, false}},
      {rq::kLogin, {&S::Login, kAnyone, false}},
      {rq::kLogout, {&S::Logout, kAnyone, false}},
      {rq::kIdentity, {&S::Identity, kAnyone, false}},
      {kTestHookRequest, {&S::TestHook, kAdmin, false}},

      {rq::kCheckNewDBLocation, {&S::CheckNewDBLocation, kAdmin, true}},
      {rq::kAddDatabase, {&S::AddDatabase, kAdmin, true}},
      {rq::kIntroduceDatabase, {&S::IntroduceDatabase, kAdmin, true}},
      {rq::kDeleteDatabase, {&S::DeleteDatabase, kAdmin, true}},
      {rq::kSetDBNames, {&S::SetDBNames, kAdmin, true}},
      {rq::kChangeDBNumber, {&S::ChangeDBNumber, kAdmin, true}},
      {rq::kConvertChildToParent, {&S::ConvertChildToParent, kAdmin, true}},
      {rq::kSetDBInstallPath, {&S::SetDBInstallPath, kAdmin, true}},
      {rq::kRebuildChildList, {&S::RebuildChildList, kAdmin, true}},
      {rq::kOpenDatabase, {&S::OpenDatabase, kAdmin, true}},
      {rq::kCloseDatabase, {&S::CloseDatabase, kAdmin, true}},
      {rq::kAttachParentDB, {&S::AttachParentDB, kAdmin, true}},
      {rq::kDetachParentDB, {&S::DetachParentDB, kAdmin, true}},
      {rq::kCaptureDatabase, {&S::CaptureDatabase, kAdmin, true}},
      {rq::kReleaseDatabase, {&S::ReleaseDatabase, kAdmin, true}},
      {rq::kSetDBSpecialNumber, {&S::SetDBSpecialNumber, kAdmin, true}},
      {rq::kGetDBInfo, {&S::GetDBInfo, kAdmin, true}},
      {rq::kGetParentDBList, {&S::GetParentDBList, kAdmin, true}},
      {rq::kGetDBProcessCounts, {&S::GetDBProcessCounts, kAdmin, true}},

      {rq::kBeginUsersEdit, {&S::BeginUsersEdit, kAdmin, true}},
      {rq::kEndUsersEdit, {&S::EndUsersEdit, kAdmin, true}},
      {rq::kGetAccessSchemes, {&S::GetAccessSchemes, kAdmin, true}},
      {rq::kSaveAccessSchemes, {&S::SaveAccessSchemes, kAdmin, true}},
      {rq::kGetUserNames, {&S::GetUserNames, kAdmin, true}},
      {rq::kGetUserInfo, {&S::GetUserInfo, kAdmin, true}},
      {rq::kAddUser, {&S::AddUser, kAdmin, true}},
      {rq::kUpdateUser, {&S::UpdateUser, kAdmin, true}},
      {rq::kDeleteUser, {&S::DeleteUser, kAdmin, true}},
      {rq::kChangeUserPassword, {&S::ChangeUserPassword, kAdmin, true}},
      {rq::kSetAdminPassword, {&S::SetAdminPassword, kAdmin, true}},
      {rq::kGetAdminConcurrent, {&S::GetAdminConcurrent, kAdmin, true}},
      {rq::kSetAdminConcurrent, {&S::SetAdminConcurrent, kAdmin, true}},
      {rq::kGetUserRepositoryInf, {&S::GetUserRepositoryInf, kAdmin, true}},
      {rq::kSetUserRepositoryInf, {&S::SetUserRepositoryInf, kAdmin, true}},

      {rq::kSetCenterNames, {&S::SetCenterNames, kAdmin, true}},
      {rq::kSetCenterKind, {&S::SetCenterKind, kAdmin, true}},
      {rq::kGetWebAccess, {&S::GetWebAccess, kAdmin, true}},
      {rq::kSetWebAccess, {&S::SetWebAccess, kAdmin, true}},
      {rq::kGetDigitalResourcesInf, {&S::GetDigitalResourcesInf, kAdmin, true}},
      {rq::kSetDigitalResourcesInf, {&S::SetDigitalResourcesInf, kAdmin, true}},
      {rq::kGetCircServerList, {&S::GetCircServerList, kAdmin, true}},
      {rq::kSaveCircServerList, {&S::SaveCircServerList, kAdmin, true}},
      {rq::kGetServerPath, {&S::GetServerPath, kAdmin, true}},
      {rq::kCheckServerPath, {&S::CheckServerPath, kAdmin, true}},

      {rq::kGetWordList, {&S::GetWordList, kAdmin, true}},
      {rq::kSaveWordList, {&S::SaveWordList, kAdmin, true}},
      {rq::kGetTextBankList, {&S::GetTextBankList, kAdmin, true}},
      {rq::kAddTextBank, {&S::AddTextBank, kAdmin, true}},
      {rq::kDeleteTextBank, {&S::DeleteTextBank, kAdmin, true}},
      {rq::kRenameTextBank, {&S::RenameTextBank, kAdmin, true}},
      {rq::kBeginTextBankEdit, {&S::BeginTextBankEdit, kAdmin, true}},
      {rq::kEndTextBankEdit, {&S::EndTextBankEdit, kAdmin, true}},

      {rq::kGetImportDefLists, {&S::GetImportDefLists, kAdmin, true}},
      {rq::kGetIsoImportDef, {&S::GetIsoImportDef, kAdmin, true}},
      {rq::kGetTextImportDef, {&S::GetTextImportDef, kAdmin, true}},
      {rq::kGetDBFImportDef, {&S::GetDBFImportDef, kAdmin, true}},
      {rq::kGetImportFieldTable, {&S::GetImportFieldTable, kAdmin, true}},
      {rq::kBeginImportDefEdit, {&S::BeginImportDefEdit, kAdmin, true}},
      {rq::kEndImportDefEdit, {&S::EndImportDefEdit, kAdmin, true}},
      {rq::kBeginLabelEdit, {&S::BeginLabelEdit, kAdmin, true}},
      {rq::kEndLabelEdit, {&S::EndLabelEdit, kAdmin, true}},
  };
  // An unknown code gives null, which Handle answers as an unknown request.
  auto it = routes.find(code);
  return it == routes.end() ? nullptr : &it->second;
}

// Takes the first rule in list order that targets this connection or all of them (target 0) and
// matches the code, code 0 matching only the session codes; e.g. a rule with times 2 refuses two
// requests and is then erased. Returning right after the erase keeps the invalidated iterator from
// being used.
std::optional<TReply> TServerCore::TakeFailRule(uint32_t conn, uint16_t code) {
  for (auto it = fail_rules_.begin(); it != fail_rules_.end(); ++it) {
    if (it->target != 0 && it->target != conn) continue;
    if (it->code == 0 ? IsSessionCode(code) : it->code != code) continue;
    TReply r = TReply::Error(it->error, it->long_param);
    if (--it->times == 0) fail_rules_.erase(it);
    return r;
  }
  return std::nullopt;
}

TReply TServerCore::Handle(uint32_t conn, const TPacketHeader& header,
                           std::span<const uint8_t> payload) {
  auto it = sessions_.find(conn);
  // A connection never given by Connect, or already disconnected, gets an unknown request reply.
  if (it == sessions_.end()) return TReply::Error(err::kUnknownRequest);
  TSession& session = it->second;
  const uint16_t code = header.RequestCode;
  const TRoute* route = Route(code);
  // Without test_hooks the hook code is answered like any unknown code.
  if (!route || (code == kTestHookRequest && !config_.test_hooks)) {
    return TReply::Error(err::kUnknownRequest);
  }
  // Fail rules run before the login and administrator checks, so a test can make even Login fail;
  // the hook itself is never refused this way, so rules can always be cleared.
  if (code != kTestHookRequest) {
    if (auto refusal = TakeFailRule(conn, code)) return *refusal;
  }
  if (route->access != TAccess::kAnyone && !session.logged_in) {
    return TReply::Error(err::kNotLoggedIn);
  }
  if (route->access == TAccess::kAdmin && !session.is_admin) {
    return TReply::Error(err::kAdminOnly);
  }
  // The client echoes the list version in r_ReplyCode; if it differs from db_list_version the
  // request is refused before its handler runs.
  if (route->version_checked && header.r_ReplyCode != data_.settings.db_list_version) {
    return TReply::Error(err::kVersionMismatch);
  }
  TCall call{conn, session, header, payload};
  return (this->*(route->handler))(call);
}

bool TServerCore::SaveSettings() { return store_->SaveSettings(data_.settings); }

// Session ----------------------------------------------------------------------------------

TReply TServerCore::DBList(TCall&) {
  // Lists at most kMaxDatabases entries, each its position from 1, its id, a parent flag and both
  // names cut to 60; Param carries the count and LongParam the version that clients echo back.
  TReply r;
  const auto& dbs = data_.databases;
  size_t n = std::min(dbs.size(), kMaxDatabases);
  TPayloadWriter w;
  for (size_t i = 0; i < n; ++i) {
    w.Word(static_cast<uint16_t>(i + 1)).Word(dbs[i].id).Byte(dbs[i].is_parent ? 1 : 0);
    w.ShortStr(dbs[i].name_e, 60).ShortStr(dbs[i].name_f, 60);
  }
  r.Param = static_cast<uint16_t>(n);
  r.LongParam = data_.settings.db_list_version;
  r.data = w.Take();
  return r;
}

// The first of three login steps: parses the user name and scrambled password, finds the stored
// hash (the administrator through IsAdministratorName, other users by a case-insensitive match)
// and decides whether a hash check is still needed. It is const, leaving the derivation to
// CheckLoginPassword.
TLoginAttempt TServerCore::BeginLogin(std::span<const uint8_t> payload, bool& malformed) const {
  TLoginAttempt a;
  TPayloadReader in(payload);
  a.user = in.ShortStr();
  a.scrambled = in.ShortStr();
  // A malformed payload stops before any lookup.
  malformed = !in.Ok();
  if (malformed) return a;
  if (IsAdministratorName(a.user)) {
    a.admin = true;
    a.known = true;
    a.stored = data_.settings.admin_password;
  } else {
    auto user = std::find_if(data_.users.begin(), data_.users.end(),
                             [&](const TUser& u) { return EqualsIgnoreCase(u.name, a.user); });
    if (user != data_.users.end()) {
      a.known = true;
      a.stored = user->password;
    }
  }
  if (!a.known) return a;
  // No password: nothing to derive. A server without an administrator password lets the
  // administrator in with any; a user without one needs an empty one.
  if (a.stored.Empty()) {
    a.matches = a.admin || a.scrambled.empty();
  } else {
    a.needs_check = true;
  }
  return a;
}

// Derives only when BeginLogin asked for it; a match against a hash in an older form also yields a
// fresh hash in rehashed for FinishLogin to store.
void TServerCore::CheckLoginPassword(TLoginAttempt& a) {
  if (!a.needs_check) return;
  a.matches = VerifyScrambled(a.stored, a.scrambled);
  if (a.matches && NeedsRehash(a.stored)) a.rehashed = HashScrambled(a.scrambled);
  a.needs_check = false;
}

TReply TServerCore::FinishLogin(uint32_t conn, TLoginAttempt& a, bool* wrong_password) {
  if (wrong_password) *wrong_password = false;
  TReply failed;  // Param low byte 0: not logged in
  auto it = sessions_.find(conn);
  if (it == sessions_.end()) return failed;
  // A new login ends the connection's previous one.
  ReleaseHolds(conn);
  TSession& s = it->second;
  // The session is reset before any check, so a failed login leaves the connection known but
  // logged out.
  s = TSession{};
  TSettings& st = data_.settings;
  TUser* user = nullptr;
  // The user is searched again because the list may have changed between the steps; nothing found
  // by BeginLogin is kept except the copied hash.
  if (a.known && !a.admin) {
    auto found = std::find_if(data_.users.begin(), data_.users.end(),
                              [&](const TUser& u) { return EqualsIgnoreCase(u.name, a.user); });
    if (found != data_.users.end()) user = &*found;
  }
  TPasswordHash* stored = a.admin ? &st.admin_password : user ? &user->password : nullptr;
  // The password checked must still be the one kept (it may have changed meanwhile).
  if (!stored || a.needs_check || !a.matches || !(*stored == a.stored)) {
    if (wrong_password) *wrong_password = true;
    return failed;
  }
  // For a user, only that user's record is saved, found by its index in data_.users.
  if (a.rehashed && !a.rehashed->Empty()) {
    const TPasswordHash before = *stored;
    *stored = *a.rehashed;
    const bool saved = a.admin ? SaveSettings()
                               : store_->SaveUserAt(data_.users, static_cast<size_t>(user - data_.users.data()));
    if (!saved) *stored = before;  // kept in its earlier form; the login stands
  }
  if (a.admin) {
    // Unless concurrent administrator logins are allowed and server_kind is nonzero, a second
    // administrator session is refused with LongParam 1.
    bool concurrent = st.admin_concurrent && st.server_kind != 0;
    if (!concurrent) {
      for (const auto& [id, other] : sessions_) {
        if (id != conn && other.logged_in && IsAdministratorName(other.user)) {
          failed.LongParam = 1;
          return failed;
        }
      }
    }
    s = TSession{true, true, kAdministrator};
    TReply r;
    // Low byte 1 means logged in; the high byte 0xFF sits where a user's level goes.
    r.Param = 0xFF01;
    return r;
  }
  // Flag bit 0 clear allows only one session for the user; a second login fails with LongParam 0.
  if ((user->flags & 1) == 0) {
    for (const auto& [id, other] : sessions_) {
      if (id != conn && other.logged_in && EqualsIgnoreCase(other.user, user->name)) {
        return failed;
      }
    }
  }
  // Without an administrator password nobody's rights are checked.
  s = TSession{true, st.admin_password.Empty(), user->name};
  TReply r;
  // e.g. level 3 gives Param 0x0301.
  r.Param = static_cast<uint16_t>((user->level << 8) | 1);
  return r;
}

TReply TServerCore::Login(TCall& c) {
  bool malformed = false;
  TLoginAttempt attempt = BeginLogin(c.payload, malformed);
  if (malformed) return TReply();  // Param low byte 0: not logged in
  CheckLoginPassword(attempt);
  return FinishLogin(c.conn, attempt, nullptr);
}

TReply TServerCore::Logout(TCall& c) {
  ReleaseHolds(c.conn);
  // The call's session is the entry stored in sessions_, so resetting it leaves the connection
  // known but logged out.
  c.session = TSession{};
  return {};
}

TReply TServerCore::Identity(TCall& c) {
  // The client sends its version XORed with the low 16 bits of its connection id; e.g. id
  // 0x12345678 and Param 0x5679 give version 0x0001.
  uint16_t version = static_cast<uint16_t>(c.h.Param ^ (c.conn & 0xFFFF));
  if (version < config_.min_client_version) {
    // Too old a client is refused with the minimum version in LongParam.
    return TReply::Error(err::kClientTooOld, config_.min_client_version);
  }
  const TSettings& s = data_.settings;
  TReply r;
  TPayloadWriter w;
  w.ShortStr(s.name_e, 80).ShortStr(s.name_f, 80).ShortStr(s.machine_name, 60);
  w.Byte(s.server_kind).Byte(s.center_kind).Word(s.identity_value);
  r.data = w.Take();
  return r;
}

// Test-only controls, reached only by an administrator with test_hooks on: 1 adds a fail rule, 2 a
// version-mismatch rule for the session codes, 3 turns shuffling on or off for a connection, 4
// sets activity counters for an id, 5 clears all three, and 6 sets and saves server_kind.
TReply TServerCore::TestHook(TCall& c) {
  TPayloadReader in(c.payload);
  switch (c.h.Param) {
    case 1: {
      TFailRule rule;
      rule.target = in.Long();
      rule.code = in.Word();
      rule.error = in.Word();
      rule.long_param = in.Long();
      rule.times = in.Word();
      if (!in.Ok()) break;
      // A count of 0 is taken as 1, so every added rule fires at least once.
      if (rule.times == 0) rule.times = 1;
      fail_rules_.push_back(rule);
      return {};
    }
    case 2: {
      // Code 0 makes the rule hit only the session codes; a braced initializer is evaluated left
      // to right, so the target is read before the count.
      TFailRule rule{in.Long(), 0, err::kVersionMismatch, 0, in.Word()};
      if (!in.Ok()) break;
      if (rule.times == 0) rule.times = 1;
      fail_rules_.push_back(rule);
      return {};
    }
    case 3: {
      uint32_t target = in.Long();
      uint8_t on = in.Byte();
      if (!in.Ok()) break;
      if (on) {
        shuffle_.insert(target);
      } else {
        shuffle_.erase(target);
      }
      return {};
    }
    case 4: {
      uint16_t id = in.Word();
      TActivity a;
      for (uint16_t& v : a.counters) v = in.Word();
      a.stations = in.Word();
      if (!in.Ok()) break;
      // Replaces any activity already kept for this id.
      activity_[id] = a;
      return {};
    }
    case 5:
      fail_rules_.clear();
      shuffle_.clear();
      activity_.clear();
      return {};
    case 6: {
      uint8_t kind = in.Byte();
      if (!in.Ok()) break;
      uint8_t old = data_.settings.server_kind;
      data_.settings.server_kind = kind;
      // On a failed save server_kind is put back and the hook reports a file-create error.
      if (!SaveSettings()) {
        data_.settings.server_kind = old;
        return TReply::Error(err::kFileCreate);
      }
      return {};
    }
    default:
      break;
  }
  // A malformed payload or an unknown hook number ends here with an unknown request reply.
  return TReply::Error(err::kUnknownRequest);
}

}  // namespace orv::srv
