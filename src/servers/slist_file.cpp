/*
 * Reads and writes SLIST.DAT at the byte level: field accessors over one fixed 351-byte record,
 * the whole-file reader and encoder, and the dotted IPv4 text conversions. A text field is a
 * length byte followed by a fixed-capacity area; ReadField clamps the length and WriteField clears
 * the whole area before copying. ReadSListFile creates a missing file holding the signature alone
 * and checks the signature of an existing one. It then splits the rest into whole records plus any
 * leftover bytes, which EncodeSListFile puts back after the records on writing.
 */
#include "servers/slist_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/files.h"

namespace orv {
namespace {

std::string ReadField(const TCltSrvRec& rec, size_t offset, size_t capacity) {
  // A length byte of 200 in the English name reads 80 bytes, offsets 2 to 81, and never reaches
  // the Persian name's length byte at 82.
  size_t n = std::min<size_t>(rec[offset], capacity);
  return std::string(reinterpret_cast<const char*>(rec.data() + offset + 1), n);
}

void WriteField(TCltSrvRec& rec, size_t offset, size_t capacity, std::string_view text) {
  // The cut is in bytes, not characters: 85 bytes into the 80-byte English field keep only the
  // first 80.
  size_t n = std::min(text.size(), capacity);
  // capacity + 1 covers the length byte and the whole text area, so a shorter new text leaves
  // nothing of the old one behind.
  std::memset(rec.data() + offset, 0, capacity + 1);
  rec[offset] = static_cast<uint8_t>(n);
  std::memcpy(rec.data() + offset + 1, text.data(), n);
}

}  // namespace

uint8_t RecordKind(const TCltSrvRec& rec) { return rec[slist::kKind]; }

std::string RecordNameE(const TCltSrvRec& rec) {
  return ReadField(rec, slist::kNameE, slist::kNameECapacity);
}

std::string RecordNameF(const TCltSrvRec& rec) {
  return ReadField(rec, slist::kNameF, slist::kNameFCapacity);
}

std::string RecordServerName(const TCltSrvRec& rec) {
  return ReadField(rec, slist::kServerName, slist::kServerNameCapacity);
}

platform::IPv4Address RecordIP(const TCltSrvRec& rec) {
  return {rec[slist::kIP], rec[slist::kIP + 1], rec[slist::kIP + 2], rec[slist::kIP + 3]};
}

uint16_t RecordPort(const TCltSrvRec& rec) { return GetU16(rec.data() + slist::kPort); }

void SetRecordKind(TCltSrvRec& rec, uint8_t kind) { rec[slist::kKind] = kind; }

void SetRecordNameE(TCltSrvRec& rec, std::string_view text) {
  WriteField(rec, slist::kNameE, slist::kNameECapacity, text);
}

void SetRecordNameF(TCltSrvRec& rec, std::string_view server_text) {
  WriteField(rec, slist::kNameF, slist::kNameFCapacity, server_text);
}

void SetRecordServerName(TCltSrvRec& rec, std::string_view text) {
  WriteField(rec, slist::kServerName, slist::kServerNameCapacity, text);
}

void SetRecordIP(TCltSrvRec& rec, const platform::IPv4Address& ip) {
  std::memcpy(rec.data() + slist::kIP, ip.data(), ip.size());
}

void SetRecordPort(TCltSrvRec& rec, uint16_t port) { PutU16(rec.data() + slist::kPort, port); }

TSListContents ReadSListFile(const std::string& path) {
  TSListContents out;
  std::error_code ec;
  platform::File file = platform::File::OpenReadWrite(path, ec);
  if (!file.IsOpen()) {
    if (ec.value() == ENOENT) {
      std::vector<uint8_t> bytes = EncodeSListFile({});
      // Exclusive creation fails instead of overwriting if the file has appeared since the open
      // failed.
      platform::File created = platform::File::CreateExclusive(path, ec);
      if (!created.IsOpen() || !created.Write(bytes.data(), bytes.size(), ec)) {
        // A file created but not fully written is removed, so a partial signature is not refused
        // as kBadSignature next time. The removal's own error is ignored, and ec keeps the create
        // or write error.
        if (created.IsOpen()) {
          created.Close();
          std::error_code ignored;
          platform::RemoveFile(path, ignored);
        }
        out.status = TSListReadStatus::kCreateFailed;
        out.error_number = ec.value();
        return out;
      }
      out.status = TSListReadStatus::kCreated;
      return out;
    }
    out.status = TSListReadStatus::kOpenFailed;
    out.error_number = ec.value();
    return out;
  }

  long long size = file.Size(ec);
  if (size < 0) {
    out.status = TSListReadStatus::kOpenFailed;
    out.error_number = ec.value();
    return out;
  }
  // Checked before allocating: a file over 16 MiB is reported as kOpenFailed with EFBIG.
  if (static_cast<unsigned long long>(size) > kSListMaxFileSize) {
    out.status = TSListReadStatus::kOpenFailed;
    out.error_number = EFBIG;
    return out;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // An empty file skips the read. The read may return fewer bytes than the size, and the buffer is
  // shrunk to what was read.
  long long got = bytes.empty() ? 0 : file.ReadAt(0, bytes.data(), bytes.size(), ec);
  if (got < 0) {
    out.status = TSListReadStatus::kOpenFailed;
    out.error_number = ec.value();
    return out;
  }
  bytes.resize(static_cast<size_t>(got));

  // As many bytes as could be read are compared; fewer than the whole signature is as bad
  // as a wrong one.
  size_t head = std::min(bytes.size(), kSListSignatureSize);
  if (head < kSListSignatureSize ||
      std::memcmp(bytes.data(), kSListSignature.data(), kSListSignatureSize) != 0) {
    out.status = TSListReadStatus::kBadSignature;
    return out;
  }

  size_t pos = kSListSignatureSize;
  // Integer division leaves the remainder as trailing: a 734-byte file (22 + 2 × 351 + 10) gives
  // two records and 10 trailing bytes, and a 22-byte file gives none.
  size_t count = (bytes.size() - pos) / kSListRecordSize;
  out.records.resize(count);
  for (size_t i = 0; i < count; ++i, pos += kSListRecordSize) {
    std::memcpy(out.records[i].data(), bytes.data() + pos, kSListRecordSize);
  }
  out.trailing.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
  return out;
}

std::vector<uint8_t> EncodeSListFile(const std::vector<TCltSrvRec>& records,
                                     const std::vector<uint8_t>& trailing) {
  // Sized once for the signature, the records and the trailing bytes, which are then laid down in
  // that order.
  std::vector<uint8_t> bytes(kSListSignatureSize + records.size() * kSListRecordSize +
                             trailing.size());
  uint8_t* p = bytes.data();
  std::memcpy(p, kSListSignature.data(), kSListSignatureSize);
  p += kSListSignatureSize;
  for (const TCltSrvRec& r : records) {
    std::memcpy(p, r.data(), kSListRecordSize);
    p += kSListRecordSize;
  }
  // Skipped for an empty vector, whose data() may be null.
  if (!trailing.empty()) std::memcpy(p, trailing.data(), trailing.size());
  return bytes;
}

bool WriteSListFile(const std::string& path, const std::vector<TCltSrvRec>& records,
                    const std::vector<uint8_t>& trailing, std::error_code& ec) {
  std::vector<uint8_t> bytes = EncodeSListFile(records, trailing);
  return platform::WriteFileAtomically(path, bytes.data(), bytes.size(), ec);
}

bool ValidIPText(std::string_view text, platform::IPv4Address* out) {
  platform::IPv4Address ip{};
  for (size_t part = 0; part < 4; ++part) {
    size_t dot = text.find('.');
    // The fourth part needs no dot and takes the rest of the text: in "1.2.3.4.5" it is "4", and
    // "5" is ignored.
    if (part < 3 && dot == std::string_view::npos) return false;  // fewer than four parts
    std::string_view token = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (token.empty()) return false;
    unsigned value = 0;
    for (char c : token) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Checked after each digit, so a long run of digits fails at the first value over 255 and
      // cannot overflow; leading zeros pass, and "007" gives 7.
      if (value > 255) return false;
    }
    ip[part] = static_cast<uint8_t>(value);
  }
  // out is written only on success; on failure the caller's address stays as it was.
  if (out) *out = ip;
  return true;
}

std::string IPText(const platform::IPv4Address& ip) {
  return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) +
         "." + std::to_string(ip[3]);
}

}  // namespace orv
