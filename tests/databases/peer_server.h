#pragma once
// A scripted stand-in for a server whose replies go wrong on purpose (cut off, refused,
// never sent), for the database commands: the registration, the identity and the login of
// a console command, and the database list of a few databases.

#include <cstdint>
#include <string>
#include <vector>

#include "requests/request_rec.h"
#include "support/peer.h"

namespace orv::test {

constexpr uint32_t kPeerConnectionId = 0x00C0FFEE;

inline std::vector<PeerDBRecord> PeerDatabases(size_t count) {
  std::vector<PeerDBRecord> list;
  for (size_t i = 1; i <= count; ++i) {
    list.push_back({0, static_cast<uint16_t>(i), 0, "DATABASE " + std::to_string(i), "d"});
  }
  return list;
}

// The first packet of a reply that needs several, then the connection closed.
inline void SendCutOff(PeerConnection& c, const PeerRequest& request,
                       const std::vector<uint8_t>& data, uint16_t param) {
  PeerReply reply;
  reply.RequestCode = request.header.RequestCode;
  reply.Param = param;
  reply.LongParam = 1;
  reply.data = data;
  auto packets = PeerConnection::BuildPackets(reply);
  c.SendRaw(packets.front().data(), packets.front().size());
  c.Close();
}

// Registration, identity (a network server) and a successful login, as orvane-cli asks
// them; false when the client went away.
inline bool ServeConsoleLogin(PeerConnection& c) {
  c.SendRegistration(kPeerConnectionId, 1);
  auto identity = c.ReadRequest();
  if (!identity) return false;
  TPayloadWriter w;
  w.ShortStr("Broken Server").ShortStr("").ShortStr("BROKEN").Byte(1).Byte(0).Word(0x0702);
  c.Answer(*identity, 0, 0, w.Take());
  auto login = c.ReadRequest();
  if (!login) return false;
  return c.Answer(*login, 0x0001);
}

}  // namespace orv::test
