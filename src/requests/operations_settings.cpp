// The operations on the server-wide settings.
#include "requests/operations.h"
#include "requests/operations_common.h"
#include "requests/request_codes.h"

namespace orv {

using ops::Dispatch;
using ops::Guarded;
using ops::ReadReply;
using ops::TOp;

namespace {

// Error number the server may report for CheckServerPath. It is the only error that
// CheckServerPath lists to Dispatch, and it changes the outcome to kSpecial instead of kFailed.
constexpr uint16_t kErrorPathMismatch = 128;

// Each operation below passes its TOp to Guarded, Dispatch, ReadReply, Simple or Fail, so one
// constant names the request for the whole call. The numbers after the request code are used as
// they stand.
constexpr TOp kSetCenterNames{"SetCenterNames", rq::kSetCenterNames, 176};
constexpr TOp kSetCenterKind{"SetCenterKind", rq::kSetCenterKind, 303};
constexpr TOp kGetWebAccess{"GetWebAccess", rq::kGetWebAccess, 292};
constexpr TOp kSetWebAccess{"SetWebAccess", rq::kSetWebAccess, 293};
constexpr TOp kGetDigitalResourcesInf{"GetDigitalResourcesInf", rq::kGetDigitalResourcesInf, 304};
constexpr TOp kSetDigitalResourcesInf{"SetDigitalResourcesInf", rq::kSetDigitalResourcesInf, 305};
constexpr TOp kGetCircServerList{"GetCircServerList", rq::kGetCircServerList, 295};
constexpr TOp kSaveCircServerList{"SaveCircServerList", rq::kSaveCircServerList, 296};
constexpr TOp kGetServerPath{"GetServerPath", rq::kGetServerPath, 158};
constexpr TOp kCheckServerPath{"CheckServerPath", rq::kCheckServerPath, 159};

}  // namespace

// Both names travel in one payload, Persian first, each as a short string capped at
// kCenterNameCapacity. The order must match the order in which the server reads them.
uint16_t SetCenterNames(int slot, std::string_view persian_name, std::string_view english_name) {
  return Guarded(kSetCenterNames, [&] {
    return ops::Simple(kSetCenterNames, slot, 0, 0,
                       TPayloadWriter()
                           .ShortStr(persian_name, kCenterNameCapacity)
                           .ShortStr(english_name, kCenterNameCapacity)
                           .Take());
  });
}

// The kind goes as the first parameter, with no payload.
uint16_t SetCenterKind(int slot, uint16_t kind) {
  return Guarded(kSetCenterKind, [&] { return ops::Simple(kSetCenterKind, slot, kind, 0); });
}

// web is reset before the call, so any failure leaves it empty. The reply is read into a local
// copy that replaces web only on kDone, so a reply that fails partway never leaves web half
// filled.
uint16_t GetWebAccess(int slot, TWebAccess& web) {
  web = {};
  return Guarded(kGetWebAccess, [&] {
    TRequestRec rec;
    if (Dispatch(kGetWebAccess, slot, rec) != kDone) return kFailed;
    TWebAccess read;
    // The flag comes from the reply's Param rather than its data, so it is known even when the
    // reply carries no data.
    read.NeedsPassword = rec.Param != 0;
    uint16_t result = ReadReply(kGetWebAccess, rec, [&](TReplyReader& r) {
      // A reply without data still counts as read. The three texts stay empty while NeedsPassword
      // keeps the flag.
      if (!r.HasData()) return std::string();
      read.PersianText = r.ReadShortStr(kTextCapacity);
      read.ArabicText = r.ReadShortStr(kTextCapacity);
      read.EnglishText = r.ReadShortStr(kTextCapacity);
      return std::string();
    });
    if (result == kDone) web = std::move(read);
    return result;
  });
}

// Mirrors GetWebAccess. The flag goes as 0 or 1 in the first parameter, and the texts go in the
// same Persian, Arabic, English order that the getter reads them.
uint16_t SetWebAccess(int slot, const TWebAccess& web) {
  return Guarded(kSetWebAccess, [&] {
    return ops::Simple(kSetWebAccess, slot, web.NeedsPassword ? 1 : 0, 0,
                       TPayloadWriter()
                           .ShortStr(web.PersianText, kTextCapacity)
                           .ShortStr(web.ArabicText, kTextCapacity)
                           .ShortStr(web.EnglishText, kTextCapacity)
                           .Take());
  });
}

uint16_t GetDigitalResourcesInf(int slot, TDigitalResourcesRec& rec_out) {
  rec_out = {};
  return Guarded(kGetDigitalResourcesInf, [&] {
    TRequestRec rec;
    if (Dispatch(kGetDigitalResourcesInf, slot, rec) != kDone) return kFailed;
    // A reply with no data is treated as success, and rec_out keeps the default values it was
    // given above.
    if (!rec.Data) return kDone;
    TDigitalResourcesRec read;
    uint16_t result = ReadReply(kGetDigitalResourcesInf, rec, [&](TReplyReader& r) {
      // The read order must match SetDigitalResourcesInf's writer: the active byte, the two URLs,
      // the broker user and password, and then the two flag arrays. The size of each array sets
      // how many bytes are taken for it.
      read.Active = r.ReadByte();
      read.GuestURL = r.ReadShortStr(kURLCapacity);
      read.MemberURL = r.ReadShortStr(kURLCapacity);
      read.BrokerUser = r.ReadShortStr(kShortNameCapacity);
      read.BrokerPassword = r.ReadShortStr(kShortNameCapacity);
      r.ReadBytes(read.SearchFlags.data(), read.SearchFlags.size());
      r.ReadBytes(read.DisplayFlags.data(), read.DisplayFlags.size());
      return std::string();
    });
    if (result == kDone) rec_out = std::move(read);
    return result;
  });
}

// Writes the same layout that GetDigitalResourcesInf reads back, so a saved record can be fetched
// unchanged.
uint16_t SetDigitalResourcesInf(int slot, const TDigitalResourcesRec& rec) {
  return Guarded(kSetDigitalResourcesInf, [&] {
    TPayloadWriter w;
    w.Byte(rec.Active)
        .ShortStr(rec.GuestURL, kURLCapacity)
        .ShortStr(rec.MemberURL, kURLCapacity)
        .ShortStr(rec.BrokerUser, kShortNameCapacity)
        .ShortStr(rec.BrokerPassword, kShortNameCapacity)
        .Bytes(rec.SearchFlags.data(), rec.SearchFlags.size())
        .Bytes(rec.DisplayFlags.data(), rec.DisplayFlags.size());
    return ops::Simple(kSetDigitalResourcesInf, slot, 0, 0, w.Take());
  });
}

uint16_t GetCircServerList(int slot, std::vector<TCircServerEntry>& servers) {
  servers.clear();
  return Guarded(kGetCircServerList, [&] {
    TRequestRec rec;
    if (Dispatch(kGetCircServerList, slot, rec) != kDone) return kFailed;
    std::vector<TCircServerEntry> read;
    uint16_t result = ReadReply(kGetCircServerList, rec, [&](TReplyReader& r) {
      // The entry count travels in the reply's Param. It is checked first against kMaxCircServers,
      // then against the data left at 2 bytes per entry. That is the least an entry can take,
      // since its name and its path each need at least a length byte. For example, n = 10 needs at
      // least 20 bytes.
      const uint16_t n = rec.Param;
      std::string why = ops::CheckCount("circulation servers", n, kMaxCircServers);
      if (why.empty()) why = ops::CheckRoom(r, "circulation servers", n, 2);
      if (!why.empty()) return why;
      read.reserve(n);
      for (uint16_t i = 0; i < n; ++i) {
        TCircServerEntry e;
        e.Name = r.ReadShortStr(kCircTextCapacity);
        e.Path = r.ReadShortStr(kCircTextCapacity);
        read.push_back(std::move(e));
      }
      return std::string();
    });
    if (result == kDone) servers = std::move(read);
    return result;
  });
}

uint16_t SaveCircServerList(int slot, std::span<const TCircServerEntry> servers) {
  return Guarded(kSaveCircServerList, [&] {
    // An oversized list is refused before any payload is built. Otherwise the count goes as the
    // first parameter and the entries follow as name, path pairs in the layout GetCircServerList
    // reads.
    if (servers.size() > kMaxCircServers) {
      return ops::Fail(kSaveCircServerList, std::to_string(servers.size()) +
                                                " circulation servers cannot be saved, at most 300");
    }
    TPayloadWriter w;
    for (const TCircServerEntry& e : servers) {
      w.ShortStr(e.Name, kCircTextCapacity).ShortStr(e.Path, kCircTextCapacity);
    }
    return ops::Simple(kSaveCircServerList, slot, static_cast<uint16_t>(servers.size()), 0,
                       w.Take());
  });
}

uint16_t GetServerPath(int slot, std::string& path) {
  path.clear();
  return Guarded(kGetServerPath, [&] {
    TRequestRec rec;
    if (Dispatch(kGetServerPath, slot, rec) != kDone) return kFailed;
    // Without a path the installation folder's files would be looked for in the current
    // directory.
    if (!rec.Data) return ops::Fail(kGetServerPath, "reply carries no data");
    std::string read;
    uint16_t result = ReadReply(kGetServerPath, rec, [&](TReplyReader& r) {
      // Only one short string is taken from the reply, and any bytes after it are ignored.
      read = r.ReadShortStr(kTextCapacity);
      return std::string();
    });
    if (result == kDone) path = std::move(read);
    return result;
  });
}

// The probe number goes as Param and the path as the payload.
uint16_t CheckServerPath(int slot, std::string_view path, uint16_t probe_number) {
  return Guarded(kCheckServerPath, [&] {
    TRequestRec rec;
    rec.Param = probe_number;
    rec.Payload = TPayloadWriter().ShortStr(path, kTextCapacity).Take();
    uint16_t error = 0;
    // Dispatch is told that error 128 is expected and stores the error number in error. The
    // outcome is kDone on success, kSpecial when error is 128, and kFailed for any other failure,
    // including a failure where no error number was stored and error stays 0.
    if (Dispatch(kCheckServerPath, slot, rec, {{kErrorPathMismatch}, &error}) == kDone) {
      return kDone;
    }
    return error == kErrorPathMismatch ? kSpecial : kFailed;
  });
}

}  // namespace orv
