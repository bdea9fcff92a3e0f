// The operations on the import and label definitions.
#include "requests/operations.h"
#include "requests/operations_common.h"
#include "requests/request_codes.h"

namespace orv {

using ops::Dispatch;
using ops::Guarded;
using ops::ReadReply;
using ops::TOp;

namespace {

// Each import operation's client error. BeginImportDefEdit and BeginLabelEdit also name
// held-by-other refusals (204 and 208), so Dispatch first offers those refusals to the held
// waiter.
constexpr TOp kGetImportDefLists{"GetImportDefLists", rq::kGetImportDefLists, 285};
constexpr TOp kGetIsoImportDef{"GetIsoImportDef", rq::kGetIsoImportDef, 284};
constexpr TOp kGetTextImportDef{"GetTextImportDef", rq::kGetTextImportDef, 283};
constexpr TOp kGetDBFImportDef{"GetDBFImportDef", rq::kGetDBFImportDef, 281};
constexpr TOp kGetImportFieldTable{"GetImportFieldTable", rq::kGetImportFieldTable, 280};
constexpr TOp kBeginImportDefEdit{"BeginImportDefEdit", rq::kBeginImportDefEdit, 278, 204};
constexpr TOp kEndImportDefEdit{"EndImportDefEdit", rq::kEndImportDefEdit, 279};
constexpr TOp kBeginLabelEdit{"BeginLabelEdit", rq::kBeginLabelEdit, 287, 208};
constexpr TOp kEndLabelEdit{"EndLabelEdit", rq::kEndLabelEdit, 288};

// Minimum sizes on the wire (a name counts as its length byte).
constexpr uint64_t kMinDefNameSize = 1 + 2;
// A field's fixed part: the tag word, the name's length byte, three flag bytes and two 32-bit
// sub-field sets, then three more bytes and the sub-field count. That is 18 bytes in all.
constexpr uint64_t kMinFieldSize = 2 + 1 + 3 + 4 + 4 + 4;
// A sub-field's fixed part: the identifier, the name's length byte, the direction, the parent tag
// word, and the text and MFN identifiers. That is 7 bytes.
constexpr uint64_t kMinSubFieldSize = 1 + 1 + 1 + 2 + 1 + 1;

// The sub-field identifier bytes travel unshifted: a space stands for "@", anything else
// is 64 below its stored form.
uint8_t ShiftSubFieldChar(uint8_t c) { return c == ' ' ? 64 : static_cast<uint8_t>(c + 64); }

// The ISO 2709 and DBF reads share their request and their record.
uint16_t GetIsoOrDBFDef(const TOp& op, int slot, uint16_t version, uint16_t number,
                        TIsoImportDef& def, uint16_t& error) {
  // Both outputs are cleared first; `def` is filled only after the whole reply has been read.
  def = {};
  error = 0;
  return Guarded(op, [&] {
    TRequestRec rec;
    rec.Param = version;
    rec.LongParam = number;
    // No refusal is left to the caller: each one is shown, and its number also lands in `error`.
    if (Dispatch(op, slot, rec, {{}, &error}) != kDone) return kFailed;
    // A method with nothing in it would convert with a table and settings nobody chose.
    if (!rec.Data) return ops::Fail(op, "reply carries no data");
    TIsoImportDef read;
    // Reads the number, the name and five settings in wire order; ReadReply turns any shortfall
    // into a "reply is short" failure.
    uint16_t result = ReadReply(op, rec, [&](TReplyReader& r) {
      read.Number = r.ReadWord();
      read.Name = r.ReadShortStr(kLongNameCapacity);
      read.Separator = r.ReadByte();
      read.Standard = r.ReadByte();
      read.DirByContent = r.ReadByte();
      read.ContentKind = r.ReadByte();
      read.FieldTable = r.ReadWord();
      return std::string();
    });
    if (result == kDone) def = std::move(read);
    return result;
  });
}

}  // namespace

uint16_t GetImportDefLists(int slot, TImportDefLists& lists, uint16_t& error) {
  lists = {};
  error = 0;
  return Guarded(kGetImportDefLists, [&] {
    TRequestRec rec;
    if (Dispatch(kGetImportDefLists, slot, rec, {{}, &error}) != kDone) return kFailed;
    // The three list lengths come from Param and the two halves of LongParam. They are summed in
    // 64 bits, so even three counts of 65535 cannot wrap.
    const uint16_t counts[3] = {rec.Param, rec.LongLo(), rec.LongHi()};
    const uint64_t total = uint64_t{counts[0]} + counts[1] + counts[2];
    // A reply with no data and zero counts is success with empty lists.
    if (!rec.Data && total == 0) return kDone;
    TImportDefLists read;
    uint16_t result = ReadReply(kGetImportDefLists, rec, [&](TReplyReader& r) {
      read.Version = r.ReadWord();
      // If even the version word is missing, no reason is returned, so ReadReply reports the short
      // reply.
      if (r.Short()) return std::string();
      // One room check covers all three lists at three bytes per entry (a length byte and a number
      // word), before any list is reserved.
      std::string why = ops::CheckRoom(r, "import definitions", total, kMinDefNameSize);
      if (!why.empty()) return why;
      // Entries arrive list after list, in the order of the three counts.
      for (size_t k = 0; k < 3; ++k) {
        read.Lists[k].reserve(counts[k]);
        for (uint16_t i = 0; i < counts[k]; ++i) {
          TImportDefName e;
          e.Name = r.ReadShortStr(kLongNameCapacity);
          e.Number = r.ReadWord();
          read.Lists[k].push_back(std::move(e));
        }
      }
      return std::string();
    });
    if (result == kDone) lists = std::move(read);
    return result;
  });
}

uint16_t GetIsoImportDef(int slot, uint16_t version, uint16_t number, TIsoImportDef& def,
                         uint16_t& error) {
  return GetIsoOrDBFDef(kGetIsoImportDef, slot, version, number, def, error);
}

uint16_t GetDBFImportDef(int slot, uint16_t version, uint16_t number, TDBFImportDef& def,
                         uint16_t& error) {
  return GetIsoOrDBFDef(kGetDBFImportDef, slot, version, number, def, error);
}

uint16_t GetTextImportDef(int slot, uint16_t version, uint16_t number, TTextImportDef& def,
                          uint16_t& error) {
  def = {};
  error = 0;
  return Guarded(kGetTextImportDef, [&] {
    TRequestRec rec;
    rec.Param = version;
    rec.LongParam = number;
    if (Dispatch(kGetTextImportDef, slot, rec, {{}, &error}) != kDone) return kFailed;
    if (!rec.Data) return ops::Fail(kGetTextImportDef, "reply carries no data");
    TTextImportDef read;
    uint16_t result = ReadReply(kGetTextImportDef, rec, [&](TReplyReader& r) {
      read.Number = r.ReadWord();
      read.Name = r.ReadShortStr(kLongNameCapacity);
      read.HeaderField = r.ReadWord();
      // HeaderStart is filled to its full fixed size straight from the reply.
      r.ReadBytes(read.HeaderStart.data(), read.HeaderStart.size());
      // The eight single-byte settings follow in this order, and the field table word comes after
      // them.
      for (uint8_t* b : {&read.HeaderLines, &read.TagColumn, &read.TagWidth,
                         &read.ContentColumn, &read.Separator, &read.Standard,
                         &read.DirByContent, &read.ContentKind}) {
        *b = r.ReadByte();
      }
      read.FieldTable = r.ReadWord();
      return std::string();
    });
    if (result == kDone) def = std::move(read);
    return result;
  });
}

uint16_t GetImportFieldTable(int slot, uint16_t version, uint16_t table,
                             std::vector<TImportFieldEntry>& fields, uint16_t& error) {
  fields.clear();
  error = 0;
  return Guarded(kGetImportFieldTable, [&] {
    TRequestRec rec;
    rec.Param = version;
    rec.LongParam = table;
    if (Dispatch(kGetImportFieldTable, slot, rec, {{}, &error}) != kDone) return kFailed;
    std::vector<TImportFieldEntry> read;
    uint16_t result = ReadReply(kGetImportFieldTable, rec, [&](TReplyReader& r) {
      // The field count is the reply's whole Param.
      const uint16_t n = rec.Param;
      std::string why = ops::CheckCount("fields", n, kMaxImportFields);
      if (why.empty()) why = ops::CheckRoom(r, "fields", n, kMinFieldSize);
      if (!why.empty()) return why;
      read.reserve(n);
      for (uint16_t i = 0; i < n; ++i) {
        TImportFieldEntry f;
        f.fld_Tag = r.ReadWord();
        f.fld_Name = r.ReadShortStr(kShortNameCapacity);
        f.fld_Repeatable = r.ReadByte();
        f.fld_Dir = r.ReadByte();
        f.fld_LastSubField = r.ReadByte();
        f.fld_SubFieldSet = r.ReadLong();
        f.fld_RightSubFieldSet = r.ReadLong();
        f.fld_MakeWholeSubField = r.ReadByte();
        f.fld_WholeSubFieldChar = r.ReadByte();
        f.fld_Flags = r.ReadByte();
        const uint8_t m = r.ReadByte();
        // If the count is missing because the field ran short, the read ends without a reason, so
        // it is reported as a short reply.
        if (r.Short()) return std::string();
        // Each field's own sub-field count is checked against kMaxImportSubFields and the
        // remaining room before anything is reserved. The message names the field's tag, for
        // example "sub-fields in field 200".
        why = ops::CheckCount("sub-fields in field " + std::to_string(f.fld_Tag), m,
                              kMaxImportSubFields);
        if (why.empty()) why = ops::CheckRoom(r, "sub-fields", m, kMinSubFieldSize);
        if (!why.empty()) return why;
        f.SubFields.reserve(m);
        for (uint8_t k = 0; k < m; ++k) {
          TImportSubFieldEntry s;
          // Each of the three identifier bytes is shifted: wire byte 1 becomes 65, and a space
          // becomes 64.
          s.sf_Char = ShiftSubFieldChar(r.ReadByte());
          s.sf_Name = r.ReadShortStr(kShortNameCapacity);
          s.sf_Dir = r.ReadByte();
          s.sf_ParentTag = r.ReadWord();
          s.sf_TextChar = ShiftSubFieldChar(r.ReadByte());
          s.sf_MFNChar = ShiftSubFieldChar(r.ReadByte());
          f.SubFields.push_back(std::move(s));
        }
        read.push_back(std::move(f));
      }
      return std::string();
    });
    if (result == kDone) fields = std::move(read);
    return result;
  });
}

uint16_t BeginImportDefEdit(int slot) {
  // Param and LongParam are both zero. A refusal 204 is first offered to the held waiter.
  return Guarded(kBeginImportDefEdit,
                 [&] { return ops::Simple(kBeginImportDefEdit, slot, 0, 0); });
}

uint16_t EndImportDefEdit(int slot) {
  // Ends the edit begun by BeginImportDefEdit; no held-by-other refusal applies here.
  return Guarded(kEndImportDefEdit, [&] { return ops::Simple(kEndImportDefEdit, slot, 0, 0); });
}

uint16_t BeginLabelEdit(int slot) {
  return Guarded(kBeginLabelEdit, [&] { return ops::Simple(kBeginLabelEdit, slot, 0, 0); });
}

uint16_t EndLabelEdit(int slot) {
  return Guarded(kEndLabelEdit, [&] { return ops::Simple(kEndLabelEdit, slot, 0, 0); });
}

}  // namespace orv
