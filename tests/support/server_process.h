#pragma once
// The real tavisk-server program, started on 127.0.0.1 with port 0 in a root directory,
// and a client session on it made of the client's own request core.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "requests/request_rec.h"
#include "requests/transport.h"

namespace orv::test {

// The path of the tavisk-server program built with the tests.
const char* TaviskServerPath();

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts the program and waits (at most 20 s) for its "listening on" line. It listens on
  // 127.0.0.1 with a free port unless `extra` gives another --listen.
  bool Start(const std::string& root, const std::vector<std::string>& extra = {});
  // Starts the program with exactly these arguments (its root and address among them).
  bool StartAsGiven(const std::vector<std::string>& args);
  // Where the program's standard error goes from the next Start on ("" : ours), and the
  // environment it gets besides ours (an empty value removes a variable).
  void set_stderr_file(std::string path) { stderr_file_ = std::move(path); }
  void set_env(std::string name, std::string value) { env_.emplace_back(std::move(name), std::move(value)); }
  uint16_t port() const { return port_; }
  const std::string& line() const { return line_; }
  bool Running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // SIGTERM, then waits at most 20 s; the exit status, or -1 when it had to be killed.
  int Stop();
  void Kill();

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string line_;
  std::string stderr_file_;
  std::vector<std::pair<std::string, std::string>> env_;
};

// One client connection: registration, identity, login, then raw requests.
class Client {
 public:
  Client() = default;
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connect(uint16_t port);
  void Close();
  const TConnection& connection() const { return conn_; }

  // The identity request with this client version (7.2 unless told otherwise).
  TRequestRec Identity(uint16_t version = 0x0702);
  // Login as `user`; returns the reply (Param low byte non-zero on success).
  TRequestRec Login(const std::string& password, const std::string& user = "ADMINISTRATOR");
  // Connect, identity, login as the administrator and read the database list.
  bool Open(uint16_t port, const std::string& password = "");
  // Reads the database list and keeps its version; the reply.
  TRequestRec ReadList();
  uint16_t list_version() const { return version_; }
  void set_list_version(uint16_t v) { version_ = v; }

  // A request carrying the kept list version. A failed transaction comes back with
  // RequestCode 0.
  TRequestRec Call(uint16_t code, uint16_t param = 0, uint32_t long_param = 0,
                   std::vector<uint8_t> payload = {});
  TRequestRec Call(uint16_t code, uint16_t param, uint16_t lo, uint16_t hi,
                   std::vector<uint8_t> payload = {}) {
    return Call(code, param, uint32_t{lo} | (uint32_t{hi} << 16), std::move(payload));
  }

 private:
  TConnection conn_;
  uint16_t version_ = 0;
};

// The reply data as bytes (empty when there is none).
std::vector<uint8_t> DataOf(const TRequestRec& rec);

// Writes INITCHK.TMP holding `number` into a directory.
void WriteProbe(const std::string& dir, uint16_t number);

}  // namespace orv::test
