/*
 * Shared machinery of the server operations. Dispatch sends one request record, resends it while
 * the installed waiter agrees after the operation's "held by another station" refusal, journals
 * any change the record describes, and turns a refusal into the error and in-use outputs or a
 * shown server error. Simple builds a record from plain parameters for Dispatch. Fail, CheckCount
 * and CheckRoom let an operation reject a malformed reply with a diagnostic. The waiter is one
 * function-local static, replaced through SetHeldWaiter.
 */
#include "requests/operations_common.h"

#include <algorithm>
#include <optional>

#include "requests/operations_journal.h"

namespace orv::ops {

// The refusal whose LongParam halves carry the in-use counts.
constexpr uint16_t kErrorInUse = 121;

THeldWaiter& Waiter() {
  static THeldWaiter waiter;
  return waiter;
}

}  // namespace orv::ops

namespace orv {

// The old waiter is moved out before the new one is moved in, so the caller gets it back intact.
THeldWaiter SetHeldWaiter(THeldWaiter waiter) {
  THeldWaiter previous = std::move(ops::Waiter());
  ops::Waiter() = std::move(waiter);
  return previous;
}

}  // namespace orv

namespace orv::ops {

uint16_t Dispatch(const TOp& op, int slot, TRequestRec& rec, const TRefusalHandling& refusal) {
  if (refusal.error) *refusal.error = 0;
  if (refusal.in_use) *refusal.in_use = {};
  rec.RequestCode = op.code;
  // The reply overwrites the record: what a repeated request sends is kept aside.
  const uint16_t param = rec.Param;
  const uint32_t long_param = rec.LongParam;
  const uint16_t extra_param = rec.ExtraParam;
  std::vector<uint8_t> payload;
  // The payload is copied only when a resend is possible, since only a resend needs it.
  if (op.held_by_other != 0) payload = rec.Payload;
  // A change is journaled with what the request names, read before the reply replaces it.
  const std::optional<TJournaledChange> change = DescribeChange(rec);
  for (int attempt = 1;; ++attempt) {
    if (DispatchRequest(slot, rec) != kDone) {
      if (change) JournalChange(slot, *change, TChangeOutcome::kFailed, 0, op.client_error);
      ShowClientError(op.client_error);
      return kFailed;
    }
    // The loop resends only when the refusal number equals the operation's held code and an
    // installed waiter returns true for this attempt.
    if (!rec.Refused() || op.held_by_other == 0 || rec.Param != op.held_by_other ||
        !Waiter() || !Waiter()(rec.Param, attempt)) {
      break;
    }
    // The reply replaced the record's fields, so the saved request values are restored before
    // resending.
    rec.Clear();
    rec.RequestCode = op.code;
    rec.Param = param;
    rec.LongParam = long_param;
    rec.ExtraParam = extra_param;
    rec.Payload = payload;
  }
  if (!rec.Refused()) {
    if (change) JournalChange(slot, *change, TChangeOutcome::kDone, 0, 0);
    return kDone;
  }

  const uint16_t number = rec.Param;
  if (change) JournalChange(slot, *change, TChangeOutcome::kRefused, number, 0);
  if (refusal.error) *refusal.error = number;
  // For 121, the low half of LongParam is the database count and the high half the station count.
  if (refusal.in_use && number == kErrorInUse) {
    refusal.in_use->Databases = rec.LongLo();
    refusal.in_use->Stations = rec.LongHi();
  }
  const auto& left = refusal.left_to_caller;
  if (std::find(left.begin(), left.end(), number) == left.end()) ShowServerError(number);
  return kFailed;
}

uint16_t Fail(const TOp& op, std::string_view why) {
  ReportDiagnostic(std::string(op.name) + ": " + std::string(why));
  ShowClientError(op.client_error);
  return kFailed;
}

// An empty result means the count fits. For example, count 300 against capacity 250 gives "300 …
// announced, at most 250 expected", for Fail to report.
std::string CheckCount(std::string_view what, uint64_t count, uint64_t capacity) {
  if (count <= capacity) return {};
  return std::to_string(count) + " " + std::string(what) + " announced, at most " +
         std::to_string(capacity) + " expected";
}

std::string CheckRoom(const TReplyReader& reader, std::string_view what, uint64_t count,
                      uint64_t min_size) {
  // For example, 10 entries of at least 5 bytes each need 50 remaining bytes.
  if (count * min_size <= reader.Remaining()) return {};
  return std::to_string(count) + " " + std::string(what) + " announced in " +
         std::to_string(reader.Remaining()) + " bytes of data";
}

uint16_t Simple(const TOp& op, int slot, uint16_t param, uint32_t long_param,
                std::vector<uint8_t> payload, const TRefusalHandling& refusal) {
  TRequestRec rec;
  rec.Param = param;
  rec.LongParam = long_param;
  rec.Payload = std::move(payload);
  return Dispatch(op, slot, rec, refusal);
}

}  // namespace orv::ops
