#pragma once
// The pattern every dispatched operation follows. Internal to the operations.

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "platform/diagnostics.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/request_rec.h"
#include "requests/server_errors.h"
#include "ui/messages.h"

namespace orv::ops {

// One operation's identity: its name (for diagnostics), request code and client error, and
// for an operation that takes something only one station may hold (a claim, a captured
// database), the refusal that says another station holds it.
struct TOp {
  std::string_view name;
  uint16_t code;
  uint16_t client_error;
  uint16_t held_by_other = 0;
};

// What a refusal does beyond failing.
struct TRefusalHandling {
  // Server errors left to the caller: not shown.
  std::initializer_list<uint16_t> left_to_caller = {};
  // Receives the refusal's number (0 otherwise); may be null.
  uint16_t* error = nullptr;
  // Receives the two counts of a refusal 121; may be null.
  TInUseCounts* in_use = nullptr;
};

// Sends `rec` (RequestCode is set here; Param, LongParam and Payload by the caller) on
// `slot`. kDone when the server accepted the request (rec holds the reply); otherwise the
// failure is shown as the operation's client error or the server's error (unless left to
// the caller) and the result is kFailed. A refusal `op.held_by_other` is first offered to the
// held waiter (SetHeldWaiter), and the request sent again for as long as it says so.
uint16_t Dispatch(const TOp& op, int slot, TRequestRec& rec, const TRefusalHandling& refusal = {});

// Fails an operation whose reply cannot be used, or whose request cannot be made: the
// details go to the diagnostic reporter, the administrator sees the operation's client error.
uint16_t Fail(const TOp& op, std::string_view why);

// Reads the reply data with `read(reader)`, which returns an empty string when it is
// content or the reason it refuses the reply. A short read refuses it too. Out of memory
// shows ShowOutOfMemory. kDone or kFailed (already shown).
template <class ReadFn>
uint16_t ReadReply(const TOp& op, const TRequestRec& rec, ReadFn&& read) {
  try {
    TReplyReader reader(rec.Data.get());
    std::string why = read(reader);
    if (why.empty() && reader.Short()) why = "reply is short";
    if (!why.empty()) return Fail(op, why);
    return kDone;
  } catch (const std::bad_alloc&) {
    ShowOutOfMemory();
    return kFailed;
  }
}

// "n entries announced, at most `capacity`": the reason a count is refused, or "".
std::string CheckCount(std::string_view what, uint64_t count, uint64_t capacity);
// Whether `count` entries of at least `min_size` bytes each can fit in what is left.
std::string CheckRoom(const TReplyReader& reader, std::string_view what, uint64_t count,
                      uint64_t min_size);

// Shorthand for operations with no outputs: the payload (may be empty), Param and LongParam.
uint16_t Simple(const TOp& op, int slot, uint16_t param, uint32_t long_param,
                std::vector<uint8_t> payload = {}, const TRefusalHandling& refusal = {});

// Runs an operation's body; running out of memory while building a request fails it
// without a message (a diagnostic only).
template <class Fn>
uint16_t Guarded(const TOp& op, Fn&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ReportDiagnostic(std::string(op.name) + ": out of memory");
    return kFailed;
  }
}

inline uint32_t Long(uint16_t lo, uint16_t hi) { return uint32_t{lo} | (uint32_t{hi} << 16); }

}  // namespace orv::ops
