#pragma once
// The 534-byte packet that carries every request and reply: a 26-byte header and a
// 508-byte data area. All header fields are little-endian.
//
//   offset size field          request                        reply
//   0      4    LongParam      second parameter               second reply value /
//                                                             registration: connection id
//   4      4    TotalLength    payload length                 reply data length
//   8      4    ConnectionID   id given at registration       -
//   12     2    RequestCode    request code                   echoed code
//   14     2    Sequence       request counter                -
//   16     2    Param          first parameter                first value or error number /
//                                                             registration: value (low byte)
//   18     2    PacketCount    packets of this request        packets of this reply
//   20     2    PacketIndex    0, 1, 2, ...                   this packet's position
//   22     2    r_ReplyCode    database-list version          0 = success /
//                                                             registration: non-zero = ok
//   24     2    ExtraParam     third parameter                echoed
//   26     508  data           payload bytes index*508 on     reply bytes index*508 on

#include <cstddef>
#include <cstdint>

#include "platform/byte_order.h"

namespace orv {

constexpr size_t kPacketSize = 534;
constexpr size_t kPacketHeaderSize = 26;
constexpr size_t kPacketDataSize = 508;

// The most data one request or reply can carry: the packet count travels in 16 bits.
constexpr uint32_t kMaxPacketCount = 65535;
constexpr uint32_t kMaxTransferLength = kMaxPacketCount * kPacketDataSize;

struct TPacketHeader {
  uint32_t LongParam = 0;
  uint32_t TotalLength = 0;
  uint32_t ConnectionID = 0;
  uint16_t RequestCode = 0;
  uint16_t Sequence = 0;
  uint16_t Param = 0;
  uint16_t PacketCount = 0;
  uint16_t PacketIndex = 0;
  uint16_t r_ReplyCode = 0;
  uint16_t ExtraParam = 0;

  void EncodeTo(uint8_t* p) const {
    PutU32(p + 0, LongParam);
    PutU32(p + 4, TotalLength);
    PutU32(p + 8, ConnectionID);
    PutU16(p + 12, RequestCode);
    PutU16(p + 14, Sequence);
    PutU16(p + 16, Param);
    PutU16(p + 18, PacketCount);
    PutU16(p + 20, PacketIndex);
    PutU16(p + 22, r_ReplyCode);
    PutU16(p + 24, ExtraParam);
  }

  static TPacketHeader DecodeFrom(const uint8_t* p) {
    TPacketHeader h;
    h.LongParam = GetU32(p + 0);
    h.TotalLength = GetU32(p + 4);
    h.ConnectionID = GetU32(p + 8);
    h.RequestCode = GetU16(p + 12);
    h.Sequence = GetU16(p + 14);
    h.Param = GetU16(p + 16);
    h.PacketCount = GetU16(p + 18);
    h.PacketIndex = GetU16(p + 20);
    h.r_ReplyCode = GetU16(p + 22);
    h.ExtraParam = GetU16(p + 24);
    return h;
  }
};

// Packets needed for `total` bytes of data: 1 for none, else ceil(total / 508).
// The result may exceed kMaxPacketCount; such a transfer cannot be expressed.
constexpr uint32_t PacketsFor(uint32_t total) {
  return total == 0 ? 1 : (total - 1) / kPacketDataSize + 1;
}

}  // namespace orv
