#pragma once
// The server-wide settings: the administrator's password and concurrent access, access over
// the web, the information centre's names and kind, the digital-resources service and the
// circulation servers. Each dialog reads its group from the server and writes it back on OK;
// the Apply... steps say whether the dialog closes or stays open. Texts are UTF-8 as shown.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "requests/operation_records.h"
#include "users/user_text.h"

namespace orv {

// What an OK did.
enum class TApplyResult {
  kDone,      // written; the dialog closes
  kStayOpen,  // not written; the dialog stays open (its message, if any, was shown)
  kClosed,    // not written, and the dialog closes all the same (the failure was shown)
};

// ---- the administrator's password ----

// The texts of the two fields as typed (not trimmed). An empty password asks first.
TApplyResult ApplyAdminPassword(std::string_view password, std::string_view repeat);

// ---- the administrator's concurrent access ----

// Refuses at once on a personal-library server; reads the flag (ends the command when it
// cannot).
bool ReadAdminConcurrent();
TApplyResult ApplyAdminConcurrent(bool allowed);

// ---- access over the web ----

struct TWebAccessFields {
  bool needs_password = false;
  std::string persian;  // the Persian help text
  std::string english;  // the English help text
  // As read, so that unchanged texts go back as they were.
  TKeptText read_persian;
  TKeptText read_english;
  std::string read_arabic;  // stored; not shown
};
// Refuses at once on a personal-library server; ends the command when it cannot read.
TWebAccessFields ReadWebAccess();
// Writes the flag, the Persian text (also into the Arabic slot) and the English text.
TApplyResult ApplyWebAccess(const TWebAccessFields& fields);

// ---- the information centre ----

constexpr size_t kCentreNameCapacity80 = kCenterNameCapacity;

struct TCentreNames {
  std::string persian;
  std::string latin;
  TKeptText read_persian;
  TKeptText read_latin;
};
// The names of the session's server entry.
TCentreNames ReadCentreNames();
// Writes the names; on success the session's server entry (and the status panel) follow.
TApplyResult ApplyCentreNames(const TCentreNames& names);

constexpr size_t kCentreKindCount = 5;
extern const std::array<std::string_view, kCentreKindCount> kCentreKindNames;
// The session's centre kind.
uint8_t ReadCentreKind();
// Writes the kind (0 to 4); on success the session's server entry follows.
TApplyResult ApplyCentreKind(uint8_t kind);

// ---- the digital-resources service ----

constexpr size_t kSearchFlagCount = 4;
constexpr size_t kDisplayFlagCount = 7;
extern const std::array<std::string_view, kSearchFlagCount> kSearchFlagNames;
extern const std::array<std::string_view, kDisplayFlagCount> kDisplayFlagNames;

struct TDigitalResourcesFields {
  bool active = false;
  std::string guest_url;
  std::string member_url;
  std::string broker_user;
  std::string broker_password;
  std::array<bool, kSearchFlagCount> search{};
  std::array<bool, kDisplayFlagCount> display{};
  TDigitalResourcesRec read;  // as read: a flag byte that stays on keeps its value
};
// Ends the command (nothing shown beyond the operation's message) when it cannot read.
TDigitalResourcesFields ReadDigitalResources();
TApplyResult ApplyDigitalResources(const TDigitalResourcesFields& fields);

// ---- circulation servers ----

constexpr size_t kMaxCircServerRows = kMaxCircServers;

struct TCircServerRow {
  std::string cs_Name;
  std::string cs_Path;
};

// The circulation-server window's list. The row being edited (a new one, or one whose
// texts were changed) is the pending row: it is stored, which needs a name, before another
// row is edited and before anything else is done with the list.
class TCircServers {
 public:
  // Reads the list; false when it could not (the list is then empty, after the
  // operation's message).
  bool Load();
  const std::vector<TCircServerRow>& Rows() const { return rows_; }
  bool Changed() const { return changed_; }
  std::optional<size_t> Pending() const { return pending_; }

  // Inserts an empty row at `position` (the end when past it) and makes it the pending
  // row; its index. Ends the command with its message at 300 rows, or when the pending row
  // cannot be stored.
  size_t Insert(size_t position);
  // Changes a row's texts, making it the pending row; false when another pending row could
  // not be stored first.
  bool Edit(size_t row, std::string_view name, std::string_view path);
  // Edit and store at once; false (after the message) when it cannot be stored.
  bool Store(size_t row, std::string_view name, std::string_view path);
  // Stores the pending row; false (after the message) when it has no name.
  bool StorePending();
  // Drops the pending row's changes (a new row goes away).
  void CancelPending();
  // Deletes a row after the confirmation.
  bool Delete(size_t row);
  // Sends every row; false when it failed (after the messages).
  bool Save();
  // Before the window closes: false keeps it open.
  bool CloseQuery();

 private:
  std::vector<TCircServerRow> rows_;
  bool changed_ = false;
  std::optional<size_t> pending_;
  std::optional<TCircServerRow> original_;  // the pending row before its edit; none if new
};

}  // namespace orv
