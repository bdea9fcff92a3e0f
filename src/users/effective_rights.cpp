/*
 * Works out what each user may actually do in each database. The user's level, flags and
 * per-database right are combined with the right's access scheme and the kind of server.
 * ReadEffectiveRights reads the schemes, the databases and the user names page by page, then each
 * chosen user's information. For each user, CombineUser builds one cell per listed database
 * through CombineRights. Every verdict carries the cause that decided it. The text functions turn
 * the verdicts into summaries and explanation lines, through CauseText and into stable ids through
 * RightCauseId.
 */
#include "users/effective_rights.h"

#include <algorithm>
#include <memory>

#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "ui/messages.h"
#include "ui/silent_progress.h"
#include "users/server_users.h"
#include "users/user_text.h"

namespace orv {
namespace {

constexpr std::string_view kListFailed = "اشکال در خواندن ليست کاربران";
constexpr std::string_view kReadUserFailed = "خطا در هنگام خواندن اطلاعات کاربر";
constexpr std::string_view kReading = "در حال خواندن اختيارات استفادهکنندگان...";

// The option that entering data over the internet rests on: "وارد نمودن اطلاعات جديد در
// فايل تدوين".
constexpr size_t kDataEntryOption = 12;

// The presets that bound the levels "ناچيز", "کم" and "متوسط".
constexpr std::array<size_t, 3> kLevelPresets = {2, 4, 5};

// Compares with only ASCII a–z folded to upper case, so "Ali" matches "ALI"; bytes outside ASCII
// must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
           return up(x) == up(y);
         });
}

// False when there is no dispatcher or no server entry 1; otherwise ServerKind 0 counts as the
// personal server.
bool PersonalServer() {
  TRequestDispatcher* d = RequestDispatcher();
  TRDServerEntry* server = d ? d->Server(1) : nullptr;
  return server && server->ServerKind == 0;
}

// Presets list options 1-based, so option index 0 is looked up as 1. A level with no ceiling
// reaches every option.
bool ReachedBy(size_t option, uint8_t level) {
  const std::optional<size_t> ceiling = LevelCeiling(level);
  if (!ceiling) return true;
  const std::vector<int>& reach = kSchemePresets[*ceiling].options;
  return std::find(reach.begin(), reach.end(), static_cast<int>(option + 1)) != reach.end();
}

// Only the last level index is unlimited.
bool Unlimited(uint8_t level) { return LevelIndex(level) == kLevelCount - 1; }

}  // namespace

// Stable ids for each cause; a value outside the enumerators yields "".
std::string_view RightCauseId(TRightCause cause) {
  switch (cause) {
    case TRightCause::kUnlimitedLevel:
      return "unlimited-level";
    case TRightCause::kNoRight:
      return "no-right";
    case TRightCause::kUnknownScheme:
      return "unknown-scheme";
    case TRightCause::kSchemeGrants:
      return "scheme-grants";
    case TRightCause::kSchemeDenies:
      return "scheme-denies";
    case TRightCause::kLevelCeiling:
      return "level-ceiling";
    case TRightCause::kFlagOn:
      return "flag-on";
    case TRightCause::kFlagOff:
      return "flag-off";
    case TRightCause::kPersonalServer:
      return "personal-server";
    case TRightCause::kNoDataEntry:
      return "no-data-entry";
  }
  return "";
}

// Level indexes 0, 1 and 2 map to presets 2, 4 and 5, so index 1 is bounded by preset 4; higher
// indexes have no ceiling.
std::optional<size_t> LevelCeiling(uint8_t level) {
  const size_t index = LevelIndex(level);
  if (index < kLevelPresets.size()) return kLevelPresets[index];
  return std::nullopt;
}

size_t TEffectiveCell::Granted() const {
  return static_cast<size_t>(
      std::count_if(options.begin(), options.end(), [](const TRightVerdict& v) { return v.granted; }));
}

TRightVerdict SeveralStations(uint8_t flags, bool personal_server) {
  // The flag is tested before the server kind, so a cleared flag reports kFlagOff even on a
  // personal server.
  if (!(flags & kUserMultipleStations)) return {false, TRightCause::kFlagOff};
  if (personal_server) return {false, TRightCause::kPersonalServer};
  return {true, TRightCause::kFlagOn};
}

// The first matching test decides each option. For example, a scheme that sets an option's bit
// still yields kLevelCeiling when the level's preset lacks that option.
TEffectiveCell CombineRights(uint16_t db_id, uint8_t level, uint8_t flags, const TUserRight* right,
                             const TSchemeRow* scheme, bool personal_server) {
  TEffectiveCell cell;
  cell.db_id = db_id;
  cell.has_right = right != nullptr;
  if (right) cell.scheme_key = right->SchemeKey;
  // A scheme counts as known only when the user has a right here and its key was found.
  cell.scheme_known = right && scheme;
  if (cell.scheme_known) cell.scheme_caption = SchemeCaption(*scheme);
  for (size_t i = 0; i < kSchemeOptionCount; ++i) {
    TRightVerdict& v = cell.options[i];
    // An unlimited level grants everything, even without a right or with an unknown scheme.
    if (Unlimited(level)) {
      v = {true, TRightCause::kUnlimitedLevel};
    } else if (!right) {
      v = {false, TRightCause::kNoRight};
    } else if (!scheme) {
      v = {false, TRightCause::kUnknownScheme};
    } else if (!OptionBit(scheme->options, kSchemeOptions[i].bit)) {
      v = {false, TRightCause::kSchemeDenies};
    } else if (!ReachedBy(i, level)) {
      v = {false, TRightCause::kLevelCeiling};
    } else {
      v = {true, TRightCause::kSchemeGrants};
    }
  }
  // Depends on the option verdicts computed above, so it must follow the loop.
  if (!(flags & kUserWebDataEntry)) {
    cell.web_entry = {false, TRightCause::kFlagOff};
  } else if (personal_server) {
    cell.web_entry = {false, TRightCause::kPersonalServer};
  } else if (!cell.options[kDataEntryOption].granted) {
    cell.web_entry = {false, TRightCause::kNoDataEntry};
  } else {
    cell.web_entry = {true, TRightCause::kFlagOn};
  }
  return cell;
}

TEffectiveUser CombineUser(uint16_t number, const TUserInfo& info,
                           const std::vector<TDatabaseRow>& databases,
                           const std::vector<TSchemeRow>& schemes, bool personal_server) {
  TEffectiveUser u;
  u.number = number;
  u.name = UserNameToDisplay(info.Name);
  u.level = info.Level;
  u.flags = info.Flags;
  u.several_stations = SeveralStations(info.Flags, personal_server);
  // Linear search; the first scheme with the key stands if keys repeat.
  auto scheme_of = [&](uint16_t key) -> const TSchemeRow* {
    for (const TSchemeRow& s : schemes) {
      if (s.sch_Key == key) return &s;
    }
    return nullptr;
  };
  // Cells follow the databases' order, one per listed database.
  for (const TDatabaseRow& db : databases) {
    const TUserRight* right = nullptr;
    for (const TUserRight& r : info.Rights) {
      if (r.DBID == db.DBID) {
        right = &r;  // a user has one right per database; the first stands
        break;
      }
    }
    u.cells.push_back(CombineRights(db.DBID, info.Level, info.Flags, right,
                                    right ? scheme_of(right->SchemeKey) : nullptr,
                                    personal_server));
  }
  // Rights naming databases outside the list, for example when the list is narrowed to one
  // database, are kept aside in other_rights.
  for (const TUserRight& r : info.Rights) {
    const bool listed = std::any_of(databases.begin(), databases.end(),
                                    [&](const TDatabaseRow& db) { return db.DBID == r.DBID; });
    if (!listed) u.other_rights.push_back(r);
  }
  return u;
}

TEffectiveRights ReadEffectiveRights(std::optional<std::string_view> user_name,
                                     std::optional<uint16_t> db, size_t max_users) {
  TEffectiveRights out;
  out.personal_server = PersonalServer();
  // ReadSchemeRows has already shown its message, so the command just ends.
  if (!ReadSchemeRows(out.schemes)) AbortCommand();
  std::vector<TDatabaseRow> databases = ReadDatabaseRows();
  // A requested database must be on the server's list; the result then holds that one row.
  if (db) {
    auto it = std::find_if(databases.begin(), databases.end(),
                           [&](const TDatabaseRow& r) { return r.DBID == *db; });
    if (it == databases.end()) {
      ShowErrorAndAbort("پايگاه شماره " + std::to_string(*db) + " در فهرست پايگاههاي سرور نيست.");
    }
    out.databases = {*it};
  } else {
    out.databases = std::move(databases);
  }

  // The names, a thousand at a time, until the server has no more.
  std::vector<std::string> names;
  // Numbering starts at 1. A full page advances first by the page's size, and a page shorter than
  // kMaxUserNames ends the loop. For example, with pages of N names, N + 5 users take two
  // requests: at 1 and at N + 1.
  for (size_t first = 1; first <= kMaxServerUsers;) {
    std::vector<std::string> part;
    if (GetUserNames(1, static_cast<uint16_t>(first), static_cast<uint16_t>(kMaxUserNames), part) !=
        kDone) {
      ShowErrorAndAbort(kListFailed);
    }
    names.insert(names.end(), part.begin(), part.end());
    if (part.size() < kMaxUserNames) break;
    first += part.size();
  }
  out.users_on_server = names.size();

  std::vector<uint16_t> numbers;
  // A user's number is its position in the name list plus one. Each name is tried exactly, then
  // ASCII case-insensitively, and the first match stands.
  if (user_name) {
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string shown = UserNameToDisplay(names[i]);
      if (shown == *user_name || SameName(shown, *user_name)) {
        numbers.push_back(static_cast<uint16_t>(i + 1));
        break;
      }
    }
    if (numbers.empty()) {
      ShowErrorAndAbort("استفادهکننده «" + std::string(*user_name) +
                        "» در فهرست کاربران سرور نيست.");
    }
  } else {
    // Without a name, the first max_users users are taken, in server order.
    for (size_t i = 0; i < names.size() && i < max_users; ++i) {
      numbers.push_back(static_cast<uint16_t>(i + 1));
    }
  }

  std::unique_ptr<TProgress> progress;
  constexpr size_t kQuietUsers = 50;
  if (numbers.size() > kQuietUsers) {
    progress = UserInterface().CreateProgress();
    if (!progress) progress = std::make_unique<TSilentProgress>();
    progress->ShowProgress(kReading, true);
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    TUserInfo info;
    if (GetUserInfo(1, numbers[i], info) != kDone) {
      // The progress closes before the error message, so the message is not left behind the
      // progress window.
      if (progress) progress->Close();
      ShowErrorAndAbort(kReadUserFailed);
    }
    out.users.push_back(
        CombineUser(numbers[i], info, out.databases, out.schemes, out.personal_server));
    if (progress) {
      // Integer percent: the 3rd of 200 users gives 3 * 100 / 200 = 1.
      progress->SetPosition(static_cast<int>((i + 1) * 100 / numbers.size()));
      progress->ProcessEvents();
      // Cancelling aborts the whole command; the users read so far are discarded.
      if (!progress->Running()) AbortCommand();
    }
  }
  if (progress) progress->Close();
  return out;
}

// ---- texts ----

std::string LevelName(uint8_t level) { return std::string(kLevelNames[LevelIndex(level)]); }

// FDBName, or EDBName when it is empty, followed by the id in parentheses.
std::string DatabaseCaption(const TDatabaseRow& row) {
  return (row.FDBName.empty() ? row.EDBName : row.FDBName) + " (" + std::to_string(row.DBID) +
         ")";
}

// Zero grants gives the no-options text. Otherwise the first preset with the same count whose
// options are all granted names the cell; failing that, "n of total".
std::string CellSummary(const TEffectiveCell& cell) {
  const size_t granted = cell.Granted();
  if (granted == 0) return "بدون اختيار";
  for (const TSchemePreset& preset : kSchemePresets) {
    if (preset.options.size() != granted) continue;
    const bool same = std::all_of(preset.options.begin(), preset.options.end(), [&](int option) {
      return cell.options[static_cast<size_t>(option - 1)].granted;
    });
    if (same) return std::string(preset.name);
  }
  return std::to_string(granted) + " اختيار از " + std::to_string(kSchemeOptionCount);
}

std::string CauseText(TRightCause cause, const TEffectiveUser& user, const TEffectiveCell* cell) {
  // Empty when no cell is given.
  const std::string scheme = cell ? "«" + cell->scheme_caption + "»" : std::string();
  switch (cause) {
    case TRightCause::kUnlimitedLevel:
      return "سطح دسترسي «" + LevelName(user.level) + "» همه اختيارات را در همه پايگاهها ميدهد";
    case TRightCause::kNoRight:
      return "براي اين پايگاه اختياري تعريف نشده است";
    case TRightCause::kUnknownScheme:
      // Reports key 0 when no cell is given.
      return "نوع دستيابي با کد " + std::to_string(cell ? cell->scheme_key : 0) +
             " در سرور تعريف نشده است";
    case TRightCause::kSchemeGrants:
      return "نوع دستيابي " + scheme + " آن را دارد";
    case TRightCause::kSchemeDenies:
      return "در نوع دستيابي " + scheme + " انتخاب نشده است";
    case TRightCause::kLevelCeiling: {
      const std::optional<size_t> ceiling = LevelCeiling(user.level);
      return "سطح دسترسي «" + LevelName(user.level) + "» تنها به اختيارات «" +
             std::string(ceiling ? kSchemePresets[*ceiling].name : "") + "» ميرسد";
    }
    case TRightCause::kFlagOn:
      return "براي استفادهکننده انتخاب شده است";
    case TRightCause::kFlagOff:
      return "براي استفادهکننده انتخاب نشده است";
    case TRightCause::kPersonalServer:
      return "سرور، سرور کتابخانه شخصي است";
    case TRightCause::kNoDataEntry:
      return "اختيار «" + std::string(kSchemeOptions[kDataEntryOption].text) +
             "» را در اين پايگاه ندارد";
  }
  return {};
}

std::string VerdictLine(const TRightVerdict& verdict, std::string_view what,
                        std::string_view why) {
  return std::string(verdict.granted ? "دارد: " : "ندارد: ") + std::string(what) + " (" +
         std::string(why) + ")";
}

// Lines in order: a heading, the level, the scheme, one line per option, then the several-stations
// and web-entry verdicts. The stations verdict belongs to the user and is repeated in each cell's
// explanation.
std::vector<std::string> ExplainCell(const TEffectiveUser& user, const TEffectiveCell& cell,
                                     std::string_view db_caption) {
  std::vector<std::string> lines;
  lines.push_back("استفادهکننده «" + user.name + "» در پايگاه «" + std::string(db_caption) +
                  "»: " + CellSummary(cell));
  lines.push_back("سطح دسترسي: " + LevelName(user.level));
  if (!cell.has_right) {
    lines.push_back("نوع دستيابي: ندارد");
  } else if (!cell.scheme_known) {
    lines.push_back("نوع دستيابي: کد " + std::to_string(cell.scheme_key) + " (تعريف نشده)");
  } else {
    lines.push_back("نوع دستيابي: «" + cell.scheme_caption + "» (کد " +
                    std::to_string(cell.scheme_key) + ")");
  }
  for (size_t i = 0; i < kSchemeOptionCount; ++i) {
    const TRightVerdict& v = cell.options[i];
    lines.push_back(VerdictLine(v, kSchemeOptions[i].text, CauseText(v.cause, user, &cell)));
  }
  lines.push_back(VerdictLine(user.several_stations, "امکان دسترسي همزمان از چند ايستگاه",
                              CauseText(user.several_stations.cause, user, &cell)));
  lines.push_back(VerdictLine(cell.web_entry, "امکان ورود اطلاعات از طريق اينترنت",
                              CauseText(cell.web_entry.cause, user, &cell)));
  return lines;
}

}  // namespace orv
