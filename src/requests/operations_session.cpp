// The session operations: identity and login on a connection that is not yet in the
// dispatcher, logout on one that is leaving it. They run outside the dispatcher's lock and
// without the resend on a stale database list, and they show nothing: their callers do.
#include <new>

#include "platform/diagnostics.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/request_codes.h"
#include "requests/transport.h"

namespace orv {
namespace {

constexpr uint16_t kErrorClientTooOld = 162;

}  // namespace

uint16_t GetServerSecurityInf(int socket, uint32_t connection_id, TServerIdentity& identity,
                              uint16_t& error, uint16_t& required_version) {
  identity = {};
  error = 0;
  required_version = 0;
  if (socket == platform::kNoSocket) {
    ReportDiagnostic("SPX Connection ID is zero while GetServerSecurityInf.");
    return kFailed;
  }
  try {
    TRequestRec rec;
    rec.RequestCode = rq::kIdentity;
    rec.Param = static_cast<uint16_t>((connection_id & 0xFFFF) ^ kClientVersion);
    if (!Transact(socket, connection_id, rec, nullptr)) return kFailed;
    if (rec.Refused()) {
      ReportDiagnostic("r_ReplyCode <> 0 while GetServerSecurityInf.");
      error = rec.Param;
      if (error == kErrorClientTooOld) required_version = rec.LongLo();
      return kFailed;
    }
    TReplyReader reader(rec.Data.get());
    TServerIdentity read;
    read.NameE = reader.ReadShortStr(kCenterNameCapacity);
    read.NameF = reader.ReadShortStr(kCenterNameCapacity);
    read.MachineName = reader.ReadShortStr(kMachineNameCapacity);
    read.ServerKind = reader.ReadByte();
    read.CenterKind = reader.ReadByte();
    read.Value = reader.ReadWord();
    if (reader.Short()) {
      ReportDiagnostic("GetServerSecurityInf: reply is short");
      return kFailed;
    }
    identity = std::move(read);
    return kDone;
  } catch (const std::bad_alloc&) {
    ReportDiagnostic("GetServerSecurityInf: out of memory");
    return kFailed;
  }
}

uint16_t LoginToSpxServer(int socket, uint32_t connection_id, std::string_view user_name,
                          const TScrambledPassword& password, TLoginReply& reply) {
  reply = {};
  if (socket == platform::kNoSocket) {
    ReportDiagnostic("SPX Connection ID is zero while LoginToSpxServer.");
    return kFailed;
  }
  try {
    TPayloadWriter w;
    w.ShortStr(user_name, kShortNameCapacity).ShortStr(password.Bytes(), kPasswordCapacity);
    auto payload = TRequestData::Make(w.Take());
    TRequestRec rec;
    rec.RequestCode = rq::kLogin;
    if (!payload || !Transact(socket, connection_id, rec, payload.get())) {
      ReportDiagnostic("TimuDBMS_SpxRequester returned Error in LoginToSPXServer.");
      return kFailed;
    }
    reply.AdminElsewhere = rec.LongLo() != 0;
    if (rec.Refused()) {
      // A refusal carries an error number in Param, never a login.
      reply.Error = rec.Param;
      return kDone;
    }
    reply.LoggedIn = (rec.Param & 0xFF) != 0;
    reply.KeptByte = static_cast<uint8_t>(rec.Param >> 8);
    return kDone;
  } catch (const std::bad_alloc&) {
    ReportDiagnostic("LoginToSpxServer: out of memory");
    return kFailed;
  }
}

void LogoutFromSpxServer(int slot) {
  TRequestDispatcher* dispatcher = RequestDispatcher();
  if (!dispatcher) return;
  TRDServerEntry* server = dispatcher->Server(slot);
  if (!server || server->State != 1 || server->Socket == platform::kNoSocket) return;
  TRequestRec rec;
  rec.RequestCode = rq::kLogout;
  rec.r_ReplyCode = server->DBListVersion;
  Transact(server->Socket, server->ConnectionID, rec, nullptr);  // the reply is ignored
  CloseConnection(server->Socket);
  // The descriptor is gone: nothing may send on it again, nor close it a second time.
  server->Socket = platform::kNoSocket;
  server->State = 0;
}

}  // namespace orv
