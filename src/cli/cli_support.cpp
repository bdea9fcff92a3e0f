/*
 * Implements the declaring of commands, the matching of typed words against a command's forms, the
 * output and failure channel, and the running of one command. A command is a TCliCommand whose
 * forms are lists of TCliArg built with helpers such as ServerArg and NumberArg. MatchForms picks
 * the first form that fits and fills options.named, which TCliContext's Arg, Number and Words read
 * while command.run works. RunCliCommand installs the console interface, the held-waiter, the
 * connect timeout and the diagnostic reporter for the run, turns ECliEnd and other exceptions into
 * an exit status, and puts each setting back. When a TCliRun exists, it collects the JSON document
 * and the notes, so Finish prints one document with an error member on failure.
 */
#include "cli/cli.h"

#include <termios.h>
#include <unistd.h>

#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <limits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "cli/console_ui.h"
#include "databases/active_database.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "platform/socket.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/server_errors.h"
#include "requests/transport.h"
#include "ui/io_error.h"
#include "ui/messages.h"
#include "text/digits.h"
#include "ui/output_check.h"

namespace orv::cli {

// ---- declaring a command ----

std::string TCliArg::Usage() const {
  // A choice argument shows its choices joined by '|', a repeated one gets "...", and an optional
  // one gets brackets. So Optional(Repeated(FileArg("FILE", ...))) shows as "[FILE...]".
  std::string text = name;
  if (kind == TArgKind::kChoice) {
    text.clear();
    for (const std::string& c : choices) text += (text.empty() ? "" : "|") + c;
  }
  if (repeated) text += "...";
  return optional ? "[" + text + "]" : text;
}

TCliArg ServerArg() {
  // Of kind kServer, which CheckValue accepts as any word and which ManPage leaves out of each
  // command's argument list.
  TCliArg a{"SERVER", TArgKind::kServer};
  a.help =
      "a row of SLIST.DAT by its English name (stays with the row) or its row number (a row "
      "after a removed one moves up), or HOST:PORT";
  return a;
}

TCliArg IdArg(std::string name) {
  // The range 1 to 65535 is also the range of the uint16_t database ids that TakeDatabase and
  // RequireDatabase take.
  TCliArg a = NumberArg(std::move(name), 1, 65535,
                        "a database's id, 1 to 65535 (stays with the database until it is "
                        "renumbered)");
  return a;
}

TCliArg NumberArg(std::string name, long long low, long long high, std::string help) {
  TCliArg a{std::move(name), TArgKind::kNumber, low, high};
  a.help = std::move(help);
  return a;
}

TCliArg TextArg(std::string name, std::string help) {
  TCliArg a{std::move(name), TArgKind::kText};
  a.help = std::move(help);
  return a;
}

TCliArg FileArg(std::string name, std::string help) {
  TCliArg a{std::move(name), TArgKind::kFile};
  a.help = std::move(help);
  return a;
}

TCliArg DirArg(std::string name, std::string help) {
  TCliArg a{std::move(name), TArgKind::kDir};
  a.help = std::move(help);
  return a;
}

TCliArg ChoiceArg(std::string name, std::vector<std::string> choices, std::string help) {
  TCliArg a{std::move(name), TArgKind::kChoice};
  a.choices = std::move(choices);
  a.help = std::move(help);
  return a;
}

TCliArg Word(std::string word) { return TCliArg{std::move(word), TArgKind::kWord}; }

TCliArg Optional(TCliArg arg) {
  arg.optional = true;
  return arg;
}

TCliArg Repeated(TCliArg arg) {
  arg.repeated = true;
  return arg;
}

const std::vector<TCliOption>& TraitOptions(unsigned traits) {
  static const TCliOption kWait{
      "wait", "SECONDS",
      "While another station holds what this command takes (a claim, a database), try "
      "again for up to SECONDS, saying on standard error who holds it; then fail as without "
      "it."};
  static const TCliOption kForceActive{
      "force-active", nullptr,
      "Agree to stop other stations' work on the database when going on needs it (a question "
      "--yes does not answer)."};
  static const TCliOption kAcceptForeign{
      "accept-foreign-set", nullptr,
      "Agree to restore a set made on another server or information centre (a question --yes "
      "does not answer)."};
  // The cache is keyed by the trait bits, so each combination is built once. The reference
  // returned stays valid, because std::map entries do not move when others are added. The options
  // come in a fixed order: wait, force-active, accept-foreign-set.
  static std::map<unsigned, std::vector<TCliOption>> cache;
  auto [it, added] = cache.try_emplace(traits);
  if (added) {
    if (traits & kTakesHold) it->second.push_back(kWait);
    if (traits & kStopsWork) it->second.push_back(kForceActive);
    if (traits & kRestoresForeign) it->second.push_back(kAcceptForeign);
  }
  return it->second;
}

std::vector<TCliOption> TCliCommand::AllOptions() const {
  // The command's own options come first, then those its traits bring.
  std::vector<TCliOption> all = options;
  for (const TCliOption& o : TraitOptions(traits)) all.push_back(o);
  return all;
}

// Writes one line for each form: the name, each argument's usage, then each option the form needs.
// The value name for such an option comes from AllOptions, so a form needing "length" with the
// value name N ends in "--length N".
std::vector<std::string> TCliCommand::UsageLines() const {
  std::vector<std::string> lines;
  const std::vector<TCliOption> all = AllOptions();
  for (const TCliForm& f : forms) {
    std::string line = name;
    for (const TCliArg& a : f.args) line += " " + a.Usage();
    for (const std::string& o : f.options) {
      line += " --" + o;
      for (const TCliOption& known : all) {
        if (o == known.name && known.value_name) line += std::string(" ") + known.value_name;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<TCliArg> TCliCommand::Arguments() const {
  std::vector<TCliArg> out;
  for (const TCliForm& f : forms) {
    for (const TCliArg& a : f.args) {
      if (a.kind == TArgKind::kWord) continue;
      // The arguments of all forms are merged by name, in the order they first appear. The first
      // form's version of a name is kept, and literal words are left out.
      if (std::none_of(out.begin(), out.end(), [&](const TCliArg& o) { return o.name == a.name; })) {
        out.push_back(a);
      }
    }
  }
  return out;
}

// ---- the command line, parsed ----

std::optional<std::string> TCliOptions::Value(const std::string& name) const {
  auto it = values.find(name);
  // When an option was given more than once, its last value wins. An option that is absent or has
  // no values gives nullopt.
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> TCliOptions::Values(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

namespace {

// Whether `word` is a fit value for `arg`; otherwise why not.
std::optional<std::string> CheckValue(const TCliArg& arg, const std::string& word) {
  // Only numbers and choices are checked; every other kind takes any word.
  long long n = 0;
  switch (arg.kind) {
    case TArgKind::kNumber:
      if (ParseNumber(word, arg.low, arg.high, n)) return std::nullopt;
      return arg.name + " is a number from " + std::to_string(arg.low) + " to " +
             std::to_string(arg.high) + ", not '" + word + "'";
    case TArgKind::kChoice:
      if (std::find(arg.choices.begin(), arg.choices.end(), word) != arg.choices.end()) {
        return std::nullopt;
      }
      return arg.name + " is one of " + arg.Usage() + ", not '" + word + "'";
    default:
      return std::nullopt;
  }
}

// How a form takes the words: kFits, or kShape (the words or options do not have its shape),
// or kValue (its shape, but a value it refuses); `why` says what does not fit.
enum class TFit { kFits, kShape, kValue };

// Checks in three steps, stopping at the first shape problem. First, every option the form needs
// must be given. Second, no option that belongs to another form and not to this one may be given.
// Third, the words are handed to the arguments from left to right. A refused value is only
// returned after all the words have been placed, so a shape problem found later takes precedence.
TFit FitForm(const TCliCommand& command, const TCliForm& form, const TCliOptions& options,
             std::map<std::string, std::vector<std::string>>& named, std::string& why) {
  for (const std::string& o : form.options) {
    if (!options.Has(o)) {
      // "banks add: needs --length N"
      why = "needs --" + o;
      for (const TCliOption& declared : command.options) {
        if (declared.name == o && declared.value_name) why += std::string(" ") + declared.value_name;
      }
      return TFit::kShape;
    }
  }
  // Options that are declared by the command but named in no form are not checked here, so they go
  // with any form.
  for (const TCliForm& other : command.forms) {
    for (const std::string& o : other.options) {
      const bool mine = std::find(form.options.begin(), form.options.end(), o) != form.options.end();
      if (!mine && options.Has(o)) {
        why = "--" + o + " does not go with these arguments";
        return TFit::kShape;
      }
    }
  }
  const std::vector<std::string>& words = options.args;
  size_t at = 0;
  std::optional<std::string> refused;
  for (size_t i = 0; i < form.args.size(); ++i) {
    const TCliArg& a = form.args[i];
    // When the words run out, an optional argument is skipped and a required one is missing.
    if (at >= words.size()) {
      if (a.optional) continue;
      why = a.name + " is missing";
      return TFit::kShape;
    }
    if (a.kind == TArgKind::kWord) {
      // A literal word must be typed exactly. An optional literal that does not match is skipped,
      // and the same word is tried against the next argument.
      if (words[at] != a.name) {
        if (a.optional) continue;
        why = "'" + words[at] + "' where " + a.name + " belongs";
        return TFit::kShape;
      }
      ++at;
      continue;
    }
    // The arguments after this one that must have a word of their own.
    size_t needed_after = 0;
    // Literal words count here too, because each needs a word of its own.
    for (size_t k = i + 1; k < form.args.size(); ++k) needed_after += form.args[k].optional ? 0 : 1;
    // A repeated argument takes all the words that are left except those the later required
    // arguments need. With 5 words left and 1 needed after, it takes 4. The min keeps the
    // subtraction from wrapping when fewer words remain than are needed.
    const size_t take = a.repeated ? words.size() - at - std::min(needed_after, words.size() - at) : 1;
    // For a single argument: with at 3, 4 words and one required argument after it, 3+1+1 exceeds
    // 4. An optional argument is then skipped, so the last word goes to the required one.
    if (take == 0 || at + take + needed_after > words.size()) {
      if (a.optional) continue;
      why = a.name + " is missing";
      return TFit::kShape;
    }
    for (size_t k = 0; k < take; ++k, ++at) {
      // Only the first refused value is kept, but every word is still placed, so the check for
      // extra words below still runs.
      if (!refused) refused = CheckValue(a, words[at]);
      named[a.name].push_back(words[at]);
    }
  }
  // Words left over after the last argument make the shape wrong.
  if (at != words.size()) {
    why = "'" + words[at] + "' is one argument too many";
    return TFit::kShape;
  }
  if (refused) {
    why = *refused;
    return TFit::kValue;
  }
  return TFit::kFits;
}

}  // namespace

// Forms are tried in the order they are declared, and the first that fits wins. Its named words
// and its index go into `options`. A value problem is reported before a shape problem, because
// there the words did have a form's shape. With no forms at all, the general message is returned.
std::optional<std::string> MatchForms(const TCliCommand& command, TCliOptions& options) {
  std::optional<std::string> value_problem, shape_problem;
  for (size_t i = 0; i < command.forms.size(); ++i) {
    std::map<std::string, std::vector<std::string>> named;
    std::string why;
    switch (FitForm(command, command.forms[i], options, named, why)) {
      case TFit::kFits:
        options.named = std::move(named);
        options.form = i;
        return std::nullopt;
      case TFit::kValue:
        if (!value_problem) value_problem = why;
        break;
      case TFit::kShape:
        if (!shape_problem) shape_problem = why;
        break;
    }
  }
  if (value_problem) return value_problem;
  // Of one form, what does not fit it; of several, that none fits (the usage lines follow).
  if (command.forms.size() == 1 && shape_problem) return shape_problem;
  return std::string("the arguments fit none of its forms");
}

// ---- output ----

QString Q(std::string_view utf8) {
  // The explicit length means the view needs no terminating NUL.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void PrintJson(const QJsonObject& object) {
  // With a run in progress, the object is handed to it and printed by Finish. Without one, it is
  // printed to standard output at once.
  if (TCliRun* run = TCliRun::Current()) {
    run->SetDocument(object);
    return;
  }
  std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
}

void Fail(const std::string& text) {
  // The text always goes to standard error. With a run in progress, it is also noted as the
  // failure, so the JSON error member carries the same text.
  std::fprintf(stderr, "orvane-cli: %s\n", text.c_str());
  if (TCliRun* run = TCliRun::Current()) run->Note("error", text, true);
}

bool HoldsPersianLetters(std::string_view utf8) {
  // The lead bytes of U+0600 to U+06FF in UTF-8.
  return std::any_of(utf8.begin(), utf8.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xD8 && b <= 0xDB;
  });
}

// The whole text must be one integer in [low, high]: "12a", "" and a number too big for long long
// all fail. `out` is changed only on success.
bool ParseNumber(std::string_view typed, long long low, long long high, long long& out) {
  const std::string ascii = AsciiDigits(typed);
  std::string_view text = ascii;
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

std::optional<std::string> PromptWithoutEcho(std::string_view prompt) {
  // The prompt goes to standard error, so standard output stays free for the command's output and
  // JSON.
  std::fprintf(stderr, "%.*s", static_cast<int>(prompt.size()), prompt.data());
  std::fflush(stderr);
  termios old_mode{};
  // Echo is turned off only when standard input is a terminal. TCSAFLUSH also drops anything typed
  // before the prompt, and the old mode is restored after the line is read.
  bool restore = tcgetattr(STDIN_FILENO, &old_mode) == 0;
  if (restore) {
    termios quiet = old_mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old_mode);
  // The Enter key was not echoed, so the line is ended here.
  std::fputc('\n', stderr);
  // Only end of input with nothing read gives nullopt, so an empty line gives "".
  if (c == EOF && line.empty()) return std::nullopt;
  return line;
}

std::optional<std::string> ReadFirstLine(const std::string& path, std::string& problem) {
  std::error_code ec;
  // A password file must be its owner's alone, as ssh wants its keys.
  auto bytes = platform::ReadPrivateFile(path, 64 * 1024, ec);
  if (!bytes) {
    problem = "cannot use " + path + ": " + ec.message();
    return std::nullopt;
  }
  std::string text = std::move(*bytes);
  // With no newline, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\n'));
  // A carriage return is dropped, so a file with CRLF line ends gives the same password.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

namespace {
// The innermost live TCliRun. Each constructor pushes itself and each destructor restores the
// previous one, so runs nest like a stack and must end in the reverse order of their creation.
TCliRun* g_run = nullptr;
}  // namespace

TCliRun::TCliRun(bool json) : json_(json), previous_(g_run) { g_run = this; }
TCliRun::~TCliRun() { g_run = previous_; }
TCliRun* TCliRun::Current() { return g_run; }

// Every note becomes the last one, and a failure note also becomes the failure, a later failure
// replacing an earlier one.
void TCliRun::Note(std::string kind, std::string text, bool failure) {
  TNote note{std::move(kind), std::move(text)};
  if (failure) failure_ = note;
  last_ = std::move(note);
}

int TCliRun::Finish(int status) {
  if (!json_) return status;
  // The document given through PrintJson, or an empty object if none was given.
  QJsonObject doc = document_.value_or(QJsonObject{});
  if (status != kExitDone) {
    // The failure's own words: its error, refusal or unanswered question; else the last
    // thing said.
    const std::optional<TNote>& note = failure_ ? failure_ : last_;
    // Any "error" member already in the document is replaced. With no notes and status 3, the
    // error member holds kind "error", the text "the command could not be done" and exit 3.
    doc["error"] = QJsonObject{{"kind", Q(note ? note->kind : "error")},
                               {"text", Q(note ? note->text : "the command could not be done")},
                               {"exit", status}};
  }
  std::fputs(QJsonDocument(doc).toJson(QJsonDocument::Indented).constData(), stdout);
  std::fflush(stdout);
  return status;
}

// ---- what a running command has at hand ----

std::optional<std::string> TConsoleHost::AskPassword(std::string_view prompt) {
  asked_ = true;
  if (const char* env = std::getenv("TAVISK_PASSWORD")) return std::string(env);
  if (!options_.password_file.empty()) {
    auto line = ReadFirstLine(options_.password_file, problem_);
    // The file's problem gets a prefix, so the message says which source failed.
    if (!line) problem_ = "the password file: " + problem_;
    return line;
  }
  if (isatty(STDIN_FILENO)) return PromptWithoutEcho(std::string(prompt) + ": ");
  problem_ = "no password: set TAVISK_PASSWORD, give --password-file, or run on a terminal";
  return std::nullopt;
}

// Never returns; RunCliCommand catches the ECliEnd and uses its status.
void EndCommand(int status) { throw ECliEnd{status}; }

TCliContext::TCliContext(const TCliOptions& o, TServerList& l)
    : options(o), list(l), host(o) {}

TCliContext::~TCliContext() {
  while (!held_.empty()) held_.pop_back();
  session_.reset();
}

const std::string& TCliContext::Arg(const std::string& arg) const {
  static const std::string kNone;
  auto it = options.named.find(arg);
  // The first word of the argument, or an empty string that lives as long as the program when the
  // argument is absent. The reference points into `options` and must not outlive it.
  return it == options.named.end() || it->second.empty() ? kNone : it->second.front();
}

long long TCliContext::Number(const std::string& arg) const {
  long long n = 0;
  // The full long long range is allowed because MatchForms has already checked the argument's own
  // range. An absent or unparsable argument gives 0.
  ParseNumber(Arg(arg), std::numeric_limits<long long>::min(),
              std::numeric_limits<long long>::max(), n);
  return n;
}

const std::vector<std::string>& TCliContext::Words(const std::string& arg) const {
  static const std::vector<std::string> kNone;
  auto it = options.named.find(arg);
  return it == options.named.end() ? kNone : it->second;
}

bool TCliContext::Took(const std::string& word) const {
  // False before a form is matched or without a command, and otherwise true only when the matched
  // form has that literal word.
  if (!command || options.form >= command->forms.size()) return false;
  for (const TCliArg& a : command->forms[options.form].args) {
    if (a.kind == TArgKind::kWord && a.name == word) return true;
  }
  return false;
}

void TCliContext::Login() { Login(Arg("SERVER")); }

void TCliContext::Login(const std::string& server) {
  // Only the first call logs in. If it fails, session_ is kept, so TLoggedIn's destructor still
  // stops the dispatcher when the context ends.
  if (session_) return;
  session_ = std::make_unique<TLoggedIn>(*this, server);
  if (!session_->Ok()) EndCommand(session_->Status());
}

namespace {

// Releases the database taken for the command.
class TTakenDatabase {
 public:
  explicit TTakenDatabase(uint16_t id) : id_(id) {}
  ~TTakenDatabase() {
    // The database is closed only if the dispatcher's open database is still this id.
    if (RequestDispatcher() && RequestDispatcher()->OpenDBID == id_) CloseDatabaseForAdmin(id_);
  }
  TTakenDatabase(const TTakenDatabase&) = delete;
  TTakenDatabase& operator=(const TTakenDatabase&) = delete;

 private:
  uint16_t id_;
};

}  // namespace

const std::string& TCliContext::TakeDatabase(uint16_t id,
                                             const std::optional<std::string>& directory) {
  // The holder is registered before the open, so however the command ends after this, the database
  // is closed if it is open.
  Login();
  Hold<TTakenDatabase>(id);
  bool open = false;
  RunCommand([&] { open = OpenDatabaseForAdmin(id, directory); });
  if (!open) EndCommand(FailureStatus());
  // A reference into the dispatcher's state, valid while the dispatcher is.
  return RequestDispatcher()->OpenDBPath;
}

void TCliContext::Refuse(const std::string& text) const {
  Fail(text);
  EndCommand(kExitRefused);
}

void TCliContext::UsageError(const std::string& text) const {
  std::string lines;
  if (command) {
    for (const std::string& l : command->UsageLines()) {
      // The first usage line gets "usage: " and each later one seven spaces, in the same layout as
      // CommandHelp.
      lines += std::string(lines.empty() ? "\nusage: " : "\n       ") + "orvane-cli " + l;
    }
  }
  Fail(text + lines);
  EndCommand(kExitUsage);
}

std::optional<TTarget> TCliContext::ResolveServer(const std::string& text, int& status) {
  // Every failure below that does not set another status is bad usage; an unknown row name, for
  // example, exits with 2.
  status = kExitUsage;
  TTarget target;
  // The last colon marks HOST:PORT, so a text with any colon is never looked up in the server
  // list.
  auto colon = text.rfind(':');
  if (colon != std::string::npos) {
    long long port = 0;
    if (!ParseNumber(std::string_view(text).substr(colon + 1), 1, 65535, port)) {
      Fail("bad port in '" + text + "' (1 to 65535)");
      return std::nullopt;
    }
    std::string host_name = text.substr(0, colon);
    platform::IPv4Address ip{};
    // A dotted address is taken as it is; any other host name is looked up, and failing that the
    // server is unreachable.
    if (!ValidIPText(host_name, &ip) && !platform::ResolveIPv4(host_name, ip)) {
      Fail("cannot find the address of '" + host_name + "'");
      status = kExitUnreachable;
      return std::nullopt;
    }
    target.row.sl_ServiceKind = std::string(kServiceTcpIp);
    target.row.sl_IP = IPText(ip);
    target.row.sl_Port = static_cast<int>(port);
    return target;
  }
  list.Load();
  if (!list.Loaded()) {
    Fail("cannot read the server list " + list.Path());
    status = kExitRefused;
    return std::nullopt;
  }
  long long number = 0;
  // A row matches by its row number counted from 1 or by its English name, and the first match in
  // list order wins. So "2" picks row 1 if row 1 is named "2".
  for (size_t i = 0; i < list.Rows().size(); ++i) {
    bool by_number = ParseNumber(text, 1, static_cast<long long>(list.Rows().size()), number) &&
                     static_cast<size_t>(number) == i + 1;
    if (by_number || list.Rows()[i].sl_NameE == text) {
      target.row = list.Rows()[i];
      target.list_index = i;
      break;
    }
  }
  if (!target.list_index) {
    Fail("no server '" + text + "' in " + list.Path());
    return std::nullopt;
  }
  if (!target.row.IsTcpIp()) {
    Fail("server '" + text + "' is of kind " + target.row.sl_ServiceKind +
         ", which cannot be connected to");
    status = kExitRefused;
    return std::nullopt;
  }
  return target;
}

int FailureStatus() {
  // Failed transactions mean the server could not be reached; any other failure counts as a
  // refusal.
  const TRequestDispatcher* d = RequestDispatcher();
  return d && d->FailedTransactions > 0 ? kExitUnreachable : kExitRefused;
}

bool RequireDatabase(uint16_t id) {
  const TRequestDispatcher* d = RequestDispatcher();
  if (d) {
    // Searches the database list the dispatcher holds. Without a dispatcher, the error is shown
    // and the answer is false.
    for (const TRDDBEntry& e : d->TheRDDBList) {
      if (e.DBID == id) return true;
    }
  }
  ShowError("the server has no database " + std::to_string(id));
  return false;
}

int CheckStatus(bool reached, const TCheckOutcome& outcome, const TConsoleHost& host,
                bool want_login) {
  // Only a server that took the connection and stayed silent gets a message here. The timeout is
  // shown in whole seconds, so 15000 ms gives "15 s".
  if (!reached) {
    if (outcome.silent) {
      Fail("the server is not answering: it took the connection but sent nothing in " +
           std::to_string(TransportSettings().connect_timeout_ms / 1000) +
           " s (is it stopped?)");
    }
    return kExitUnreachable;
  }
  if (!outcome.identified) return outcome.identity_error ? kExitRefused : kExitUnreachable;
  if (want_login && !outcome.logged_in) {
    // A password that could not be had at all is bad usage (exit 2), with the problem's own text.
    // Otherwise a login the server answered counts as refused and one without an answer as
    // unreachable.
    if (host.Asked() && !host.Problem().empty()) {
      Fail(host.Problem());
      return kExitUsage;
    }
    return outcome.login_answered ? kExitRefused : kExitUnreachable;
  }
  return kExitDone;
}

TLoggedIn::TLoggedIn(TCliContext& context, const std::string& server) {
  if (!StartRequestDispatcher()) {
    Fail("could not start the request dispatcher");
    status_ = kExitRefused;
    return;
  }
  auto target = context.ResolveServer(server, status_);
  if (!target) return;
  TCheckOutcome outcome;
  // The host supplies the password, so a failure of AskPassword shows up in CheckStatus.
  bool reached = CheckServer(target->row, true, context.host, outcome);
  status_ = CheckStatus(reached, outcome, context.host, true);
}

TLoggedIn::~TLoggedIn() {
  // The logout and the removal of server entry 1 happen only after a full login. The dispatcher is
  // stopped in every case.
  if (status_ == kExitDone) {
    LogoutFromSpxServer(1);
    if (TRequestDispatcher* d = RequestDispatcher()) d->RemoveServersFromList({1});
  }
  StopRequestDispatcher();
}

std::vector<TCliCommand> AllCommands() {
  std::vector<TCliCommand> all;
  for (auto group : {ServerCommands, DatabaseCommands, UserCommands, TermBankCommands,
                     BackupCommands, MasterFileCommands, ImportCommands, LabelCommands,
                     JournalCommands}) {
    // Each group function returns a fresh vector, so its commands are moved in. The groups come in
    // a fixed order.
    for (TCliCommand& c : group()) all.push_back(std::move(c));
  }
  return all;
}

namespace {

// --wait: a refusal because another station holds what the command takes is tried again,
// every quarter of a second, until the time is up; the first refusal says who holds it.
THeldWaiter WaiterFor(int seconds) {
  using Clock = std::chrono::steady_clock;
  // The deadline is shared, so every copy of the function sees the one set by the first refusal.
  // The time runs from that refusal, not from the start of the command.
  auto deadline = std::make_shared<Clock::time_point>();
  return [seconds, deadline](uint16_t error, int attempt) {
    if (attempt == 1) {
      *deadline = Clock::now() + std::chrono::seconds(seconds);
      std::string who(ServerErrorText(error));
      if (who.empty()) who = ServerErrorMessage(error);
      std::fprintf(stderr, "waiting (up to %d s): %s\n", seconds, who.c_str());
      std::fflush(stderr);
    }
    const Clock::time_point now = Clock::now();
    // Once the time is up, false ends the waiting, and the command fails as it would without
    // --wait.
    if (now >= *deadline) return false;
    // Sleeps 250 ms, or less near the deadline, so --wait 1 gives about four more tries.
    std::this_thread::sleep_for(std::min<Clock::duration>(*deadline - now, std::chrono::milliseconds(250)));
    return true;
  };
}

}  // namespace

int RunCliCommand(const TCliCommand& command, const TCliOptions& options) {
  // Questions are asked interactively only when both standard input and standard error are
  // terminals.
  TConsoleUI ui(options.assume_yes, isatty(STDIN_FILENO) && isatty(STDERR_FILENO));
  if (options.force_active) ui.Consent(TConsent::kStopOtherWork);
  if (options.accept_foreign_set) ui.Consent(TConsent::kForeignSet);
  if (TCliRun* run = TCliRun::Current()) {
    // Everything the interface shows is also noted to the run, for the JSON error member.
    ui.SetNoteSink([run](std::string kind, std::string text, bool failure) {
      run->Note(std::move(kind), std::move(text), failure);
    });
  }
  TUserInterface* previous = SetUserInterface(&ui);
  THeldWaiter previous_waiter;
  if (options.wait_seconds) previous_waiter = SetHeldWaiter(WaiterFor(*options.wait_seconds));
  // The system's error texts in the console's language: English unless the locale is Persian.
  SetPersianSystemTexts(PersianLocale());
  // How long a server may take to take the connection and answer it.
  const int connect_timeout_before = TransportSettings().connect_timeout_ms;
  if (const char* wait = std::getenv("ORVANE_CONNECT_TIMEOUT")) {
    long long seconds = 0;
    // "30" gives 30000 ms. A bad value is reported and the timeout in force is kept. Either way,
    // the timeout is put back after the run.
    if (ParseNumber(wait, 1, 120, seconds)) {
      TransportSettings().connect_timeout_ms = static_cast<int>(seconds * 1000);
    } else {
      Fail("ORVANE_CONNECT_TIMEOUT is a number of seconds from 1 to 120; it is left out");
    }
  }
  DiagnosticReporter previous_reporter;
  // Without --verbose, a reporter that drops every message is installed. The one it replaces is
  // put back at the end.
  if (!options.verbose) previous_reporter = SetDiagnosticReporter([](std::string_view) {});
  TServerList list = options.slist_path.empty() ? TServerList() : TServerList(options.slist_path);
  // Stays bad usage only if an exception escapes before command.run sets a status.
  int status = kExitUsage;
  try {
    TCliContext context(options, list);
    context.command = &command;
    try {
      status = command.run(context);
    } catch (const ECliEnd& end) {
      // Each failure kind maps to one status; anything but ECliEnd counts as refused.
      status = end.status;
    } catch (const EAbort&) {
      status = kExitRefused;
    } catch (const std::bad_alloc&) {
      ShowOutOfMemory();
      status = kExitRefused;
    } catch (const std::exception& e) {
      Fail(std::string("the command ended by an exception: ") + e.what());
      status = kExitRefused;
    }
  } catch (const ECliEnd& end) {
    status = end.status;
  }
  // A question left unanswered, or an error shown, means the work was not done.
  if (status == kExitDone && (ui.Unanswered() || ui.ErrorsShown() > 0)) status = kExitRefused;
  // The settings are put back in the reverse order of their installation, the waiter and reporter
  // only if they were replaced.
  SetUserInterface(previous);
  if (options.wait_seconds) SetHeldWaiter(std::move(previous_waiter));
  TransportSettings().connect_timeout_ms = connect_timeout_before;
  if (!options.verbose) SetDiagnosticReporter(std::move(previous_reporter));
  return status;
}

bool TCliContext::OutputAllowed(const std::string& output, std::vector<std::string> files,
                                const std::vector<std::string>& dirs) const {
  // The server list, the password file and any new password file are added to the files the output
  // is checked against.
  files.push_back(list.Path());
  files.push_back(options.password_file);
  if (auto p = options.Value("new-password-file")) files.push_back(*p);
  return CheckOutputFile(output, files, dirs);
}

}  // namespace orv::cli
