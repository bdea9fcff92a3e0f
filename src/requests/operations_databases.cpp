// The operations on the server's database definitions.
#include "requests/operations.h"
#include "requests/operations_common.h"
#include "requests/request_codes.h"

namespace orv {

using ops::Dispatch;
using ops::Guarded;
using ops::Long;
using ops::ReadReply;
using ops::TOp;

namespace {

// The refusal of IntroduceDatabase whose reply lists the parent databases the server cannot
// identify. It is among the errors that operation leaves to its caller.
constexpr uint16_t kErrorMissingParents = 131;

// Each entry pairs a request code with the client error shown when the operation fails. In this
// file only OpenDatabase and CaptureDatabase name a held-by-other refusal (120), so only for them
// is that refusal first offered to the held waiter and the request possibly sent again.
constexpr TOp kCheckNewDBLocation{"CheckNewDBLocation", rq::kCheckNewDBLocation, 121};
constexpr TOp kAddDatabase{"AddDatabase", rq::kAddDatabase, 122};
constexpr TOp kIntroduceDatabase{"IntroduceDatabase", rq::kIntroduceDatabase, 123};
constexpr TOp kDeleteDatabase{"DeleteDatabase", rq::kDeleteDatabase, 124};
constexpr TOp kSetDBNames{"SetDBNames", rq::kSetDBNames, 125};
constexpr TOp kChangeDBNumber{"ChangeDBNumber", rq::kChangeDBNumber, 126};
constexpr TOp kConvertChildToParent{"ConvertChildToParent", rq::kConvertChildToParent, 127};
constexpr TOp kSetDBInstallPath{"SetDBInstallPath", rq::kSetDBInstallPath, 128};
constexpr TOp kRebuildChildList{"RebuildChildList", rq::kRebuildChildList, 129};
constexpr TOp kOpenDatabase{"OpenDatabase", rq::kOpenDatabase, 130, 120};
constexpr TOp kCloseDatabase{"CloseDatabase", rq::kCloseDatabase, 131};
constexpr TOp kAttachParentDB{"AttachParentDB", rq::kAttachParentDB, 132};
constexpr TOp kDetachParentDB{"DetachParentDB", rq::kDetachParentDB, 133};
constexpr TOp kCaptureDatabase{"CaptureDatabase", rq::kCaptureDatabase, 134, 120};
constexpr TOp kReleaseDatabase{"ReleaseDatabase", rq::kReleaseDatabase, 136};
constexpr TOp kSetDBSpecialNumber{"SetDBSpecialNumber", rq::kSetDBSpecialNumber, 137};
constexpr TOp kGetDBInfo{"GetDBInfo", rq::kGetDBInfo, 138};
constexpr TOp kGetParentDBList{"GetParentDBList", rq::kGetParentDBList, 177};
constexpr TOp kGetDBProcessCounts{"GetDBProcessCounts", rq::kGetDBProcessCounts, 199};

// The force flag travels as Param: 1 when set, 0 otherwise.
uint16_t Force(bool force) { return force ? 1 : 0; }

// The payload of AddDatabase and IntroduceDatabase.
std::vector<uint8_t> DefinitionPayload(const TDatabaseDefinition& db) {
  // Field order is the wire order: a parent flag byte, then the Latin and Persian names and the
  // two paths as short strings. The journal reads the Latin name at offset 1 because of this, so
  // putting anything before it changes what gets journaled.
  TPayloadWriter w;
  w.Byte(db.IsParent ? 1 : 0)
      .ShortStr(db.LatinName, kLongNameCapacity)
      .ShortStr(db.PersianName, kLongNameCapacity)
      .ShortStr(db.DefinitionPath, kTextCapacity)
      .ShortStr(db.ServerPath, kTextCapacity);
  return w.Take();
}

// AddDatabase and IntroduceDatabase send the same request. The database number goes as Param, the
// probe number as the low half of LongParam and the row number as the high half; probe 3 and row 2
// give 0x00020003.
TRequestRec DefinitionRequest(const TDatabaseDefinition& db) {
  TRequestRec rec;
  rec.Param = db.DBID;
  rec.LongParam = Long(db.ProbeNumber, db.RowNumber);
  rec.Payload = DefinitionPayload(db);
  return rec;
}

}  // namespace

uint16_t CheckNewDBLocation(int slot, uint16_t id, std::string_view server_path,
                            uint16_t probe_number, std::string& server_form_path,
                            uint16_t& error) {
  // Outputs are cleared before anything can fail, so the caller sees an empty path and error 0
  // unless the server said otherwise.
  server_form_path.clear();
  error = 0;
  return Guarded(kCheckNewDBLocation, [&] {
    TRequestRec rec;
    rec.Param = id;
    rec.LongParam = probe_number;
    rec.Payload = TPayloadWriter().ShortStr(server_path, kTextCapacity).Take();
    // Refusals 124 to 128 are not shown here. Their number reaches the caller through `error`, and
    // the result is still kFailed.
    if (Dispatch(kCheckNewDBLocation, slot, rec, {{124, 125, 126, 127, 128}, &error}) != kDone) {
      return kFailed;
    }
    std::string path;
    uint16_t result = ReadReply(kCheckNewDBLocation, rec, [&](TReplyReader& r) {
      // The reply may carry no data at all. The path then stays empty and the operation still
      // succeeds.
      if (r.HasData()) path = r.ReadShortStr(kTextCapacity);
      return std::string();
    });
    // The output is written only on success, so a failed read leaves it cleared.
    if (result == kDone) server_form_path = std::move(path);
    return result;
  });
}

uint16_t AddDatabase(int slot, const TDatabaseDefinition& db, uint16_t& error) {
  error = 0;
  return Guarded(kAddDatabase, [&] {
    TRequestRec rec = DefinitionRequest(db);
    // The result of Dispatch is returned as it is; nothing in the reply is read.
    return Dispatch(kAddDatabase, slot, rec, {{124, 125, 126, 127, 128}, &error});
  });
}

uint16_t IntroduceDatabase(int slot, const TDatabaseDefinition& db, uint16_t& reply_param,
                           uint16_t& error, std::vector<uint16_t>& missing_parents) {
  reply_param = 0;
  error = 0;
  missing_parents.clear();
  return Guarded(kIntroduceDatabase, [&] {
    TRequestRec rec = DefinitionRequest(db);
    // Beyond AddDatabase's list, refusals 129 to 131 are also left to the caller here.
    if (Dispatch(kIntroduceDatabase, slot, rec,
                 {{124, 125, 126, 127, 128, 129, 130, 131}, &error}) == kDone) {
      reply_param = rec.Param;
      return kDone;
    }
    // Any refusal but 131 reaches the caller through `error` alone; only 131 carries a list to
    // read.
    if (error != kErrorMissingParents) return kFailed;
    // The refusal lists the parents it cannot identify.
    std::vector<uint16_t> numbers;
    uint16_t read = ReadReply(kIntroduceDatabase, rec, [&](TReplyReader& r) {
      // The number of missing parents is the low half of the reply's LongParam. It is checked
      // against kMaxMissingParents and then against the bytes left, at two per number, before
      // anything is reserved, so an announced count cannot force a large allocation.
      const uint16_t n = rec.LongLo();
      std::string why = ops::CheckCount("missing parents", n, kMaxMissingParents);
      if (why.empty()) why = ops::CheckRoom(r, "missing parents", n, 2);
      if (!why.empty()) return why;
      numbers.reserve(n);
      for (uint16_t i = 0; i < n; ++i) numbers.push_back(r.ReadWord());
      return std::string();
    });
    if (read != kDone) {
      // Shown already; without its list the refusal is of no use to the caller.
      error = 0;
      return kFailed;
    }
    // Even when the list is read, the operation failed: the caller gets kFailed, error 131 and the
    // numbers.
    missing_parents = std::move(numbers);
    return kFailed;
  });
}

uint16_t DeleteDatabase(int slot, uint16_t id, bool force, uint16_t& error,
                        TInUseCounts& in_use) {
  error = 0;
  in_use = {};
  return Guarded(kDeleteDatabase, [&] {
    // Force goes as Param and the database number as the whole LongParam. Refusals 120, 121 and
    // 132 are left to the caller, and a 121 also fills `in_use` with its two counts.
    return ops::Simple(kDeleteDatabase, slot, Force(force), id, {},
                       {{120, 121, 132}, &error, &in_use});
  });
}

uint16_t SetDBNames(int slot, uint16_t id, std::string_view latin_name,
                    std::string_view persian_name) {
  return Guarded(kSetDBNames, [&] {
    return ops::Simple(kSetDBNames, slot, id, 0,
                       TPayloadWriter()
                           .ShortStr(latin_name, kLongNameCapacity)
                           .ShortStr(persian_name, kLongNameCapacity)
                           .Take());
  });
}

uint16_t ChangeDBNumber(int slot, uint16_t current_id, uint16_t new_id, bool force,
                        uint16_t& error, TInUseCounts& in_use) {
  error = 0;
  in_use = {};
  return Guarded(kChangeDBNumber, [&] {
    // The current number is the low half of LongParam and the new one the high half; the journal
    // reads them back the same way.
    return ops::Simple(kChangeDBNumber, slot, Force(force), Long(current_id, new_id), {},
                       {{120, 121, 124, 126, 132, 133}, &error, &in_use});
  });
}

uint16_t ConvertChildToParent(int slot, uint16_t id, bool force, uint16_t& error,
                              TInUseCounts& in_use) {
  error = 0;
  in_use = {};
  return Guarded(kConvertChildToParent, [&] {
    return ops::Simple(kConvertChildToParent, slot, Force(force), id, {},
                       {{120, 121, 130, 133}, &error, &in_use});
  });
}

uint16_t SetDBInstallPath(int slot, uint16_t id, uint16_t probe_number,
                          std::string_view definition_path, uint16_t& error) {
  error = 0;
  return Guarded(kSetDBInstallPath, [&] {
    // Param is 0. The database number is the low half of LongParam, which is where the journal
    // looks for it.
    return ops::Simple(kSetDBInstallPath, slot, 0, Long(id, probe_number),
                       TPayloadWriter().ShortStr(definition_path, kTextCapacity).Take(),
                       {{128}, &error});
  });
}

uint16_t RebuildChildList(int slot, uint16_t id, bool force, uint16_t& error,
                          TInUseCounts& in_use) {
  error = 0;
  in_use = {};
  return Guarded(kRebuildChildList, [&] {
    // Only refusal 121 is left to the caller here, with its counts in `in_use`.
    return ops::Simple(kRebuildChildList, slot, Force(force), id, {}, {{121}, &error, &in_use});
  });
}

uint16_t OpenDatabase(int slot, uint16_t id, uint16_t probe_number, bool force,
                      uint16_t& error, TInUseCounts& in_use) {
  error = 0;
  in_use = {};
  return Guarded(kOpenDatabase, [&] {
    // The database number is the low half of LongParam and the probe number the high half:
    // database 4 with probe 1 gives 0x00010004.
    return ops::Simple(kOpenDatabase, slot, Force(force), Long(id, probe_number), {},
                       {{120, 121, 128}, &error, &in_use});
  });
}

uint16_t CloseDatabase(int slot, uint16_t id) {
  return Guarded(kCloseDatabase, [&] { return ops::Simple(kCloseDatabase, slot, 0, id); });
}

uint16_t AttachParentDB(int slot, uint16_t position, uint16_t parent_id, uint16_t child_id) {
  return Guarded(kAttachParentDB, [&] {
    // LongParam carries the child in its low half and the parent in its high half, the reverse of
    // the argument order. The position goes as Param.
    return ops::Simple(kAttachParentDB, slot, position, Long(child_id, parent_id));
  });
}

uint16_t DetachParentDB(int slot, uint16_t position, uint16_t parent_id, uint16_t child_id) {
  return Guarded(kDetachParentDB, [&] {
    return ops::Simple(kDetachParentDB, slot, position, Long(child_id, parent_id));
  });
}

uint16_t CaptureDatabase(int slot, uint16_t id, uint16_t probe_number) {
  // The probe number goes as Param and the database number as LongParam. A refusal 120 is handled
  // through the held waiter in Dispatch.
  return Guarded(kCaptureDatabase,
                 [&] { return ops::Simple(kCaptureDatabase, slot, probe_number, id); });
}

uint16_t ReleaseDatabase(int slot, uint16_t id) {
  return Guarded(kReleaseDatabase, [&] { return ops::Simple(kReleaseDatabase, slot, 0, id); });
}

uint16_t SetDBSpecialNumber(int slot, uint16_t id, uint32_t special_number) {
  return Guarded(kSetDBSpecialNumber, [&] {
    // The special number fills the whole 32-bit LongParam.
    return ops::Simple(kSetDBSpecialNumber, slot, id, special_number);
  });
}

uint16_t GetDBInfo(int slot, uint16_t id, TServerDBInfo& info) {
  info = {};
  return Guarded(kGetDBInfo, [&] {
    TRequestRec rec;
    rec.Param = id;
    if (Dispatch(kGetDBInfo, slot, rec) != kDone) return kFailed;
    // A database the server describes has names and paths: a reply without them cannot
    // stand for one.
    if (!rec.Data) return ops::Fail(kGetDBInfo, "reply carries no data");
    TServerDBInfo read;
    uint16_t result = ReadReply(kGetDBInfo, rec, [&](TReplyReader& r) {
      read.LatinName = r.ReadShortStr(kLongNameCapacity);
      read.PersianName = r.ReadShortStr(kLongNameCapacity);
      read.ServerPath = r.ReadShortStr(kTextCapacity);
      read.DefinitionPath = r.ReadShortStr(kTextCapacity);
      read.IsParent = r.ReadByte();
      read.SpecialNumber = r.ReadLong();
      const uint8_t n = r.ReadByte();
      // When the fixed part ran short, no reason is returned, so ReadReply reports a short reply
      // instead of checking a count byte that was never there.
      if (r.Short()) return std::string();
      // The child count is one byte, so at most 255. It is checked against kMaxChildDBs and then
      // against the remaining room at two bytes per id, before the vector grows.
      std::string why = ops::CheckCount("child ids", n, kMaxChildDBs);
      if (why.empty()) why = ops::CheckRoom(r, "child ids", n, 2);
      if (!why.empty()) return why;
      read.ChildIDs.reserve(n);
      for (uint8_t i = 0; i < n; ++i) read.ChildIDs.push_back(r.ReadWord());
      return std::string();
    });
    // `info` is replaced only on success; on any failure it stays value-initialized.
    if (result == kDone) info = std::move(read);
    return result;
  });
}

uint16_t GetParentDBList(int slot, uint16_t id, std::vector<TParentDBEntry>& parents) {
  parents.clear();
  return Guarded(kGetParentDBList, [&] {
    TRequestRec rec;
    rec.Param = id;
    if (Dispatch(kGetParentDBList, slot, rec) != kDone) return kFailed;
    std::vector<TParentDBEntry> read;
    uint16_t result = ReadReply(kGetParentDBList, rec, [&](TReplyReader& r) {
      // The entry count is the low byte of the reply's Param; any high byte is dropped.
      const uint8_t n = static_cast<uint8_t>(rec.Param);
      std::string why = ops::CheckCount("parents", n, kMaxParentDBs);
      // Each entry: u16, a name of at least its length byte, u32, u16.
      if (why.empty()) why = ops::CheckRoom(r, "parents", n, 9);
      if (!why.empty()) return why;
      read.reserve(n);
      for (uint8_t i = 0; i < n; ++i) {
        TParentDBEntry e;
        e.ParentNumber = r.ReadWord();
        e.Name = r.ReadShortStr(kLongNameCapacity);
        e.ConnectionValue = r.ReadLong();
        e.ParentDBID = r.ReadWord();
        read.push_back(std::move(e));
      }
      return std::string();
    });
    if (result == kDone) parents = std::move(read);
    return result;
  });
}

uint16_t GetDBProcessCounts(int slot, uint16_t id, TDBProcessCounts& counts) {
  counts = {};
  return Guarded(kGetDBProcessCounts, [&] {
    TRequestRec rec;
    rec.Param = id;
    if (Dispatch(kGetDBProcessCounts, slot, rec) != kDone) return kFailed;
    // A reply with no data is accepted, with all counts left at zero.
    if (!rec.Data) return kDone;
    TDBProcessCounts read;
    uint16_t result = ReadReply(kGetDBProcessCounts, rec, [&](TReplyReader& r) {
      // The eight counts are read in this fixed order, two bytes each. A reply with fewer bytes
      // ends as a short read.
      for (uint16_t* c : {&read.Ordinary, &read.Waiting, &read.Running, &read.Executed,
                          &read.Asynchronous, &read.UsingDatabases, &read.Critical,
                          &read.TimeConsuming}) {
        *c = r.ReadWord();
      }
      return std::string();
    });
    if (result == kDone) counts = read;
    return result;
  });
}

}  // namespace orv
