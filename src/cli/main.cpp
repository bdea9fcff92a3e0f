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
using orv::cli::TCliOption;
using orv::cli::TCliOptions;

// An option with a value name takes a value, as in --password-file FILE; one without is a plain
// flag.
QCommandLineOption OptionOf(const TCliOption& o) {
  return o.value_name ? QCommandLineOption(o.name, o.help, o.value_name)
                      : QCommandLineOption(o.name, o.help);
}

void PrintHelp(const std::vector<TCliCommand>& all, const TCliCommand* command,
               const std::string& group) {
  std::string text;
  if (command) {
    text = orv::cli::CommandHelp(*command) + "\n" + orv::cli::ServerHelp() + "\n" +
           orv::cli::GlobalOptionsHelp();
  } else {
    // With a group, such as "labels", the listing is limited to the commands of that group.
    text = group.empty() ? "Usage: orvane-cli [options] COMMAND [arguments...]\n\n"
                            "Tavisk administration from a console.\n\nCommands:\n"
                         : "Usage: orvane-cli [options] " + group + " COMMAND [arguments...]\n\nCommands:\n";
    for (const auto& c : all) {
      // A command belongs to the group when its name equals the group or starts with the group
      // followed by a space, so "labels" does not pick up a "labelsx" command.
      if (!group.empty() && c.name != group && c.name.rfind(group + " ", 0) != 0) continue;
      for (const std::string& line : c.UsageLines()) text += "  " + line + "\n";
      // The summary is wrapped to a 96-column width with a 6-column indent, matching the indent in
      // front of it.
      text += "      " + orv::cli::Wrapped(c.summary, 6, 96) + "\n";
    }
    text += "\n" + orv::cli::ServerHelp() + "\n" + orv::cli::GlobalOptionsHelp() +
            "\nRun 'orvane-cli COMMAND --help' for one command.\n";
  }
  std::fputs(text.c_str(), stdout);
}

// The command named by the first words (the longest name that fits, up to three words) and
// how many words it takes; else the group the first words name ("" when none).
const TCliCommand* FindCommand(const std::vector<TCliCommand>& all, const QStringList& words,
                               size_t& used, std::string& group) {
  // Expects at least one word; callers pass only a non-empty list, since the unsigned countdown
  // below would otherwise start below zero.
  std::vector<std::string> w;
  for (qsizetype i = 0; i < words.size() && i < 3; ++i) w.push_back(words[i].toStdString());
  // Longest name first: for "labels rect add 3" the name "labels rect add" fails, "labels rect"
  // matches, and used becomes 2, leaving "add" for the command's forms.
  for (size_t n = w.size(); n >= 1; --n) {
    std::string name = w[0];
    for (size_t i = 1; i < n; ++i) name += " " + w[i];
    for (const auto& c : all) {
      if (c.name == name) {
        used = n;
        return &c;
      }
    }
  }
  // Only reached when nothing matched exactly: "labels" alone matches no command, but "labels
  // list" starts with "labels ", so group becomes "labels".
  for (size_t n = w.size(); n >= 1; --n) {
    std::string prefix = w[0];
    for (size_t i = 1; i < n; ++i) prefix += " " + w[i];
    for (const auto& c : all) {
      if (c.name.rfind(prefix + " ", 0) == 0) {
        group = prefix;
        return nullptr;
      }
    }
  }
  return nullptr;
}

int Main(int argc, char** argv, const std::vector<TCliCommand>& all) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser parser;
  // With this mode, a single-dash word such as -json is read as the long option --json.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  QCommandLineOption help_option({"h", "help"}, "Show this help, or one command's help.");
  // Each global option takes its help and value name from GlobalOptions; a name missing there
  // falls back to a bare flag.
  auto global = [](const char* name) {
    for (const auto& o : orv::cli::GlobalOptions()) {
      if (std::string(o.name) == name) return OptionOf(o);
    }
    return QCommandLineOption(name);
  };
  QCommandLineOption json_option = global("json");
  QCommandLineOption yes_option = global("yes");
  QCommandLineOption slist_option = global("slist");
  QCommandLineOption verbose_option = global("verbose");
  QCommandLineOption password_file_option = global("password-file");
  const std::vector<const QCommandLineOption*> globals = {
      &help_option, &json_option, &yes_option, &slist_option, &password_file_option,
      &verbose_option};
  for (const auto* o : globals) parser.addOption(*o);
  parser.addPositionalArgument("command", "The command (see below).");
  parser.addPositionalArgument("arguments", "The command's arguments.", "[arguments...]");

  // First pass: find the command among the words that are not options. Every option of
  // every command is known here, so that an option's value is not taken for a word.
  QCommandLineParser scan;
  scan.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const auto* o : globals) scan.addOption(*o);
  std::set<std::string> seen;
  for (const auto& c : all) {
    for (const auto& o : c.AllOptions()) {
      // Several commands share option names such as "name", so each name is added once.
      if (seen.insert(o.name).second) scan.addOption(OptionOf(o));
    }
  }
  // The result is not checked here; the second parse, which knows only the chosen command's
  // options, reports errors.
  scan.parse(arguments);
  orv::cli::TCliRun run(scan.isSet(json_option));
  const QStringList words = scan.positionalArguments();
  size_t used = 0;
  std::string group;
  const TCliCommand* command = words.isEmpty() ? nullptr : FindCommand(all, words, used, group);
  if (!words.isEmpty() && !command && group.empty()) {
    orv::cli::Fail("unknown command '" + words[0].toStdString() + "'\nRun 'orvane-cli --help'.");
    return run.Finish(kExitUsage);
  }

  // A command that draws needs the GUI's fonts and painting, without a display.
  std::unique_ptr<QCoreApplication> app;
  // The application type depends on the command, so it can only be built after the first pass; a
  // QT_QPA_PLATFORM the user has set is kept.
  if (command && (command->traits & orv::cli::kGui)) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    orv::platform::ProvideRuntimeDirectory();
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("orvane-cli");

  // Second pass: the global options and the command's own.
  const std::vector<TCliOption> own = command ? command->AllOptions() : std::vector<TCliOption>{};
  for (const auto& o : own) parser.addOption(OptionOf(o));
  // From here, an option that belongs to another command is an error.
  if (!parser.parse(QCoreApplication::arguments())) {
    orv::cli::Fail(parser.errorText().toStdString() + "\nRun 'orvane-cli" +
                   (command ? " " + command->name : std::string()) + " --help'.");
    return run.Finish(kExitUsage);
  }
  // Help exits with 0 directly; for a group it lists that group's commands.
  if (parser.isSet(help_option)) {
    PrintHelp(all, command, group);
    return 0;
  }
  if (!command) {
    if (!group.empty()) {
      orv::cli::Fail("'" + group + "' needs a command; run 'orvane-cli " + group + " --help'.");
    } else if (run.Json()) {
      orv::cli::Fail("no command given; run 'orvane-cli --help'.");
    } else {
      PrintHelp(all, nullptr, "");
    }
    return run.Finish(kExitUsage);
  }

  TCliOptions options;
  options.json = parser.isSet(json_option);
  options.assume_yes = parser.isSet(yes_option);
  options.verbose = parser.isSet(verbose_option);
  options.slist_path = parser.value(slist_option).toStdString();
  options.password_file = parser.value(password_file_option).toStdString();
  const QStringList args = parser.positionalArguments();
  // The words that named the command are skipped: for "labels show 3", used is 2 and the arguments
  // start at "3".
  for (qsizetype i = static_cast<qsizetype>(used); i < args.size(); ++i) {
    options.args.push_back(args[i].toStdString());
  }
  for (const auto& o : own) {
    if (!parser.isSet(o.name)) continue;
    auto& values = options.values[o.name];
    // A repeated option keeps each of its values; a flag is stored as one empty value, so its
    // presence can still be checked.
    if (o.value_name) {
      for (const QString& v : parser.values(o.name)) values.push_back(v.toStdString());
    } else {
      values.push_back("");
    }
  }
  // The first usage line is prefixed "usage: " and later lines are indented to align under it.
  auto usage = [&](const std::string& why) {
    std::string lines;
    for (const std::string& l : command->UsageLines()) {
      lines += std::string(lines.empty() ? "\nusage: " : "\n       ") + "orvane-cli " + l;
    }
    orv::cli::Fail(command->name + ": " + why + lines);
    return run.Finish(kExitUsage);
  };
  if (auto wait = options.Value("wait")) {
    long long seconds = 0;
    // 86400 seconds is one day.
    if (!orv::cli::ParseNumber(*wait, 0, 86400, seconds)) {
      return usage("--wait takes a number of seconds from 0 to 86400");
    }
    options.wait_seconds = static_cast<int>(seconds);
  }
  options.force_active = options.Has("force-active");
  options.accept_foreign_set = options.Has("accept-foreign-set");
  // MatchForms returns the reason when the arguments and options fit none of the command's forms.
  if (auto why = orv::cli::MatchForms(*command, options)) return usage(*why);
  return run.Finish(orv::cli::RunCliCommand(*command, options));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<TCliCommand> all = orv::cli::AllCommands();

  // The build writes the manual page and the completion script with these.
  if (argc == 2 && std::string(argv[1]) == "--man") {
    // These build-time outputs are handled before any Qt application exists and only when they are
    // the sole arguments.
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
  return Main(argc, argv, all);
}
