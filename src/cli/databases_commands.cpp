#include <cstdio>

#include "cli/cli.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/display_text.h"

namespace orv::cli {
namespace {

int Databases(TCliContext& context) {
  const TCliOptions& options = context.options;
  if (options.args.size() != 1) {
    Fail("usage: orvane-cli databases SERVER");
    return kExitUsage;
  }
  auto session = context.Login();
  if (!session->Ok()) return session->Status();
  const TRequestDispatcher& d = *RequestDispatcher();
  QJsonArray rows;
  for (const TRDDBEntry& e : d.TheRDDBList) {
    // The list's first name is the Latin one, the second the Persian one in server form.
    std::string latin = AnsiToDisplay(e.Name1);
    std::string persian = ServerTextToDisplay(e.Name2);
    if (options.json) {
      QJsonObject o;
      o["id"] = e.DBID;
      o["latin_name"] = Q(latin);
      o["persian_name"] = Q(persian);
      o["parent"] = e.IsParent != 0;
      rows.append(o);
    } else {
      std::printf("%u\t%s\t%s\t%s\n", e.DBID, latin.c_str(), persian.c_str(),
                  e.IsParent ? "parent" : "-");
    }
  }
  if (options.json) PrintJson(QJsonObject{{"databases", rows}});
  return kExitDone;
}

int DBInfo(TCliContext& context) {
  const TCliOptions& options = context.options;
  long long id = 0;
  if (options.args.size() != 2 || !ParseNumber(options.args[1], 1, 65535, id)) {
    Fail("usage: orvane-cli db-info SERVER ID   (ID from 1 to 65535)");
    return kExitUsage;
  }
  auto session = context.Login();
  if (!session->Ok()) return session->Status();
  TServerDBInfo info;
  if (GetDBInfo(1, static_cast<uint16_t>(id), info) != kDone) return kExitRefused;
  std::string latin = AnsiToDisplay(info.LatinName);
  std::string persian = ServerTextToDisplay(info.PersianName);
  std::string server_path = AnsiToDisplay(info.ServerPath);
  std::string definition_path = AnsiToDisplay(info.DefinitionPath);
  if (options.json) {
    QJsonArray children;
    for (uint16_t c : info.ChildIDs) children.append(c);
    QJsonObject o;
    o["id"] = static_cast<int>(id);
    o["latin_name"] = Q(latin);
    o["persian_name"] = Q(persian);
    o["server_path"] = Q(server_path);
    o["definition_path"] = Q(definition_path);
    o["parent"] = info.IsParent != 0;
    o["special_number"] = static_cast<qint64>(info.SpecialNumber);
    o["children"] = children;
    PrintJson(o);
  } else {
    std::string children;
    for (uint16_t c : info.ChildIDs) children += (children.empty() ? "" : " ") + std::to_string(c);
    std::printf("Id:              %lld\nLatin name:      %s\nPersian name:    %s\n"
                "Server path:     %s\nDefinition path: %s\nParent:          %s\n"
                "Special number:  %u\nChildren:        %s\n",
                id, latin.c_str(), persian.c_str(), server_path.c_str(), definition_path.c_str(),
                info.IsParent ? "yes" : "no", info.SpecialNumber,
                children.empty() ? "-" : children.c_str());
  }
  return kExitDone;
}

}  // namespace

std::vector<TCliCommand> DatabaseCommands() {
  return {
      {"databases", "SERVER",
       "Log in as the administrator and list the server's databases (id, Latin name, Persian "
       "name, parent flag).",
       {},
       Databases},
      {"db-info", "SERVER ID", "Log in as the administrator and show one database's definition.",
       {},
       DBInfo},
  };
}

}  // namespace orv::cli
