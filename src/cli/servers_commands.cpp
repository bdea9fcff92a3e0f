#include <cstdio>

#include "cli/cli.h"

namespace orv::cli {
namespace {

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
  list.Load();
  if (!list.Loaded()) return kExitRefused;
  if (options.json) {
    QJsonArray rows;
    for (size_t i = 0; i < list.Rows().size(); ++i) rows.append(RowJson(list.Rows()[i], i + 1));
    PrintJson(QJsonObject{{"servers", rows}});
    return kExitDone;
  }
  for (size_t i = 0; i < list.Rows().size(); ++i) {
    const TServerRow& r = list.Rows()[i];
    std::printf("%zu\t%s\t%s:%d\t%s\t%s\t%s\n", i + 1, r.sl_ServiceKind.c_str(), r.sl_IP.c_str(),
                r.sl_Port, r.sl_NameE.c_str(), r.sl_NameF.c_str(), r.sl_ServerName.c_str());
  }
  return kExitDone;
}

int Check(TCliContext& context) {
  const TCliOptions& options = context.options;
  TServerList& list = context.list;
  int status = kExitUsage;
  auto target = context.ResolveServer(context.Arg("SERVER"), status);
  if (!target) return status;
  TCheckOutcome outcome;
  bool reached = CheckServer(target->row, false, context.host, outcome);
  status = CheckStatus(reached, outcome, context.host, false);
  if (status != kExitDone) return status;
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

}  // namespace

std::vector<TCliCommand> ServerCommands() {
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
  };
}

}  // namespace orv::cli
