// The reply reader: any bytes arriving on the connection after a request. The first input
// byte is not sent: with bit 0 set, the request code of every whole packet is made the one
// the request carried (so the rest of the reply gets read); the rest is the stream.
#include <cstdlib>

#include "fuzz_support.h"
#include "reply_pipe.h"
#include "requests/request_codes.h"
#include "requests/transport.h"

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  TransportSettings().io_timeout_ms = 1000;
  TransportSettings().spill_directory = fuzz::ScratchSubdir("Temp");
  if (fuzz::WantSeeds()) {
    TPacketHeader h;
    h.RequestCode = rq::kGetDBInfo;
    std::string small = "\x01";
    std::string large(3000, 'x');
    for (const std::string* d : {&small, &large}) {
      std::vector<uint8_t> seed{1};
      std::vector<uint8_t> packets = fuzz::ReplyPackets(h, *d);
      seed.insert(seed.end(), packets.begin(), packets.end());
      fuzz::WriteSeed("reply-" + std::to_string(d->size()), seed);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > fuzz::ReplyPipe::kBufferBytes / 2) return 0;
  std::vector<uint8_t> stream(data + 1, data + size);
  const uint16_t code = rq::kGetDBInfo;
  if (data[0] & 1) {
    for (size_t off = 0; off + kPacketSize <= stream.size(); off += kPacketSize) {
      stream[off + 12] = static_cast<uint8_t>(code);
      stream[off + 13] = static_cast<uint8_t>(code >> 8);
    }
  }
  fuzz::ReplyPipe pipe;
  if (!pipe.Say(stream.data(), stream.size())) return 0;
  TRequestRec rec;
  rec.RequestCode = code;
  rec.Param = 1;
  if (Transact(pipe.client(), 7, rec, nullptr)) {
    if (rec.RequestCode != code) std::abort();
    if (rec.Data) {
      uint32_t total = rec.Data->TotalLength();
      if (total > TransportSettings().max_reply_bytes) std::abort();
      // Read it all back, as an operation would.
      TReplyReader reader(rec.Data.get());
      std::vector<uint8_t> chunk(4096);
      while (reader.Remaining() > 0 && !reader.Short()) {
        uint32_t n = std::min<uint32_t>(reader.Remaining(), 4096);
        reader.ReadBytes(chunk.data(), n);
      }
      if (reader.Short()) std::abort();
    }
  }
  return 0;
}
