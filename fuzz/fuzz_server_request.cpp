// The stand-in server's handling of one request from a logged-in administrator: the packet
// header's fields and the payload come from the input (26 header bytes, then the payload).
// Path separators in the payload are blanked so that no request can name a directory
// outside the server's scratch root.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core.h"
#include "fuzz_support.h"
#include "requests/request_codes.h"

using namespace orv;

namespace {

srv::TServerCore* g_core = nullptr;
uint32_t g_conn = 0;

void Login() {
  std::vector<uint8_t> payload;
  const std::string name = "ADMINISTRATOR";
  payload.push_back(static_cast<uint8_t>(name.size()));
  payload.insert(payload.end(), name.begin(), name.end());
  payload.push_back(0);
  TPacketHeader h;
  h.RequestCode = rq::kLogin;
  h.Param = 0x0702;
  (void)g_core->Handle(g_conn, h, payload);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  srv::TCoreConfig config;
  config.root = fuzz::ScratchSubdir("server");
  config.demo = true;
  std::string error;
  static std::unique_ptr<srv::TServerCore> core = srv::TServerCore::Open(config, &error);
  if (!core) std::abort();
  g_core = core.get();
  g_conn = g_core->Connect();
  Login();
  if (fuzz::WantSeeds()) {
    for (uint16_t code : {rq::kDBList, rq::kGetDBInfo, rq::kGetAccessSchemes, rq::kGetUserInfo,
                          rq::kGetWordList, rq::kGetTextBankList, rq::kGetImportFieldTable,
                          rq::kSetCenterNames, rq::kAddTextBank, rq::kSaveWordList}) {
      std::vector<uint8_t> seed(kPacketHeaderSize);
      TPacketHeader h;
      h.RequestCode = code;
      h.LongParam = 1;
      h.PacketCount = 1;
      h.EncodeTo(seed.data());
      for (int b : {3, 97, 98, 99, 3, 120, 121, 122, 0, 1}) seed.push_back(static_cast<uint8_t>(b));
      fuzz::WriteSeed("request-" + std::to_string(code), seed);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPacketHeaderSize) return 0;
  TPacketHeader h = TPacketHeader::DecodeFrom(data);
  std::vector<uint8_t> payload(data + kPacketHeaderSize, data + size);
  std::replace(payload.begin(), payload.end(), uint8_t{'/'}, uint8_t{'_'});
  std::replace(payload.begin(), payload.end(), uint8_t{'\\'}, uint8_t{'_'});
  if (!g_core->LoggedIn(g_conn)) Login();
  srv::TReply r = g_core->Handle(g_conn, h, payload);
  if (r.data.size() > kMaxTransferLength) std::abort();
  return 0;
}
