#pragma once
// The client's own request dispatcher logged in as the administrator on a server (the real
// tavisk-server of server_process.h, usually), as the program is after a login: slot 1 in
// use and the database list read. The destructor logs out and stops the dispatcher.

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

class AdminSession {
 public:
  AdminSession() = default;
  ~AdminSession() { Close(); }
  AdminSession(const AdminSession&) = delete;
  AdminSession& operator=(const AdminSession&) = delete;

  // Starts the dispatcher and logs in on 127.0.0.1:port.
  bool Open(uint16_t port, const std::string& password);
  void Close();

  // A test hook of a server started with --test-hooks (see server/README.md); true when
  // the server accepted it.
  bool Hook(uint16_t kind, const std::vector<uint8_t>& payload = {});
  // Hook 4: activity on a database (eight counters in their order, then the stations).
  bool ReportActivity(uint16_t id, const std::vector<uint16_t>& counters, uint16_t stations);

 private:
  bool open_ = false;
};

}  // namespace orv::test
