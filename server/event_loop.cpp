/*
 * Runs a single-threaded epoll server for a fixed-size packet protocol. It accepts TCP
 * connections, registers each with the core and sends it a registration packet. It then reads
 * whole packets, assembles multi-packet requests and hands them to the core. Replies are split
 * into packets, optionally shuffled, and buffered for sending. Logins are handled apart: addresses
 * with recent failures are parked until their delay ends, and password checks run on at most two
 * worker threads that report back through an eventfd. Closing is deferred to the end of each event
 * batch, and reading pauses while too much output is queued.
 */
#include "event_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>

#include "errors.h"
#include "platform/socket.h"
#include "requests/packet.h"
#include "requests/request_codes.h"

namespace orv::srv {
namespace {

using Clock = std::chrono::steady_clock;

// Reads at most this many times from one connection per readiness, so that a connection
// that never stops sending cannot keep the loop to itself.
constexpr int kReadsPerTurn = 4;
// Size of the stack buffer each recv fills, and the most one recv may take.
constexpr size_t kReadChunk = 64 * 1024;

// Keeps the existing status flags and adds O_NONBLOCK. Returns false if either fcntl call fails.
bool SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

// Per-connection state, owned by conns_ and keyed by descriptor. Once dead is set, the entry only
// waits for the end of the current batch to be closed and erased.
struct TServerLoop::TConn {
  int fd = -1;
  uint32_t id = 0;
  bool dead = false;
  // The interest mask last given to epoll, so UpdateInterest calls epoll_ctl only when the wanted
  // mask changes.
  uint32_t events = 0;
  Clock::time_point connected_at;
  // Moved on every received chunk and every successful send. CheckTimeouts measures stalls from
  // here.
  Clock::time_point last_progress;
  uint32_t peer = 0;       // the source address, network order
  std::string peer_text;   // dotted
  bool answered = false;   // a request of it has been answered (it speaks the protocol)

  // A login being answered: parked until `parked_until` while its address must wait, or
  // with its password being checked. No further request is read meanwhile.
  bool waiting = false;
  bool parked = false;
  Clock::time_point parked_until;
  // The login's own header, kept so its reply can echo the login's code and sequence even when
  // answered later.
  TPacketHeader login_header;
  std::vector<uint8_t> login_payload;

  std::vector<uint8_t> in;  // bytes not yet parsed start at in_pos
  size_t in_pos = 0;

  bool assembling = false;  // a request of several packets is arriving
  // The first packet fixes the request's code, total length and packet count. payload is sized to
  // TotalLength, seen holds one flag per index, and received counts distinct packets until it
  // reaches PacketCount.
  TPacketHeader first;
  std::vector<uint8_t> payload;
  std::vector<bool> seen;
  uint32_t received = 0;

  std::vector<uint8_t> out;  // bytes not yet sent start at out_pos
  size_t out_pos = 0;

  size_t Unparsed() const { return in.size() - in_pos; }
  size_t Pending() const { return out.size() - out_pos; }
};

// Creates the epoll set and two eventfds: wake_fd_ ends Run when written by Stop, and done_fd_
// signals finished password checks. The shuffle seed is random per loop.
TServerLoop::TServerLoop(TServerCore& core, TLoopSettings settings)
    : core_(core), settings_(settings) {
  epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wake_fd_;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev);
  shuffle_seed_ = std::random_device{}();
  done_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event done{};
  done.events = EPOLLIN;
  done.data.fd = done_fd_;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, done_fd_, &done);
}

// Sets stopping_ and drops queued jobs under the lock, then wakes and joins the workers. A worker
// in the middle of a check drops its result because it tests stopping_ again afterwards.
void TServerLoop::StopWorkers() {
  {
    std::lock_guard lock(jobs_mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  jobs_cv_.notify_all();
  for (std::thread& t : workers_) {
    if (t.joinable()) t.join();
  }
  workers_.clear();
}

// Workers are joined before done_fd_ is closed, so no thread writes to it afterwards. Any
// connection still held is disconnected from the core before its descriptor is closed.
TServerLoop::~TServerLoop() {
  StopWorkers();
  if (done_fd_ >= 0) ::close(done_fd_);
  for (auto& [fd, c] : conns_) {
    core_.Disconnect(c->id);
    ::close(fd);
  }
  conns_.clear();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

bool TServerLoop::Listen(const std::string& host, uint16_t port, std::string* error) {
  std::error_code ec;
  // Backlog of 512; TcpListen is also handed port_ to fill in.
  listen_fd_ = platform::TcpListen(host, port, 512, &port_, ec);
  if (listen_fd_ < 0) {
    if (error) *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  SetNonBlocking(listen_fd_);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listen_fd_;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev);
  return true;
}

// Any readable event on this descriptor ends Run the same way Stop does.
void TServerLoop::AddStopDescriptor(int fd) {
  stop_fds_.push_back(fd);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev);
}

// Only writes the eventfd; the loop finishes its current batch, including deferred closes, before
// it leaves.
void TServerLoop::Stop() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void TServerLoop::Run() {
  epoll_event events[64];
  Clock::time_point next_check = Clock::now() + std::chrono::seconds(1);
  for (;;) {
    // A parked login wakes the loop when its time has come.
    int timeout = 1000;
    for (const auto& [fd, c] : conns_) {
      if (!c->parked || c->dead) continue;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c->parked_until - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(left + 1, 0, timeout));
    }
    int n = ::epoll_wait(epoll_fd_, events, 64, timeout);
    // On EINTR n is negative, so no event is handled and the loop goes round again.
    if (n < 0 && errno != EINTR) break;
    bool stop = false;
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      uint32_t ev = events[i].events;
      if (fd == done_fd_) {
        LoginsChecked();
        continue;
      }
      if (fd == wake_fd_ ||
          std::find(stop_fds_.begin(), stop_fds_.end(), fd) != stop_fds_.end()) {
        stop = true;
        continue;
      }
      if (fd == listen_fd_) {
        Accept();
        continue;
      }
      auto it = conns_.find(fd);
      if (it == conns_.end() || it->second->dead) continue;
      TConn& c = *it->second;
      // An error or hangup closes the connection even if unread data remains.
      if (ev & (EPOLLERR | EPOLLHUP)) {
        Close(fd);
        continue;
      }
      // Writing comes first, so draining output can let reading of held input resume in the same
      // turn.
      if (ev & EPOLLOUT) OnWritable(c);
      if (!c.dead && (ev & EPOLLIN)) OnReadable(c);
    }
    // Due parked logins are retried on every iteration, while timeouts are checked at most once a
    // second.
    WakeParked();
    if (Clock::now() >= next_check) {
      CheckTimeouts();
      next_check = Clock::now() + std::chrono::seconds(1);
    }
    // Connections are closed only after the whole batch, so that a descriptor number
    // reused by a new connection never receives an event meant for the old one.
    for (int fd : doomed_) {
      auto it = conns_.find(fd);
      if (it == conns_.end()) continue;
      ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
      core_.Disconnect(it->second->id);
      ::close(fd);
      conns_.erase(it);
    }
    doomed_.clear();
    if (stop) break;
  }
  // On stop, every remaining connection is disconnected from the core and closed, and the
  // listening socket is closed too.
  for (auto& [fd, c] : conns_) {
    core_.Disconnect(c->id);
    ::close(fd);
  }
  conns_.clear();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
}

// Accepts until the backlog is empty, because one readiness may cover several waiting connections.
void TServerLoop::Accept() {
  for (;;) {
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&from), &from_len,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN, or out of descriptors: the rest wait in the backlog
    }
    // Counts live connections and those not logged in. A connection in the middle of a login
    // counts as waiting here.
    size_t live = 0;
    size_t waiting_logins = 0;
    for (const auto& [other_fd, other] : conns_) {
      if (other->dead) continue;
      ++live;
      if (!core_.LoggedIn(other->id)) ++waiting_logins;
    }
    // Over the connection limit, the new socket is closed at once and accepting goes on.
    if (live >= settings_.max_connections) {
      ::close(fd);
      continue;
    }
    // The new connection is not yet in conns_, so it can never be the one evicted to make room.
    if (waiting_logins >= settings_.max_waiting_logins) MakeRoomForLogin(from.sin_addr.s_addr);
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto conn = std::make_unique<TConn>();
    TConn& c = *conn;
    c.fd = fd;
    c.id = core_.Connect();
    c.connected_at = c.last_progress = Clock::now();
    c.peer = from.sin_addr.s_addr;
    // If inet_ntop fails, the text stays "?".
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    c.peer_text = text;
    conns_.emplace(fd, std::move(conn));
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev);
    c.events = EPOLLIN;

    // Registration: one whole packet with the connection id and a non-zero mark at 22.
    TPacketHeader h;
    // Every other header field stays at its default. The packet is flushed at once, and an unsent
    // rest waits for EPOLLOUT through UpdateInterest.
    h.LongParam = c.id;
    h.Param = 1;
    h.PacketCount = 1;
    h.r_ReplyCode = 1;
    c.out.resize(kPacketSize, 0);
    h.EncodeTo(c.out.data());
    if (!Flush(c)) {
      Close(fd);
      continue;
    }
    UpdateInterest(c);
  }
}

// Reads at most kReadsPerTurn chunks. It stops early when queued output exceeds kOutputLimit or
// unparsed input fills kInputLimit; room keeps Unparsed from ever passing kInputLimit.
void TServerLoop::OnReadable(TConn& c) {
  uint8_t buf[kReadChunk];
  for (int turn = 0; turn < kReadsPerTurn; ++turn) {
    if (c.Pending() > kOutputLimit || c.Unparsed() >= kInputLimit) break;
    size_t room = std::min(kReadChunk, kInputLimit - c.Unparsed());
    ssize_t n = ::recv(c.fd, buf, room, 0);
    if (n == 0) {
      Close(c.fd);
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      Close(c.fd);
      return;
    }
    // Drops the already parsed prefix before appending, so the buffer holds only unparsed bytes.
    if (c.in_pos > 0) {
      c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(c.in_pos));
      c.in_pos = 0;
    }
    c.in.insert(c.in.end(), buf, buf + n);
    c.last_progress = Clock::now();
    // False means a malformed packet or a failed send.
    if (!ProcessInput(c)) {
      Close(c.fd);
      return;
    }
    // A short read means the socket is very likely empty, which saves a recv that would only
    // return EAGAIN.
    if (static_cast<size_t>(n) < room) break;
  }
  UpdateInterest(c);
}

void TServerLoop::OnWritable(TConn& c) {
  if (!Flush(c)) {
    Close(c.fd);
    return;
  }
  // Requests that waited for the replies to drain can go on now.
  if (!c.waiting && c.Pending() <= kOutputLimit && c.Unparsed() >= kPacketSize && !ProcessInput(c)) {
    Close(c.fd);
    return;
  }
  UpdateInterest(c);
}

bool TServerLoop::ProcessInput(TConn& c) {
  // Consumes whole packets only; a partial tail stays in the buffer. It stops as soon as a login
  // starts waiting or queued output passes kOutputLimit.
  while (!c.waiting && c.Unparsed() >= kPacketSize && c.Pending() <= kOutputLimit) {
    if (!ProcessPacket(c, c.in.data() + c.in_pos)) return false;
    c.in_pos += kPacketSize;
  }
  if (c.in_pos == c.in.size()) {
    c.in.clear();
    c.in_pos = 0;
  }
  // Fails only if a packet was malformed or sending failed.
  return c.Pending() == 0 || Flush(c);
}

// Packets of one request may arrive in any order, but each must match the first one's code, length
// and count, and each index is accepted once. Example: with PacketCount 3, the order 2, 0, 1 is
// fine, while a repeated index or index 3 closes the connection.
bool TServerLoop::ProcessPacket(TConn& c, const uint8_t* p) {
  TPacketHeader h = TPacketHeader::DecodeFrom(p);
  if (!c.assembling) {
    // PacketCount must equal PacketsFor(TotalLength), so the sizes of seen and payload both follow
    // from a length capped by kMaxRequestBytes.
    if (h.TotalLength > kMaxRequestBytes || h.PacketCount != PacketsFor(h.TotalLength)) {
      return false;
    }
    c.assembling = true;
    c.first = h;
    c.payload.assign(h.TotalLength, 0);
    c.seen.assign(h.PacketCount, false);
    c.received = 0;
  } else if (h.RequestCode != c.first.RequestCode || h.TotalLength != c.first.TotalLength ||
             h.PacketCount != c.first.PacketCount) {
    return false;
  }
  if (h.PacketIndex >= c.first.PacketCount || c.seen[h.PacketIndex]) return false;
  c.seen[h.PacketIndex] = true;
  // The last packet copies only what is left of the payload, and an index past the payload, such
  // as with TotalLength 0, copies nothing.
  size_t offset = size_t{h.PacketIndex} * kPacketDataSize;
  if (offset < c.payload.size()) {
    size_t n = std::min(kPacketDataSize, c.payload.size() - offset);
    std::memcpy(c.payload.data() + offset, p + kPacketHeaderSize, n);
  }
  if (++c.received == c.first.PacketCount) {
    c.assembling = false;
    Answer(c);
  }
  return true;
}

void TServerLoop::Answer(TConn& c) {
  // A login is moved aside and answered through StartLogin; every other request is answered
  // synchronously by the core.
  if (c.first.RequestCode == rq::kLogin) {
    c.login_header = c.first;
    c.login_payload = std::move(c.payload);
    c.payload.clear();
    c.seen.clear();
    StartLogin(c, false);
    return;
  }
  TReply reply = core_.Handle(c.id, c.first, c.payload);
  c.payload.clear();
  c.seen.clear();
  SendReply(c, std::move(reply));
}

void TServerLoop::SendReply(TConn& c, TReply reply) {
  // A reply too large to send is replaced by the kNoMemory error.
  if (reply.data.size() > kMaxTransferLength) reply = TReply::Error(err::kNoMemory);
  c.answered = true;

  TPacketHeader h;
  h.LongParam = reply.LongParam;
  h.TotalLength = static_cast<uint32_t>(reply.data.size());
  h.ConnectionID = c.id;
  // Code, sequence and ExtraParam are echoed from the request being answered.
  h.RequestCode = c.first.RequestCode;
  h.Sequence = c.first.Sequence;
  h.Param = reply.Param;
  h.PacketCount = static_cast<uint16_t>(PacketsFor(h.TotalLength));
  h.r_ReplyCode = reply.r_ReplyCode;
  h.ExtraParam = c.first.ExtraParam;

  std::vector<uint16_t> order(h.PacketCount);
  std::iota(order.begin(), order.end(), uint16_t{0});
  // When the core asks for shuffled replies, the order is made to differ from the natural one:
  // with two packets, a shuffle giving 0,1 is reversed to 1,0.
  if (order.size() > 1 && core_.ShuffleReplies(c.id)) {
    // The seed advances on every shuffled reply, so consecutive replies get different orders.
    std::mt19937 rng(shuffle_seed_++);
    std::shuffle(order.begin(), order.end(), rng);
    if (std::is_sorted(order.begin(), order.end())) std::reverse(order.begin(), order.end());
  }
  // Appends the packets after any output still queued; sending is left to the caller's Flush.
  size_t base = c.out.size();
  c.out.resize(base + order.size() * kPacketSize, 0);
  for (size_t k = 0; k < order.size(); ++k) {
    uint8_t* p = c.out.data() + base + k * kPacketSize;
    h.PacketIndex = order[k];
    h.EncodeTo(p);
    size_t offset = size_t{order[k]} * kPacketDataSize;
    if (offset < reply.data.size()) {
      std::memcpy(p + kPacketHeaderSize, reply.data.data() + offset,
                  std::min(kPacketDataSize, reply.data.size() - offset));
    }
  }
}

// Sends until the queue is empty or the socket would block. It returns false on any other error,
// including send returning 0. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
bool TServerLoop::Flush(TConn& c) {
  while (c.Pending() > 0) {
    ssize_t n = ::send(c.fd, c.out.data() + c.out_pos, c.Pending(), MSG_NOSIGNAL);
    if (n > 0) {
      c.out_pos += static_cast<size_t>(n);
      c.last_progress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  if (c.out_pos == c.out.size()) {
    c.out.clear();
    c.out_pos = 0;
  } else if (c.out_pos > kOutputLimit) {
    c.out.erase(c.out.begin(), c.out.begin() + static_cast<long>(c.out_pos));
    c.out_pos = 0;
  }
  return true;
}

void TServerLoop::UpdateInterest(TConn& c) {
  if (c.dead) return;
  uint32_t want = 0;
  // Reading is wanted unless a login is pending, output is over the limit, or the input buffer is
  // full.
  if (!c.waiting && c.Pending() <= kOutputLimit && c.Unparsed() < kInputLimit) want |= EPOLLIN;
  if (c.Pending() > 0) want |= EPOLLOUT;
  if (want == c.events) return;
  epoll_event ev{};
  ev.events = want;
  ev.data.fd = c.fd;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, c.fd, &ev);
  c.events = want;
}

// Marks the connection and queues it; the real close happens at the end of Run's batch. A second
// call does nothing.
void TServerLoop::Close(int fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end() || it->second->dead) return;
  it->second->dead = true;
  doomed_.push_back(fd);
}

void TServerLoop::CheckTimeouts() {
  Clock::time_point now = Clock::now();
  for (auto& [fd, c] : conns_) {
    if (c->dead) continue;
    // A connection holding a partial request, unparsed bytes or unsent output is closed if nothing
    // moved for stall_timeout. Otherwise one not logged in is closed after login_timeout, unless
    // its login is being answered.
    bool midway = c->assembling || c->Unparsed() > 0 || c->Pending() > 0;
    if (midway && now - c->last_progress > settings_.stall_timeout) {
      Close(fd);
    } else if (!c->waiting && !core_.LoggedIn(c->id) &&
               now - c->connected_at > settings_.login_timeout) {
      Close(fd);
    }
  }
  // Addresses quiet for long start afresh.
  std::erase_if(failures_, [&](const auto& kv) {
    // An entry is forgotten only once its wait is also over, so forgetting never cuts a parked
    // login's delay short.
    return now - kv.second.last > settings_.forget_failures && now >= kv.second.next_allowed;
  });
}

// ---- logging in ----------------------------------------------------------------------------

namespace {

// A user name as it may go into the log: printable, at most 40 bytes.
std::string Printable(std::string_view text) {
  std::string out;
  // Control bytes and DEL become '?'; bytes from 0x80 up pass unchanged.
  for (unsigned char ch : text.substr(0, 40)) out.push_back(ch < 0x20 || ch == 0x7F ? '?' : static_cast<char>(ch));
  return out;
}

}  // namespace

// The first free_login_failures failures cost nothing, then each further one doubles the delay up
// to the cap. Example: free 3, first 500 ms, max 8000 ms gives 4 failures → 500, 5 → 1000, 9 →
// 8000.
std::chrono::milliseconds TServerLoop::DelayAfter(int failures) const {
  const int over = failures - settings_.free_login_failures;
  if (over <= 0) return std::chrono::milliseconds(0);
  std::chrono::milliseconds d = settings_.first_login_delay;
  for (int i = 1; i < over && d < settings_.max_login_delay; ++i) d *= 2;
  return std::min(d, settings_.max_login_delay);
}

// resume is true when the login is answered later (woken or checked), so FinishLogin must restart
// reading itself. waiting is set first so ProcessInput stops after this packet.
void TServerLoop::StartLogin(TConn& c, bool resume) {
  c.waiting = true;
  c.parked = false;
  const Clock::time_point now = Clock::now();
  if (auto it = failures_.find(c.peer); it != failures_.end() && now < it->second.next_allowed) {
    // Its address has failed too often lately: this login waits its turn, and nothing else
    // of this connection is read meanwhile.
    c.parked = true;
    c.parked_until = it->second.next_allowed;
    UpdateInterest(c);
    return;
  }
  bool malformed = false;
  TLoginAttempt attempt = core_.BeginLogin(c.login_payload, malformed);
  // A malformed payload, or a login needing no password check, is answered at once.
  if (malformed || !attempt.needs_check) {
    FinishLogin(c, attempt, malformed, resume);
    return;
  }
  {
    std::lock_guard lock(jobs_mutex_);
    // The job carries fd and id so its result is matched only to the same connection.
    jobs_.push_back({c.fd, c.id, std::move(attempt)});
    // At most two checks at a time: each takes a few tens of megabytes for a moment.
    if (workers_.size() < 2 && workers_.size() < jobs_.size()) {
      workers_.emplace_back([this] {
        for (;;) {
          TLoginJob job;
          {
            std::unique_lock wait(jobs_mutex_);
            jobs_cv_.wait(wait, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
          }
          // Runs outside jobs_mutex_, so the loop can queue more jobs meanwhile.
          TServerCore::CheckLoginPassword(job.attempt);
          {
            std::lock_guard done(jobs_mutex_);
            if (stopping_) return;
            done_.push_back(std::move(job));
          }
          // Eventfd writes add up, so a single read in LoginsChecked accounts for every finished
          // job.
          uint64_t one = 1;
          [[maybe_unused]] ssize_t n = ::write(done_fd_, &one, sizeof one);
        }
      });
    }
  }
  jobs_cv_.notify_one();
  UpdateInterest(c);
}

void TServerLoop::LoginsChecked() {
  uint64_t count = 0;
  // Clears the eventfd counter; the finished jobs themselves are taken from done_ under the lock.
  [[maybe_unused]] ssize_t n = ::read(done_fd_, &count, sizeof count);
  std::vector<TLoginJob> done;
  {
    std::lock_guard lock(jobs_mutex_);
    done.swap(done_);
  }
  for (TLoginJob& job : done) {
    auto it = conns_.find(job.fd);
    // The connection may be gone meanwhile (and its descriptor taken by another).
    if (it == conns_.end() || it->second->dead || it->second->id != job.id) continue;
    FinishLogin(*it->second, job.attempt, false, true);
  }
}

// Due connections are collected first, then looked up again before StartLogin. StartLogin checks
// the failures again and may park the login anew.
void TServerLoop::WakeParked() {
  const Clock::time_point now = Clock::now();
  std::vector<int> due;
  for (const auto& [fd, c] : conns_) {
    if (c->parked && !c->dead && now >= c->parked_until) due.push_back(fd);
  }
  for (int fd : due) {
    auto it = conns_.find(fd);
    if (it == conns_.end() || it->second->dead) continue;
    // Its turn has come (unless its address failed again meanwhile: then it waits on).
    StartLogin(*it->second, true);
  }
}

void TServerLoop::FinishLogin(TConn& c, TLoginAttempt& attempt, bool malformed, bool resume) {
  bool wrong = false;
  // A malformed login gets a default reply, and only the core's FinishLogin can report a wrong
  // password.
  TReply reply = malformed ? TReply() : core_.FinishLogin(c.id, attempt, &wrong);
  if (wrong) {
    CountFailure(c, attempt.user);
  } else if (attempt.admin && !reply.Refused() && (reply.Param & 0xFF) != 0) {
    failures_.erase(c.peer);  // the administrator has proved the password from there
  }
  c.waiting = false;
  c.parked = false;
  c.login_payload.clear();
  const TPacketHeader answered = c.first;
  // c.first is swapped so the reply echoes the login's header, then restored.
  c.first = c.login_header;
  SendReply(c, std::move(reply));
  c.first = answered;
  // Answered at once, the login goes back to the reading it came from; answered later, what
  // arrived meanwhile is read now.
  if (!resume) return;
  if (!ProcessInput(c)) {
    Close(c.fd);
    return;
  }
  UpdateInterest(c);
}

// A streak quiet for longer than forget_failures starts again from one. Each failure and any
// resulting wait is logged to stderr.
void TServerLoop::CountFailure(const TConn& c, const std::string& user) {
  const Clock::time_point now = Clock::now();
  TFailures& f = failures_[c.peer];
  if (f.count > 0 && now - f.last > settings_.forget_failures) f = TFailures{};
  ++f.count;
  f.last = now;
  const std::chrono::milliseconds delay = DelayAfter(f.count);
  f.next_allowed = now + delay;
  std::fprintf(stderr, "tavisk-server: failed login as \"%s\" from %s (%d in a row)", Printable(user).c_str(),
               c.peer_text.c_str(), f.count);
  if (delay.count() > 0) {
    std::fprintf(stderr, "; logins from %s wait %lld ms", c.peer_text.c_str(),
                 static_cast<long long>(delay.count()));
  }
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void TServerLoop::MakeRoomForLogin(uint32_t new_peer) {
  // Candidates: connections not logged in and not in the middle of a login. What they sent
  // meanwhile is read first: the ones already gone or speaking nonsense close by themselves,
  // and the others' requests are answered.
  auto candidate = [&](const TConn& c) { return !c.dead && !c.waiting && !core_.LoggedIn(c.id); };
  std::vector<TConn*> pending;
  for (const auto& [fd, c] : conns_) {
    if (candidate(*c)) pending.push_back(c.get());
  }
  for (TConn* c : pending) {
    if (!c->dead) OnReadable(*c);
  }
  // Reading may have logged some connections in or closed them; if that brought the count under
  // the limit, nothing is evicted.
  size_t left = 0;
  for (const auto& [fd, c] : conns_) {
    if (!c->dead && !core_.LoggedIn(c->id)) ++left;
  }
  if (left < settings_.max_waiting_logins) return;
  // The address that holds most of them gives one up: first one that never had a request
  // answered (it does not even speak the protocol), else its oldest.
  std::unordered_map<uint32_t, size_t> per_peer;
  for (const auto& [fd, c] : conns_) {
    if (candidate(*c)) ++per_peer[c->peer];
  }
  // Starting from the new connection's address means another address must hold strictly more
  // candidates to be chosen, so ties fall on the newcomer's address.
  uint32_t heaviest = new_peer;
  size_t most = per_peer.count(new_peer) ? per_peer[new_peer] : 0;
  for (const auto& [peer, n] : per_peer) {
    if (n > most) {
      most = n;
      heaviest = peer;
    }
  }
  TConn* oldest = nullptr;
  for (const auto& [fd, c] : conns_) {
    if (c->peer != heaviest || !candidate(*c)) continue;
    // Prefers one never answered over one answered, and among equals the earliest connected.
    if (!oldest || (oldest->answered && !c->answered) ||
        (oldest->answered == c->answered && c->connected_at < oldest->connected_at)) {
      oldest = c.get();
    }
  }
  if (!oldest) return;
  const Clock::time_point now = Clock::now();
  // The note is printed at most once every 10 seconds, however many evictions happen.
  if (now - last_eviction_note_ > std::chrono::seconds(10)) {
    last_eviction_note_ = now;
    std::fprintf(stderr,
                 "tavisk-server: too many connections waiting to log in; closing the oldest "
                 "of %s\n",
                 oldest->peer_text.c_str());
    std::fflush(stderr);
  }
  Close(oldest->fd);
}

}  // namespace orv::srv
