// orvane-cli: the administration workflows from a console.
//
//   orvane-cli [options] servers
//   orvane-cli [options] check SERVER
//   orvane-cli [options] databases SERVER
//   orvane-cli [options] db-info SERVER ID
//
// Exit status: 0 done, 1 refused by the server or by validation, 2 bad usage,
// 3 could not reach the server.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/console_ui.h"

namespace {

using orv::cli::TCliOptions;
using orv::cli::kExitUsage;

struct TCommandHelp {
  const char* name;
  const char* args;
  const char* summary;
};

constexpr TCommandHelp kCommands[] = {
    {"servers", "", "List the rows of SLIST.DAT."},
    {"check", "SERVER",
     "Connect without login and read the server's identity: its names, server kind and "
     "centre kind. With a row of SLIST.DAT, the row's names are updated as the server-list "
     "window does."},
    {"databases", "SERVER",
     "Log in as the administrator and list the server's databases (id, Latin name, Persian "
     "name, parent flag)."},
    {"db-info", "SERVER ID", "Log in as the administrator and show one database's definition."},
};

const char* kServerHelp =
    "SERVER is a row of SLIST.DAT, by its English name or its row number, or HOST:PORT.\n"
    "The administrator's password comes from the environment variable TAVISK_PASSWORD, from\n"
    "--password-file, or from a prompt without echo on a terminal; never from the command line.\n"
    "Exit status: 0 done, 1 refused by the server or by validation, 2 bad usage, 3 could not\n"
    "reach the server.\n";

void PrintHelp(const QCommandLineParser& parser, const TCommandHelp* command) {
  // The parser names the program by the path it was started with.
  const QString usage = parser.helpText().replace(QCoreApplication::arguments().value(0), "orvane-cli");
  std::string text;
  if (command) {
    text = std::string("Usage: orvane-cli [options] ") + command->name +
           (*command->args ? std::string(" ") + command->args : "") + "\n\n" + command->summary +
           "\n\n" + kServerHelp + "\n";
    std::string options = usage.toStdString();
    auto at = options.find("Options:");
    if (at != std::string::npos) text += options.substr(at);
  } else {
    text = usage.toStdString() + "\nCommands:\n";
    for (const auto& c : kCommands) {
      text += std::string("  ") + c.name + (*c.args ? std::string(" ") + c.args : "") + "\n      " +
              c.summary + "\n";
    }
    text += std::string("\n") + kServerHelp + "\nRun 'orvane-cli COMMAND --help' for one command.\n";
  }
  std::fputs(text.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvane-cli");

  QCommandLineParser parser;
  parser.setApplicationDescription("Tavisk administration from a console.");
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  QCommandLineOption help_option({"h", "help"}, "Show this help, or one command's help.");
  QCommandLineOption json_option("json", "Output for scripts: one JSON document on standard output.");
  QCommandLineOption yes_option("yes", "Answer every confirmation with Yes.");
  QCommandLineOption slist_option("slist", "The server list file (default: SLIST.DAT in the program directory).", "FILE");
  QCommandLineOption verbose_option("verbose", "Also print the transport's diagnostics (English) on standard error.");
  QCommandLineOption password_file_option("password-file", "Read the administrator's password from FILE (its first line).", "FILE");
  parser.addOption(help_option);
  parser.addOption(json_option);
  parser.addOption(yes_option);
  parser.addOption(slist_option);
  parser.addOption(password_file_option);
  parser.addOption(verbose_option);
  parser.addPositionalArgument("command", "servers | check | databases | db-info");
  parser.addPositionalArgument("arguments", "The command's arguments.", "[arguments...]");

  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "orvane-cli: %s\nRun 'orvane-cli --help'.\n",
                 parser.errorText().toStdString().c_str());
    return kExitUsage;
  }
  const QStringList args = parser.positionalArguments();
  const TCommandHelp* command = nullptr;
  if (!args.isEmpty()) {
    for (const auto& c : kCommands) {
      if (args[0] == QLatin1String(c.name)) command = &c;
    }
    if (!command) {
      std::fprintf(stderr, "orvane-cli: unknown command '%s'\nRun 'orvane-cli --help'.\n",
                   args[0].toStdString().c_str());
      return kExitUsage;
    }
  }
  if (parser.isSet(help_option)) {
    PrintHelp(parser, command);
    return 0;
  }
  if (!command) {
    PrintHelp(parser, nullptr);
    return kExitUsage;
  }

  TCliOptions options;
  options.json = parser.isSet(json_option);
  options.assume_yes = parser.isSet(yes_option);
  options.verbose = parser.isSet(verbose_option);
  options.slist_path = parser.value(slist_option).toStdString();
  options.password_file = parser.value(password_file_option).toStdString();
  for (qsizetype i = 1; i < args.size(); ++i) options.args.push_back(args[i].toStdString());
  return orv::cli::RunCommand(command->name, options);
}
