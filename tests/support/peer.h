#pragma once
// A scripted server on a real loopback socket, for tests and benchmarks of the client.
// It listens on 127.0.0.1 with a free port, accepts one connection on its own thread and
// runs the script on it; the script reads requests and writes replies packet by packet,
// so it can also misbehave on purpose (wrong lengths, packets out of order, hang-ups).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "requests/packet.h"

namespace orv::test {

struct PeerRequest {
  TPacketHeader header;                 // of the first packet
  std::vector<TPacketHeader> packets;   // every packet's header, in arrival order
  std::vector<uint8_t> payload;
};

struct PeerReply {
  uint16_t RequestCode = 0;
  uint16_t Param = 0;
  uint32_t LongParam = 0;
  uint16_t ExtraParam = 0;
  uint16_t r_ReplyCode = 0;
  std::vector<uint8_t> data;
};

class PeerConnection {
 public:
  explicit PeerConnection(int fd) : fd_(fd) {}
  int fd() const { return fd_; }

  bool SendRegistration(uint32_t connection_id, uint8_t value = 1, uint16_t registered = 1);
  // Reads one whole request (all its packets). Empty on a closed connection or time-out.
  std::optional<PeerRequest> ReadRequest(int timeout_ms = 20000);
  // Sends a reply; `order` lists the packet indexes in the order to send them (all by
  // default, ascending).
  bool SendReply(const PeerReply& reply, const std::vector<uint16_t>& order = {});
  // A reply that answers `request` with the given values.
  bool Answer(const PeerRequest& request, uint16_t param = 0, uint32_t long_param = 0,
              std::vector<uint8_t> data = {}, uint16_t reply_code = 0);
  bool Refuse(const PeerRequest& request, uint16_t error, uint32_t long_param = 0,
              std::vector<uint8_t> data = {});
  bool SendRaw(const void* bytes, size_t n);
  // Packets of a reply, before sending (to damage them).
  static std::vector<std::vector<uint8_t>> BuildPackets(const PeerReply& reply);
  void Close();

 private:
  int fd_;
};

class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(PeerConnection&)> script);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  uint16_t port() const { return port_; }
  // Waits until the script has run to its end.
  void Join();

 private:
  platform::SocketHandle listener_;
  uint16_t port_ = 0;
  std::thread thread_;
};

// A database-list record as the server sends it in reply to 0001h.
struct PeerDBRecord {
  uint16_t value1;
  uint16_t id;
  uint8_t parent;
  std::string name1;
  std::string name2;
};
std::vector<uint8_t> EncodeDBList(const std::vector<PeerDBRecord>& records);

}  // namespace orv::test
