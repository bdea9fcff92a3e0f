// The receive buffer and the reading routines, without a network.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/files.h"
#include "requests/packet.h"
#include "requests/request_rec.h"
#include "support/diagnostics_capture.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

// Fills a buffer with `bytes`, storing the packets in the given order (ascending when
// empty).
std::unique_ptr<TReceiveBuffer> Fill(const std::vector<uint8_t>& bytes, const std::string& dir,
                                     std::vector<uint32_t> order = {}) {
  auto buf = TReceiveBuffer::Create(static_cast<uint32_t>(bytes.size()), dir);
  if (!buf) return nullptr;
  uint32_t count = PacketsFor(static_cast<uint32_t>(bytes.size()));
  if (order.empty()) {
    for (uint32_t i = 0; i < count; ++i) order.push_back(i);
  }
  for (uint32_t i : order) {
    uint8_t area[kPacketDataSize] = {};
    size_t off = size_t{i} * kPacketDataSize;
    std::memcpy(area, bytes.data() + off, std::min(kPacketDataSize, bytes.size() - off));
    EXPECT_TRUE(buf->StorePacket(i, area));
  }
  EXPECT_TRUE(buf->Flush());
  return buf;
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return v;
}

TEST(ReceiveBuffer, StaysInMemoryUpToTheWindowAndSpillsBeyond) {
  TempDir dir;
  for (uint32_t size : {350000u, 350001u}) {
    auto bytes = Pattern(size);
    auto buf = Fill(bytes, dir.path());
    ASSERT_TRUE(buf);
    EXPECT_EQ(buf->Spilled(), size > 350000u) << size;
    std::vector<uint8_t> back(size);
    // Read back in odd pieces that straddle window and packet boundaries.
    for (uint32_t pos = 1; pos <= size;) {
      uint32_t n = std::min<uint32_t>(size - pos + 1, 12345);
      ASSERT_TRUE(buf->CopyOut(pos, n, back.data() + pos - 1));
      pos += n;
    }
    EXPECT_EQ(back, bytes) << size;
  }
}

TEST(ReceiveBuffer, OutOfOrderPacketsLandInPlaceAcrossWindows) {
  TempDir dir;
  auto bytes = Pattern(1200000);  // four windows' worth
  uint32_t count = PacketsFor(static_cast<uint32_t>(bytes.size()));
  std::vector<uint32_t> order;
  // Interleave from both ends, so the window moves back and forth.
  for (uint32_t lo = 0, hi = count - 1; lo <= hi; ++lo, --hi) {
    order.push_back(hi);
    if (lo != hi) order.push_back(lo);
    if (hi == 0) break;
  }
  auto buf = Fill(bytes, dir.path(), order);
  ASSERT_TRUE(buf);
  std::vector<uint8_t> back(bytes.size());
  TReplyReader r(buf.get());
  ASSERT_TRUE(r.ReadBytes(back.data(), back.size()));
  EXPECT_EQ(back, bytes);
}

TEST(ReceiveBuffer, SpillTakesTheFirstFreeNameAndRemovesItsFile) {
  TempDir dir;
  {
    std::ofstream(dir / "RCVB1.T") << "someone else's";
  }
  {
    auto buf = Fill(Pattern(400000), dir.path());
    ASSERT_TRUE(buf);
    EXPECT_EQ(buf->SpillPath(), dir / "RCVB2.T");
    EXPECT_TRUE(platform::FileExists(dir / "RCVB2.T"));
  }
  EXPECT_FALSE(platform::FileExists(dir / "RCVB2.T"));
  std::error_code ec;
  auto other = platform::ReadWholeFile(dir / "RCVB1.T", ec);
  ASSERT_TRUE(other);
  EXPECT_EQ(std::string(other->begin(), other->end()), "someone else's");
}

TEST(ReceiveBuffer, MissingWorkDirectoryIsCreatedAndNoNameMeansFailure) {
  TempDir dir;
  auto buf = Fill(Pattern(350001), dir / "Temp");
  ASSERT_TRUE(buf);
  EXPECT_EQ(buf->SpillPath(), dir / "Temp/RCVB1.T");
  buf.reset();

  // A path that cannot be a directory: no spill file, a diagnostic, no buffer.
  std::ofstream(dir / "plainfile") << "x";
  DiagnosticsCapture diags;
  EXPECT_FALSE(TReceiveBuffer::Create(350001, dir / "plainfile"));
  EXPECT_TRUE(diags.Contains("Could not make receive temporary file"));
}

TEST(ReplyReader, ReadsFieldsAndRefusesToReadPastTheEnd) {
  TempDir dir;
  // word 0x0102, long 0x03040506, a 70-character string read into a 60-character field,
  // then a byte that must still come from the right place.
  std::vector<uint8_t> bytes = {0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 70};
  for (int i = 0; i < 70; ++i) bytes.push_back(static_cast<uint8_t>('A' + i % 26));
  bytes.push_back(0xEE);
  auto buf = Fill(bytes, dir.path());
  TReplyReader r(buf.get());
  EXPECT_EQ(r.ReadWord(), 0x0102);
  EXPECT_EQ(r.ReadLong(), 0x03040506u);
  std::string s = r.ReadShortStr(60);
  EXPECT_EQ(s.size(), 60u);
  EXPECT_EQ(s.substr(0, 3), "ABC");
  EXPECT_EQ(r.ReadByte(), 0xEE);  // the last byte of the reply
  EXPECT_FALSE(r.Short());

  uint8_t dst[2] = {0x55, 0x55};
  EXPECT_FALSE(r.ReadBytes(dst, 1));
  EXPECT_EQ(dst[0], 0x55);
  EXPECT_TRUE(r.Short());
  // The flag is sticky: nothing reads after a short read.
  EXPECT_EQ(r.ReadByte(), 0);
}

TEST(ReplyReader, AStringWhoseLengthOverrunsTheReplyIsShort) {
  TempDir dir;
  auto buf = Fill({10, 'a', 'b'}, dir.path());
  TReplyReader r(buf.get());
  EXPECT_EQ(r.ReadShortStr(255), "");
  EXPECT_TRUE(r.Short());

  TReplyReader none(nullptr);
  EXPECT_FALSE(none.HasData());
  EXPECT_EQ(none.ReadWord(), 0);
  EXPECT_TRUE(none.Short());
}

TEST(RequestData, PacketsOfAPayload) {
  struct Case {
    size_t length;
    uint16_t packets;
    size_t last_packet_bytes;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {508, 1, 508}, {509, 2, 1}, {65535, 130, 65535 - 129 * 508}};
  for (const auto& c : cases) {
    auto d = TRequestData::Make(std::vector<uint8_t>(c.length, 1));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->PacketCount(), c.packets) << c.length;
    EXPECT_EQ(d->Packet(static_cast<uint16_t>(c.packets - 1)).size(), c.last_packet_bytes);
  }
  EXPECT_FALSE(TRequestData::Make(std::vector<uint8_t>(65536)));
}

}  // namespace
}  // namespace orv::test
