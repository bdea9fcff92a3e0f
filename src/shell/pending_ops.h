/*
 * Inline request helpers for a server session: logging out a dispatcher slot, fetching the
 * server's identity and security fields, and logging in with a user name and an already scrambled
 * password. Each builds a TRequestRec, sends it with Transact, and returns kDone or kFailed; a
 * socket equal to platform::kNoSocket fails at once without sending. Results come back through the
 * reference parameters.
 */
#pragma once
// TEMPORARY: the session operations until the operations module lands.
#include "requests/dispatcher.h"
#include "requests/request_codes.h"
#include "requests/transport.h"
namespace orv {
inline uint16_t LogoutFromSpxServer(int slot) {
  TRequestDispatcher* d = RequestDispatcher();
  TRDServerEntry* s = d ? d->Server(slot) : nullptr;
  // Only a slot whose State is 1 and that holds a socket is logged out; anything else returns
  // kFailed.
  if (!s || s->State != 1 || s->Socket == platform::kNoSocket) return kFailed;
  TRequestRec rec;
  rec.RequestCode = rq::kLogout;
  // The logout reply is not checked. The connection is closed and the slot's socket cleared either
  // way, so a second call fails at the socket check.
  Transact(s->Socket, s->ConnectionID, rec, nullptr);
  CloseConnection(s->Socket);
  s->Socket = platform::kNoSocket;
  return kDone;
}
}  // namespace orv
#include "requests/password.h"
namespace orv {
struct TServerSecurityInf {
  std::string NameE, NameF, MachineName;
  uint8_t ServerKind = 0, CenterKind = 0;
  uint16_t Value = 0;
};
inline uint16_t GetServerSecurityInf(int socket, uint32_t connection_id, TServerSecurityInf& out,
                                     uint16_t& error, uint16_t& required_version) {
  error = 0;
  required_version = 0;
  if (socket == platform::kNoSocket) return kFailed;
  TRequestRec rec;
  rec.RequestCode = rq::kIdentity;
  // Param carries the low 16 bits of the connection id, XORed with a fixed constant.
  rec.Param = static_cast<uint16_t>((connection_id & 0xFFFF) ^ 0x0702);
  if (!Transact(socket, connection_id, rec, nullptr)) return kFailed;
  if (rec.Refused()) {
    error = rec.Param;
    // For refusal code 162, required_version receives rec.LongLo(); any other refusal leaves it at
    // 0.
    if (error == 162) required_version = rec.LongLo();
    return kFailed;
  }
  TReplyReader r(rec.Data.get());
  out.NameE = r.ReadShortStr(80);
  out.NameF = r.ReadShortStr(80);
  out.MachineName = r.ReadShortStr(60);
  out.ServerKind = r.ReadByte();
  out.CenterKind = r.ReadByte();
  out.Value = r.ReadWord();
  // Fields are read in a fixed order with the given maximum lengths; if the reply ran short, the
  // call fails but out may already hold some fields.
  return r.Short() ? kFailed : kDone;
}
inline uint16_t LoginToSpxServer(int socket, uint32_t connection_id, std::string_view user,
                                 std::string_view scrambled, uint16_t& param,
                                 uint32_t& long_param) {
  if (socket == platform::kNoSocket) return kFailed;
  TRequestRec rec;
  rec.RequestCode = rq::kLogin;
  auto payload = TRequestData::Make(TPayloadWriter().ShortStr(user).ShortStr(scrambled).Take());
  if (!Transact(socket, connection_id, rec, payload.get())) return kFailed;
  // A refusal is not a failure here: kDone means only that a reply arrived, and the caller must
  // inspect param and long_param.
  param = rec.Param;
  long_param = rec.LongParam;
  return kDone;
}
}  // namespace orv
