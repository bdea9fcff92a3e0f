/*
 * Runs the tavisk-server program as a child process and drives a client session on it with the
 * client's own request core. StartAsGiven forks and execs the program with its standard output on
 * a pipe, then reads the first line to learn the port; Stop and Kill end the child and reap it.
 * Client wraps one TConnection. Identity, Login and ReadList must run in that order after Connect,
 * which Open does. Every later Call sends the list version that ReadList kept, so ReadList must
 * come first or the version must be set by hand.
 */
#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/byte_order.h"
#include "platform/files.h"
#include "requests/password.h"
#include "requests/request_codes.h"

namespace orv::test {

const char* TaviskServerPath() { return TAVISK_SERVER_BIN; }

ServerProcess::~ServerProcess() {
  if (pid_ > 0) Kill();
}

bool ServerProcess::Start(const std::string& root, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--root", root, "--listen", "127.0.0.1:0"};
  args.insert(args.end(), extra.begin(), extra.end());
  return StartAsGiven(args);
}

bool ServerProcess::StartAsGiven(const std::vector<std::string>& given) {
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the server after exec; dup2 gives the copy on standard
  // output a descriptor without that flag, so only standard output stays open in the server.
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args = {TAVISK_SERVER_BIN};
  args.insert(args.end(), given.begin(), given.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay alive until execv; both are built
  // before the fork.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // The server goes with the test that started it, however the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the signal would never come; a changed parent
    // pid shows this, and the child quits with 127 instead.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(out[1], STDOUT_FILENO);
    if (!stderr_file_.empty()) {
      const int err = ::open(stderr_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
    }
    for (const auto& [name, value] : env_) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    ::execv(TAVISK_SERVER_BIN, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid_ < 0) {
    ::close(out[0]);
    return false;
  }
  // Read the one line, waiting at most 20 s.
  line_.clear();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Gathers output until a newline arrives, stopping on the deadline, a poll failure or time-out,
  // or end of file.
  while (line_.find('\n') == std::string::npos) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
    char buf[256];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line_.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  const std::string prefix = "listening on ";
  const size_t colon = line_.rfind(':');
  if (line_.rfind(prefix, 0) != 0 || line_.back() != '\n' || colon == std::string::npos) {
    Kill();
    return false;
  }
  port_ = static_cast<uint16_t>(std::stoi(line_.substr(colon + 1)));
  return port_ != 0;
}

int ServerProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG lets the loop look every 10 ms until the 20 s deadline instead of blocking.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      // A signal death maps above 128; a server ended by SIGTERM (15) gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Kill();
  return -1;
}

void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool Client::Connect(uint16_t port) {
  // Drops any earlier connection and the kept list version before connecting again.
  Close();
  return ConnectToServer({127, 0, 0, 1}, port, conn_);
}

void Client::Close() {
  if (conn_.socket != platform::kNoSocket) CloseConnection(conn_.socket);
  conn_ = TConnection();
  version_ = 0;
}

TRequestRec Client::Identity(uint16_t version) {
  TRequestRec rec;
  rec.RequestCode = rq::kIdentity;
  // For connection id 0x00012345 and version 0x0702, Param is 0x2345 ^ 0x0702 = 0x2447.
  rec.Param = static_cast<uint16_t>((conn_.connection_id & 0xFFFF) ^ version);
  if (!Transact(conn_.socket, conn_.connection_id, rec, nullptr)) rec.Clear();
  return rec;
}

TRequestRec Client::Login(const std::string& password, const std::string& user) {
  TRequestRec rec;
  rec.RequestCode = rq::kLogin;
  TPayloadWriter w;
  w.ShortStr(user).ShortStr(ScramblePassword(password));
  auto payload = TRequestData::Make(w.Take());
  if (!Transact(conn_.socket, conn_.connection_id, rec, payload.get())) rec.Clear();
  return rec;
}

bool Client::Open(uint16_t port, const std::string& password) {
  if (!Connect(port)) return false;
  if (Identity().Refused()) return false;
  TRequestRec login = Login(password);
  // Login counts as done only when the reply keeps the login code and the low byte of Param is
  // non-zero.
  if (login.RequestCode != rq::kLogin || (login.Param & 0xFF) == 0) return false;
  TRequestRec list = ReadList();
  return list.RequestCode == rq::kDBList && !list.Refused();
}

TRequestRec Client::ReadList() {
  TRequestRec rec;
  rec.RequestCode = rq::kDBList;
  if (!Transact(conn_.socket, conn_.connection_id, rec, nullptr)) {
    rec.Clear();
    return rec;
  }
  // Only the low half of LongParam is kept, and only when the server did not refuse.
  if (!rec.Refused()) version_ = rec.LongLo();
  return rec;
}

TRequestRec Client::Call(uint16_t code, uint16_t param, uint32_t long_param,
                         std::vector<uint8_t> payload) {
  TRequestRec rec;
  rec.RequestCode = code;
  rec.Param = param;
  rec.LongParam = long_param;
  // The request's r_ReplyCode field carries the kept list version to the server.
  rec.r_ReplyCode = version_;
  std::unique_ptr<TRequestData> data;
  if (!payload.empty()) data = TRequestData::Make(std::move(payload));
  if (!Transact(conn_.socket, conn_.connection_id, rec, data.get())) rec.Clear();
  return rec;
}

std::vector<uint8_t> DataOf(const TRequestRec& rec) {
  std::vector<uint8_t> out;
  if (!rec.Data) return out;
  TReplyReader r(rec.Data.get());
  out.resize(r.Remaining());
  if (!out.empty()) r.ReadBytes(out.data(), out.size());
  return out;
}

void WriteProbe(const std::string& dir, uint16_t number) {
  uint8_t b[2];
  PutU16(b, number);
  std::error_code ec;
  // The error is ignored; a failed write leaves no probe and reports nothing.
  platform::WriteFileAtomically(platform::JoinPath(dir, "INITCHK.TMP"), b, sizeof b, ec);
}

}  // namespace orv::test
