// The console commands of the users, access schemes and server-wide settings: the same
// workflows as their windows, with the dialogs' answers taken from the command line.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "cli/cli.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "ui/messages.h"
#include "users/access_schemes.h"
#include "users/effective_rights.h"
#include "users/server_settings.h"
#include "users/server_users.h"

namespace orv::cli {
namespace {

// The console never opens a window: the workflows it runs get their answers beforehand.
// A dialog the command line has answers for applies them (and says no when they cannot be
// taken); any other is cancelled.
class TNoWindows final : public TUsersHost {
 public:
  // Set by UsersEdit just before it runs the user dialog. While it is unset, EditUser answers
  // false, so any user dialog a workflow opens counts as cancelled.
  std::function<bool(TUserFields&)> user_dialog;
  // Set by ArchiveUser before it runs the archive-user workflow. While it is unset,
  // EditRepositoryUser answers false, as if the dialog were cancelled.
  std::function<bool(TRepositoryUser&)> archive_dialog;

  // The dialog's fields are passed by reference, so whatever the function changes in them is what
  // the workflow goes on with. A true result accepts the fields; false cancels them.
  bool EditUser(TUserFields& fields) override { return user_dialog && user_dialog(fields); }
  // The rights dialog is never answered here. 'users rights' changes rights through TUserRights
  // directly instead of through this host.
  std::optional<std::vector<TUserRight>> EditRights(uint16_t) override { return std::nullopt; }
  // The first argument is not used. The answer depends only on the archive_dialog function, which
  // edits the user in place.
  bool EditRepositoryUser(std::string_view, TRepositoryUser& user) override {
    return archive_dialog && archive_dialog(user);
  }
};

const char* YesNo(bool b) { return b ? "yes" : "no"; }

// Joins the numbers with single spaces and gives "-" when there are none. For example, {3, 7, 12}
// becomes "3 7 12", and an empty vector becomes "-".
std::string Join(const std::vector<int>& numbers) {
  std::string text;
  // The separator is added only once the text is non-empty, so there is no leading space.
  for (int n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
  return text.empty() ? "-" : text;
}

// Only these exact lower-case words and digits are accepted, so "ON" or "Yes" fail. On failure
// `out` is left as it was and the caller reports the usage error.
bool ParseSwitch(const std::string& text, bool& out) {
  if (text == "on" || text == "yes" || text == "1" || text == "true") {
    out = true;
  } else if (text == "off" || text == "no" || text == "0" || text == "false") {
    out = false;
  } else {
    return false;
  }
  return true;
}

// A new password: from --new-password-file (its first line), or asked twice at the
// terminal without echo; --no-password gives an empty one. nullopt (after the reason) when
// there is none; `status` is then the exit status.
std::optional<std::pair<std::string, std::string>> NewPassword(const TCliOptions& options,
                                                              bool allow_no_password,
                                                              int& status) {
  // Every failure below leaves the usage status. Only UserPassword raises it to refused, and only
  // when the typed pair breaks the password rules.
  status = kExitUsage;
  // When the caller does not allow --no-password, the option is not looked at here, and the file
  // or the prompt supplies the password.
  if (allow_no_password && options.Has("no-password")) {
    if (options.Has("new-password-file")) {
      Fail("give either --new-password-file or --no-password");
      return std::nullopt;
    }
    // Two empty strings, so the two halves agree, and the caller's checks see an empty password.
    return std::pair<std::string, std::string>{};
  }
  if (auto file = options.Value("new-password-file")) {
    std::string problem;
    // On failure, ReadFirstLine leaves its reason in `problem`, and that reason is passed on in
    // the message.
    auto line = ReadFirstLine(*file, problem);
    if (!line) {
      Fail("the new password file: " + problem);
      return std::nullopt;
    }
    // The same line is used for both halves, so a password from a file never fails the "typed
    // twice" comparison.
    return std::pair{*line, *line};
  }
  // Without a terminal there is no echo-free prompt to fall back on. The command stops instead of
  // reading the password from piped input.
  if (!isatty(STDIN_FILENO)) {
    // --no-password is named in the hint only when the caller accepts it. For example, 'settings
    // admin-password' does not.
    Fail(std::string("no new password: give --new-password-file FILE") +
         (allow_no_password ? ", --no-password," : "") + " or run on a terminal");
    return std::nullopt;
  }
  auto first = PromptWithoutEcho("New password: ");
  // The repeat prompt appears only after the first prompt returned something. An aborted first
  // prompt therefore asks nothing more.
  auto second = first ? PromptWithoutEcho("Repeat the new password: ") : std::nullopt;
  // Either prompt giving nullopt, for example at end of input, counts as no password typed.
  if (!first || !second) {
    Fail("no new password was typed");
    return std::nullopt;
  }
  // The two typed halves may differ. Judging that is left to CheckPasswordPair here, or to
  // ApplyAdminPassword for the administrator.
  return std::pair{*first, *second};
}

// A user's password through the password dialog's checks.
std::optional<std::string> UserPassword(const TCliOptions& options, int& status) {
  // User passwords accept --no-password, so an empty pair can reach CheckPasswordPair.
  auto typed = NewPassword(options, true, status);
  if (!typed) return std::nullopt;
  std::string password;
  // CheckPasswordPair either returns a problem text or writes the accepted password into
  // `password`. A problem turns the status from usage into refused, because the input was given
  // but failed the rules.
  if (auto problem = CheckPasswordPair(typed->first, typed->second, kUserPasswordRules, password)) {
    ShowError(*problem);
    status = kExitRefused;
    return std::nullopt;
  }
  return password;
}

// Finds the level's index, from 0 to kLevelCount - 1, by the console word, by kLevelNames, or by
// the decimal stored value. For example, "high" gives 3. An unmatched text returns false and
// leaves `level` untouched.
bool ParseLevel(const std::string& text, size_t& level) {
  // The words are in the same order as kLevelNames and kLevelValues. Index i means the same level
  // in all three tables.
  static const char* const kWords[kLevelCount] = {"none", "low", "medium", "high", "unlimited"};
  for (size_t i = 0; i < kLevelCount; ++i) {
    // The third test compares against the decimal form of the stored value. This is how "192",
    // from the usage text, selects its level.
    if (text == kWords[i] || text == kLevelNames[i] || text == std::to_string(kLevelValues[i])) {
      level = i;
      return true;
    }
  }
  return false;
}

// The server's user list, claimed for the length of the command (logged in first).
struct TClaimedUsers {
  // Members are built in declaration order. The claim must therefore come first, because the users
  // member reads claim.UserCount() while it is constructed.
  TUsersEditClaim claim;
  // Declared before users because TServerUsers is built with a reference to it. Its dialog
  // functions can be set later, as UsersEdit and UsersArchiveUser do.
  TNoWindows windows;
  TServerUsers users{windows, claim.UserCount()};
};

// Logs in first, then asks the context for its held TClaimedUsers. The claim and list then live as
// long as the command, and a second call within the same command uses the same object.
TClaimedUsers& ClaimedList(TCliContext& context) {
  context.Login();
  return context.Hold<TClaimedUsers>();
}

TServerUsers& ClaimedUsers(TCliContext& context) { return ClaimedList(context).users; }

// The user named by the argument NAME, in the claimed list: a name stays with its user,
// where the number a list shows moves up after a user before it is deleted.
struct TNamedUser {
  uint16_t number = 0;
  TUserInfo info;
};

// Resolves the name to the user's current number on each call. Refuse ends the command when the
// name is unknown, so *number is only reached for a found user. `arg` names the command-line
// argument, "NAME" by default.
TNamedUser NamedUser(TCliContext& context, TServerUsers& users,
                     const std::string& arg = "NAME") {
  const std::string& name = context.Arg(arg);
  auto number = users.FindUser(name);
  if (!number) context.Refuse("no user '" + name + "' on the server");
  return TNamedUser{*number, users.ReadUser(*number)};
}

// One object per right, with both ids and their names. The names come from `lookups`, so the
// caller fills it first, for example UsersShow calls Reload.
QJsonArray RightsJson(const std::vector<TUserRight>& rights, const TLookUps& lookups) {
  QJsonArray array;
  for (const TUserRight& r : rights) {
    QJsonObject o;
    o["db"] = r.DBID;
    o["db_name"] = Q(lookups.DBName(r.DBID));
    o["scheme"] = r.SchemeKey;
    o["scheme_name"] = Q(lookups.SchemeName(r.SchemeKey));
    o["priority"] = r.Priority;
    array.append(o);
  }
  return array;
}

// One indented, tab-separated line per right, in the column order the callers' headers announce:
// database, scheme, priority.
void PrintRights(const std::vector<TUserRight>& rights, const TLookUps& lookups) {
  for (const TUserRight& r : rights) {
    std::printf("  %u\t%s\t%u\t%s\t%u\n", r.DBID, lookups.DBName(r.DBID).c_str(), r.SchemeKey,
                lookups.SchemeName(r.SchemeKey).c_str(), r.Priority);
  }
}

// ---- users ----

int UsersList(TCliContext& context) {
  const TCliOptions& options = context.options;
  // Logs in and claims the list before Fill reads it.
  TServerUsers& users = ClaimedUsers(context);
  // Names() can hold fewer entries than UserCount(). The command's summary speaks of the first
  // 1000.
  users.Fill();
  if (options.json) {
    QJsonArray rows;
    // The number printed is the position in the filled list plus one. It moves when an earlier
    // user is deleted, which is why the other commands take a name.
    for (size_t i = 0; i < users.Names().size(); ++i) {
      rows.append(QJsonObject{{"number", static_cast<qint64>(i + 1)},
                              {"name", Q(users.Names()[i].shown)}});
    }
    PrintJson(QJsonObject{{"count", users.UserCount()}, {"users", rows}});
  } else {
    for (size_t i = 0; i < users.Names().size(); ++i) {
      std::printf("%zu\t%s\n", i + 1, users.Names()[i].shown.c_str());
    }
    // The shortfall goes to stderr so the tab-separated lines on stdout stay the same whether or
    // not the list was cut.
    if (users.UserCount() > users.Names().size()) {
      std::fprintf(stderr, "(the first %zu of %u users)\n", users.Names().size(),
                   users.UserCount());
    }
  }
  return kExitDone;
}

int UsersShow(TCliContext& context) {
  const TCliOptions& options = context.options;
  TServerUsers& users = ClaimedUsers(context);
  const TNamedUser user = NamedUser(context, users);
  // Reloaded here so the database and scheme names printed beside the rights' ids are read from
  // the server for this run.
  TLookUps lookups;
  lookups.Reload();
  const TUserInfo& info = user.info;
  const std::string name = UserNameToDisplay(info.Name);
  // Maps the stored level value to its index in kLevelNames, for both the JSON name and the text
  // output.
  const size_t level = LevelIndex(info.Level);
  const bool multiple = (info.Flags & kUserMultipleStations) != 0;
  const bool web = (info.Flags & kUserWebDataEntry) != 0;
  // The second argument is false here, while SettingsShow passes true for the administrator's
  // archive user.
  const TRepositoryUser archive = ReadRepositoryUser(info.Name, false);
  if (options.json) {
    QJsonObject o;
    o["number"] = user.number;
    o["name"] = Q(name);
    o["level"] = info.Level;
    o["level_name"] = Q(kLevelNames[level]);
    o["multiple_stations"] = multiple;
    o["web_data_entry"] = web;
    o["rights"] = RightsJson(info.Rights, lookups);
    // An empty archive name stays an empty string in JSON and becomes "-" in text.
    o["archive_user"] = Q(archive.Name);
    PrintJson(o);
  } else {
    std::printf("Number:            %u\nName:              %s\nLevel:             %u (%s)\n"
                "Multiple stations: %s\nWeb data entry:    %s\nArchive user:      %s\n"
                "Rights (database, scheme, priority):\n",
                user.number, name.c_str(), info.Level, std::string(kLevelNames[level]).c_str(),
                YesNo(multiple), YesNo(web), archive.Name.empty() ? "-" : archive.Name.c_str());
    PrintRights(info.Rights, lookups);
  }
  return kExitDone;
}

int UsersAdd(TCliContext& context) {
  const TCliOptions& options = context.options;
  // Index 0 of the level tables, which is also what applies when --level is absent.
  size_t level = 0;  // none, as the user dialog starts
  // The if-initializer parses only a given --level. A bad value ends with a usage error before
  // anything is checked or asked.
  if (auto level_text = options.Value("level"); level_text && !ParseLevel(*level_text, level)) {
    context.UsageError("LEVEL is none, low, medium, high, unlimited, or 0, 64, 128, 192, 255");
  }
  TUserFields fields;
  fields.name = context.Arg("NAME");
  fields.level = level;
  fields.multiple_stations = options.Has("multiple-stations");
  fields.web_entry = options.Has("web-entry");
  // The fields are checked before the password prompt, so a rejected name or level never asks for
  // a password.
  if (auto problem = CheckUserFields(fields)) {
    ShowError(*problem);
    return kExitRefused;
  }
  int status = kExitUsage;
  auto password = UserPassword(options, status);
  if (!password) return status;
  fields.password = *password;
  // The login comes after every local check and the password prompt, so all of those can fail
  // without contacting the server.
  context.Login();
  // ServerKind 0 of server entry 1 is taken as a personal-library server, the same test
  // PersonalServer makes. A missing entry skips the refusal.
  const TRDServerEntry* server = RequestDispatcher()->Server(1);
  if (fields.multiple_stations && server && server->ServerKind == 0) {
    context.Refuse("a personal-library server has no access from several stations");
  }
  TServerUsers& users = ClaimedUsers(context);
  // The new user starts with an empty rights list. The returned number is the one printed.
  const uint16_t number = users.AddUser(fields, {});
  if (options.json) {
    PrintJson(QJsonObject{{"number", number}, {"name", Q(fields.name)}});
  } else {
    std::printf("added user %u: %s\n", number, fields.name.c_str());
  }
  return kExitDone;
}

int UsersCopy(TCliContext& context) {
  const TCliOptions& options = context.options;
  // With neither password option, no prompt is shown and the copy gets an empty password, as the
  // summary says.
  std::string password;
  if (options.Has("new-password-file") || options.Has("no-password")) {
    int status = kExitUsage;
    auto typed = UserPassword(options, status);
    if (!typed) return status;
    password = *typed;
  }
  TServerUsers& users = ClaimedUsers(context);
  const TNamedUser source = NamedUser(context, users);
  // CopyFields takes the source's level and flags. The name and password are then replaced from
  // the command line.
  TUserFields fields = TServerUsers::CopyFields(source.info);
  fields.name = context.Arg("NEW_NAME");
  fields.password = password;
  if (auto problem = CheckUserFields(fields)) {
    ShowError(*problem);
    return kExitRefused;
  }
  // A source without rights triggers the question that ConfirmNoRights asks. Declining refuses the
  // command before anything is added.
  if (source.info.Rights.empty() && !TServerUsers::ConfirmNoRights()) return kExitRefused;
  // The source's rights go to the new user in the same call that adds it.
  const uint16_t number = users.AddUser(fields, source.info.Rights);
  if (options.json) {
    PrintJson(QJsonObject{{"number", number}, {"name", Q(fields.name)}});
  } else {
    std::printf("added user %u: %s\n", number, fields.name.c_str());
  }
  return kExitDone;
}

int UsersPasswd(TCliContext& context) {
  const TCliOptions& options = context.options;
  int status = kExitUsage;
  // The password is obtained and checked before the login and the claim, so a failed prompt never
  // claims the list.
  auto password = UserPassword(options, status);
  if (!password) return status;
  TServerUsers& users = ClaimedUsers(context);
  const TNamedUser user = NamedUser(context, users);
  // Both the current number and the stored name are passed. The number comes from resolving the
  // name a moment before.
  users.ChangePassword(user.number, user.info.Name, *password);
  if (!options.json) std::printf("password changed\n");
  if (options.json) PrintJson(QJsonObject{{"number", user.number}, {"password_changed", true}});
  return kExitDone;
}

int UsersDelete(TCliContext& context) {
  const TCliOptions& options = context.options;
  TServerUsers& users = ClaimedUsers(context);
  const TNamedUser user = NamedUser(context, users);
  // ConfirmDeleteUser asks the question, and per the summary --yes answers it. A no refuses, and
  // nothing is deleted.
  if (!TServerUsers::ConfirmDeleteUser()) return kExitRefused;
  users.DeleteUser(user.number, user.info.Name);
  if (options.json) {
    PrintJson(QJsonObject{{"number", user.number}, {"deleted", true}});
  } else {
    std::printf("deleted user %u\n", user.number);
  }
  return kExitDone;
}

int UsersRights(TCliContext& context) {
  const TCliOptions& options = context.options;
  const bool grant = options.Has("grant");
  const bool revoke = options.Has("revoke");
  const std::vector<std::string> db_texts = options.Values("db");
  std::vector<uint16_t> dbs;
  // The rules are: not both modes; with --grant or --revoke at least one --db; with neither, no
  // --db at all, because that is the plain listing. For example, "--revoke" alone, or "--db 3"
  // alone, is a usage error.
  bool ok = !(grant && revoke) && ((grant || revoke) ? !db_texts.empty() : db_texts.empty());
  for (const std::string& t : db_texts) {
    long long id = 0;
    // Once `ok` is false, the parse is skipped by short-circuiting. The id stays 0 and is pushed
    // anyway, but the usage error below ends the command before `dbs` is used.
    ok = ok && ParseNumber(t, 1, 65535, id);
    dbs.push_back(static_cast<uint16_t>(id));
  }
  long long key = 0;
  // Has("grant") is true here, so the option was given and its value is parsed as a key from 0 to
  // 65535.
  if (grant) ok = ok && ParseNumber(*options.Value("grant"), 0, 65535, key);
  if (!ok) context.UsageError("give --db ID... with --grant SCHEME_KEY or with --revoke");
  TServerUsers& users = ClaimedUsers(context);
  const TNamedUser user = NamedUser(context, users);
  TLookUps lookups;
  // The rights are read for the resolved user number, with `lookups` supplying scheme and database
  // rows for the checks and names below.
  TUserRights rights(lookups, user.number);
  rights.Open();
  if (grant) {
    // Every check runs before AddRights. An unknown scheme or any unknown database ends the
    // command with nothing added.
    if (std::none_of(lookups.Schemes().begin(), lookups.Schemes().end(),
                     [&](const TSchemeRow& s) { return s.sch_Key == key; })) {
      context.Refuse("no access scheme " + std::to_string(key) + " on the server");
    }
    for (uint16_t db : dbs) {
      if (std::none_of(lookups.Databases().begin(), lookups.Databases().end(),
                       [db](const TDatabaseRow& r) { return r.DBID == db; })) {
        context.Refuse("the server has no database " + std::to_string(db));
      }
    }
    // A single call grants the scheme for all the named databases together.
    rights.AddRights({static_cast<uint16_t>(key), dbs});
  } else if (revoke) {
    // The list is searched again for each database because Delete shifts the remaining rows. Only
    // the first row for that database is removed per --db.
    for (uint16_t db : dbs) {
      auto it = std::find_if(rights.Rows().begin(), rights.Rows().end(),
                             [db](const TRightRow& r) { return r.fsc_DBID == db; });
      if (it == rights.Rows().end()) {
        context.Refuse("the user has no right in database " + std::to_string(db));
      }
      // The iterator's offset is the row index Delete takes. If a delete fails, the command
      // returns before Save, so nothing is stored.
      if (!rights.Delete(static_cast<size_t>(it - rights.Rows().begin()))) return kExitRefused;
    }
  }
  // Save runs only after a change. A plain listing reads the rights without writing.
  if ((grant || revoke) && !rights.Save()) return kExitRefused;
  // Read after the save, so the printed rights are the list as it now stands.
  const std::vector<TUserRight> entries = rights.Entries();
  if (options.json) {
    PrintJson(QJsonObject{{"number", user.number},
                          {"name", Q(rights.UserName().shown)},
                          {"rights", RightsJson(entries, lookups)}});
  } else {
    std::printf("Rights of %s (database, scheme, priority):\n", rights.UserName().shown.c_str());
    PrintRights(entries, lookups);
  }
  return kExitDone;
}

// ---- schemes ----

std::vector<int> CheckedOptionNumbers(const TOptionSet& set) {
  std::vector<int> numbers;
  const TOptionChecks checks = ChecksOf(set);
  for (size_t i = 0; i < checks.size(); ++i) {
    if (checks[i]) numbers.push_back(static_cast<int>(i + 1));
  }
  return numbers;
}

QJsonArray NumbersJson(const std::vector<int>& numbers) {
  QJsonArray a;
  for (int n : numbers) a.append(n);
  return a;
}

// Loads the scheme list after logging in. Text mode prints each row as it goes, while JSON
// collects rows and prints them once after the loop.
int SchemesList(TCliContext& context) {
  const TCliOptions& options = context.options;
  context.Login();
  TSchemeList list;
  list.Load();
  QJsonArray rows;
  for (const TSchemeRow& r : list.Rows()) {
    const std::vector<int> checked = CheckedOptionNumbers(r.options);
    if (options.json) {
      rows.append(QJsonObject{{"key", r.sch_Key},
                              {"persian_name", Q(r.sch_Name)},
                              {"latin_name", Q(r.sch_EName)},
                              {"options", NumbersJson(checked)}});
    } else {
      // An empty Persian or Latin name prints as "-" so the tab-separated columns stay aligned.
      std::printf("%u\t%s\t%s\t%s\n", r.sch_Key, r.sch_Name.empty() ? "-" : r.sch_Name.c_str(),
                  r.sch_EName.empty() ? "-" : r.sch_EName.c_str(), Join(checked).c_str());
    }
  }
  if (options.json) PrintJson(QJsonObject{{"schemes", rows}});
  return kExitDone;
}

int SchemesShow(TCliContext& context) {
  const TCliOptions& options = context.options;
  // The key is read from the arguments before the login.
  const long long key = context.Number("KEY");
  context.Login();
  TSchemeList list;
  list.Load();
  auto it = std::find_if(list.Rows().begin(), list.Rows().end(),
                         [key](const TSchemeRow& r) { return r.sch_Key == key; });
  if (it == list.Rows().end()) {
    context.Refuse("no access scheme " + std::to_string(key) + " on the server");
  }
  const TOptionChecks checks = ChecksOf(it->options);
  std::string bits;
  // Each stored option byte becomes two upper-case hex digits. For example, bytes 0x05 and 0xA0
  // give "05A0". The three-byte buffer holds the two digits and the terminator.
  for (uint8_t b : it->options) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    bits += hex;
  }
  if (options.json) {
    QJsonArray list_json;
    // All kSchemeOptionCount options are listed, checked or not, each with its bit and dialog
    // text.
    for (size_t i = 0; i < kSchemeOptionCount; ++i) {
      list_json.append(QJsonObject{{"number", static_cast<int>(i + 1)},
                                   {"bit", kSchemeOptions[i].bit},
                                   {"text", Q(kSchemeOptions[i].text)},
                                   {"checked", checks[i]}});
    }
    PrintJson(QJsonObject{{"key", it->sch_Key},
                          {"persian_name", Q(it->sch_Name)},
                          {"latin_name", Q(it->sch_EName)},
                          {"option_bits", Q(bits)},
                          {"options", list_json}});
  } else {
    std::printf("Key:          %u\nPersian name: %s\nLatin name:   %s\nOption bits:  %s\n"
                "Options:\n",
                it->sch_Key, it->sch_Name.c_str(), it->sch_EName.c_str(), bits.c_str());
    // "[x]" marks a checked option. The number is right-aligned in two places so the texts line
    // up.
    for (size_t i = 0; i < kSchemeOptionCount; ++i) {
      std::printf("  [%c] %2zu  %s\n", checks[i] ? 'x' : ' ', i + 1,
                  std::string(kSchemeOptions[i].text).c_str());
    }
  }
  return kExitDone;
}

// ---- settings ----

bool PersonalServer() {
  // Server entry 1 with ServerKind 0 is treated as personal. A missing entry counts as a network
  // server.
  const TRDServerEntry* server = RequestDispatcher()->Server(1);
  return server && server->ServerKind == 0;
}

int SettingsShow(TCliContext& context) {
  const TCliOptions& options = context.options;
  context.Login();
  const bool personal = PersonalServer();
  const TCentreNames names = ReadCentreNames();
  const uint8_t kind = ReadCentreKind();
  // A kind outside the name table gets an empty name, and the number is still printed.
  const std::string kind_name = kind < kCentreKindCount ? std::string(kCentreKindNames[kind]) : "";
  std::optional<bool> concurrent;
  std::optional<TWebAccessFields> web;
  // These two settings are read only on a network server. Otherwise they stay empty and show as
  // null in JSON and "n/a" in text.
  if (!personal) {
    concurrent = ReadAdminConcurrent();
    web = ReadWebAccess();
  }
  const TDigitalResourcesFields digital = ReadDigitalResources();
  const TRepositoryUser admin_archive = ReadRepositoryUser(kAdministratorName, true);
  TCircServers circ;
  // If the circulation servers cannot be loaded, the whole command is refused, even though the
  // other settings were already read.
  if (!circ.Load()) return kExitRefused;
  if (options.json) {
    QJsonObject o;
    o["centre_persian_name"] = Q(names.persian);
    o["centre_latin_name"] = Q(names.latin);
    o["centre_kind"] = kind;
    o["centre_kind_name"] = Q(kind_name);
    o["network_server"] = !personal;
    // An unread setting, on a personal server, becomes JSON null rather than false.
    o["admin_concurrent"] = concurrent ? QJsonValue(*concurrent) : QJsonValue();
    if (web) {
      o["web_access"] = QJsonObject{{"password_needed", web->needs_password},
                                    {"persian_help", Q(web->persian)},
                                    {"english_help", Q(web->english)}};
    } else {
      o["web_access"] = QJsonValue();
    }
    QJsonArray search, display;
    for (bool b : digital.search) search.append(b);
    for (bool b : digital.display) display.append(b);
    o["digital_resources"] = QJsonObject{{"active", digital.active},
                                         {"guest_url", Q(digital.guest_url)},
                                         {"member_url", Q(digital.member_url)},
                                         {"broker_user", Q(digital.broker_user)},
                                         {"broker_password_set", !digital.broker_password.empty()},
                                         {"search", search},
                                         {"display", display}};
    o["admin_archive_user"] = Q(admin_archive.Name);
    QJsonArray servers;
    for (const TCircServerRow& r : circ.Rows()) {
      servers.append(QJsonObject{{"name", Q(r.cs_Name)}, {"address", Q(r.cs_Path)}});
    }
    o["circulation_servers"] = servers;
    PrintJson(o);
    return kExitDone;
  }
  // Joins the names of the true entries with ", ", or gives "-" when none are set. values[i] pairs
  // with names_of[i].
  auto flags = [](const auto& values, const auto& names_of) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i]) text += (text.empty() ? "" : ", ") + std::string(names_of[i]);
    }
    return text.empty() ? std::string("-") : text;
  };
  std::printf("Centre Persian name:   %s\nCentre Latin name:     %s\nCentre kind:           %u %s\n"
              "Server:                %s\n",
              names.persian.c_str(), names.latin.c_str(), kind, kind_name.c_str(),
              personal ? "personal-library server" : "network server");
  std::printf("Admin concurrent:      %s\n", concurrent ? YesNo(*concurrent) : "n/a");
  if (web) {
    std::printf("Web password needed:   %s\nWeb help (Persian):    %s\nWeb help (English):    %s\n",
                YesNo(web->needs_password), web->persian.c_str(), web->english.c_str());
  } else {
    std::printf("Web access:            n/a\n");
  }
  std::printf("Digital resources:     %s\n  Guest URL:           %s\n  Member URL:          %s\n"
              "  Broker user:         %s\n  Broker password:     %s\n  Search:              %s\n"
              "  Display:             %s\n",
              digital.active ? "active" : "inactive", digital.guest_url.c_str(),
              digital.member_url.c_str(), digital.broker_user.c_str(),
              digital.broker_password.empty() ? "(none)" : "(set)",
              flags(digital.search, kSearchFlagNames).c_str(),
              flags(digital.display, kDisplayFlagNames).c_str());
  std::printf("Admin archive user:    %s\nCirculation servers:\n",
              admin_archive.Name.empty() ? "-" : admin_archive.Name.c_str());
  for (const TCircServerRow& r : circ.Rows()) {
    std::printf("  %s\t%s\n", r.cs_Name.c_str(), r.cs_Path.c_str());
  }
  return kExitDone;
}

int SettingsSet(TCliContext& context) {
  const TCliOptions& options = context.options;
  const std::string& key = context.Arg("KEY");
  const std::string& value = context.Arg("VALUE");
  bool flag = false;
  long long number = 0;
  // The upper bound comes from the table of kind names, so any value outside kCentreKindNames is a
  // usage error.
  if (key == "centre-kind" && !ParseNumber(value, 0, kCentreKindCount - 1, number)) {
    context.UsageError("centre-kind is a number from 0 to 4");
  }
  // Both switch keys are checked before the login, so a bad on/off value never contacts the
  // server.
  if ((key == "admin-concurrent" || key == "web-password-needed") && !ParseSwitch(value, flag)) {
    context.UsageError(key + " is on or off");
  }
  context.Login();
  // Every branch below assigns the result. The initial kStayOpen would itself count as refused at
  // the check after them.
  TApplyResult result = TApplyResult::kStayOpen;
  if (key == "centre-persian-name" || key == "centre-latin-name") {
    // The stored names are read first so that only the one named by KEY changes and the other is
    // written back as it was.
    TCentreNames names = ReadCentreNames();
    (key == "centre-persian-name" ? names.persian : names.latin) = value;
    result = ApplyCentreNames(names);
  } else if (key == "centre-kind") {
    result = ApplyCentreKind(static_cast<uint8_t>(number));
  } else if (key == "admin-concurrent") {
    ReadAdminConcurrent();
    result = ApplyAdminConcurrent(flag);
  } else {
    // Reached for web-password-needed, web-help-persian and web-help-english, which are the keys
    // left after the ChoiceArg. The stored fields are read and only the named one is replaced.
    TWebAccessFields web = ReadWebAccess();
    if (key == "web-password-needed") web.needs_password = flag;
    if (key == "web-help-persian") web.persian = value;
    if (key == "web-help-english") web.english = value;
    result = ApplyWebAccess(web);
  }
  // Any result but kDone, such as a declined question, refuses the command.
  if (result != TApplyResult::kDone) return kExitRefused;
  if (options.json) {
    PrintJson(QJsonObject{{"key", Q(key)}, {"value", Q(value)}, {"done", true}});
  } else {
    std::printf("%s set\n", key.c_str());
  }
  return kExitDone;
}

int SettingsAdminPassword(TCliContext& context) {
  const TCliOptions& options = context.options;
  int status = kExitUsage;
  // --no-password is not offered here. An empty first line in the file is what gives an empty
  // password, which is reported as removal.
  auto typed = NewPassword(options, false, status);
  if (!typed) return status;
  context.Login();
  // Both halves go to ApplyAdminPassword, which makes its own checks and, per the summary, asks
  // before removing the password.
  if (ApplyAdminPassword(typed->first, typed->second) != TApplyResult::kDone) return kExitRefused;
  if (options.json) {
    // "removed" is true exactly when the new password is empty.
    PrintJson(QJsonObject{{"password_changed", true}, {"removed", typed->first.empty()}});
  } else {
    std::printf(typed->first.empty() ? "administrator password removed\n"
                                     : "administrator password changed\n");
  }
  return kExitDone;
}

int SettingsCircServers(TCliContext& context) {
  const TCliOptions& options = context.options;
  // Took tells which form the arguments matched. With neither word, the current list is simply
  // printed.
  const bool add = context.Took("add");
  const bool remove = context.Took("remove");
  const std::string& address = context.Arg("ADDRESS");
  context.Login();
  TCircServers circ;
  if (!circ.Load()) return kExitRefused;
  if (add) {
    // The new row is inserted after the last one, and Store fills its name and address. A refused
    // Store ends the command unsaved.
    const size_t row = circ.Insert(circ.Rows().size());
    if (!circ.Store(row, context.Arg("NAME"), address)) return kExitRefused;
  } else if (remove) {
    bool found = false;
    // The loop walks backwards so that deleting row i never shifts a row still to be visited. For
    // example, with matches at rows 1 and 3, row 3 is deleted first, then row 1. Every row at the
    // address is removed.
    for (size_t i = circ.Rows().size(); i-- > 0;) {
      if (circ.Rows()[i].cs_Path != address) continue;
      found = true;
      if (!circ.Delete(i)) return kExitRefused;
    }
    // No matching row at all ends the command without saving.
    if (!found) context.Refuse("no circulation server at " + address);
  }
  if ((add || remove) && !circ.Save()) return kExitRefused;
  if (options.json) {
    QJsonArray servers;
    for (const TCircServerRow& r : circ.Rows()) {
      servers.append(QJsonObject{{"name", Q(r.cs_Name)}, {"address", Q(r.cs_Path)}});
    }
    PrintJson(QJsonObject{{"circulation_servers", servers}});
  } else {
    for (const TCircServerRow& r : circ.Rows()) {
      std::printf("%s\t%s\n", r.cs_Name.c_str(), r.cs_Path.c_str());
    }
  }
  return kExitDone;
}

// ---- users effective ----

QJsonObject VerdictJson(const TRightVerdict& v, const TEffectiveUser& user,
                        const TEffectiveCell* cell) {
  return QJsonObject{{"granted", v.granted},
                     {"why", Q(RightCauseId(v.cause))},
                     {"why_text", Q(CauseText(v.cause, user, cell))}};
}

// u.cells[i] belongs to r.databases[i]. Both the JSON here and the text output below rely on the
// two lists being in the same order.
QJsonObject EffectiveUserJson(const TEffectiveUser& u, const TEffectiveRights& r) {
  QJsonArray dbs;
  for (size_t i = 0; i < u.cells.size(); ++i) {
    const TEffectiveCell& cell = u.cells[i];
    QJsonArray options;
    for (size_t k = 0; k < kSchemeOptionCount; ++k) {
      QJsonObject o = VerdictJson(cell.options[k], u, &cell);
      o["number"] = static_cast<int>(k + 1);
      o["text"] = Q(kSchemeOptions[k].text);
      options.append(o);
    }
    QJsonObject db{{"id", cell.db_id},
                   {"name", Q(DatabaseCaption(r.databases[i]))},
                   {"summary", Q(CellSummary(cell))},
                   {"granted", static_cast<int>(cell.Granted())},
                   {"options", options},
                   {"web_entry", VerdictJson(cell.web_entry, u, &cell)}};
    if (cell.has_right) {
      // The scheme's name is added only when the scheme is known. A right naming a missing scheme
      // shows its key with known false.
      QJsonObject right{{"scheme", cell.scheme_key}, {"known", cell.scheme_known}};
      if (cell.scheme_known) right["scheme_name"] = Q(cell.scheme_caption);
      db["right"] = right;
    } else {
      db["right"] = QJsonValue();
    }
    dbs.append(db);
  }
  QJsonArray others;
  // Rights the user holds in databases outside r.databases, given as bare ids.
  for (const TUserRight& o : u.other_rights) {
    others.append(QJsonObject{{"database", o.DBID}, {"scheme", o.SchemeKey}});
  }
  return QJsonObject{{"number", u.number},
                     {"name", Q(u.name)},
                     {"level", u.level},
                     {"level_name", Q(LevelName(u.level))},
                     {"several_stations", VerdictJson(u.several_stations, u, nullptr)},
                     {"databases", dbs},
                     {"rights_in_unlisted_databases", others}};
}

int UsersEffective(TCliContext& context) {
  const TCliOptions& options = context.options;
  long long db = 0;
  // More than one --db, or a value outside 0 to 65535, is a usage error before the login.
  if (options.Values("db").size() > 1 ||
      (options.Value("db") && !ParseNumber(*options.Value("db"), 0, 65535, db))) {
    context.UsageError("--db is one database id, a number from 0 to 65535");
  }
  context.Login();
  std::optional<std::string_view> name;
  // Without NAME, every user is read, up to kMaxServerUsers.
  if (context.Has("NAME")) name = context.Arg("NAME");
  const TEffectiveRights r =
      ReadEffectiveRights(name, options.Value("db") ? std::optional<uint16_t>(static_cast<uint16_t>(db))
                                                    : std::nullopt,
                          kMaxServerUsers);
  if (options.json) {
    QJsonArray dbs, users;
    for (const TDatabaseRow& d : r.databases) {
      dbs.append(QJsonObject{{"id", d.DBID}, {"name", Q(DatabaseCaption(d))}});
    }
    for (const TEffectiveUser& u : r.users) users.append(EffectiveUserJson(u, r));
    PrintJson(QJsonObject{{"personal_server", r.personal_server},
                          {"users_on_server", static_cast<qint64>(r.users_on_server)},
                          {"databases", dbs},
                          {"users", users}});
    return kExitDone;
  }
  // One user in one database: why, option by option.
  if (r.users.size() == 1 && r.databases.size() == 1) {
    for (const std::string& line :
         ExplainCell(r.users[0], r.users[0].cells[0], DatabaseCaption(r.databases[0]))) {
      std::printf("%s\n", line.c_str());
    }
    return kExitDone;
  }
  for (const TEffectiveUser& u : r.users) {
    std::printf("%s\t%s\tseveral stations: %s\n", u.name.c_str(), LevelName(u.level).c_str(),
                YesNo(u.several_stations.granted));
    for (size_t i = 0; i < u.cells.size(); ++i) {
      const TEffectiveCell& cell = u.cells[i];
      // For example, "      7  12/25  ..." means 12 of the options are granted in database 7,
      // followed by the summary, the caption and an optional web-entry mark.
      std::printf("  %5u  %2zu/%zu  %s\t%s%s\n", cell.db_id, cell.Granted(), kSchemeOptionCount,
                  CellSummary(cell).c_str(), DatabaseCaption(r.databases[i]).c_str(),
                  cell.web_entry.granted ? "\tweb entry" : "");
    }
  }
  return kExitDone;
}

// ---- the command line's names for what the windows list ----

// A name of the console for each item of a list the windows show in Persian. An item is
// named by its console name, by its number (from 1) or by its Persian text.
std::optional<size_t> ItemOf(const std::string& text, const std::vector<std::string_view>& names,
                             const std::vector<std::string_view>& texts) {
  long long number = 0;
  if (ParseNumber(text, 1, static_cast<long long>(names.size()), number)) {
    return static_cast<size_t>(number - 1);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (text == names[i] || (i < texts.size() && text == texts[i])) return i;
  }
  return std::nullopt;
}

// The console names joined with ", ", for the usage messages.
std::string NameList(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::string_view n : names) text += (text.empty() ? "" : ", ") + std::string(n);
  return text;
}

// "NAME=on" or "NAME=off" of an option that switches items of a list; the command ends with a
// usage error naming the items when it is neither.
std::pair<size_t, bool> SwitchOf(TCliContext& context, const std::string& option,
                                 const std::string& text,
                                 const std::vector<std::string_view>& names,
                                 const std::vector<std::string_view>& texts) {
  // The split is at the last '=', so a name or text that contains '=' keeps it. For example,
  // "full=on" gives item 1, switched on. A value that is not a switch word, such as "x=maybe", is
  // a usage error.
  const auto equals = text.rfind('=');
  bool on = false;
  std::optional<size_t> item;
  if (equals != std::string::npos && ParseSwitch(text.substr(equals + 1), on)) {
    item = ItemOf(text.substr(0, equals), names, texts);
  }
  if (!item) {
    context.UsageError("--" + option + " takes NAME=on or NAME=off, NAME one of " +
                       NameList(names) + " (or its number)");
  }
  return {*item, on};
}

// Copies a fixed-size table of texts into the vector form that ItemOf and SwitchOf take.
template <size_t N>
std::vector<std::string_view> TextsOf(const std::array<std::string_view, N>& texts) {
  return {texts.begin(), texts.end()};
}

// The scheme options as the console names them, in the order of the options dialog.
const std::vector<std::string_view> kOptionNames = {
    "view-records",      "search",           "edit-master-sets",  "list-entry-files",
    "edit-entry-sets",   "delete-set",       "manage-reports",    "view-reports",
    "view-master-sets",  "view-entry-sets",  "classified-report", "index-report",
    "enter-data",        "delete-entry-file", "indirect-edit",    "delete-correction-file",
    "disambiguate",      "append-entries",   "apply-corrections", "add-records",
    "edit-records",      "delete-records",   "update-dictionary", "export",
    "backup-disk"};
// These are in the same order as kSchemePresets, whose names PresetTexts lists, so one index
// selects the same preset in both.
const std::vector<std::string_view> kPresetNames = {"all",          "search",
                                                    "search-reports", "master-reports",
                                                    "full-reports", "data-entry"};
// Index i is the i-th search flag of TDigitalResourcesFields, matching kSearchFlagNames for
// ItemOf's texts.
const std::vector<std::string_view> kSearchNames = {"simple", "full", "advanced", "special"};
// Index i is the i-th display flag, in step with kDisplayFlagNames.
const std::vector<std::string_view> kDisplayNames = {"thumbnail", "abstract", "image", "text",
                                                     "audio",     "video",    "whole-work"};

// The dialog texts of the options, in kSchemeOptions order, so that an index found by text or by
// console name is the same option.
std::vector<std::string_view> OptionTexts() {
  std::vector<std::string_view> texts;
  for (const TSchemeOption& o : kSchemeOptions) texts.push_back(o.text);
  return texts;
}

// The presets' names in kSchemePresets order, lined up with kPresetNames.
std::vector<std::string_view> PresetTexts() {
  std::vector<std::string_view> texts;
  for (const TSchemePreset& p : kSchemePresets) texts.push_back(p.name);
  return texts;
}

// ---- users edit and the archive user ----

int UsersEdit(TCliContext& context) {
  const TCliOptions& options = context.options;
  // This stays empty unless --level is given, so the dialog keeps the user's current level.
  std::optional<size_t> level;
  if (auto text = options.Value("level")) {
    size_t index = 0;
    if (!ParseLevel(*text, index)) {
      context.UsageError("LEVEL is none, low, medium, high, unlimited, or 0, 64, 128, 192, 255");
    }
    level = index;
  }
  // Index 0 is multiple-stations and index 1 is web-entry. The dialog function below depends on
  // this order.
  static const std::vector<std::string_view> kFlagNames = {"multiple-stations", "web-entry"};
  std::vector<std::pair<size_t, bool>> flags;
  for (const std::string& f : options.Values("flag")) {
    // No Persian texts are passed, so a flag is named by its console name or by the number 1 or 2.
    flags.push_back(SwitchOf(context, "flag", f, kFlagNames, {}));
  }
  const std::optional<std::string> rename = options.Value("rename");
  // At least one change is required. Otherwise, with nothing to answer, the dialog would only save
  // the user unchanged.
  if (!level && flags.empty() && !rename) {
    context.UsageError("give --level, --flag or --rename");
  }
  TClaimedUsers& claimed = ClaimedList(context);
  const TNamedUser user = NamedUser(context, claimed.users);
  // Renaming a user to its own current name is allowed. Only another user holding the new name
  // refuses.
  if (auto other = rename ? claimed.users.FindUser(*rename) : std::nullopt;
      other && *other != user.number) {
    context.Refuse("there is a user '" + *rename + "' on the server already");
  }
  // The user dialog, answered from the command line and checked as the dialog checks it.
  claimed.windows.user_dialog = [&](TUserFields& fields) {
    if (level) fields.level = *level;
    // Flag index 0 switches multiple_stations and 1 switches web_entry, following kFlagNames.
    for (const auto& [flag, on] : flags) (flag == 0 ? fields.multiple_stations : fields.web_entry) = on;
    if (rename) fields.name = *rename;
    // Turning on several stations is refused when the fields mark it unavailable, unless the user
    // already had the flag. An existing flag can therefore be kept.
    if (fields.multiple_stations && !fields.multiple_stations_enabled &&
        !(user.info.Flags & kUserMultipleStations)) {
      context.Refuse("a personal-library server has no access from several stations");
    }
    // A failed check shows the problem and answers the dialog as cancelled, so EditNumber fails
    // and the command is refused.
    if (auto problem = CheckUserFields(fields)) {
      ShowError(*problem);
      return false;
    }
    return true;
  };
  // EditNumber runs the user workflow, which calls the dialog function above. The user is read
  // again afterwards so the output shows what was stored.
  if (!claimed.users.EditNumber(user.number)) return kExitRefused;
  const TUserInfo info = claimed.users.ReadUser(user.number);
  const std::string name = UserNameToDisplay(info.Name);
  if (options.json) {
    PrintJson(QJsonObject{{"number", user.number},
                          {"name", Q(name)},
                          {"level", info.Level},
                          {"level_name", Q(kLevelNames[LevelIndex(info.Level)])},
                          {"multiple_stations", (info.Flags & kUserMultipleStations) != 0},
                          {"web_data_entry", (info.Flags & kUserWebDataEntry) != 0}});
  } else {
    std::printf("edited user %u: %s\n", user.number, name.c_str());
  }
  return kExitDone;
}

// What the command line says of an archive user: nothing (it is shown), a new name, a new
// password (from a file, or none), or no archive user at all.
struct TArchiveChange {
  // The new archive user's name, when --user is given.
  std::optional<std::string> user;
  // An empty string, from --no-password, means no password. Unset means the stored password stays.
  std::optional<std::string> password;
  // Resets the archive user to an empty TRepositoryUser. It is only accepted with no other change
  // option.
  bool clear = false;

  // False means the command only shows the archive user.
  bool Any() const { return user || password || clear; }
};

// Checks the option combinations and reads the password file. A fault ends the command through
// UsageError or EndCommand. It can be called more than once, and each call reads the file again.
TArchiveChange ArchiveChange(TCliContext& context) {
  const TCliOptions& options = context.options;
  TArchiveChange change;
  change.clear = options.Has("clear");
  change.user = options.Value("user");
  if (options.Has("new-password-file") && options.Has("no-password")) {
    context.UsageError("give either --new-password-file or --no-password");
  }
  if (change.clear && (change.user || options.Has("new-password-file") ||
                       options.Has("no-password"))) {
    context.UsageError("--clear takes the archive user away: give it alone");
  }
  // Both password options together were already rejected above, so at most one of these two
  // assignments takes effect.
  if (options.Has("no-password")) change.password = "";
  if (auto file = options.Value("new-password-file")) {
    std::string problem;
    auto line = ReadFirstLine(*file, problem);
    if (!line) {
      Fail("the new password file: " + problem);
      // EndCommand ends the command with the usage status, so *line below is only reached after a
      // successful read.
      EndCommand(kExitUsage);
    }
    change.password = *line;
  }
  return change;
}

// The archive user dialog of `stored_name` (shown as `shown_name`), answered from the command
// line; prints the archive user as it stands after.
int ArchiveUser(TCliContext& context, TNoWindows& windows, const std::string& stored_name,
                const std::string& shown_name, bool administrator) {
  const TArchiveChange change = ArchiveChange(context);
  TRepositoryUser now;
  bool read = false;
  // `read` records that the workflow reached the dialog. Without it, the command cannot tell a
  // cancelled edit from one that never started.
  windows.archive_dialog = [&](TRepositoryUser& user) {
    read = true;
    // With --clear given alone, the user is reset to empty and the two assignments below are
    // skipped.
    if (change.clear) user = TRepositoryUser{};
    if (change.user) user.Name = *change.user;
    if (change.password) user.Password = *change.password;
    // Only a change is checked, so showing a stored archive user never fails on its contents.
    if (auto problem = change.Any() ? CheckRepositoryUser(user) : std::nullopt) {
      ShowError(*problem);
      EndCommand(kExitRefused);
    }
    // The state after the command's changes is kept for the output below.
    now = user;
    // With no change asked, the dialog answers as cancelled, so the workflow is used only to read
    // the archive user.
    return change.Any();
  };
  EditRepositoryUser(windows, stored_name, shown_name, administrator);
  // The workflow never opened the dialog, so there is nothing to show.
  if (!read) return kExitRefused;
  const std::string name = TrimText(now.Name);
  // A password counts as set only when both the trimmed name and the trimmed password are
  // non-empty.
  const bool password_set = !name.empty() && !TrimText(now.Password).empty();
  if (context.options.json) {
    PrintJson(QJsonObject{{"user", Q(shown_name)},
                          {"archive_user", Q(name)},
                          {"password_set", password_set},
                          {"changed", change.Any()}});
  } else {
    std::printf("Archive user of %s: %s%s\n", shown_name.c_str(), name.empty() ? "-" : name.c_str(),
                name.empty() ? "" : password_set ? " (password set)" : " (no password)");
  }
  return kExitDone;
}

int UsersArchiveUser(TCliContext& context) {
  // The result is discarded. The call only makes option faults end the command before the login
  // and the claim, and ArchiveUser reads the options again.
  ArchiveChange(context);  // the command line's faults before the login
  TClaimedUsers& claimed = ClaimedList(context);
  const TNamedUser user = NamedUser(context, claimed.users);
  return ArchiveUser(context, claimed.windows, user.info.Name, UserNameToDisplay(user.info.Name),
                     false);
}

int SettingsAdminArchiveUser(TCliContext& context) {
  // Option faults are raised before the login, as in UsersArchiveUser.
  ArchiveChange(context);
  context.Login();
  // There is no user list to claim here, so a fresh host without windows answers the
  // administrator's archive dialog.
  TNoWindows windows;
  // The administrator's stored and shown names are the same.
  const std::string administrator(kAdministratorName);
  return ArchiveUser(context, windows, administrator, administrator, true);
}

// ---- the digital-resources service ----

void PrintDigitalResources(const TCliOptions& options, const TDigitalResourcesFields& d) {
  // JSON keys use the console names, so the flags read the same way they are set with --search and
  // --display.
  if (options.json) {
    QJsonObject search, display;
    for (size_t i = 0; i < kSearchFlagCount; ++i) search[Q(kSearchNames[i])] = d.search[i];
    for (size_t i = 0; i < kDisplayFlagCount; ++i) display[Q(kDisplayNames[i])] = d.display[i];
    PrintJson(QJsonObject{{"active", d.active},
                          {"guest_url", Q(d.guest_url)},
                          {"member_url", Q(d.member_url)},
                          {"broker_user", Q(d.broker_user)},
                          {"broker_password_set", !d.broker_password.empty()},
                          {"search", search},
                          {"display", display}});
    return;
  }
  // Lists the console names of the true flags joined with ", ", or "-" when none.
  auto on = [](const auto& values, const std::vector<std::string_view>& names) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i]) text += (text.empty() ? "" : ", ") + std::string(names[i]);
    }
    return text.empty() ? std::string("-") : text;
  };
  std::printf("Active:          %s\nGuest URL:       %s\nMember URL:      %s\n"
              "Broker user:     %s\nBroker password: %s\nSearch:          %s\n"
              "Display:         %s\n",
              YesNo(d.active), d.guest_url.c_str(), d.member_url.c_str(), d.broker_user.c_str(),
              d.broker_password.empty() ? "(none)" : "(set)", on(d.search, kSearchNames).c_str(),
              on(d.display, kDisplayNames).c_str());
}

int SettingsDigitalResources(TCliContext& context) {
  const TCliOptions& options = context.options;
  const bool set = context.Took("set");
  // These options are only accepted with 'set'.
  static const char* const kSetOptions[] = {"active",      "guest-url", "member-url",
                                            "broker-user", "broker-password-file",
                                            "search",      "display"};
  bool any = false;
  for (const char* o : kSetOptions) any = any || options.Has(o);
  // 'set' needs at least one change option, and any change option needs 'set'. For example, "show
  // --active on" is a usage error.
  if (set != any) {
    context.UsageError(set ? "'set' needs at least one of --active, --guest-url, --member-url, "
                             "--broker-user, --broker-password-file, --search, --display"
                           : "the options that change the service go with 'set'");
  }
  bool active = false;
  // The value is parsed only when --active is given. `active` is applied later only if the option
  // is present.
  if (auto a = options.Value("active"); a && !ParseSwitch(*a, active)) {
    context.UsageError("--active is on or off");
  }
  std::vector<std::pair<size_t, bool>> search, display;
  // Each --search NAME=on|off becomes an index and a value. A bad one ends with a usage error
  // before the login.
  for (const std::string& s : options.Values("search")) {
    search.push_back(SwitchOf(context, "search", s, kSearchNames, TextsOf(kSearchFlagNames)));
  }
  for (const std::string& s : options.Values("display")) {
    display.push_back(SwitchOf(context, "display", s, kDisplayNames, TextsOf(kDisplayFlagNames)));
  }
  std::optional<std::string> broker_password;
  // The broker password file is read before the login, so a missing file fails without contacting
  // the server.
  if (auto file = options.Value("broker-password-file")) {
    std::string problem;
    broker_password = ReadFirstLine(*file, problem);
    if (!broker_password) {
      Fail("the broker password file: " + problem);
      return kExitUsage;
    }
  }
  context.Login();
  // The stored fields are read first so that anything the options leave out keeps its current
  // value.
  TDigitalResourcesFields fields = ReadDigitalResources();
  if (set) {
    // Has is checked because `active` defaults to false, and an absent --active must not switch
    // the service off.
    if (options.Has("active")) fields.active = active;
    if (auto v = options.Value("guest-url")) fields.guest_url = *v;
    if (auto v = options.Value("member-url")) fields.member_url = *v;
    if (auto v = options.Value("broker-user")) fields.broker_user = *v;
    if (broker_password) fields.broker_password = *broker_password;
    for (const auto& [i, on] : search) fields.search[i] = on;
    for (const auto& [i, on] : display) fields.display[i] = on;
    if (ApplyDigitalResources(fields) != TApplyResult::kDone) return kExitRefused;
    // Read again after applying, so the output shows what the server now holds.
    fields = ReadDigitalResources();
  }
  PrintDigitalResources(options, fields);
  return kExitDone;
}

// ---- editing the access schemes ----

// The scheme and options dialogs answered from the command line.
class TConsoleSchemes final : public TSchemesHost {
 public:
  // The key is kept as text, as it is typed into the scheme dialog, and replaces the dialog's key
  // only when set.
  std::optional<std::string> key;   // as typed
  // When given, this replaces both names. The language it does not belong to is emptied.
  std::optional<std::string> name;  // Persian when it holds Persian letters, else Latin
  // An index into kSchemePresets, from --preset.
  std::optional<size_t> preset;
  // (option index, on) pairs from --option, applied after any preset.
  std::vector<std::pair<size_t, bool>> options;
  // Lets SchemesAdd refuse even when Insert reports a row.
  bool declined = false;  // the preset's question was not agreed to

  // Fields without a command-line value keep what the dialog holds. For example, --name Readers
  // sets the Latin name to "Readers" and clears the Persian one.
  bool EditScheme(TSchemeFields& fields) override {
    if (key) fields.key = *key;
    if (name) {
      const bool persian = HoldsPersianLetters(*name);
      fields.persian = persian ? *name : "";
      fields.latin = persian ? "" : *name;
    }
    return true;
  }
  // ConfirmPreset asks the preset's question, and a no cancels the options dialog. Each --option
  // is applied after the preset, so it overrides the preset for that option.
  bool EditOptions(TOptionChecks& checks) override {
    if (preset && !ConfirmPreset(*preset, checks)) {
      declined = true;
      return false;
    }
    for (const auto& [i, on] : options) checks[i] = on;
    return true;
  }
};

// Both --preset and --option are parsed into the host before the login, so any naming fault is a
// usage error.
void SchemeOptionsFromCommandLine(TCliContext& context, TConsoleSchemes& host) {
  const TCliOptions& options = context.options;
  if (auto p = options.Value("preset")) {
    host.preset = ItemOf(*p, kPresetNames, PresetTexts());
    if (!host.preset) {
      context.UsageError("--preset is one of " + NameList(kPresetNames) + " (or its number)");
    }
  }
  for (const std::string& o : options.Values("option")) {
    host.options.push_back(SwitchOf(context, "option", o, kOptionNames, OptionTexts()));
  }
}

// The schemes' list and the row of KEY; the command ends when there is none.
size_t SchemeRow(TCliContext& context, const TSchemeList& list) {
  const long long key = context.Number("KEY");
  for (size_t i = 0; i < list.Rows().size(); ++i) {
    if (list.Rows()[i].sch_Key == key) return i;
  }
  context.Refuse("no access scheme " + std::to_string(key) + " on the server");
}

// Ends the command when the key is already used by any scheme.
void RefuseTakenKey(TCliContext& context, const TSchemeList& list, long long key) {
  for (const TSchemeRow& r : list.Rows()) {
    if (r.sch_Key == key) {
      context.Refuse("there is an access scheme " + std::to_string(key) + " on the server "
                     "already");
    }
  }
}

// `what` is both the verb in the text and the JSON key set to true. For example: "added access
// scheme 12: ... (options 1 2 5)".
int PrintSchemeDone(TCliContext& context, const TSchemeRow& row, const char* what) {
  const std::vector<int> checked = CheckedOptionNumbers(row.options);
  if (context.options.json) {
    PrintJson(QJsonObject{{"key", row.sch_Key},
                          {"persian_name", Q(row.sch_Name)},
                          {"latin_name", Q(row.sch_EName)},
                          {"options", NumbersJson(checked)},
                          {what, true}});
  } else {
    std::printf("%s access scheme %u: %s (options %s)\n", what, row.sch_Key,
                SchemeCaption(row).c_str(), Join(checked).c_str());
  }
  return kExitDone;
}

int SchemesAdd(TCliContext& context) {
  TConsoleSchemes host;
  // The KEY argument, already parsed as a number, is given to the scheme dialog as its decimal
  // text.
  host.key = std::to_string(context.Number("KEY"));
  host.name = context.options.Value("name");
  SchemeOptionsFromCommandLine(context, host);
  context.Login();
  TSchemeList list;
  list.Load();
  // A taken key is refused before Insert opens any dialog.
  RefuseTakenKey(context, list, context.Number("KEY"));
  // Insert runs the scheme and option dialogs through the host and gives the new row's index, or
  // nullopt when it does not add one.
  const auto row = list.Insert(host);
  // A declined preset question refuses the command. Save is then skipped by short-circuiting, so
  // nothing is stored.
  if (!row || host.declined || !list.Save()) return kExitRefused;
  return PrintSchemeDone(context, list.Rows()[*row], "added");
}

int SchemesEdit(TCliContext& context) {
  const TCliOptions& options = context.options;
  TConsoleSchemes host;
  std::optional<long long> new_key;
  if (auto k = options.Value("new-key")) {
    long long value = 0;
    // --new-key is parsed before anything else, and its text is also the answer the scheme dialog
    // gets.
    if (!ParseNumber(*k, 0, 65535, value)) context.UsageError("--new-key is a number from 0 to 65535");
    new_key = value;
    host.key = std::to_string(value);
  }
  host.name = options.Value("name");
  SchemeOptionsFromCommandLine(context, host);
  // At least one change is required, which ensures one of the edits below runs before Save.
  if (!new_key && !host.name && !host.preset && host.options.empty()) {
    context.UsageError("give --name, --new-key, --preset or --option");
  }
  context.Login();
  TSchemeList list;
  list.Load();
  const size_t row = SchemeRow(context, list);
  // Only a key that differs from the current one is checked against the other schemes.
  if (new_key && *new_key != context.Number("KEY")) RefuseTakenKey(context, list, *new_key);
  // The scheme dialog runs only for a new name or key, and the options dialog only for --preset or
  // --option. A failure in either refuses before Save.
  if ((new_key || host.name) && !list.Edit(row, host)) return kExitRefused;
  if ((host.preset || !host.options.empty()) && !list.EditOptions(row, host)) return kExitRefused;
  if (!list.Save()) return kExitRefused;
  return PrintSchemeDone(context, list.Rows()[row], "edited");
}

// The row is copied before Delete changes the list, so it can still be printed afterwards.
int SchemesDelete(TCliContext& context) {
  context.Login();
  TSchemeList list;
  list.Load();
  const size_t row = SchemeRow(context, list);
  const TSchemeRow deleted = list.Rows()[row];
  if (!list.Delete(row) || !list.Save()) return kExitRefused;
  return PrintSchemeDone(context, deleted, "deleted");
}

int SchemesOptions(TCliContext& context) {
  context.Login();
  TSchemeList list;
  list.Load();
  // The reference stays valid because the list is not changed in this command.
  const TSchemeRow& row = list.Rows()[SchemeRow(context, list)];
  const TOptionChecks checks = ChecksOf(row.options);
  QJsonArray rows;
  for (size_t i = 0; i < kSchemeOptionCount; ++i) {
    if (context.options.json) {
      rows.append(QJsonObject{{"number", static_cast<int>(i + 1)},
                              {"name", Q(kOptionNames[i])},
                              {"text", Q(kSchemeOptions[i].text)},
                              {"on", checks[i]}});
    } else {
      // Each option's console name is padded to 22 characters so the on/off column lines up.
      std::printf("%2zu\t%-22s\t%s\t%s\n", i + 1, std::string(kOptionNames[i]).c_str(),
                  checks[i] ? "on" : "off", std::string(kSchemeOptions[i].text).c_str());
    }
  }
  if (context.options.json) PrintJson(QJsonObject{{"key", row.sch_Key}, {"options", rows}});
  return kExitDone;
}

// Reads only the built-in tables, so it needs no login and its form takes no server.
int SchemesPresets(TCliContext& context) {
  QJsonArray rows;
  for (size_t i = 0; i < kSchemePresets.size(); ++i) {
    // The option numbers each preset turns on, as the preset table lists them.
    std::vector<int> numbers(kSchemePresets[i].options.begin(), kSchemePresets[i].options.end());
    if (context.options.json) {
      rows.append(QJsonObject{{"number", static_cast<int>(i + 1)},
                              {"name", Q(kPresetNames[i])},
                              {"text", Q(kSchemePresets[i].name)},
                              {"options", NumbersJson(numbers)}});
    } else {
      std::printf("%zu\t%-15s\t%s\t%s\n", i + 1, std::string(kPresetNames[i]).c_str(),
                  std::string(kSchemePresets[i].name).c_str(), Join(numbers).c_str());
    }
  }
  if (context.options.json) PrintJson(QJsonObject{{"presets", rows}});
  return kExitDone;
}

// Shared by several commands. As the help says, the password is never taken from the command line
// itself.
const TCliOption kNewPasswordFile{"new-password-file", "FILE",
                                  "The new password: the first line of FILE, a file only its "
                                  "owner may read (else a prompt without echo on a terminal)."};
const TCliOption kNoPassword{"no-password", nullptr, "The user has no password."};

}  // namespace

// Builds the command table. The commands that claim the user list through ClaimedList carry
// kTakesHold.
std::vector<TCliCommand> UserCommands() {
  // One NAME argument shared by every command that names a user.
  const TCliArg name = TextArg(
      "NAME", "a user's name (stays with the user; the numbers 'users list' shows move up "
              "after a user before them is deleted)");
  // The form for commands that take only the server.
  const TCliForm on_server{{ServerArg()}};
  const TCliForm on_user{{ServerArg(), name}};
  // One scheme KEY argument from 0 to 65535, shared by the scheme commands.
  const TCliArg scheme_key =
      NumberArg("KEY", 0, 65535, "an access scheme's key (stays with the scheme)");
  // The shared --name option. Whether the name is Persian or Latin is decided by its letters in
  // TConsoleSchemes::EditScheme.
  const TCliOption scheme_name{"name", "TEXT",
                               "The scheme's name (Persian when it holds Persian letters, else "
                               "Latin)."};
  const TCliOption scheme_preset{"preset", "P",
                                 "Start the options from a preset: all, search, search-reports, "
                                 "master-reports, full-reports, data-entry (or its number)."};
  const TCliOption scheme_option{"option", "NAME=on|off",
                                 "One option on or off, by the name 'schemes options' shows or "
                                 "its number (may be given more than once)."};
  const TCliOption archive_user{"user", "NAME", "The archive user's name."};
  const TCliOption archive_clear{"clear", nullptr, "No archive user."};
  // Each entry ties a command name and its argument forms to the function above that runs it. The
  // order here is the order of the returned vector.
  return {
      {.name = "users list",
       .forms = {on_server},
       .summary = "List the server's users (the first 1000, as the users window does), "
                  "numbered in the server's order.",
       .run = UsersList,
       .traits = kTakesHold},
      {.name = "users show",
       .forms = {on_user},
       .summary = "Show one user: level, flags, rights per database and the digital-archive "
                  "user.",
       .run = UsersShow,
       .traits = kTakesHold},
      {.name = "users add",
       .forms = {on_user},
       .summary = "Add a user with no rights. The password comes from --new-password-file or a "
                  "prompt, never from the command line.",
       .options = {{"level", "LEVEL",
                    "none, low, medium, high, unlimited (or 0, 64, 128, 192, 255); none when not "
                    "given, as the user dialog starts."},
                   {"multiple-stations", nullptr, "The user may log in from several stations at once."},
                   {"web-entry", nullptr, "The user may enter data over the internet."},
                   kNewPasswordFile,
                   kNoPassword},
       .run = UsersAdd,
       .traits = kTakesHold},
      {.name = "users copy",
       .forms = {{{ServerArg(), name, TextArg("NEW_NAME", "the new user's name")}}},
       .summary = "Add a user with the level, flags and rights of another, without a password "
                  "unless --new-password-file gives one.",
       .options = {kNewPasswordFile, kNoPassword},
       .run = UsersCopy,
       .traits = kTakesHold},
      {.name = "users passwd",
       .forms = {on_user},
       .summary = "Change a user's password.",
       .options = {kNewPasswordFile, kNoPassword},
       .run = UsersPasswd,
       .traits = kTakesHold},
      {.name = "users delete",
       .forms = {on_user},
       .summary = "Delete a user (asks; --yes answers).",
       .run = UsersDelete,
       .traits = kTakesHold},
      {.name = "users effective",
       .forms = {{{ServerArg(), Optional(name)}}},
       .summary = "What each user (or NAME) can actually do in each database (or --db ID): the "
                  "level, the flags, the right and its scheme's options combined, with the "
                  "reason for each option. Text: a line per user and database; for one user in "
                  "one database, every option with its reason.",
       .options = {{"db", "ID", "One database."}},
       .run = UsersEffective},
      {.name = "users rights",
       .forms = {on_user},
       .summary = "List a user's rights per database; with --grant, give the scheme to every "
                  "--db named (a database that already has a right stops it); with --revoke, "
                  "remove the rights in the databases named.",
       .options = {{"db", "ID", "A database id (may be given more than once)."},
                   {"grant", "SCHEME_KEY", "The access scheme to give."},
                   {"revoke", nullptr, "Remove the rights."}},
       .run = UsersRights,
       .traits = kTakesHold},
      {.name = "users edit",
       .forms = {on_user},
       .summary = "Change a user's level, flags or name, as the user dialog does (a user "
                  "without rights is saved after the question; --yes agrees).",
       .options = {{"level", "LEVEL",
                    "none, low, medium, high, unlimited (or 0, 64, 128, 192, 255)."},
                   {"flag", "NAME=on|off",
                    "multiple-stations or web-entry, on or off (may be given more than once)."},
                   {"rename", "NEW", "The user's new name."}},
       .run = UsersEdit,
       .traits = kTakesHold},
      {.name = "users archive-user",
       .forms = {on_user},
       .summary = "Show or change the digital-archive user of a user: --user names it, "
                  "--new-password-file or --no-password gives its password (else it stays), "
                  "--clear takes it away. The password is never shown.",
       .options = {archive_user, kNewPasswordFile, kNoPassword, archive_clear},
       .run = UsersArchiveUser,
       .traits = kTakesHold},
      {.name = "schemes list",
       .forms = {on_server},
       .summary = "List the access schemes: key, Persian name, Latin name, the numbers of the "
                  "options checked.",
       .run = SchemesList},
      {.name = "schemes show",
       .forms = {{{ServerArg(), NumberArg("KEY", 0, 65535,
                                          "an access scheme's key (stays with the scheme)")}}},
       .summary = "Show one access scheme with its 25 options.",
       .run = SchemesShow},
      {.name = "schemes add",
       .forms = {{{ServerArg(), scheme_key}, {"name"}}},
       .summary = "Add an access scheme with the options of --preset (after the question; "
                  "--yes agrees) and of each --option.",
       .options = {scheme_name, scheme_preset, scheme_option},
       .run = SchemesAdd},
      {.name = "schemes edit",
       .forms = {{{ServerArg(), scheme_key}}},
       .summary = "Change an access scheme's name, key or options. Rights that name the old "
                  "key are not changed with it.",
       .options = {scheme_name, {"new-key", "N", "The scheme's new key (0 to 65535)."},
                   scheme_preset, scheme_option},
       .run = SchemesEdit},
      {.name = "schemes delete",
       .forms = {{{ServerArg(), scheme_key}}},
       .summary = "Delete an access scheme (asks first; --yes agrees). The last one cannot be "
                  "deleted.",
       .run = SchemesDelete},
      {.name = "schemes options",
       .forms = {{{ServerArg(), scheme_key}}},
       .summary = "The 25 options of an access scheme: number, the name --option takes, on or "
                  "off, and the text of the options dialog.",
       .run = SchemesOptions},
      {.name = "schemes presets",
       .forms = {{}},
       .summary = "The presets of the options dialog: number, the name --preset takes, its "
                  "text and the numbers of its options.",
       .run = SchemesPresets},
      {.name = "settings show",
       .forms = {on_server},
       .summary = "Show every server-wide setting.",
       .run = SettingsShow},
      {.name = "settings set",
       .forms = {{{ServerArg(),
                   ChoiceArg("KEY",
                             {"centre-persian-name", "centre-latin-name", "centre-kind",
                              "admin-concurrent", "web-password-needed", "web-help-persian",
                              "web-help-english"},
                             "the setting"),
                   TextArg("VALUE", "centre-kind: 0 to 4; admin-concurrent and "
                                    "web-password-needed: on or off; the others: a text")}}},
       .summary = "Set centre-persian-name, centre-latin-name, centre-kind (0 to 4), "
                  "admin-concurrent (on/off), web-password-needed (on/off), web-help-persian or "
                  "web-help-english.",
       .run = SettingsSet},
      {.name = "settings admin-password",
       .forms = {on_server},
       .summary = "Change the administrator's password (an empty first line removes it, after "
                  "the question; --yes answers).",
       .options = {kNewPasswordFile},
       .run = SettingsAdminPassword},
      {.name = "settings admin-archive-user",
       .forms = {on_server},
       .summary = "Show or change the administrator's digital-archive user: --user names it, "
                  "--new-password-file or --no-password gives its password (else it stays), "
                  "--clear takes it away. The password is never shown.",
       .options = {archive_user, kNewPasswordFile, kNoPassword, archive_clear},
       .run = SettingsAdminArchiveUser},
      {.name = "settings digital-resources",
       .forms = {on_server, {{ServerArg(), Word("show")}}, {{ServerArg(), Word("set")}}},
       .summary = "Show the digital-resources service, or 'set' what the options give. Search "
                  "flags: simple, full, advanced, special; display flags: thumbnail, abstract, "
                  "image, text, audio, video, whole-work.",
       .options = {{"active", "on|off", "The service is active."},
                   {"guest-url", "URL", "The public address."},
                   {"member-url", "URL", "The members' address."},
                   {"broker-user", "NAME", "The broker's user name."},
                   {"broker-password-file", "FILE",
                    "The broker's password: the first line of FILE, a file only its owner may "
                    "read."},
                   {"search", "NAME=on|off", "A search flag (may be given more than once)."},
                   {"display", "NAME=on|off", "A display flag (may be given more than once)."}},
       .run = SettingsDigitalResources},
      {.name = "settings circ-servers",
       .forms = {on_server,
                 {{ServerArg(), Word("add"), TextArg("ADDRESS", "the circulation server's address (stays with it)"),
                   TextArg("NAME", "its name")}},
                 {{ServerArg(), Word("remove"), TextArg("ADDRESS", "the circulation server's address (stays with it)")}}},
       .summary = "List the circulation servers, add one, or remove the ones at ADDRESS.",
       .run = SettingsCircServers},
  };
}

}  // namespace orv::cli
