// orvane-cli: the administration workflows from a console.
//
//   orvane-cli [options] COMMAND [arguments...]
//
// Exit status: 0 done, 1 refused by the server or by validation, 2 bad usage,
// 3 could not reach the server, 4 a check found damage.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "cli/cli.h"
#include "cli/cli_docs.h"
#include "platform/files.h"

namespace {

using orv::cli::kExitUsage;
using orv::cli::TCliCommand;
using orv::cli::TCliOptions;

const char* kServerHelp =
    "SERVER is a row of SLIST.DAT, by its English name or its row number, or HOST:PORT.\n"
    "The administrator's password comes from the environment variable TAVISK_PASSWORD, from\n"
    "--password-file (a file only its owner may read), or from a prompt without echo on a\n"
    "terminal; never from the command line, and it is not passed on to the programs started.\n"
    "Messages go to standard error as \"kind: text\"; --json prints one JSON document on\n"
    "standard output. Exit status: 0 done, 1 refused by the server or by validation, 2 bad\n"
    "usage, 3 could not reach the server, 4 the check ran to its end and found damage\n"
    "(master check).\n";

std::string Usage(const TCliCommand& c) {
  return std::string(c.name) + (*c.args ? std::string(" ") + c.args : "");
}

std::string OptionsHelp(const std::vector<orv::cli::TCliOption>& options) {
  std::string text;
  for (const auto& o : options) {
    std::string left = std::string("  --") + o.name + (o.value_name ? std::string(" ") + o.value_name : "");
    if (left.size() < 28) left.resize(28, ' ');
    text += left + " " + o.help + "\n";
  }
  return text;
}

std::string GlobalOptionsHelp(const QCommandLineParser& parser) {
  // The parser names the program by the path it was started with.
  std::string help = parser.helpText()
                         .replace(QCoreApplication::arguments().value(0), "orvane-cli")
                         .toStdString();
  auto at = help.find("Options:");
  if (at == std::string::npos) return "";
  auto end = help.find("Arguments:", at);
  return help.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

void PrintHelp(const QCommandLineParser& parser, const std::vector<TCliCommand>& all,
               const TCliCommand* command, const std::string& group) {
  std::string text;
  if (command) {
    text = "Usage: orvane-cli [options] " + Usage(*command) + "\n\n" + command->summary + "\n\n";
    if (!command->options.empty()) text += "Options of this command:\n" + OptionsHelp(command->options) + "\n";
    text += kServerHelp + std::string("\n") + GlobalOptionsHelp(parser);
  } else {
    text = group.empty() ? "Usage: orvane-cli [options] COMMAND [arguments...]\n\n"
                            "Tavisk administration from a console.\n\nCommands:\n"
                         : "Usage: orvane-cli [options] " + group + " COMMAND [arguments...]\n\nCommands:\n";
    for (const auto& c : all) {
      std::string name = c.name;
      if (!group.empty() && name != group && name.rfind(group + " ", 0) != 0) continue;
      text += "  " + Usage(c) + "\n      " + c.summary + "\n";
    }
    text += std::string("\n") + kServerHelp + "\n" + GlobalOptionsHelp(parser) +
            "\nRun 'orvane-cli COMMAND --help' for one command.\n";
  }
  std::fputs(text.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const std::vector<TCliCommand> all = orv::cli::AllCommands();

  // The build writes the manual page and the completion script with these.
  if (argc == 2 && std::string(argv[1]) == "--man") {
    std::fputs(orv::cli::ManPage(all, ORVANE_VERSION).c_str(), stdout);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--completion" && std::string(argv[2]) == "bash") {
    std::fputs(orv::cli::BashCompletion(all).c_str(), stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("orvane-cli %s\n", ORVANE_VERSION);
    return 0;
  }

  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  QCommandLineOption help_option({"h", "help"}, "Show this help, or one command's help.");
  auto global = [](const char* name) {
    for (const auto& o : orv::cli::GlobalOptions()) {
      if (std::string(o.name) != name) continue;
      return o.value_name ? QCommandLineOption(o.name, o.help, o.value_name)
                          : QCommandLineOption(o.name, o.help);
    }
    return QCommandLineOption(name);
  };
  QCommandLineOption json_option = global("json");
  QCommandLineOption yes_option = global("yes");
  QCommandLineOption slist_option = global("slist");
  QCommandLineOption verbose_option = global("verbose");
  QCommandLineOption password_file_option = global("password-file");
  for (const auto* o : {&help_option, &json_option, &yes_option, &slist_option,
                        &password_file_option, &verbose_option}) {
    parser.addOption(*o);
  }
  parser.addPositionalArgument("command", "The command (see below).");
  parser.addPositionalArgument("arguments", "The command's arguments.", "[arguments...]");

  // First pass: find the command among the words that are not options. Every option of
  // every command is known here, so that an option's value is not taken for a word.
  QCommandLineParser scan;
  scan.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const auto* o : {&help_option, &json_option, &yes_option, &slist_option,
                        &password_file_option, &verbose_option}) {
    scan.addOption(*o);
  }
  std::set<std::string> seen;
  for (const auto& c : all) {
    for (const auto& o : c.options) {
      if (!seen.insert(o.name).second) continue;
      scan.addOption(o.value_name ? QCommandLineOption(o.name, o.help, o.value_name)
                                  : QCommandLineOption(o.name, o.help));
    }
  }
  scan.parse(arguments);
  const QStringList words = scan.positionalArguments();
  const TCliCommand* command = nullptr;
  std::string group;
  size_t used = 0;
  if (!words.isEmpty()) {
    const std::string first = words[0].toStdString();
    const std::string two = words.size() > 1 ? first + " " + words[1].toStdString() : "";
    for (const auto& c : all) {
      if (!two.empty() && two == c.name) {
        command = &c;
        used = 2;
      }
    }
    for (const auto& c : all) {
      if (!command && first == c.name) {
        command = &c;
        used = 1;
      }
      if (std::string(c.name).rfind(first + " ", 0) == 0) group = first;
    }
    if (!command && group.empty()) {
      std::fprintf(stderr, "orvane-cli: unknown command '%s'\nRun 'orvane-cli --help'.\n",
                   first.c_str());
      return kExitUsage;
    }
  }

  // A command that draws needs the GUI's fonts and painting, without a display.
  std::unique_ptr<QCoreApplication> app;
  if (command && command->gui) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    orv::platform::ProvideRuntimeDirectory();
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("orvane-cli");

  // Second pass: the global options and the command's own.
  if (command) {
    for (const auto& o : command->options) {
      parser.addOption(o.value_name ? QCommandLineOption(o.name, o.help, o.value_name)
                                    : QCommandLineOption(o.name, o.help));
    }
  }
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "orvane-cli: %s\nRun 'orvane-cli%s --help'.\n",
                 parser.errorText().toStdString().c_str(),
                 command ? (" " + std::string(command->name)).c_str() : "");
    return kExitUsage;
  }
  if (parser.isSet(help_option)) {
    PrintHelp(parser, all, command, group);
    return 0;
  }
  if (!command) {
    if (!group.empty()) {
      std::fprintf(stderr, "orvane-cli: '%s' needs a command; run 'orvane-cli %s --help'.\n",
                   group.c_str(), group.c_str());
    } else {
      PrintHelp(parser, all, nullptr, "");
    }
    return kExitUsage;
  }

  TCliOptions options;
  options.json = parser.isSet(json_option);
  options.assume_yes = parser.isSet(yes_option);
  options.verbose = parser.isSet(verbose_option);
  options.slist_path = parser.value(slist_option).toStdString();
  options.password_file = parser.value(password_file_option).toStdString();
  const QStringList args = parser.positionalArguments();
  for (qsizetype i = static_cast<qsizetype>(used); i < args.size(); ++i) {
    options.args.push_back(args[i].toStdString());
  }
  for (const auto& o : command->options) {
    if (!parser.isSet(o.name)) continue;
    auto& values = options.values[o.name];
    if (o.value_name) {
      for (const QString& v : parser.values(o.name)) values.push_back(v.toStdString());
    } else {
      values.push_back("");
    }
  }
  return orv::cli::RunCliCommand(*command, options);
}
