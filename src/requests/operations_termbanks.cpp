// The operations on term banks and word lists.
#include <algorithm>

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

// The TOp constants for each term bank and word list request. kBeginTextBankEdit carries a fourth
// value that the others lack.
constexpr TOp kGetWordList{"GetWordList", rq::kGetWordList, 153};
constexpr TOp kSaveWordList{"SaveWordList", rq::kSaveWordList, 154};
constexpr TOp kGetTextBankList{"GetTextBankList", rq::kGetTextBankList, 160};
constexpr TOp kAddTextBank{"AddTextBank", rq::kAddTextBank, 161};
constexpr TOp kDeleteTextBank{"DeleteTextBank", rq::kDeleteTextBank, 162};
constexpr TOp kRenameTextBank{"RenameTextBank", rq::kRenameTextBank, 163};
constexpr TOp kBeginTextBankEdit{"BeginTextBankEdit", rq::kBeginTextBankEdit, 164, 102};
constexpr TOp kEndTextBankEdit{"EndTextBankEdit", rq::kEndTextBankEdit, 165};

// A bank on the wire: u16, u8, a name of at least its length byte, five u8, u16.
constexpr uint64_t kMinBankSize = 2 + 1 + 1 + 5 + 2;

}  // namespace

// Text holds words, each preceded by its length byte, and Offsets[i] is where word i's length byte
// sits. An index or offset out of range yields an empty string. The length is clamped to the bytes
// that follow, so a truncated word is cut short rather than read past the end. For example, with
// Text {3,'c','a','t'} and Offsets {0}, start is 1, length is min(3, 3) = 3, and the result is
// "cat".
std::string TWordList::Word(size_t i) const {
  if (i >= Offsets.size() || Offsets[i] >= Text.size()) return {};
  const size_t start = size_t{Offsets[i]} + 1;
  const size_t length = std::min<size_t>(Text[Offsets[i]], Text.size() - start);
  return std::string(reinterpret_cast<const char*>(Text.data()) + start, length);
}

uint16_t GetWordList(int slot, uint16_t kind, TWordList& list) {
  list = {};
  return Guarded(kGetWordList, [&] {
    TRequestRec rec;
    // The request's Param carries the list kind, while the reply's Param is reused below as the
    // offset count.
    rec.Param = kind;
    if (Dispatch(kGetWordList, slot, rec) != kDone) return kFailed;
    TWordList read;
    uint16_t result = ReadReply(kGetWordList, rec, [&](TReplyReader& r) {
      // The n two-byte offsets are checked against the data left before any are read. Every byte
      // after them becomes Text, with no length prefix of its own.
      const uint16_t n = rec.Param;
      std::string why = ops::CheckRoom(r, "word offsets", n, 2);
      if (!why.empty()) return why;
      read.Offsets.reserve(n);
      for (uint16_t i = 0; i < n; ++i) read.Offsets.push_back(r.ReadWord());
      read.Text.resize(r.Remaining());
      r.ReadBytes(read.Text.data(), read.Text.size());
      return std::string();
    });
    if (result == kDone) list = std::move(read);
    return result;
  });
}

// The offset count must fit the 16-bit Param, and the text length must fit the 16-bit value that
// Long packs together with the kind into LongParam. Larger inputs fail here, before anything is
// sent.
uint16_t SaveWordList(int slot, uint16_t kind, std::span<const uint16_t> offsets,
                      std::span<const uint8_t> text) {
  return Guarded(kSaveWordList, [&] {
    if (offsets.size() > UINT16_MAX || text.size() > UINT16_MAX) {
      return ops::Fail(kSaveWordList, "a word list of " + std::to_string(offsets.size()) +
                                          " words in " + std::to_string(text.size()) +
                                          " bytes cannot be sent");
    }
    TRequestRec rec;
    rec.Param = static_cast<uint16_t>(offsets.size());
    rec.LongParam = Long(static_cast<uint16_t>(text.size()), kind);
    if (!offsets.empty()) {
      TPayloadWriter w;
      for (uint16_t o : offsets) w.Word(o);
      w.Bytes(text.data(), text.size());
      rec.Payload = w.Take();
    }
    return Dispatch(kSaveWordList, slot, rec);
  });
}

// version is reset too, and it is set from the low half of the reply's LongParam only after the
// banks were read successfully.
uint16_t GetTextBankList(int slot, std::vector<TTextBankEntry>& banks, uint16_t& version) {
  banks.clear();
  version = 0;
  return Guarded(kGetTextBankList, [&] {
    TRequestRec rec;
    if (Dispatch(kGetTextBankList, slot, rec) != kDone) return kFailed;
    std::vector<TTextBankEntry> read;
    uint16_t result = ReadReply(kGetTextBankList, rec, [&](TReplyReader& r) {
      const uint16_t n = rec.Param;
      // Each bank takes at least kMinBankSize, which is 11 bytes. For example, n = 5 needs at
      // least 55 bytes before any bank is read.
      std::string why = ops::CheckRoom(r, "term banks", n, kMinBankSize);
      if (!why.empty()) return why;
      read.reserve(n);
      for (uint16_t i = 0; i < n; ++i) {
        TTextBankEntry b;
        b.BankID = r.ReadWord();
        b.Direction = r.ReadByte();
        b.Name = r.ReadShortStr(kTextCapacity);
        b.EvalType = r.ReadByte();
        b.Separator = r.ReadByte();
        b.Unique = r.ReadByte();
        b.Sorted = r.ReadByte();
        b.Precious = r.ReadByte();
        b.Count = r.ReadWord();
        read.push_back(std::move(b));
      }
      return std::string();
    });
    if (result != kDone) return result;
    banks = std::move(read);
    version = rec.LongLo();
    return kDone;
  });
}

// The caller's version travels as the first parameter, and errors 103 and 105 are accepted and
// stored in error. Unique is sent as 0 or 1, while Precious is sent as it stands. Sorted and
// Count, which GetTextBankList reads, are not part of this payload.
uint16_t AddTextBank(int slot, uint16_t version, const TTextBankEntry& bank, uint16_t& error) {
  error = 0;
  return Guarded(kAddTextBank, [&] {
    TPayloadWriter w;
    w.Word(bank.BankID)
        .Byte(bank.Direction)
        .ShortStr(bank.Name, kBankNameCapacity)
        .Byte(bank.EvalType)
        .Byte(bank.Separator)
        .Byte(bank.Unique ? 1 : 0)
        .Byte(bank.Precious);
    return ops::Simple(kAddTextBank, slot, version, 0, w.Take(), {{103, 105}, &error});
  });
}

// Deleting, renaming and beginning an edit all send the bank id and version as the two parameters,
// and they accept errors 102 and 103 into error.
uint16_t DeleteTextBank(int slot, uint16_t bank_id, uint16_t version, uint16_t& error) {
  error = 0;
  return Guarded(kDeleteTextBank, [&] {
    return ops::Simple(kDeleteTextBank, slot, bank_id, version, {}, {{102, 103}, &error});
  });
}

uint16_t RenameTextBank(int slot, uint16_t bank_id, uint16_t version, std::string_view name,
                        uint16_t& error) {
  error = 0;
  return Guarded(kRenameTextBank, [&] {
    return ops::Simple(kRenameTextBank, slot, bank_id, version,
                       TPayloadWriter().ShortStr(name, kBankNameCapacity).Take(),
                       {{102, 103}, &error});
  });
}

uint16_t BeginTextBankEdit(int slot, uint16_t bank_id, uint16_t version, uint16_t& error) {
  error = 0;
  return Guarded(kBeginTextBankEdit, [&] {
    return ops::Simple(kBeginTextBankEdit, slot, bank_id, version, {}, {{102, 103}, &error});
  });
}

// Closing an edit sends only the bank id: no version is sent and no error is reported back.
uint16_t EndTextBankEdit(int slot, uint16_t bank_id) {
  return Guarded(kEndTextBankEdit,
                 [&] { return ops::Simple(kEndTextBankEdit, slot, bank_id, 0); });
}

}  // namespace orv
