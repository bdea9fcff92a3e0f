// The console commands of the users, access schemes and server-wide settings: the same
// workflows as their windows, with the dialogs' answers taken from the command line.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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
class TNoWindows final : public TUsersHost {
 public:
  bool EditUser(TUserFields&) override { return false; }
  std::optional<std::vector<TUserRight>> EditRights(uint16_t) override { return std::nullopt; }
  bool EditRepositoryUser(std::string_view, TRepositoryUser&) override { return false; }
};

const char* YesNo(bool b) { return b ? "yes" : "no"; }

std::string Join(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
  return text.empty() ? "-" : text;
}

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
  status = kExitUsage;
  if (allow_no_password && options.Has("no-password")) {
    if (options.Has("new-password-file")) {
      Fail("give either --new-password-file or --no-password");
      return std::nullopt;
    }
    return std::pair<std::string, std::string>{};
  }
  if (auto file = options.Value("new-password-file")) {
    std::string problem;
    auto line = ReadFirstLine(*file, problem);
    if (!line) {
      Fail("the new password file: " + problem);
      return std::nullopt;
    }
    return std::pair{*line, *line};
  }
  if (!isatty(STDIN_FILENO)) {
    Fail(std::string("no new password: give --new-password-file FILE") +
         (allow_no_password ? ", --no-password," : "") + " or run on a terminal");
    return std::nullopt;
  }
  auto first = PromptWithoutEcho("New password: ");
  auto second = first ? PromptWithoutEcho("Repeat the new password: ") : std::nullopt;
  if (!first || !second) {
    Fail("no new password was typed");
    return std::nullopt;
  }
  return std::pair{*first, *second};
}

// A user's password through the password dialog's checks.
std::optional<std::string> UserPassword(const TCliOptions& options, int& status) {
  auto typed = NewPassword(options, true, status);
  if (!typed) return std::nullopt;
  std::string password;
  if (auto problem = CheckPasswordPair(typed->first, typed->second, kUserPasswordRules, password)) {
    ShowError(*problem);
    status = kExitRefused;
    return std::nullopt;
  }
  return password;
}

bool ParseLevel(const std::string& text, size_t& level) {
  static const char* const kWords[kLevelCount] = {"none", "low", "medium", "high", "unlimited"};
  for (size_t i = 0; i < kLevelCount; ++i) {
    if (text == kWords[i] || text == kLevelNames[i] || text == std::to_string(kLevelValues[i])) {
      level = i;
      return true;
    }
  }
  return false;
}

// The server's user list, claimed for the length of the command (logged in first).
struct TClaimedUsers {
  TUsersEditClaim claim;
  TNoWindows windows;
  TServerUsers users{windows, claim.UserCount()};
};

TServerUsers& ClaimedUsers(TCliContext& context) {
  context.Login();
  return context.Hold<TClaimedUsers>().users;
}

// The user named by the argument NAME, in the claimed list: a name stays with its user,
// where the number a list shows moves up after a user before it is deleted.
struct TNamedUser {
  uint16_t number = 0;
  TUserInfo info;
};

TNamedUser NamedUser(TCliContext& context, TServerUsers& users,
                     const std::string& arg = "NAME") {
  const std::string& name = context.Arg(arg);
  auto number = users.FindUser(name);
  if (!number) context.Refuse("no user '" + name + "' on the server");
  return TNamedUser{*number, users.ReadUser(*number)};
}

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

void PrintRights(const std::vector<TUserRight>& rights, const TLookUps& lookups) {
  for (const TUserRight& r : rights) {
    std::printf("  %u\t%s\t%u\t%s\t%u\n", r.DBID, lookups.DBName(r.DBID).c_str(), r.SchemeKey,
                lookups.SchemeName(r.SchemeKey).c_str(), r.Priority);
  }
}

// ---- users ----

int UsersList(TCliContext& context) {
  const TCliOptions& options = context.options;
  TServerUsers& users = ClaimedUsers(context);
  users.Fill();
  if (options.json) {
    QJsonArray rows;
    for (size_t i = 0; i < users.Names().size(); ++i) {
      rows.append(QJsonObject{{"number", static_cast<qint64>(i + 1)},
                              {"name", Q(users.Names()[i].shown)}});
    }
    PrintJson(QJsonObject{{"count", users.UserCount()}, {"users", rows}});
  } else {
    for (size_t i = 0; i < users.Names().size(); ++i) {
      std::printf("%zu\t%s\n", i + 1, users.Names()[i].shown.c_str());
    }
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
  TLookUps lookups;
  lookups.Reload();
  const TUserInfo& info = user.info;
  const std::string name = UserNameToDisplay(info.Name);
  const size_t level = LevelIndex(info.Level);
  const bool multiple = (info.Flags & kUserMultipleStations) != 0;
  const bool web = (info.Flags & kUserWebDataEntry) != 0;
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
  size_t level = 0;  // none, as the user dialog starts
  if (auto level_text = options.Value("level"); level_text && !ParseLevel(*level_text, level)) {
    context.UsageError("LEVEL is none, low, medium, high, unlimited, or 0, 64, 128, 192, 255");
  }
  TUserFields fields;
  fields.name = context.Arg("NAME");
  fields.level = level;
  fields.multiple_stations = options.Has("multiple-stations");
  fields.web_entry = options.Has("web-entry");
  if (auto problem = CheckUserFields(fields)) {
    ShowError(*problem);
    return kExitRefused;
  }
  int status = kExitUsage;
  auto password = UserPassword(options, status);
  if (!password) return status;
  fields.password = *password;
  context.Login();
  const TRDServerEntry* server = RequestDispatcher()->Server(1);
  if (fields.multiple_stations && server && server->ServerKind == 0) {
    context.Refuse("a personal-library server has no access from several stations");
  }
  TServerUsers& users = ClaimedUsers(context);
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
  std::string password;
  if (options.Has("new-password-file") || options.Has("no-password")) {
    int status = kExitUsage;
    auto typed = UserPassword(options, status);
    if (!typed) return status;
    password = *typed;
  }
  TServerUsers& users = ClaimedUsers(context);
  const TNamedUser source = NamedUser(context, users);
  TUserFields fields = TServerUsers::CopyFields(source.info);
  fields.name = context.Arg("NEW_NAME");
  fields.password = password;
  if (auto problem = CheckUserFields(fields)) {
    ShowError(*problem);
    return kExitRefused;
  }
  if (source.info.Rights.empty() && !TServerUsers::ConfirmNoRights()) return kExitRefused;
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
  auto password = UserPassword(options, status);
  if (!password) return status;
  TServerUsers& users = ClaimedUsers(context);
  const TNamedUser user = NamedUser(context, users);
  users.ChangePassword(user.number, user.info.Name, *password);
  if (!options.json) std::printf("password changed\n");
  if (options.json) PrintJson(QJsonObject{{"number", user.number}, {"password_changed", true}});
  return kExitDone;
}

int UsersDelete(TCliContext& context) {
  const TCliOptions& options = context.options;
  TServerUsers& users = ClaimedUsers(context);
  const TNamedUser user = NamedUser(context, users);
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
  bool ok = !(grant && revoke) && ((grant || revoke) ? !db_texts.empty() : db_texts.empty());
  for (const std::string& t : db_texts) {
    long long id = 0;
    ok = ok && ParseNumber(t, 1, 65535, id);
    dbs.push_back(static_cast<uint16_t>(id));
  }
  long long key = 0;
  if (grant) ok = ok && ParseNumber(*options.Value("grant"), 0, 65535, key);
  if (!ok) context.UsageError("give --db ID... with --grant SCHEME_KEY or with --revoke");
  TServerUsers& users = ClaimedUsers(context);
  const TNamedUser user = NamedUser(context, users);
  TLookUps lookups;
  TUserRights rights(lookups, user.number);
  rights.Open();
  if (grant) {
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
    rights.AddRights({static_cast<uint16_t>(key), dbs});
  } else if (revoke) {
    for (uint16_t db : dbs) {
      auto it = std::find_if(rights.Rows().begin(), rights.Rows().end(),
                             [db](const TRightRow& r) { return r.fsc_DBID == db; });
      if (it == rights.Rows().end()) {
        context.Refuse("the user has no right in database " + std::to_string(db));
      }
      if (!rights.Delete(static_cast<size_t>(it - rights.Rows().begin()))) return kExitRefused;
    }
  }
  if ((grant || revoke) && !rights.Save()) return kExitRefused;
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
      std::printf("%u\t%s\t%s\t%s\n", r.sch_Key, r.sch_Name.empty() ? "-" : r.sch_Name.c_str(),
                  r.sch_EName.empty() ? "-" : r.sch_EName.c_str(), Join(checked).c_str());
    }
  }
  if (options.json) PrintJson(QJsonObject{{"schemes", rows}});
  return kExitDone;
}

int SchemesShow(TCliContext& context) {
  const TCliOptions& options = context.options;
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
  for (uint8_t b : it->options) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    bits += hex;
  }
  if (options.json) {
    QJsonArray list_json;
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
    for (size_t i = 0; i < kSchemeOptionCount; ++i) {
      std::printf("  [%c] %2zu  %s\n", checks[i] ? 'x' : ' ', i + 1,
                  std::string(kSchemeOptions[i].text).c_str());
    }
  }
  return kExitDone;
}

// ---- settings ----

bool PersonalServer() {
  const TRDServerEntry* server = RequestDispatcher()->Server(1);
  return server && server->ServerKind == 0;
}

int SettingsShow(TCliContext& context) {
  const TCliOptions& options = context.options;
  context.Login();
  const bool personal = PersonalServer();
  const TCentreNames names = ReadCentreNames();
  const uint8_t kind = ReadCentreKind();
  const std::string kind_name = kind < kCentreKindCount ? std::string(kCentreKindNames[kind]) : "";
  std::optional<bool> concurrent;
  std::optional<TWebAccessFields> web;
  if (!personal) {
    concurrent = ReadAdminConcurrent();
    web = ReadWebAccess();
  }
  const TDigitalResourcesFields digital = ReadDigitalResources();
  const TRepositoryUser admin_archive = ReadRepositoryUser(kAdministratorName, true);
  TCircServers circ;
  if (!circ.Load()) return kExitRefused;
  if (options.json) {
    QJsonObject o;
    o["centre_persian_name"] = Q(names.persian);
    o["centre_latin_name"] = Q(names.latin);
    o["centre_kind"] = kind;
    o["centre_kind_name"] = Q(kind_name);
    o["network_server"] = !personal;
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
  if (key == "centre-kind" && !ParseNumber(value, 0, kCentreKindCount - 1, number)) {
    context.UsageError("centre-kind is a number from 0 to 4");
  }
  if ((key == "admin-concurrent" || key == "web-password-needed") && !ParseSwitch(value, flag)) {
    context.UsageError(key + " is on or off");
  }
  context.Login();
  TApplyResult result = TApplyResult::kStayOpen;
  if (key == "centre-persian-name" || key == "centre-latin-name") {
    TCentreNames names = ReadCentreNames();
    (key == "centre-persian-name" ? names.persian : names.latin) = value;
    result = ApplyCentreNames(names);
  } else if (key == "centre-kind") {
    result = ApplyCentreKind(static_cast<uint8_t>(number));
  } else if (key == "admin-concurrent") {
    ReadAdminConcurrent();
    result = ApplyAdminConcurrent(flag);
  } else {
    TWebAccessFields web = ReadWebAccess();
    if (key == "web-password-needed") web.needs_password = flag;
    if (key == "web-help-persian") web.persian = value;
    if (key == "web-help-english") web.english = value;
    result = ApplyWebAccess(web);
  }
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
  auto typed = NewPassword(options, false, status);
  if (!typed) return status;
  context.Login();
  if (ApplyAdminPassword(typed->first, typed->second) != TApplyResult::kDone) return kExitRefused;
  if (options.json) {
    PrintJson(QJsonObject{{"password_changed", true}, {"removed", typed->first.empty()}});
  } else {
    std::printf(typed->first.empty() ? "administrator password removed\n"
                                     : "administrator password changed\n");
  }
  return kExitDone;
}

int SettingsCircServers(TCliContext& context) {
  const TCliOptions& options = context.options;
  const bool add = context.Took("add");
  const bool remove = context.Took("remove");
  const std::string& address = context.Arg("ADDRESS");
  context.Login();
  TCircServers circ;
  if (!circ.Load()) return kExitRefused;
  if (add) {
    const size_t row = circ.Insert(circ.Rows().size());
    if (!circ.Store(row, context.Arg("NAME"), address)) return kExitRefused;
  } else if (remove) {
    bool found = false;
    for (size_t i = circ.Rows().size(); i-- > 0;) {
      if (circ.Rows()[i].cs_Path != address) continue;
      found = true;
      if (!circ.Delete(i)) return kExitRefused;
    }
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
      QJsonObject right{{"scheme", cell.scheme_key}, {"known", cell.scheme_known}};
      if (cell.scheme_known) right["scheme_name"] = Q(cell.scheme_caption);
      db["right"] = right;
    } else {
      db["right"] = QJsonValue();
    }
    dbs.append(db);
  }
  QJsonArray others;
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
  if (options.Values("db").size() > 1 ||
      (options.Value("db") && !ParseNumber(*options.Value("db"), 0, 65535, db))) {
    context.UsageError("--db is one database id, a number from 0 to 65535");
  }
  context.Login();
  std::optional<std::string_view> name;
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
      std::printf("  %5u  %2zu/%zu  %s\t%s%s\n", cell.db_id, cell.Granted(), kSchemeOptionCount,
                  CellSummary(cell).c_str(), DatabaseCaption(r.databases[i]).c_str(),
                  cell.web_entry.granted ? "\tweb entry" : "");
    }
  }
  return kExitDone;
}

const TCliOption kNewPasswordFile{"new-password-file", "FILE",
                                  "The new password: the first line of FILE, a file only its "
                                  "owner may read (else a prompt without echo on a terminal)."};
const TCliOption kNoPassword{"no-password", nullptr, "The user has no password."};

}  // namespace

std::vector<TCliCommand> UserCommands() {
  const TCliArg name = TextArg(
      "NAME", "a user's name (stays with the user; the numbers 'users list' shows move up "
              "after a user before them is deleted)");
  const TCliForm on_server{{ServerArg()}};
  const TCliForm on_user{{ServerArg(), name}};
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
