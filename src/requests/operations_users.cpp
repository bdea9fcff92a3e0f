// The operations on the server's users, access schemes and the administrator's settings.
#include <algorithm>

#include "requests/operations.h"
#include "requests/operations_common.h"
#include "requests/request_codes.h"

namespace orv {

using ops::Dispatch;
using ops::Guarded;
using ops::Long;
using ops::ReadReply;
using ops::TOp;

namespace {

constexpr TOp kBeginUsersEdit{"BeginUsersEdit", rq::kBeginUsersEdit, 139, 141};
constexpr TOp kEndUsersEdit{"EndUsersEdit", rq::kEndUsersEdit, 140};
constexpr TOp kGetAccessSchemes{"GetAccessSchemes", rq::kGetAccessSchemes, 141};
constexpr TOp kSaveAccessSchemes{"SaveAccessSchemes", rq::kSaveAccessSchemes, 142};
constexpr TOp kGetUserNames{"GetUserNames", rq::kGetUserNames, 143};
constexpr TOp kGetUserInfo{"GetUserInfo", rq::kGetUserInfo, 144};
constexpr TOp kAddUser{"AddUser", rq::kAddUser, 145};
constexpr TOp kUpdateUser{"UpdateUser", rq::kUpdateUser, 146};
constexpr TOp kDeleteUser{"DeleteUser", rq::kDeleteUser, 147};
constexpr TOp kChangeUserPassword{"ChangeUserPassword", rq::kChangeUserPassword, 148};
constexpr TOp kSetAdminPassword{"SetAdminPassword", rq::kSetAdminPassword, 150};
constexpr TOp kGetAdminConcurrent{"GetAdminConcurrent", rq::kGetAdminConcurrent, 247};
constexpr TOp kSetAdminConcurrent{"SetAdminConcurrent", rq::kSetAdminConcurrent, 248};
constexpr TOp kGetUserRepositoryInf{"GetUserRepositoryInf", rq::kGetUserRepositoryInf, 311};
constexpr TOp kSetUserRepositoryInf{"SetUserRepositoryInf", rq::kSetUserRepositoryInf, 312};

// Only these two flag bits are kept. AddUser and UpdateUser mask outgoing flags with this value,
// and GetUserInfo masks incoming ones.
constexpr uint16_t kUserFlagsMask = kUserMultipleStations | kUserWebDataEntry;
// A right on the wire is DBID (2 bytes), SchemeKey (2 bytes) and Priority (1 byte), 5 bytes in
// all. This matches WriteRights and the reader in GetUserInfo.
constexpr uint32_t kRightSize = 5;

// Writes no count of its own. Callers send rights.size() as the request's Param.
void WriteRights(TPayloadWriter& w, std::span<const TUserRight> rights) {
  for (const TUserRight& r : rights) w.Word(r.DBID).Word(r.SchemeKey).Byte(r.Priority);
}

}  // namespace

// The server's user count comes back in the reply's Param. On failure user_count stays 0.
uint16_t BeginUsersEdit(int slot, uint16_t& user_count) {
  user_count = 0;
  return Guarded(kBeginUsersEdit, [&] {
    TRequestRec rec;
    if (Dispatch(kBeginUsersEdit, slot, rec) != kDone) return kFailed;
    user_count = rec.Param;
    return kDone;
  });
}

uint16_t EndUsersEdit(int slot) {
  return Guarded(kEndUsersEdit, [&] { return ops::Simple(kEndUsersEdit, slot, 0, 0); });
}

uint16_t GetAccessSchemes(int slot, std::vector<TAccessScheme>& schemes) {
  schemes.clear();
  return Guarded(kGetAccessSchemes, [&] {
    TRequestRec rec;
    if (Dispatch(kGetAccessSchemes, slot, rec) != kDone) return kFailed;
    std::vector<TAccessScheme> read;
    uint16_t result = ReadReply(kGetAccessSchemes, rec, [&](TReplyReader& r) {
      // Only the low byte of Param is taken as the count. Each scheme needs at least 13 bytes: 2
      // for the key, 1 for the name's length byte and the 10 counted for the options. For example,
      // n = 4 needs at least 52 bytes.
      const uint8_t n = static_cast<uint8_t>(rec.Param);
      std::string why = ops::CheckCount("schemes", n, kMaxAccessSchemes);
      if (why.empty()) why = ops::CheckRoom(r, "schemes", n, 2 + 1 + 10);
      if (!why.empty()) return why;
      read.reserve(n);
      for (uint8_t i = 0; i < n; ++i) {
        TAccessScheme s;
        s.Key = r.ReadWord();
        s.Name = r.ReadShortStr(kShortNameCapacity);
        r.ReadBytes(s.Options.data(), s.Options.size());
        read.push_back(std::move(s));
      }
      return std::string();
    });
    if (result == kDone) schemes = std::move(read);
    return result;
  });
}

// Writes key, name and options in the order GetAccessSchemes reads them, with the count as the
// first parameter.
uint16_t SaveAccessSchemes(int slot, std::span<const TAccessScheme> schemes) {
  return Guarded(kSaveAccessSchemes, [&] {
    if (schemes.size() > kMaxAccessSchemes) {
      return ops::Fail(kSaveAccessSchemes, std::to_string(schemes.size()) +
                                               " schemes cannot be saved, at most 250");
    }
    TPayloadWriter w;
    for (const TAccessScheme& s : schemes) {
      w.Word(s.Key).ShortStr(s.Name, kShortNameCapacity).Bytes(s.Options.data(), s.Options.size());
    }
    return ops::Simple(kSaveAccessSchemes, slot, static_cast<uint16_t>(schemes.size()), 0,
                       w.Take());
  });
}

uint16_t GetUserNames(int slot, uint16_t first, uint16_t count,
                      std::vector<std::string>& names) {
  names.clear();
  return Guarded(kGetUserNames, [&] {
    // The requested count is capped at kMaxUserNames before it is sent. The first index goes as
    // Param and the capped count goes in LongParam.
    const uint16_t asked = static_cast<uint16_t>(std::min<size_t>(count, kMaxUserNames));
    TRequestRec rec;
    rec.Param = first;
    rec.LongParam = asked;
    if (Dispatch(kGetUserNames, slot, rec) != kDone) return kFailed;
    std::vector<std::string> read;
    uint16_t result = ReadReply(kGetUserNames, rec, [&](TReplyReader& r) {
      const uint16_t n = rec.Param;
      // The reply may carry fewer names than asked but not more. With asked = 20, n = 21 is
      // refused, while n = 20 needs at least 20 bytes, one length byte per name.
      std::string why = ops::CheckCount("user names", n, asked);
      if (why.empty()) why = ops::CheckRoom(r, "user names", n, 1);
      if (!why.empty()) return why;
      read.reserve(n);
      for (uint16_t i = 0; i < n; ++i) read.push_back(r.ReadShortStr(kShortNameCapacity));
      return std::string();
    });
    if (result == kDone) names = std::move(read);
    return result;
  });
}

uint16_t GetUserInfo(int slot, uint16_t user_number, TUserInfo& info) {
  info = {};
  return Guarded(kGetUserInfo, [&] {
    TRequestRec rec;
    rec.Param = user_number;
    if (Dispatch(kGetUserInfo, slot, rec) != kDone) return kFailed;
    TUserInfo read;
    // Flags and level come from the reply's header. The flags are masked from LongParam and the
    // level is taken from its high half, so both are known before the data is read.
    read.Flags = static_cast<uint8_t>(rec.LongParam & kUserFlagsMask);
    read.Level = static_cast<uint8_t>(rec.LongHi());
    const uint16_t n = rec.Param;
    // A user has a name: a reply without one cannot stand for a user.
    if (!rec.Data) return ops::Fail(kGetUserInfo, "reply carries no data");
    uint16_t result = ReadReply(kGetUserInfo, rec, [&](TReplyReader& r) {
      // The rights count is checked before the name is read, so an impossible count fails even
      // when no rights follow.
      std::string why = ops::CheckCount("rights", n, kMaxUserRights);
      if (!why.empty()) return why;
      read.Name = r.ReadShortStr(kShortNameCapacity);
      // When the reader reports Short after the name, the user is returned with a name and no
      // rights, and this counts as success.
      if (r.Short()) return std::string();
      // At 5 bytes per right, n = 3 needs at least 15 bytes after the name.
      why = ops::CheckRoom(r, "rights", n, kRightSize);
      if (!why.empty()) return why;
      read.Rights.reserve(n);
      for (uint16_t i = 0; i < n; ++i) {
        TUserRight right;
        right.DBID = r.ReadWord();
        right.SchemeKey = r.ReadWord();
        right.Priority = r.ReadByte();
        read.Rights.push_back(right);
      }
      return std::string();
    });
    if (result == kDone) info = std::move(read);
    return result;
  });
}

// Name and scrambled password go in the payload, followed by the rights. The rights count goes as
// Param, and the masked flags and the level are packed into LongParam by Long. Error 84 is
// accepted into error, and on success the reply's Param gives the new user's number.
uint16_t AddUser(int slot, std::string_view name, const TScrambledPassword& password,
                 uint8_t level, uint8_t flags, std::span<const TUserRight> rights,
                 uint16_t& new_user_number, uint16_t& error) {
  new_user_number = 0;
  error = 0;
  return Guarded(kAddUser, [&] {
    TPayloadWriter w;
    w.ShortStr(name, kShortNameCapacity).ShortStr(password.Bytes(), kPasswordCapacity);
    WriteRights(w, rights);
    TRequestRec rec;
    rec.Param = static_cast<uint16_t>(rights.size());
    rec.LongParam = Long(flags & kUserFlagsMask, level);
    rec.Payload = w.Take();
    if (Dispatch(kAddUser, slot, rec, {{84}, &error}) != kDone) return kFailed;
    new_user_number = rec.Param;
    return kDone;
  });
}

// Unlike AddUser, the flags and level travel in the payload after the name, and the user number
// takes LongParam. No password is sent. The reply's Param is returned as it stands.
uint16_t UpdateUser(int slot, uint16_t user_number, std::string_view name, uint8_t level,
                    uint8_t flags, std::span<const TUserRight> rights, uint16_t& reply_param,
                    uint16_t& error) {
  reply_param = 0;
  error = 0;
  return Guarded(kUpdateUser, [&] {
    TPayloadWriter w;
    w.ShortStr(name, kShortNameCapacity).Byte(flags & kUserFlagsMask).Byte(level);
    WriteRights(w, rights);
    TRequestRec rec;
    rec.Param = static_cast<uint16_t>(rights.size());
    rec.LongParam = user_number;
    rec.Payload = w.Take();
    if (Dispatch(kUpdateUser, slot, rec, {{84}, &error}) != kDone) return kFailed;
    reply_param = rec.Param;
    return kDone;
  });
}

// The user's name is sent along with the number.
uint16_t DeleteUser(int slot, uint16_t user_number, std::string_view name) {
  return Guarded(kDeleteUser, [&] {
    return ops::Simple(kDeleteUser, slot, user_number, 0,
                       TPayloadWriter().ShortStr(name, kShortNameCapacity).Take());
  });
}

// Sends the name and the scrambled password capped at kPasswordCapacity, with the user number as
// the first parameter.
uint16_t ChangeUserPassword(int slot, uint16_t user_number, std::string_view name,
                            const TScrambledPassword& password) {
  return Guarded(kChangeUserPassword, [&] {
    return ops::Simple(kChangeUserPassword, slot, user_number, 0,
                       TPayloadWriter()
                           .ShortStr(name, kShortNameCapacity)
                           .ShortStr(password.Bytes(), kPasswordCapacity)
                           .Take());
  });
}

// Error 90 is accepted and stored in error, while other failures leave error at 0.
uint16_t SetAdminPassword(int slot, const TScrambledPassword& password, uint16_t& error) {
  error = 0;
  return Guarded(kSetAdminPassword, [&] {
    return ops::Simple(kSetAdminPassword, slot, 0, 0,
                       TPayloadWriter().ShortStr(password.Bytes(), kPasswordCapacity).Take(),
                       {{90}, &error});
  });
}

// The flag is the reply's Param, and it stays false on failure.
uint16_t GetAdminConcurrent(int slot, bool& allowed) {
  allowed = false;
  return Guarded(kGetAdminConcurrent, [&] {
    TRequestRec rec;
    if (Dispatch(kGetAdminConcurrent, slot, rec) != kDone) return kFailed;
    allowed = rec.Param != 0;
    return kDone;
  });
}

uint16_t SetAdminConcurrent(int slot, bool allowed) {
  return Guarded(kSetAdminConcurrent,
                 [&] { return ops::Simple(kSetAdminConcurrent, slot, allowed ? 1 : 0, 0); });
}

// The user name to look up travels as the payload. A reply without data counts as success, and
// user keeps its default values.
uint16_t GetUserRepositoryInf(int slot, std::string_view user_name, TRepositoryUser& user) {
  user = {};
  return Guarded(kGetUserRepositoryInf, [&] {
    TRequestRec rec;
    rec.Payload = TPayloadWriter().ShortStr(user_name, kShortNameCapacity).Take();
    if (Dispatch(kGetUserRepositoryInf, slot, rec) != kDone) return kFailed;
    if (!rec.Data) return kDone;
    TRepositoryUser read;
    uint16_t result = ReadReply(kGetUserRepositoryInf, rec, [&](TReplyReader& r) {
      read.Name = r.ReadShortStr(kShortNameCapacity);
      read.Password = r.ReadShortStr(kShortNameCapacity);
      return std::string();
    });
    if (result == kDone) user = std::move(read);
    return result;
  });
}

// Sends the lookup name first, then the repository name and password, in the order
// GetUserRepositoryInf reads the last two.
uint16_t SetUserRepositoryInf(int slot, std::string_view user_name,
                              const TRepositoryUser& user) {
  return Guarded(kSetUserRepositoryInf, [&] {
    return ops::Simple(kSetUserRepositoryInf, slot, 0, 0,
                       TPayloadWriter()
                           .ShortStr(user_name, kShortNameCapacity)
                           .ShortStr(user.Name, kShortNameCapacity)
                           .ShortStr(user.Password, kShortNameCapacity)
                           .Take());
  });
}

}  // namespace orv
