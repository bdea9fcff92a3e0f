#pragma once
// The journal of the changes sent to a server. Internal to the operations: every request that
// changes something on a server passes through ops::Dispatch, which journals it here, so each
// window and console command that makes a change is journaled without a line of its own.

#include <cstdint>
#include <optional>
#include <string>

#include "requests/request_rec.h"

namespace orv::ops {

// What a change request does and to what, read from the request before it is sent; nullopt
// for a request that changes nothing (reads, claims, probes). Never a password: the requests
// that carry one name only the user.
struct TJournaledChange {
  std::string action;
  std::string object;
};
std::optional<TJournaledChange> DescribeChange(const TRequestRec& request);

// Journals a change after its reply: done, refused (with the server's text) or failed (no
// reply). `server_error` is the refusal's number.
enum class TChangeOutcome { kDone, kRefused, kFailed };
void JournalChange(int slot, const TJournaledChange& change, TChangeOutcome outcome,
                   uint16_t server_error, uint16_t client_error);

}  // namespace orv::ops
