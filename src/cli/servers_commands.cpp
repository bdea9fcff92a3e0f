/*
 * Serves the commands on the server list: listing its rows, checking one server's identity, and
 * adding, editing, removing and moving rows. Each editing command loads the list through
 * LoadedList, finds its row with RowOf, changes it through TServerList's own methods, lets
 * TakeNames lay command-line names over what the check wrote, and stores the result through
 * SaveList. Commands that take an address parse HOST:PORT before the list is read.
 * TConsoleListHost then answers the list's address dialog with that fixed address. LoadedList,
 * RowOf, TakeNames, SaveList and AddressOf end the command themselves when they fail, so their
 * callers go on only with a usable result.
 */
#include <cstdio>

#include "cli/cli.h"
#include "platform/socket.h"
#include "ui/messages.h"

namespace orv::cli {
namespace {

// The caller passes number as the row's 1-based position, the same number the text listing prints
// and RowOf accepts as ROW.
QJsonObject RowJson(const TServerRow& row, size_t number) {
  QJsonObject o;
  o["row"] = static_cast<qint64>(number);
  o["kind"] = Q(row.sl_ServiceKind);
  o["name_en"] = Q(row.sl_NameE);
  o["name_fa"] = Q(row.sl_NameF);
  o["server_name"] = Q(row.sl_ServerName);
  o["ip"] = Q(row.sl_IP);
  o["port"] = row.sl_Port;
  return o;
}

int Servers(TCliContext& context) {
  const TCliOptions& options = context.options;
  TServerList& list = context.list;
  // Unlike the editing commands, this one checks the load itself and returns kExitRefused instead
  // of ending through LoadedList.
  list.Load();
  if (!list.Loaded()) return kExitRefused;
  if (options.json) {
    QJsonArray rows;
    // Rows are numbered i + 1, so the first row is 1, matching the numbers ROW takes.
    for (size_t i = 0; i < list.Rows().size(); ++i) rows.append(RowJson(list.Rows()[i], i + 1));
    PrintJson(QJsonObject{{"servers", rows}});
    return kExitDone;
  }
  for (size_t i = 0; i < list.Rows().size(); ++i) {
    const TServerRow& r = list.Rows()[i];
    // Each line is tab-separated: number, service kind, IP:port, English name, Persian name,
    // server name.
    std::printf("%zu\t%s\t%s:%d\t%s\t%s\t%s\n", i + 1, r.sl_ServiceKind.c_str(), r.sl_IP.c_str(),
                r.sl_Port, r.sl_NameE.c_str(), r.sl_NameF.c_str(), r.sl_ServerName.c_str());
  }
  return kExitDone;
}

int Check(TCliContext& context) {
  const TCliOptions& options = context.options;
  TServerList& list = context.list;
  // ResolveServer sets status when it finds no target. kExitUsage is the value that stays if it
  // does not set one.
  int status = kExitUsage;
  auto target = context.ResolveServer(context.Arg("SERVER"), status);
  if (!target) return status;
  TCheckOutcome outcome;
  bool reached = CheckServer(target->row, false, context.host, outcome);
  // CheckStatus turns whether the server was reached, together with the outcome, into an exit
  // status. Anything but kExitDone ends here, before the list is touched.
  status = CheckStatus(reached, outcome, context.host, false);
  if (status != kExitDone) return status;
  // list_index is present only when SERVER named a row of the list. The checked row, with the
  // names the server reported, replaces it and is saved before any output, so a failed save prints
  // nothing.
  if (target->list_index) {
    // The row's names, as the server-list window writes them after its check.
    list.Rows()[*target->list_index] = target->row;
    if (!list.Save(false)) return kExitRefused;
  }
  const TServerRow& r = target->row;
  if (options.json) {
    QJsonObject o;
    o["name_en"] = Q(r.sl_NameE);
    o["name_fa"] = Q(r.sl_NameF);
    o["server_name"] = Q(r.sl_ServerName);
    o["server_kind"] = outcome.identity.ServerKind;
    // ServerKind 0 marks a personal-library server, so any other value is reported as a network
    // server. For example, kind 0 gives false and kind 2 gives true.
    o["network_server"] = outcome.identity.ServerKind != 0;
    o["centre_kind"] = outcome.identity.CenterKind;
    o["ip"] = Q(r.sl_IP);
    o["port"] = r.sl_Port;
    PrintJson(o);
  } else {
    std::printf("English name:  %s\nPersian name:  %s\nServer name:   %s\nServer kind:   %d (%s)\n"
                "Centre kind:   %d\n",
                r.sl_NameE.c_str(), r.sl_NameF.c_str(), r.sl_ServerName.c_str(),
                outcome.identity.ServerKind,
                outcome.identity.ServerKind == 0 ? "personal-library server" : "network server",
                outcome.identity.CenterKind);
  }
  return kExitDone;
}


// ---- editing the list ----

// The address dialog answered from the command line: ADDRESS (or --address) is HOST:PORT,
// HOST an IPv4 address or a name this station resolves; the check's password prompt, were it
// ever asked, is the console's.
class TConsoleListHost final : public TServerListHost {
 public:
  // Holds one address parsed by AddressOf and keeps a reference to the console host for password
  // prompts. The console host must therefore outlive this object, which each caller creates on its
  // own stack.
  TConsoleListHost(TConsoleHost& console, std::string ip, int port)
      : console_(console), ip_(std::move(ip)), port_(port) {}
  // Ignores the prompt and hands back the stored address every time. The dialog can never be
  // cancelled from here, so the list always goes on to check that address.
  bool AskAddress(std::string_view, std::string& ip, int& port) override {
    ip = ip_;
    port = port_;
    return true;
  }
  std::optional<std::string> AskPassword(std::string_view prompt) override {
    return console_.AskPassword(prompt);
  }
  // A console run has no status line or busy cursor to update, so both calls do nothing.
  void SetStatusText(std::string_view) override {}
  void SetBusy(bool) override {}

 private:
  TConsoleHost& console_;
  std::string ip_;
  int port_;
};

// HOST:PORT as the address dialog would take it; the command ends with a usage error (a
// malformed address) or as unreachable (a name that cannot be resolved).
std::pair<std::string, int> AddressOf(TCliContext& context, const std::string& text) {
  // The last colon splits host from port. For example, "srv:2121" gives host "srv" and port 2121.
  // A text with no colon, a port of 0, or a port above 65535 is a usage error.
  const auto colon = text.rfind(':');
  long long port = 0;
  if (colon == std::string::npos ||
      !ParseNumber(std::string_view(text).substr(colon + 1), 1, 65535, port)) {
    context.UsageError("the address is HOST:PORT, the port from 1 to 65535 ('" + text + "')");
  }
  // The usage error has ended the command for a malformed address, so colon is a real position
  // here.
  const std::string host_name = text.substr(0, colon);
  platform::IPv4Address ip{};
  // A literal IPv4 address is taken as it is. Only otherwise is the name resolved, and a name that
  // resolves nowhere ends the command as unreachable.
  if (!ValidIPText(host_name, &ip) && !platform::ResolveIPv4(host_name, ip)) {
    Fail("cannot find the address of '" + host_name + "'");
    EndCommand(kExitUnreachable);
  }
  // The row gets IPText(ip), so a host name is stored as its dotted IPv4 address and not as the
  // name typed.
  return {IPText(ip), static_cast<int>(port)};
}

// The list, read; the command ends when it cannot be (a damaged file stays as it is).
TServerList& LoadedList(TCliContext& context) {
  // A list that cannot be read ends the command with kExitRefused, so every caller receives a
  // loaded list.
  context.list.Load();
  if (!context.list.Loaded()) EndCommand(kExitRefused);
  return context.list;
}

// The row ROW names: its number, or its English name (which stays with it when rows before
// it are removed).
size_t RowOf(TCliContext& context, TServerList& list) {
  const std::string& text = context.Arg("ROW");
  long long number = 0;
  // A number is tried first, so an all-digit name within range is taken as a position. For
  // example, "2" on a list of 3 rows gives index 1. A number out of range falls through to
  // matching the English name.
  if (ParseNumber(text, 1, static_cast<long long>(list.Rows().size()), number)) {
    return static_cast<size_t>(number - 1);
  }
  for (size_t i = 0; i < list.Rows().size(); ++i) {
    // When English names repeat, the first row bearing the name is chosen.
    if (list.Rows()[i].sl_NameE == text) return i;
  }
  context.Refuse("no server '" + text + "' in " + list.Path());
}

// Names given on the command line, over what the check wrote.
void TakeNames(TCliContext& context, TServerList& list, size_t row) {
  const auto fa = context.options.Value("name-fa");
  const auto en = context.options.Value("name-en");
  // RenameServer is called only when at least one name was given, and it receives both optionals.
  // Callers run this after AddServer or EditServer, so given names override what the check wrote.
  if ((fa || en) && !list.RenameServer(row, fa, en)) EndCommand(kExitRefused);
}

void SaveList(TServerList& list) {
  // The modified flag is cleared only after a successful save. A failed save ends the command with
  // the flag left as it was.
  if (!list.Save(true)) EndCommand(kExitRefused);
  TServerList::SetModified(false);
}

// what is used both as the JSON key set to true and as the leading word of the text line.
int PrintRowDone(TCliContext& context, const TServerList& list, size_t row, const char* what) {
  const TServerRow& r = list.Rows()[row];
  if (context.options.json) {
    QJsonObject o = RowJson(r, row + 1);
    o[what] = true;
    PrintJson(o);
  } else {
    std::printf("%s row %zu: %s:%d\t%s\t%s\n", what, row + 1, r.sl_IP.c_str(), r.sl_Port,
                r.sl_NameE.c_str(), r.sl_NameF.c_str());
  }
  return kExitDone;
}

int ServersAdd(TCliContext& context) {
  // The address is parsed before the list is read, so a malformed or unresolvable address ends the
  // command without loading the list.
  const auto [ip, port] = AddressOf(context, context.Arg("ADDRESS"));
  TServerList& list = LoadedList(context);
  TConsoleListHost host(context.host, ip, port);
  // An empty result means no row was added, for example when the question about an unidentified
  // server was declined, so nothing is saved.
  const auto row = list.AddServer(host);
  if (!row) return kExitRefused;
  TakeNames(context, list, *row);
  SaveList(list);
  return PrintRowDone(context, list, *row, "added");
}

int ServersEdit(TCliContext& context) {
  const TCliOptions& options = context.options;
  // At least one of the three options is required; an edit that changes nothing is a usage error.
  if (!options.Has("address") && !options.Has("name-fa") && !options.Has("name-en")) {
    context.UsageError("give --address, --name-fa or --name-en");
  }
  std::optional<std::pair<std::string, int>> address;
  // The new address is parsed before loading, for the same reason as in ServersAdd.
  if (auto text = options.Value("address")) address = AddressOf(context, *text);
  TServerList& list = LoadedList(context);
  const size_t row = RowOf(context, list);
  // Only TCP/IP rows can be edited. Refuse ends the command, naming the row's kind.
  if (!list.Rows()[row].IsTcpIp()) {
    context.Refuse("row " + std::to_string(row + 1) + " is of kind " +
                   list.Rows()[row].sl_ServiceKind + ", which cannot be edited");
  }
  if (address) {
    // As the window's edit: the new address, then the names its server reports.
    TConsoleListHost host(context.host, address->first, address->second);
    // This follows the window's edit: the row takes the new address and is checked again, and the
    // names its server reports are written into the row.
    list.EditServer(row, host);
  }
  TakeNames(context, list, row);
  SaveList(list);
  return PrintRowDone(context, list, row, "edited");
}

int ServersRemove(TCliContext& context) {
  TServerList& list = LoadedList(context);
  const size_t row = RowOf(context, list);
  // The row is copied before deletion because the rows after it move up, and the index would then
  // name the next row. The copy supplies the output.
  const TServerRow removed = list.Rows()[row];
  // A false result ends the command without saving, for example when the confirmation is declined.
  if (!list.DeleteServer(row)) return kExitRefused;
  SaveList(list);
  if (context.options.json) {
    QJsonObject o = RowJson(removed, row + 1);
    o["removed"] = true;
    PrintJson(o);
  } else {
    std::printf("removed row %zu: %s\n", row + 1, removed.sl_NameE.c_str());
  }
  return kExitDone;
}

int ServersMove(TCliContext& context) {
  TServerList& list = LoadedList(context);
  const size_t row = RowOf(context, list);
  // ChoiceArg allows only "up" and "down", so anything that is not "up" means down.
  const bool up = context.Arg("DIRECTION") == "up";
  // MoveServer refuses to move the first row up or the last row down. Refuse ends the command
  // there, which also keeps row - 1 below from underflowing.
  if (!list.MoveServer(row, up)) {
    context.Refuse("row " + std::to_string(row + 1) + " is the " + (up ? "first" : "last") +
                   " already");
  }
  SaveList(list);
  // The row's new position is printed: one less after moving up, one more after moving down.
  return PrintRowDone(context, list, up ? row - 1 : row + 1, "moved");
}

}  // namespace

std::vector<TCliCommand> ServerCommands() {
  // One ROW argument is shared by edit, remove and move, so all three accept the same
  // number-or-name forms.
  const TCliArg row = TextArg(
      "ROW", "a row of SLIST.DAT: its number (the rows after a removed one move up) or its "
             "English name (which stays with its row)");
  const TCliOption kRowNameFa{"name-fa", "TEXT", "The row's Persian name (at most 80 bytes)."};
  const TCliOption kRowNameEn{"name-en", "TEXT", "The row's English name (at most 80 bytes)."};
  return {
      {.name = "servers",
       .forms = {{}},
       .summary = "List the rows of SLIST.DAT, numbered (a row after a removed one moves up; "
                  "its English name stays with it).",
       .run = Servers},
      {.name = "check",
       .forms = {{{ServerArg()}}},
       .summary = "Connect without login and read the server's identity: its names, server "
                  "kind and centre kind. With a row of SLIST.DAT, the row's names are updated "
                  "as the server-list window does.",
       .run = Check},
      {.name = "servers add",
       .forms = {{{TextArg("ADDRESS", "the server's address, HOST:PORT")}}},
       .summary = "Add a server at the end of SLIST.DAT. It is checked without login, as the "
                  "server-list window does, and its row takes the names it reports; a server "
                  "that cannot be identified is added only after the question (--yes "
                  "agrees). --name-fa and --name-en give the row names of its own.",
       .options = {kRowNameFa, kRowNameEn},
       .run = ServersAdd},
      {.name = "servers edit",
       .forms = {{{row}}},
       .summary = "Change a row's address (the server is checked again and its names read, "
                  "as the window's edit does) or its names.",
       .options = {{"address", "HOST:PORT", "The server's new address."}, kRowNameFa,
                   kRowNameEn},
       .run = ServersEdit},
      {.name = "servers remove",
       .forms = {{{row}}},
       .summary = "Remove a row of SLIST.DAT (asks first; --yes agrees). The rows after it "
                  "move up.",
       .run = ServersRemove},
      {.name = "servers move",
       .forms = {{{row, ChoiceArg("DIRECTION", {"up", "down"}, "where the row goes")}}},
       .summary = "Move a row one place up or down, the order in which the servers are "
                  "offered.",
       .run = ServersMove},
  };
}

}  // namespace orv::cli
