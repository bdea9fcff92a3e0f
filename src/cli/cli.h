#pragma once
// The console front end: its command table, the options every command shares and the
// pieces every command is made of (finding the server, logging in, what a command holds for
// its length, JSON output, numbers).
//
// Each subsystem keeps its commands in a file of its own (databases_commands.cpp,
// users_commands.cpp, ...) and lists them in one table. A command declares the shapes of
// its command line (its forms: positional arguments and the options a form needs) and its
// traits (takes a claim, may stop other stations' work, ...); main.cpp parses the command
// line against the declaration, and the usage lines, --help, the manual page and the shell
// completion are all written from it. The command's function then has only its own work to
// do: its arguments come by name, already checked, and the session, a claim and the named
// object come from one call each, which ends the command with the standard refusal when
// they cannot be had.
//
// A command reaches the administrator through the same message interface as the windows
// (the console version of it writes "kind: text" lines to standard error), prints its
// result on standard output, as text or with --json as one JSON document (on failure too:
// {"error": {"kind", "text", "exit"}}), and returns an exit status: 0 done, 1 refused (by
// the server or by validation), 2 bad usage, 3 the server could not be reached, 4 done but
// damage found (a check). A command that could not do its work never returns 0.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "servers/check_server.h"
#include "servers/server_list.h"

namespace orv::cli {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;      // refused by the server or by validation
constexpr int kExitUsage = 2;        // bad usage
constexpr int kExitUnreachable = 3;  // could not reach the server
constexpr int kExitDamage = 4;       // done, and the check found damage (master check)

// ---- declaring a command ----

// An option of one command (besides the global ones): "--name VALUE" when value_name is
// given, else a flag "--name". An option may be given more than once. One name is of one
// kind (flag or value) in every command that has it: the command line is scanned with all
// of them before the command is known.
struct TCliOption {
  const char* name;
  const char* value_name;  // nullptr for a flag
  const char* help;
};

enum class TArgKind {
  kText,     // any text
  kServer,   // a row of SLIST.DAT or HOST:PORT (found when the command logs in)
  kNumber,   // a whole number within [low, high]
  kChoice,   // one of `choices`
  kWord,     // the literal word `name` ("add" in "db parents SERVER ID add PARENT_ID")
  kFile,     // a file's path (completed as one)
  kDir,      // a directory's path (completed as one)
};

// A positional argument of a form.
struct TCliArg {
  std::string name;  // as usage lines show it ("SERVER", "ID"); a word's own text
  TArgKind kind = TArgKind::kText;
  long long low = 0, high = 0;       // kNumber
  std::vector<std::string> choices;  // kChoice
  bool optional = false;             // may be left out (only the last arguments of a form)
  bool repeated = false;             // takes every word left (one or more)
  std::string help;                  // under "Arguments:" in the help; what it names, and
                                     // whether it still names the same thing after a delete

  // As a usage line shows it: "ID", "[KIND]", "WORD...", "iso|dbf|tagged".
  std::string Usage() const;
};

// The argument kinds, ready to use in a table.
TCliArg ServerArg();
TCliArg IdArg(std::string name = "ID");  // a database id, 1 to 65535
TCliArg NumberArg(std::string name, long long low, long long high, std::string help);
TCliArg TextArg(std::string name, std::string help);
TCliArg FileArg(std::string name, std::string help);
TCliArg DirArg(std::string name, std::string help);
TCliArg ChoiceArg(std::string name, std::vector<std::string> choices, std::string help);
TCliArg Word(std::string word);
TCliArg Optional(TCliArg arg);
TCliArg Repeated(TCliArg arg);

// One shape of a command line: its positional arguments in order, and the options (names
// without "--") this shape needs. An option that another form of the same command needs
// and this one does not is refused in this one: the forms exclude each other.
struct TCliForm {
  std::vector<TCliArg> args;
  std::vector<std::string> options;
};

// What a command does beyond its own options; each trait brings its options and its help.
enum TCliTrait : unsigned {
  kGui = 1u << 0,            // draws (a PDF): runs with a QGuiApplication, offscreen
  kTakesHold = 1u << 1,      // takes a claim or a database: --wait SECONDS
  kStopsWork = 1u << 2,      // may stop other stations' work on a database: --force-active
  kRestoresForeign = 1u << 3,  // may restore a set made elsewhere: --accept-foreign-set
};

class TCliContext;

// One command. Its name has one to three words ("servers", "db add", "import tables list"):
// the first words name its group.
struct TCliCommand {
  std::string name;
  std::vector<TCliForm> forms;  // at least one; the first that fits the command line is taken
  std::string summary;          // one paragraph of help
  std::vector<TCliOption> options;
  int (*run)(TCliContext& context) = nullptr;
  unsigned traits = 0;

  // Its own options and those its traits bring.
  std::vector<TCliOption> AllOptions() const;
  // One line per form: "db parents SERVER ID add PARENT_ID".
  std::vector<std::string> UsageLines() const;
  // The arguments of every form, each name once, in order of first appearance.
  std::vector<TCliArg> Arguments() const;
};

// The options its traits bring to a command.
const std::vector<TCliOption>& TraitOptions(unsigned traits);

// The tables of the subsystems, each in its own file.
std::vector<TCliCommand> ServerCommands();
std::vector<TCliCommand> DatabaseCommands();
std::vector<TCliCommand> UserCommands();
std::vector<TCliCommand> TermBankCommands();
std::vector<TCliCommand> BackupCommands();
std::vector<TCliCommand> MasterFileCommands();
std::vector<TCliCommand> ImportCommands();
std::vector<TCliCommand> LabelCommands();
std::vector<TCliCommand> JournalCommands();
// All of them, in the order of the help text.
std::vector<TCliCommand> AllCommands();

// ---- the command line, parsed ----

struct TCliOptions {
  bool json = false;
  bool assume_yes = false;
  bool verbose = false;       // diagnostics to standard error
  std::string slist_path;     // "" = SLIST.DAT in the program directory
  std::string password_file;  // "" = TAVISK_PASSWORD or a prompt
  std::optional<int> wait_seconds;  // --wait
  bool force_active = false;        // --force-active
  bool accept_foreign_set = false;  // --accept-foreign-set
  // The positional arguments after the command's name ("db add SERVER" -> {"SERVER"}).
  std::vector<std::string> args;
  // The command's own options as given: name -> values (a flag has one empty value).
  std::map<std::string, std::vector<std::string>> values;
  // The positional arguments by name, as the form taken names them (a repeated one has
  // every word it took; a word of a form is not among them).
  std::map<std::string, std::vector<std::string>> named;
  size_t form = 0;  // the form taken

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  // The last value given, or nullopt.
  std::optional<std::string> Value(const std::string& name) const;
  std::vector<std::string> Values(const std::string& name) const;
};

// Matches the positional words and the options given against a command's forms; on success
// fills `options.named` and `options.form`, else returns why (a usage error's text).
std::optional<std::string> MatchForms(const TCliCommand& command, TCliOptions& options);

// ---- what a running command has at hand ----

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

// Ends the running command with an exit status (what it had to say has been said).
struct ECliEnd {
  int status;
};
[[noreturn]] void EndCommand(int status);

class TCliContext {
 public:
  TCliContext(const TCliOptions& options, TServerList& list);
  // Releases what the command holds, the last taken first, then logs out.
  ~TCliContext();
  TCliContext(const TCliContext&) = delete;
  TCliContext& operator=(const TCliContext&) = delete;

  const TCliOptions& options;
  TServerList& list;
  TConsoleHost host;

  // ---- the arguments of the form taken, by name ----
  bool Has(const std::string& arg) const { return options.named.count(arg) != 0; }
  // The argument's text ("" when the form has none of that name).
  const std::string& Arg(const std::string& arg) const;
  // A number argument (checked against its range when the command line was parsed).
  long long Number(const std::string& arg) const;
  // Every word a repeated argument took.
  const std::vector<std::string>& Words(const std::string& arg) const;
  // Whether the form taken has the word `word` ("add" in "db parents SERVER ID add ...").
  bool Took(const std::string& word) const;

  // ---- the session and what the command holds ----
  // Logs in on the server of the SERVER argument (or the one given), once; a login that
  // fails ends the command with its status.
  void Login();
  void Login(const std::string& server);
  bool LoggedIn() const { return session_ != nullptr; }
  // Resolves a SERVER argument without logging in; on failure prints why and sets `status`.
  std::optional<TTarget> ResolveServer(const std::string& text, int& status);
  // Keeps a T made from `args` (a claim, a list read under it) until the command ends; it is
  // released before the logout, the last taken first. A constructor that abandons the
  // command (EAbort: a claim the server refused) ends it as refused.
  template <class T, class... A>
  T& Hold(A&&... args) {
    auto held = std::make_shared<T>(std::forward<A>(args)...);
    T& ref = *held;
    held_.push_back(std::move(held));
    return ref;
  }
  // Takes database `id` for administration as the active-database command does (proving
  // its definition path, or `directory`, with a fresh probe), and keeps it until the command
  // ends; the definition path it was proven by. Failing, the command ends.
  const std::string& TakeDatabase(uint16_t id, const std::optional<std::string>& directory = {});

  // Whether a result may be written to `output`: not over SLIST.DAT or a password file this
  // run reads, nor over one of `files` or into one of `dirs` that the command reads or
  // keeps. A refusal is shown.
  bool OutputAllowed(const std::string& output, std::vector<std::string> files = {},
                     const std::vector<std::string>& dirs = {}) const;

  // ---- ending the command ----
  // "orvane-cli: text" and exit 1: a named object that is not there, a value refused.
  [[noreturn]] void Refuse(const std::string& text) const;
  // "orvane-cli: text" with the command's usage lines, and exit 2.
  [[noreturn]] void UsageError(const std::string& text) const;

  // The command being run.
  const TCliCommand* command = nullptr;

 private:
  std::unique_ptr<TLoggedIn> session_;
  std::vector<std::shared_ptr<void>> held_;
};

// The status of a command whose request failed: the server could not be reached when a
// request of this run got no reply, else it refused.
int FailureStatus();

// Whether the server has database `id` (in the session's database list); when it has not, says
// so in the one wording every command uses for it: "the server has no database N".
bool RequireDatabase(uint16_t id);

// The outcome of a server check as an exit status.
int CheckStatus(bool reached, const TCheckOutcome& outcome, const TConsoleHost& host,
                bool want_login);

// ---- output ----

QString Q(std::string_view utf8);
// The run's JSON document (--json). It is printed when the command ends; on failure it gets
// an "error" member (and a failure without one is a document of its own), so a run prints
// exactly one.
void PrintJson(const QJsonObject& object);
// A usage or local problem, on standard error as "orvane-cli: text".
void Fail(const std::string& text);
// A whole number in [low, high]; false (nothing stored) otherwise.
bool ParseNumber(std::string_view text, long long low, long long high, long long& out);
// Whether a typed name is Persian: it holds a letter of the Arabic script (U+0600 to U+06FF).
// Names given as one option go into the Persian or the Latin box by it.
bool HoldsPersianLetters(std::string_view utf8);
// Reads a line from the terminal without echoing it; nullopt at the end of input.
std::optional<std::string> PromptWithoutEcho(std::string_view prompt);
// Reads the first line of a password file; nullopt with `problem` set on failure. The file
// must be a regular file of this user (or root) that no other account may read or write.
std::optional<std::string> ReadFirstLine(const std::string& path, std::string& problem);

// What one run tells a script: every message and refusal is noted as it is shown, and the
// run's JSON document kept; Finish prints the document (with the failure's note as its
// "error") when --json was given.
class TCliRun {
 public:
  explicit TCliRun(bool json);
  ~TCliRun();
  TCliRun(const TCliRun&) = delete;
  TCliRun& operator=(const TCliRun&) = delete;

  // The run in progress (nullptr outside one).
  static TCliRun* Current();

  bool Json() const { return json_; }
  void SetDocument(const QJsonObject& object) { document_ = object; }
  // A message or refusal as standard error shows it; `failure`: an error, an unanswered
  // question, a refusal.
  void Note(std::string kind, std::string text, bool failure);
  // Prints the JSON document for this exit status (--json only); returns the status.
  int Finish(int status);

 private:
  struct TNote {
    std::string kind, text;
  };
  bool json_;
  std::optional<QJsonObject> document_;
  std::optional<TNote> failure_, last_;
  TCliRun* previous_;
};

// Runs one command of the table with these options and returns the exit status. The
// console's message interface is installed for the time of the command.
int RunCliCommand(const TCliCommand& command, const TCliOptions& options);

}  // namespace orv::cli
