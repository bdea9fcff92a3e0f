/*
 * Logs in as the administrator through the client's own dispatcher. Open restarts the dispatcher
 * and runs CheckServer against a loopback TCP row, with a host that answers every password prompt
 * with the given password. Hook sends request 0x0FF0 to slot 1 with the hook kind in Param. Close
 * logs slot 1 out and stops the dispatcher. Hook and ReportActivity reach a server only after a
 * successful Open.
 */
#include "support/admin_session.h"

#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "servers/check_server.h"

namespace orv::test {
namespace {

class FixedPassword final : public TCheckServerHost {
 public:
  explicit FixedPassword(std::string password) : password_(std::move(password)) {}
  std::optional<std::string> AskPassword(std::string_view) override { return password_; }
  void SetStatusText(std::string_view) override {}
  void SetBusy(bool) override {}

 private:
  std::string password_;
};

}  // namespace

bool AdminSession::Open(uint16_t port, const std::string& password) {
  // Closing first means a second Open starts from a stopped dispatcher.
  Close();
  if (!StartRequestDispatcher()) return false;
  // open_ is set before the login, so Close still stops the dispatcher when the login fails.
  open_ = true;
  TServerRow row;
  row.sl_ServiceKind = std::string(kServiceTcpIp);
  row.sl_IP = "127.0.0.1";
  row.sl_Port = port;
  FixedPassword host(password);
  TCheckOutcome outcome;
  return CheckServer(row, true, host, outcome) && outcome.logged_in;
}

void AdminSession::Close() {
  if (!open_) return;
  // Logs out and removes slot 1 only when the dispatcher lists a server.
  if (TRequestDispatcher* d = RequestDispatcher(); d && d->ServerCount() > 0) {
    LogoutFromSpxServer(1);
    d->RemoveServersFromList({1});
  }
  StopRequestDispatcher();
  open_ = false;
}

bool AdminSession::Hook(uint16_t kind, const std::vector<uint8_t>& payload) {
  TRequestRec rec;
  rec.RequestCode = 0x0FF0;
  rec.Param = kind;
  rec.Payload = payload;
  return DispatchRequest(1, rec) == kDone && !rec.Refused();
}

bool AdminSession::ReportActivity(uint16_t id, const std::vector<uint16_t>& counters,
                                  uint16_t stations) {
  std::vector<uint8_t> p;
  auto put = [&p](uint16_t v) {
    p.push_back(static_cast<uint8_t>(v));
    p.push_back(static_cast<uint8_t>(v >> 8));
  };
  put(id);
  // The payload is little-endian u16 values: id, exactly eight counters (missing ones are 0, extra
  // ones are dropped), then stations. For example, counters {7} give 7,0 followed by 14 zero
  // bytes, for 20 bytes in all.
  for (size_t i = 0; i < 8; ++i) put(i < counters.size() ? counters[i] : 0);
  put(stations);
  return Hook(4, p);
}

}  // namespace orv::test
