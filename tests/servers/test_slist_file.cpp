// SLIST.DAT read and written byte for byte; damaged files; ValidIPText.
#include <gtest/gtest.h>

#include <cerrno>

#include "servers/slist_file.h"
#include "slist_bytes.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

TEST(SListFile, ReadsAndWritesEveryKindByteForByte) {
  TempDir dir;
  const std::string path = dir / "SLIST.DAT";
  // One record of each handled kind and one unknown kind, with different reserved fill bytes, so
  // any byte the reader or writer alters shows up in the comparison.
  const auto bytes = Concat({
      SListSignatureBytes(),
      SListRecordBytes(3, "Central Library", "\x91\x92\x93", "LIBSRV", {192, 168, 1, 20}, 2050),
      SListRecordBytes(0, "Old IPX", "", "NW1", {9, 9, 9, 9}, 77, 0xAB),
      SListRecordBytes(7, "Future", "x", "?", {1, 2, 3, 4}, 1, 0x5C),
  });
  WriteBytes(path, bytes);

  TSListContents c = ReadSListFile(path);
  ASSERT_EQ(c.status, TSListReadStatus::kOk);
  ASSERT_EQ(c.records.size(), 3u);
  // trailing holds bytes after the last whole record; there are none here.
  EXPECT_TRUE(c.trailing.empty());
  EXPECT_EQ(RecordKind(c.records[0]), 3);
  EXPECT_EQ(RecordNameE(c.records[0]), "Central Library");
  EXPECT_EQ(RecordNameF(c.records[0]), "\x91\x92\x93");
  EXPECT_EQ(RecordServerName(c.records[0]), "LIBSRV");
  EXPECT_EQ(RecordIP(c.records[0]), (platform::IPv4Address{192, 168, 1, 20}));
  EXPECT_EQ(RecordPort(c.records[0]), 2050);
  EXPECT_EQ(RecordKind(c.records[2]), 7);

  std::error_code ec;
  // Writing the records just read back must reproduce the file exactly; a failure is reported
  // through ec.
  ASSERT_TRUE(WriteSListFile(path, c.records, c.trailing, ec)) << ec.message();
  EXPECT_EQ(ReadBytes(path), bytes);
}

TEST(SListFile, MissingFileIsCreatedWithTheSignatureOnly) {
  TempDir dir;
  const std::string path = dir / "SLIST.DAT";
  TSListContents c = ReadSListFile(path);
  // A missing file is created holding just the signature.
  EXPECT_EQ(c.status, TSListReadStatus::kCreated);
  EXPECT_TRUE(c.records.empty());
  EXPECT_EQ(ReadBytes(path), SListSignatureBytes());

  // A directory that does not exist: nothing can be created.
  TSListContents none = ReadSListFile(dir / "no/such/dir/SLIST.DAT");
  // The directory is missing, so the file cannot be created.
  EXPECT_EQ(none.status, TSListReadStatus::kCreateFailed);
}

TEST(SListFile, DamagedSignatureIsReportedAndTheFileLeftAlone) {
  const std::vector<uint8_t> sig = SListSignatureBytes();
  // Every case must give kBadSignature with no records and leave the file unchanged. The last case
  // has the right length but 00h where 1Ah belongs, followed by a valid record.
  const std::vector<std::vector<uint8_t>> damaged = {
      {},                    // empty
      {'T', 'I', 'M', 'U'},  // too short
      Concat({{'t'}, std::vector<uint8_t>(sig.begin() + 1, sig.end())}),  // one byte off
      Concat({std::vector<uint8_t>(sig.begin(), sig.end() - 1), {0x00},
              SListRecordBytes(3, "A", "", "", {1, 1, 1, 1}, 1)}),  // no 1Ah
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    TempDir dir;
    const std::string path = dir / "SLIST.DAT";
    WriteBytes(path, damaged[i]);
    TSListContents c = ReadSListFile(path);
    EXPECT_EQ(c.status, TSListReadStatus::kBadSignature) << "case " << i;
    EXPECT_TRUE(c.records.empty()) << "case " << i;
    EXPECT_EQ(ReadBytes(path), damaged[i]) << "case " << i;
  }
}

TEST(SListFile, UnreadableFileGivesTheSystemErrorNumber) {
  TempDir dir;
  const std::string path = dir / "SLIST.DAT";
  std::error_code ec;
  std::filesystem::create_directory(path, ec);
  TSListContents c = ReadSListFile(path);
  EXPECT_EQ(c.status, TSListReadStatus::kOpenFailed);
  // Opening a directory fails, and its errno is passed on.
  EXPECT_EQ(c.error_number, EISDIR);
}

TEST(SListFile, PartialTrailingRecordIsNotARecordButIsKept) {
  TempDir dir;
  const std::string path = dir / "SLIST.DAT";
  const auto record = SListRecordBytes(3, "A", "", "S", {10, 0, 0, 1}, 300);
  const std::vector<uint8_t> partial(100, 0x33);
  WriteBytes(path, Concat({SListSignatureBytes(), record, partial}));
  TSListContents c = ReadSListFile(path);
  ASSERT_EQ(c.status, TSListReadStatus::kOk);
  ASSERT_EQ(c.records.size(), 1u);
  EXPECT_EQ(c.trailing, partial);
  // Encoding with the trailing bytes reproduces the file; without them, the partial bytes are
  // dropped.
  EXPECT_EQ(EncodeSListFile(c.records, c.trailing), ReadBytes(path));
  EXPECT_EQ(EncodeSListFile(c.records), Concat({SListSignatureBytes(), record}));
}

TEST(SListFile, LengthBytesAreClampedToTheirFields) {
  // Length bytes larger than their fields must be clamped: 255 and 81 give 80 characters, and 200
  // gives 60.
  auto bytes = SListRecordBytes(3, "", "", "");
  bytes[1] = 255;   // English name claims 255 characters in an 80-character field
  bytes[82] = 81;   // Persian name one beyond its capacity
  bytes[163] = 200; // server name
  // Every byte except the two later length bytes is 'x', so the reads are limited by the field
  // sizes and not ended early by a zero.
  for (size_t i = 2; i < 351; ++i) {
    if (i != 82 && i != 163) bytes[i] = 'x';
  }
  TCltSrvRec rec;
  std::copy(bytes.begin(), bytes.end(), rec.begin());
  EXPECT_EQ(RecordNameE(rec).size(), 80u);
  EXPECT_EQ(RecordNameF(rec).size(), 80u);
  EXPECT_EQ(RecordServerName(rec).size(), 60u);
}

TEST(SListFile, WritersCutToCapacityAndClearTheRestOfTheField) {
  TCltSrvRec rec;
  // The 0EEh fill shows which bytes the setters changed.
  rec.fill(0xEE);
  SetRecordNameE(rec, std::string(100, 'e'));
  // "ab" occupies 164..165; the setter must zero the rest of the field, 166..223.
  SetRecordServerName(rec, "ab");
  SetRecordIP(rec, {127, 0, 0, 1});
  // 1234h is stored low byte first: 34h at 228 and 12h at 229.
  SetRecordPort(rec, 0x1234);
  EXPECT_EQ(rec[1], 80);
  EXPECT_EQ(RecordNameE(rec), std::string(80, 'e'));
  EXPECT_EQ(rec[163], 2);
  for (size_t i = 166; i < 224; ++i) EXPECT_EQ(rec[i], 0) << i;
  EXPECT_EQ(rec[228], 0x34);
  EXPECT_EQ(rec[229], 0x12);
  EXPECT_EQ(rec[82], 0xEE);    // fields not written keep their bytes
  EXPECT_EQ(rec[350], 0xEE);
}

TEST(ValidIPText, FourDecimalPartsOfZeroTo255) {
  struct Case {
    const char* text;
    bool valid;
    platform::IPv4Address ip;
  };
  // Leading zeros are read as decimal, so 010 gives 10. Leading spaces, trailing characters other
  // than a dot, signs, empty parts and parts out of range are rejected.
  const Case cases[] = {
      {"127.0.0.1", true, {127, 0, 0, 1}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"1.2.3.4.9", true, {1, 2, 3, 4}},  // after a fourth "." nothing counts
      {"1.2.3.4.", true, {1, 2, 3, 4}},
      {"010.001.0.7", true, {10, 1, 0, 7}},
      {"1.2.3.256", false, {}},
      {"1.2.3.x", false, {}},
      {"1.2.3", false, {}},
      {"1.2..4", false, {}},
      {"", false, {}},
      {" 1.2.3.4", false, {}},
      {"1.2.3.4x", false, {}},
      {"-1.2.3.4", false, {}},
      {"99999999999999999999.1.1.1", false, {}},
  };
  for (const Case& c : cases) {
    // Only compared when the text is valid, so an invalid text may leave any value here.
    platform::IPv4Address ip{};
    EXPECT_EQ(ValidIPText(c.text, &ip), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(ip, c.ip) << c.text;
    }
  }
}

}  // namespace
}  // namespace orv::test
