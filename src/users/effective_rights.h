#pragma once
// What a server user can actually do in each database: the access level, the two flags,
// the user's right in that database and the options of the right's access scheme, combined
// into one answer per option, each with the cause that grants or denies it.
//
// The combination:
//   - Level "نامحدود" grants every option in every database, with or without a right.
//   - Otherwise a database without a right of the user grants nothing, nor does a right
//     whose scheme the server does not have.
//   - Otherwise an option is granted when the right's scheme grants it and the level
//     reaches it. Each level reaches the options of one preset of the options dialog:
//     "ناچيز" those of "جستجو و ملاحظه گزارشهاي آماده شده", "کم" those of "گزارش گيري
//     کامل", "متوسط" those of "ورود اطلاعات", "زياد" every option.
//   - Working from several stations at once: the user's flag, on a network server (a
//     personal-library server serves one station).
//   - Entering data over the internet in a database: the user's flag, on a network
//     server, and the option "وارد نمودن اطلاعات جديد در فايل تدوين" granted there.
//
// Reading needs no claim: the users window may hold the user list meanwhile.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "databases/db_checks.h"
#include "requests/operation_records.h"
#include "users/access_schemes.h"

namespace orv {

enum class TRightCause : uint8_t {
  kUnlimitedLevel,  // granted by the level "نامحدود"
  kNoRight,         // denied: the user has no right in the database
  kUnknownScheme,   // denied: the right names a scheme the server does not have
  kSchemeGrants,    // granted by the scheme's option
  kSchemeDenies,    // denied: the scheme leaves the option out
  kLevelCeiling,    // denied: the scheme grants it, the level does not reach it
  kFlagOn,          // granted by the user's flag
  kFlagOff,         // denied: the user's flag is off
  kPersonalServer,  // denied: a personal-library server
  kNoDataEntry,     // denied: no data entry in the database
};
std::string_view RightCauseId(TRightCause cause);  // "unlimited-level", "no-right", ...

struct TRightVerdict {
  bool granted = false;
  TRightCause cause = TRightCause::kNoRight;
};

// The preset (index into kSchemePresets) that bounds a level; nullopt: no bound.
std::optional<size_t> LevelCeiling(uint8_t level);

// One user in one database.
struct TEffectiveCell {
  uint16_t db_id = 0;
  bool has_right = false;
  uint16_t scheme_key = 0;
  bool scheme_known = false;
  std::string scheme_caption;  // UTF-8, when known
  std::array<TRightVerdict, kSchemeOptionCount> options{};
  TRightVerdict web_entry;
  size_t Granted() const;
};

// The combination for one database. `right` and `scheme` may be null (no right, a scheme
// the server does not have).
TEffectiveCell CombineRights(uint16_t db_id, uint8_t level, uint8_t flags, const TUserRight* right,
                             const TSchemeRow* scheme, bool personal_server);
TRightVerdict SeveralStations(uint8_t flags, bool personal_server);

struct TEffectiveUser {
  uint16_t number = 0;  // the user's place in the server's list, from 1
  std::string name;     // as shown (UTF-8)
  uint8_t level = 0;
  uint8_t flags = 0;
  TRightVerdict several_stations;
  std::vector<TEffectiveCell> cells;      // one per database, in the databases' order
  std::vector<TUserRight> other_rights;  // rights in databases the server does not list
};

struct TEffectiveRights {
  std::vector<TDatabaseRow> databases;
  std::vector<TSchemeRow> schemes;
  bool personal_server = false;
  std::vector<TEffectiveUser> users;
  uint64_t users_on_server = 0;  // how many the server has (more than `users` when cut)
};

TEffectiveUser CombineUser(uint16_t number, const TUserInfo& info,
                           const std::vector<TDatabaseRow>& databases,
                           const std::vector<TSchemeRow>& schemes, bool personal_server);

// Reads the users (all of them, or the one shown as `user_name`, the first `max_users` at
// most) and the databases (all, or only `db`) from the server and combines them. Ends the
// command with its message when something cannot be read, the user or the database is
// not there, or the administrator stops a long read.
TEffectiveRights ReadEffectiveRights(std::optional<std::string_view> user_name,
                                     std::optional<uint16_t> db, size_t max_users);

// ---- texts (UTF-8) ----

// A cell in one word or a few: "تمام", a preset's name, "بدون اختيار" or the count.
std::string CellSummary(const TEffectiveCell& cell);
// The level's name.
std::string LevelName(uint8_t level);
// Why an option, the stations or the web entry is as it is.
std::string CauseText(TRightCause cause, const TEffectiveUser& user, const TEffectiveCell* cell);
// One line of "why": "دارد: " or "ندارد: ", what, and why in parentheses.
std::string VerdictLine(const TRightVerdict& verdict, std::string_view what, std::string_view why);
// "Why" for a cell: the level, the right and its scheme, every option with its cause, the
// stations and the web entry; one line each.
std::vector<std::string> ExplainCell(const TEffectiveUser& user, const TEffectiveCell& cell,
                                     std::string_view db_caption);
// A database as the grid titles it: its name and " (" + id + ")".
std::string DatabaseCaption(const TDatabaseRow& row);

}  // namespace orv
