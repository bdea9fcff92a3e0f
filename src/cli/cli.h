#pragma once
// The console front end: its command table, the options every command shares and the
// pieces every command is made of (finding the server, logging in, JSON output, numbers).
//
// Each subsystem keeps its commands in a file of its own (databases_commands.cpp,
// users_commands.cpp, ...) and lists them in one table; main.cpp gathers the tables,
// parses the command line with the global options and the chosen command's own, and runs
// the command. A command reaches the administrator through the same message interface as
// the windows (the console version of it writes "kind: text" lines to standard error), prints
// its result on standard output, as text or with --json as one JSON document, and returns an
// exit status: 0 done, 1 refused (by the server or by validation), 2 bad usage, 3 the server
// could not be reached, 4 done but damage found (a check). A command that could not do its
// work never returns 0.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "servers/check_server.h"
#include "servers/server_list.h"

namespace orv::cli {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;      // refused by the server or by validation
constexpr int kExitUsage = 2;        // bad usage
constexpr int kExitUnreachable = 3;  // could not reach the server
constexpr int kExitDamage = 4;       // done, and the check found damage (master check)

// An option of one command (besides the global ones): "--name VALUE" when value_name is
// given, else a flag "--name". An option may be given more than once. One name is of one
// kind (flag or value) in every command that has it: the command line is scanned with all
// of them before the command is known.
struct TCliOption {
  const char* name;
  const char* value_name;  // nullptr for a flag
  const char* help;
};

struct TCliOptions {
  bool json = false;
  bool assume_yes = false;
  bool verbose = false;       // diagnostics to standard error
  std::string slist_path;     // "" = SLIST.DAT in the program directory
  std::string password_file;  // "" = TAVISK_PASSWORD or a prompt
  // The positional arguments after the command's name ("db add SERVER" -> {"SERVER"}).
  std::vector<std::string> args;
  // The command's own options as given: name -> values (a flag has one empty value).
  std::map<std::string, std::vector<std::string>> values;

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  // The last value given, or nullopt.
  std::optional<std::string> Value(const std::string& name) const;
  std::vector<std::string> Values(const std::string& name) const;
};

class TCliContext;

// One command. Its name may have two words ("db add"): the first names the group.
struct TCliCommand {
  const char* name;
  const char* args;     // the positional arguments as the usage line shows them
  const char* summary;  // one paragraph of help
  std::vector<TCliOption> options;
  int (*run)(TCliContext& context);
  // The command draws (a PDF): it runs with a QGuiApplication on the offscreen platform
  // instead of a QCoreApplication.
  bool gui = false;
};

// The tables of the subsystems, each in its own file.
std::vector<TCliCommand> ServerCommands();
std::vector<TCliCommand> DatabaseCommands();
std::vector<TCliCommand> UserCommands();
std::vector<TCliCommand> TermBankCommands();
std::vector<TCliCommand> BackupCommands();
std::vector<TCliCommand> MasterFileCommands();
std::vector<TCliCommand> ImportCommands();
std::vector<TCliCommand> LabelCommands();
// All of them, in the order of the help text.
std::vector<TCliCommand> AllCommands();

// The check's host on a console: no status line; the password comes from TAVISK_PASSWORD,
// --password-file, or a prompt without echo on a terminal.
class TConsoleHost final : public TCheckServerHost {
 public:
  explicit TConsoleHost(const TCliOptions& options) : options_(options) {}
  std::optional<std::string> AskPassword(std::string_view prompt) override;
  void SetStatusText(std::string_view) override {}
  void SetBusy(bool) override {}

  bool Asked() const { return asked_; }
  const std::string& Problem() const { return problem_; }

 private:
  const TCliOptions& options_;
  bool asked_ = false;
  std::string problem_;
};

// The server a command names: a row of the list, or an address typed on the command line.
struct TTarget {
  TServerRow row;
  std::optional<size_t> list_index;  // the row's place in the list, when it came from there
};

// A login for the length of a command: logs in as the administrator on construction (the
// database list is read with it), logs out and stops the dispatcher on destruction.
class TLoggedIn {
 public:
  TLoggedIn(TCliContext& context, const std::string& server);
  ~TLoggedIn();
  TLoggedIn(const TLoggedIn&) = delete;
  TLoggedIn& operator=(const TLoggedIn&) = delete;

  // kExitDone when logged in; otherwise the status the command ends with.
  int Status() const { return status_; }
  bool Ok() const { return status_ == kExitDone; }

 private:
  int status_ = kExitUsage;
};

// What a running command has at hand.
class TCliContext {
 public:
  TCliContext(const TCliOptions& options, TServerList& list);

  const TCliOptions& options;
  TServerList& list;
  TConsoleHost host;

  // Resolves a SERVER argument; on failure prints why and sets `status`.
  std::optional<TTarget> ResolveServer(const std::string& text, int& status);
  // Logs in on the server named by options.args[0] (see TLoggedIn).
  std::unique_ptr<TLoggedIn> Login() { return Login(options.args.at(0)); }
  std::unique_ptr<TLoggedIn> Login(const std::string& server);

  // Whether a result may be written to `output`: not over SLIST.DAT or a password file this
  // run reads, nor over one of `files` or into one of `dirs` that the command reads or
  // keeps. A refusal is shown.
  bool OutputAllowed(const std::string& output, std::vector<std::string> files = {},
                     const std::vector<std::string>& dirs = {}) const;
};

// Whether the server has database `id` (in the session's database list); when it has not, says
// so in the one wording every command uses for it: "the server has no database N".
bool RequireDatabase(uint16_t id);

// The outcome of a server check as an exit status.
int CheckStatus(bool reached, const TCheckOutcome& outcome, const TConsoleHost& host,
                bool want_login);

// Output helpers.
QString Q(std::string_view utf8);
void PrintJson(const QJsonObject& object);
// A usage or local problem, on standard error as "orvane-cli: text".
void Fail(const std::string& text);
// A whole number in [low, high]; false (nothing stored) otherwise.
bool ParseNumber(std::string_view text, long long low, long long high, long long& out);
// Reads a line from the terminal without echoing it; nullopt at the end of input.
std::optional<std::string> PromptWithoutEcho(std::string_view prompt);
// Reads the first line of a password file; nullopt with `problem` set on failure. The file
// must be a regular file of this user (or root) that no other account may read or write.
std::optional<std::string> ReadFirstLine(const std::string& path, std::string& problem);

// Runs one command of the table with these options and returns the exit status. The
// console's message interface is installed for the time of the command.
int RunCliCommand(const TCliCommand& command, const TCliOptions& options);

}  // namespace orv::cli
