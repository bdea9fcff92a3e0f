// Users, their rights and access schemes, and the administrator's own settings.
#include <algorithm>

#include "core.h"
#include "errors.h"
#include "payload_reader.h"
#include "requests/password.h"
#include "requests/request_rec.h"
#include "text_util.h"

namespace orv::srv {
namespace {

constexpr size_t kUserNameCapacity = 30;
constexpr size_t kSchemeNameCapacity = 30;

// The user number in a request: 1 .. count.
bool ValidUserNumber(uint32_t number, size_t count) { return number >= 1 && number <= count; }

}  // namespace

// Takes the users-edit claim for the calling connection. A value of 0 means no claim, and the
// holder may call again without error. AddUser, UpdateUser, DeleteUser and ChangeUserPassword
// refuse any other connection while the claim is held. Param carries the user count, capped to fit
// 16 bits: 70000 users reply 65535.
TReply TServerCore::BeginUsersEdit(TCall& c) {
  if (users_claim_ != 0 && users_claim_ != c.conn) return TReply::Error(err::kUsersClaimed);
  users_claim_ = c.conn;
  TReply r;
  r.Param = static_cast<uint16_t>(std::min<size_t>(data_.users.size(), 0xFFFF));
  return r;
}

// Only the holder's call clears the claim. A call from any other connection still succeeds but
// leaves the claim in place.
TReply TServerCore::EndUsersEdit(TCall& c) {
  if (users_claim_ == c.conn) users_claim_ = 0;
  return {};
}

// Writes at most kMaxSchemes records, each made of the key word, the name and kSchemeOptionsSize
// option bytes. Param tells the reader how many records follow.
TReply TServerCore::GetAccessSchemes(TCall&) {
  size_t n = std::min(data_.schemes.size(), kMaxSchemes);
  TPayloadWriter w;
  for (size_t i = 0; i < n; ++i) {
    const TScheme& s = data_.schemes[i];
    w.Word(s.key).ShortStr(s.name, kSchemeNameCapacity).Bytes(s.options.data(), kSchemeOptionsSize);
  }
  TReply r;
  r.Param = static_cast<uint16_t>(n);
  r.data = w.Take();
  return r;
}

// Param gives the number of records to read. The whole new list is built and checked before
// anything changes. A short payload is answered as an unknown request, and a key repeated within
// the request is refused. Bytes after the last record are not looked at. Memory takes the new list
// only after the store has saved it, so a failed save leaves the old list in force. A Param of 0
// saves an empty list.
TReply TServerCore::SaveAccessSchemes(TCall& c) {
  size_t n = c.h.Param;
  if (n > kMaxSchemes) return TReply::Error(err::kSchemesSave);
  TPayloadReader in(c.payload);
  std::vector<TScheme> schemes;
  for (size_t i = 0; i < n; ++i) {
    TScheme s;
    s.key = in.Word();
    s.name = in.ShortStr(kSchemeNameCapacity);
    s.options = in.Bytes(kSchemeOptionsSize);
    if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
    for (const TScheme& other : schemes) {
      if (other.key == s.key) return TReply::Error(err::kSchemesSave);
    }
    schemes.push_back(std::move(s));
  }
  if (!store_->SaveSchemes(schemes)) return TReply::Error(err::kFileCreate);
  data_.schemes = std::move(schemes);
  return {};
}

TReply TServerCore::GetUserNames(TCall& c) {
  // Param is the 1-based number of the first user, and 0 is read as 1.
  size_t first = std::max<size_t>(c.h.Param, 1);
  size_t count = std::min<size_t>(c.h.LongParam, kMaxUserNamesPerRequest);
  const auto& users = data_.users;
  // With 10 users, Param 8 and LongParam 5, n is min(5, 10 - 7) = 3, so users 8 to 10 are sent. A
  // first number past the end sends no names and is not an error.
  size_t n = first <= users.size() ? std::min(count, users.size() - (first - 1)) : 0;
  TPayloadWriter w;
  for (size_t i = 0; i < n; ++i) w.ShortStr(users[first - 1 + i].name, kUserNameCapacity);
  TReply r;
  r.Param = static_cast<uint16_t>(n);
  r.data = w.Take();
  return r;
}

TReply TServerCore::GetUserInfo(TCall& c) {
  if (!ValidUserNumber(c.h.Param, data_.users.size())) return TReply::Error(err::kUserOutOfRange);
  const TUser& u = data_.users[c.h.Param - 1u];
  TPayloadWriter w;
  w.ShortStr(u.name, kUserNameCapacity).Bytes(u.rights.data(), u.rights.size());
  TReply r;
  // The rights are a whole number of records, so three records of kRightsRecordSize bytes give
  // Param 3.
  r.Param = static_cast<uint16_t>(u.rights.size() / kRightsRecordSize);
  // Packs the two flag bits into bits 0-1 and the level into bits 16-23 of LongParam.
  r.LongParam = (u.flags & 3u) | (uint32_t{u.level} << 16);
  r.data = w.Take();
  return r;
}

TReply TServerCore::AddUser(TCall& c) {
  if (users_claim_ != 0 && users_claim_ != c.conn) return TReply::Error(err::kUsersClaimed);
  size_t n = c.h.Param;
  // Param is the number of rights records that follow the name and the scrambled password.
  if (n > kMaxRightsRecords) return TReply::Error(err::kUnknownRequest);
  TPayloadReader in(c.payload);
  TUser u;
  u.name = in.ShortStr(kUserNameCapacity);
  std::string scrambled = in.ShortStr();
  u.rights = in.Bytes(n * kRightsRecordSize);
  std::string clear;
  // Checks that the payload is complete, the name is not blank and the password unscrambles, all
  // before any name check.
  if (!in.Ok() || IsBlank(u.name) || !UnscramblePassword(scrambled, clear)) {
    return TReply::Error(err::kUnknownRequest);
  }
  if (IsAdministratorName(u.name)) return TReply::Error(err::kReservedUserName);
  // Names compare without regard to case, so a name that differs from an existing one only in case
  // counts as a duplicate.
  for (const TUser& other : data_.users) {
    if (EqualsIgnoreCase(other.name, u.name)) return TReply::Error(err::kDuplicateUser);
  }
  // The capacity check comes after the name checks, so a full list still reports a duplicate
  // first.
  if (data_.users.size() >= kMaxUsers) return TReply::Error(err::kUserOutOfRange);
  u.flags = static_cast<uint8_t>(c.Lo() & 3);
  u.level = static_cast<uint8_t>(c.Hi());
  // Only the first kPasswordCapacity characters are hashed, so two passwords that differ only
  // beyond that length are accepted as the same.
  u.password = HashPassword(Cut(clear, kPasswordCapacity));
  // The user is appended before saving because SaveUserAt takes the whole list and an index. The
  // append is undone if the save fails.
  data_.users.push_back(std::move(u));
  if (!store_->SaveUserAt(data_.users, data_.users.size() - 1)) {
    data_.users.pop_back();
    return TReply::Error(err::kFileCreate);
  }
  TReply r;
  // Replies with the new user's 1-based number.
  r.Param = static_cast<uint16_t>(data_.users.size());
  return r;
}

TReply TServerCore::UpdateUser(TCall& c) {
  if (users_claim_ != 0 && users_claim_ != c.conn) return TReply::Error(err::kUsersClaimed);
  // Here Param is the count of rights records and LongParam is the user number, unlike
  // GetUserInfo, where Param is the user number.
  size_t n = c.h.Param;
  if (n > kMaxRightsRecords) return TReply::Error(err::kUnknownRequest);
  if (!ValidUserNumber(c.h.LongParam, data_.users.size())) {
    return TReply::Error(err::kUserOutOfRange);
  }
  const size_t index = c.h.LongParam - 1;
  TPayloadReader in(c.payload);
  std::string name = in.ShortStr(kUserNameCapacity);
  uint8_t flags = in.Byte();
  uint8_t level = in.Byte();
  std::string rights = in.Bytes(n * kRightsRecordSize);
  if (!in.Ok() || IsBlank(name)) return TReply::Error(err::kUnknownRequest);
  if (IsAdministratorName(name)) return TReply::Error(err::kReservedUserName);
  // The user's own entry is skipped, so a change of case in its own name is allowed.
  for (size_t i = 0; i < data_.users.size(); ++i) {
    if (i != index && EqualsIgnoreCase(data_.users[i].name, name)) {
      return TReply::Error(err::kDuplicateUser);
    }
  }
  // This copy restores the user in memory if any step of the store transaction fails.
  TUser before = data_.users[index];
  TUser& u = data_.users[index];
  u.name = name;
  u.flags = static_cast<uint8_t>(flags & 3);
  u.level = level;
  u.rights = std::move(rights);
  // Works on a copy of the repository so that memory changes only after a commit. The map lookup
  // is case-sensitive, so an entry is moved only when its key matches the old stored name exactly.
  std::map<std::string, TRepositoryEntry> repo = data_.repository;
  if (before.name != name) {
    if (auto it = repo.find(before.name); it != repo.end()) {
      repo[name] = it->second;
      repo.erase(before.name);
    }
  }
  // The repository is saved only when the name changed. If Begin fails, the chain stops, but
  // Rollback is still called below.
  bool ok = store_->Begin() && store_->SaveUserAt(data_.users, index) &&
            (before.name == name || store_->SaveRepository(repo)) && store_->Commit();
  if (!ok) {
    store_->Rollback();
    data_.users[index] = std::move(before);
    return TReply::Error(err::kFileCreate);
  }
  data_.repository = std::move(repo);
  TReply r;
  r.Param = static_cast<uint16_t>(index + 1);
  return r;
}

TReply TServerCore::DeleteUser(TCall& c) {
  if (users_claim_ != 0 && users_claim_ != c.conn) return TReply::Error(err::kUsersClaimed);
  TPayloadReader in(c.payload);
  std::string name = in.ShortStr(kUserNameCapacity);
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  // The payload is checked before the user number, so a malformed request reports unknown request
  // even when the number is also out of range.
  if (!ValidUserNumber(c.h.Param, data_.users.size())) return TReply::Error(err::kUserOutOfRange);
  const size_t index = c.h.Param - 1u;
  // The name must match the numbered user. A request aimed at a list that has since changed is
  // refused instead of deleting someone else.
  if (!EqualsIgnoreCase(data_.users[index].name, name)) {
    return TReply::Error(err::kUserNameMismatch);
  }
  if (EqualsIgnoreCase(c.session.user, name)) return TReply::Error(err::kCannotDeleteSelf);
  // Both the shortened list and the repository are prepared as copies. data_.users is still whole
  // here, so the erase on the copied repository uses the deleted user's stored name.
  std::vector<TUser> users = data_.users;
  users.erase(users.begin() + static_cast<long>(index));
  std::map<std::string, TRepositoryEntry> repo = data_.repository;
  repo.erase(data_.users[index].name);
  // SaveUsersFrom gets the shortened list and the index of the removed user, the first position
  // whose occupant changed.
  bool ok = store_->Begin() && store_->SaveUsersFrom(users, index) &&
            store_->SaveRepository(repo) && store_->Commit();
  if (!ok) {
    store_->Rollback();
    return TReply::Error(err::kFileCreate);
  }
  data_.users = std::move(users);
  data_.repository = std::move(repo);
  return {};
}

TReply TServerCore::ChangeUserPassword(TCall& c) {
  if (users_claim_ != 0 && users_claim_ != c.conn) return TReply::Error(err::kUsersClaimed);
  TPayloadReader in(c.payload);
  std::string name = in.ShortStr(kUserNameCapacity);
  std::string scrambled = in.ShortStr();
  std::string clear;
  if (!in.Ok() || !UnscramblePassword(scrambled, clear)) {
    return TReply::Error(err::kUnknownRequest);
  }
  if (!ValidUserNumber(c.h.Param, data_.users.size())) return TReply::Error(err::kUserOutOfRange);
  const size_t index = c.h.Param - 1u;
  if (!EqualsIgnoreCase(data_.users[index].name, name)) {
    return TReply::Error(err::kUserNameMismatch);
  }
  // Only the password changes, and the old hash is put back if the save fails.
  TPasswordHash before = data_.users[index].password;
  data_.users[index].password = HashPassword(Cut(clear, kPasswordCapacity));
  if (!store_->SaveUserAt(data_.users, index)) {
    data_.users[index].password = std::move(before);
    return TReply::Error(err::kFileCreate);
  }
  return {};
}

// The administrator's password is set without checking the users-edit claim.
TReply TServerCore::SetAdminPassword(TCall& c) {
  TPayloadReader in(c.payload);
  std::string scrambled = in.ShortStr();
  std::string clear;
  if (!in.Ok() || !UnscramblePassword(scrambled, clear)) {
    return TReply::Error(err::kUnknownRequest);
  }
  // An empty password is allowed only while no users exist.
  if (clear.empty() && !data_.users.empty()) return TReply::Error(err::kAdminPasswordNeeded);
  TPasswordHash before = data_.settings.admin_password;
  data_.settings.admin_password = HashPassword(Cut(clear, kPasswordCapacity));
  if (!SaveSettings()) {
    data_.settings.admin_password = std::move(before);
    return TReply::Error(err::kFileCreate);
  }
  return {};
}

TReply TServerCore::GetAdminConcurrent(TCall&) {
  TReply r;
  r.Param = data_.settings.admin_concurrent ? 1 : 0;
  return r;
}

TReply TServerCore::SetAdminConcurrent(TCall& c) {
  bool before = data_.settings.admin_concurrent;
  // Any nonzero Param turns the setting on.
  data_.settings.admin_concurrent = c.h.Param != 0;
  if (!SaveSettings()) {
    data_.settings.admin_concurrent = before;
    return TReply::Error(err::kFileCreate);
  }
  return {};
}

TReply TServerCore::GetUserRepositoryInf(TCall& c) {
  TPayloadReader in(c.payload);
  std::string name = in.ShortStr(kUserNameCapacity);
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  std::string key;
  // The administrator's entry is kept under kAdministrator. Any other name is matched without
  // regard to case and replaced by its stored spelling, which is the repository key.
  if (IsAdministratorName(name)) {
    key = kAdministrator;
  } else {
    auto u = std::find_if(data_.users.begin(), data_.users.end(),
                          [&](const TUser& x) { return EqualsIgnoreCase(x.name, name); });
    if (u == data_.users.end()) return TReply::Error(err::kUserNotFound);
    key = u->name;
  }
  TRepositoryEntry e;
  // A user without an entry gets a default-constructed TRepositoryEntry.
  if (auto it = data_.repository.find(key); it != data_.repository.end()) e = it->second;
  TPayloadWriter w;
  w.ShortStr(e.first, 30).ShortStr(e.second, 30);
  TReply r;
  r.data = w.Take();
  return r;
}

TReply TServerCore::SetUserRepositoryInf(TCall& c) {
  TPayloadReader in(c.payload);
  std::string name = in.ShortStr(kUserNameCapacity);
  TRepositoryEntry e;
  e.first = in.ShortStr(30);
  e.second = in.ShortStr(30);
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  std::string key;
  if (IsAdministratorName(name)) {
    key = kAdministrator;
  } else {
    auto u = std::find_if(data_.users.begin(), data_.users.end(),
                          [&](const TUser& x) { return EqualsIgnoreCase(x.name, name); });
    if (u == data_.users.end()) return TReply::Error(err::kUserNotFound);
    key = u->name;
  }
  std::map<std::string, TRepositoryEntry> repo = data_.repository;
  // Two empty strings remove the entry instead of storing an empty one.
  if (e.first.empty() && e.second.empty()) {
    repo.erase(key);
  } else {
    repo[key] = e;
  }
  // Memory takes the new repository only after the save has succeeded.
  if (!store_->SaveRepository(repo)) return TReply::Error(err::kFileCreate);
  data_.repository = std::move(repo);
  return {};
}

}  // namespace orv::srv
