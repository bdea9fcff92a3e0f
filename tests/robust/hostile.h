#pragma once
// A server that answers a client's request with a broken reply of one kind: each class of
// damage a reply can have on the wire, and the ones a peer can do in time.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "requests/packet.h"
#include "support/peer.h"

namespace orv::test {

enum class Hostile {
  kWrongCode,        // the reply answers another request
  kWrongCount,       // the packet count does not fit the length
  kIndexOutOfRange,  // a packet index beyond the count
  kRepeatedIndex,    // the same packet twice
  kLengthPastCap,    // a length past what the client takes
  kTruncatedData,    // a sound reply whose data stops short of what the request needs
  kClosedMidReply,   // the first packet of several, then the connection closed
  kHangUp,           // the request read, the connection closed
  kGarbage,          // bytes that are no packet, then closed
  kSlowDrip,         // a long reply a few bytes at a time
  kNoReply,          // the request read, nothing said, the connection kept open
};

inline const char* HostileName(Hostile h) {
  switch (h) {
    case Hostile::kWrongCode: return "wrong code";
    case Hostile::kWrongCount: return "wrong count";
    case Hostile::kIndexOutOfRange: return "index out of range";
    case Hostile::kRepeatedIndex: return "repeated index";
    case Hostile::kLengthPastCap: return "length past the cap";
    case Hostile::kTruncatedData: return "truncated data";
    case Hostile::kClosedMidReply: return "closed mid-reply";
    case Hostile::kHangUp: return "hang-up";
    case Hostile::kGarbage: return "garbage";
    case Hostile::kSlowDrip: return "slow drip";
    case Hostile::kNoReply: return "no reply";
  }
  return "?";
}

// The classes a console command meets without waiting for its time-out.
inline const std::vector<Hostile>& QuickHostiles() {
  static const std::vector<Hostile> all = {
      Hostile::kWrongCode,     Hostile::kWrongCount,     Hostile::kIndexOutOfRange,
      Hostile::kRepeatedIndex, Hostile::kLengthPastCap,  Hostile::kTruncatedData,
      Hostile::kClosedMidReply, Hostile::kHangUp,        Hostile::kGarbage};
  return all;
}

// Answers `request` as `h` says. False when the connection is to be given up (closed).
inline bool Misbehave(PeerConnection& c, const PeerRequest& request, Hostile h) {
  PeerReply reply;
  reply.RequestCode = request.header.RequestCode;
  reply.Param = 1;
  reply.LongParam = 1;
  reply.data.assign(1200, 0x01);  // three packets
  auto packets = PeerConnection::BuildPackets(reply);
  auto send = [&c](const std::vector<uint8_t>& p) { return c.SendRaw(p.data(), p.size()); };
  switch (h) {
    case Hostile::kWrongCode:
      reply.RequestCode = static_cast<uint16_t>(request.header.RequestCode + 1);
      c.SendReply(reply);
      return true;
    case Hostile::kWrongCount:
      for (auto& p : packets) PutU16(p.data() + 18, 2);
      for (auto& p : packets) send(p);
      return true;
    case Hostile::kIndexOutOfRange:
      PutU16(packets[1].data() + 20, 9);
      for (auto& p : packets) send(p);
      return true;
    case Hostile::kRepeatedIndex:
      send(packets[0]);
      send(packets[0]);
      send(packets[1]);
      return true;
    case Hostile::kLengthPastCap:
      PutU32(packets[0].data() + 4, 0xFFFFFF00u);
      PutU16(packets[0].data() + 18, 0xFFFF);
      send(packets[0]);
      return true;
    case Hostile::kTruncatedData:
      // Counts and lengths at their largest, then nothing behind them.
      c.Answer(request, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF});
      return true;
    case Hostile::kClosedMidReply:
      send(packets[0]);
      c.Close();
      return false;
    case Hostile::kHangUp:
      c.Close();
      return false;
    case Hostile::kGarbage: {
      std::vector<uint8_t> junk(kPacketSize * 2);
      uint32_t x = 12345;
      for (auto& b : junk) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
      send(junk);
      c.Close();
      return false;
    }
    case Hostile::kSlowDrip: {
      // Far slower than any real link: 8 bytes every 20 ms of a reply of six packets, which
      // would take 8 s to arrive whole.
      reply.data.assign(3000, 0x01);
      std::vector<uint8_t> all;
      for (auto& p : PeerConnection::BuildPackets(reply)) all.insert(all.end(), p.begin(), p.end());
      for (size_t i = 0; i < all.size(); i += 8) {
        if (!c.SendRaw(all.data() + i, std::min<size_t>(8, all.size() - i))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return true;
    }
    case Hostile::kNoReply:
      return true;
  }
  return true;
}

}  // namespace orv::test
