/*
 * Carries out the console commands over the same server-list, check and login workflows the
 * windows use, printing results to standard output as tab-separated text or indented JSON.
 * RunCommand installs a TConsoleUI and, unless verbose, a silent diagnostic reporter, then
 * dispatches by name and restores both before returning the exit status. Every command that names
 * a server goes through ResolveServer and then CheckServer, with a TConsoleHost that supplies the
 * password. databases and db-info wrap this in TLoggedIn, whose lifetime brackets the request
 * dispatcher and the login. A question left unanswered turns a successful status into
 * kExitRefused.
 */
#include "cli/commands.h"

#include <termios.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cli/console_ui.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/socket.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "servers/check_server.h"
#include "servers/server_list.h"
#include "text/display_text.h"

namespace orv::cli {
namespace {

// Converts using the view's explicit length, so a view that is not NUL-terminated converts
// correctly.
QString Q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Results go to standard output; failures and prompts go to standard error, so the JSON can be
// piped on its own.
void PrintJson(const QJsonObject& object) {
  std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
}

// Failures carry the program name and go to standard error, keeping standard output for results.
void Fail(const std::string& text) { std::fprintf(stderr, "orvane-cli: %s\n", text.c_str()); }

// Accepts only a whole decimal integer within low..high inclusive; leading spaces, a '+' sign,
// trailing text and overflow all fail, and out is left untouched on failure. With 1..65535, "80"
// gives 80, while "80x" and "0" fail.
bool ParseNumber(std::string_view text, long long low, long long high, long long& out) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

// Reads a line from the terminal without echoing it.
std::optional<std::string> PromptWithoutEcho(std::string_view prompt) {
  // The prompt goes to standard error so standard output holds only the command's result.
  std::fprintf(stderr, "%.*s", static_cast<int>(prompt.size()), prompt.data());
  std::fflush(stderr);
  termios old_mode{};
  // When standard input is not a terminal, tcgetattr fails; the line is then read with echo
  // unchanged and nothing is restored.
  bool restore = tcgetattr(STDIN_FILENO, &old_mode) == 0;
  if (restore) {
    termios quiet = old_mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards input typed before the prompt appeared.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old_mode);
  // The newline the user typed was not echoed, so one is printed to end the prompt line.
  std::fputc('\n', stderr);
  // Only end of input with nothing read counts as no answer; an empty line typed at the prompt
  // gives an empty password.
  if (c == EOF && line.empty()) return std::nullopt;
  return line;
}

// The check's window: there is none, so the status text goes nowhere and the password
// comes from the environment, a file or the terminal.
class TConsoleHost final : public TCheckServerHost {
 public:
  explicit TConsoleHost(const TCliOptions& options) : options_(options) {}

  // Sources are tried in a fixed order: TAVISK_PASSWORD when set, even if empty, then the first
  // line of the password file, then a prompt at the terminal. asked_ records that a password was
  // wanted, and problem_ holds why none could be given; CheckStatus reads both.
  std::optional<std::string> AskPassword(std::string_view prompt) override {
    asked_ = true;
    if (const char* env = std::getenv("TAVISK_PASSWORD")) return std::string(env);
    if (!options_.password_file.empty()) {
      std::error_code ec;
      auto bytes = platform::ReadWholeFile(options_.password_file, ec, 64 * 1024);
      if (!bytes) {
        problem_ = "cannot read the password file " + options_.password_file + ": " + ec.message();
        return std::nullopt;
      }
      std::string text(bytes->begin(), bytes->end());
      // Only the first line is the password: with no newline, find gives npos and substr keeps the
      // whole text. A CRLF ending loses its carriage return, so "pw\r\nrest" gives "pw".
      text = text.substr(0, text.find('\n'));
      if (!text.empty() && text.back() == '\r') text.pop_back();
      return text;
    }
    if (isatty(STDIN_FILENO)) return PromptWithoutEcho(std::string(prompt) + ": ");
    problem_ = "no password: set TAVISK_PASSWORD, give --password-file, or run on a terminal";
    return std::nullopt;
  }
  // There is no window, so status and busy notices are dropped.
  void SetStatusText(std::string_view) override {}
  void SetBusy(bool) override {}

  bool Asked() const { return asked_; }
  const std::string& Problem() const { return problem_; }

 private:
  // Held by reference: the options must outlive the host, as they do in RunCommand.
  const TCliOptions& options_;
  bool asked_ = false;
  std::string problem_;
};

// The server a command names: a row of the list, or an address typed on the command line.
struct TTarget {
  TServerRow row;
  std::optional<size_t> list_index;  // the row's place in the list, when it came from there
};

// Text with a colon is taken as host:port, split at the last colon, and becomes a TCP/IP row
// outside the list; any other text names a list row by its 1-based number or its English name.
// status starts at kExitUsage and changes only for a failed address lookup (kExitUnreachable), an
// unreadable list or a row that is not TCP/IP (both kExitRefused).
std::optional<TTarget> ResolveServer(const std::string& text, TServerList& list, int& status) {
  status = kExitUsage;
  TTarget target;
  auto colon = text.rfind(':');
  if (colon != std::string::npos) {
    long long port = 0;
    // Text such as "host:99999" or "host:" fails here.
    if (!ParseNumber(std::string_view(text).substr(colon + 1), 1, 65535, port)) {
      Fail("bad port in '" + text + "' (1 to 65535)");
      return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    platform::IPv4Address ip{};
    // Dotted address text is taken as it is; anything else is looked up by name.
    if (!ValidIPText(host, &ip) && !platform::ResolveIPv4(host, ip)) {
      Fail("cannot find the address of '" + host + "'");
      status = kExitUnreachable;
      return std::nullopt;
    }
    target.row.sl_ServiceKind = std::string(kServiceTcpIp);
    target.row.sl_IP = IPText(ip);
    target.row.sl_Port = static_cast<int>(port);
    return target;
  }
  // The list is read only when a list row is wanted.
  list.Load();
  if (!list.Loaded()) {
    Fail("cannot read the server list " + list.Path());
    status = kExitRefused;
    return std::nullopt;
  }
  long long number = 0;
  for (size_t i = 0; i < list.Rows().size(); ++i) {
    // The first row whose number or English name matches wins. If the text is "2" and the first
    // row is named "2", the first row is taken rather than the second.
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
  // Rows of other kinds stay in the list but have no address to check.
  if (!target.row.IsTcpIp()) {
    Fail("server '" + text + "' is of kind " + target.row.sl_ServiceKind +
         ", which cannot be connected to");
    status = kExitRefused;
    return std::nullopt;
  }
  return target;
}

// number is the 1-based row number that ResolveServer accepts as SERVER.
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

// Prints each row with its 1-based number, the same number that check and the other commands
// accept.
int Servers(const TCliOptions& options, TServerList& list) {
  if (!options.args.empty()) {
    Fail("'servers' takes no arguments");
    return kExitUsage;
  }
  list.Load();
  // Unlike ResolveServer, this prints no message when the list cannot be read.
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

// The outcome of a check as an exit status.
int CheckStatus(bool reached, const TCheckOutcome& outcome, const TConsoleHost& host,
                bool want_login) {
  // The tests go from the connection outward: not reached, then not identified, which is refused
  // when the server gave an identity error and unreachable otherwise, then not logged in when a
  // login is wanted.
  if (!reached) return kExitUnreachable;
  if (!outcome.identified) return outcome.identity_error ? kExitRefused : kExitUnreachable;
  if (want_login && !outcome.logged_in) {
    // A password that could not be supplied is a usage problem, reported with the host's reason,
    // before the login's own outcome is judged.
    if (host.Asked() && !host.Problem().empty()) {
      Fail(host.Problem());
      return kExitUsage;
    }
    // A login the server answered and declined is refused; a login with no answer counts as
    // unreachable.
    return outcome.login_answered ? kExitRefused : kExitUnreachable;
  }
  return kExitDone;
}

// Checks the server without logging in. For a list row, it writes the names the check filled in
// back to the list file before printing them.
int Check(const TCliOptions& options, TServerList& list, TConsoleHost& host) {
  if (options.args.size() != 1) {
    Fail("usage: orvane-cli check SERVER");
    return kExitUsage;
  }
  int status = kExitUsage;
  auto target = ResolveServer(options.args[0], list, status);
  if (!target) return status;
  TCheckOutcome outcome;
  // CheckServer is called with false here, and CheckStatus is not asked for a login.
  bool reached = CheckServer(target->row, false, host, outcome);
  status = CheckStatus(reached, outcome, host, false);
  if (status != kExitDone) return status;
  if (target->list_index) {
    // The row's names, as the server-list window writes them after its check.
    list.Rows()[*target->list_index] = target->row;
    // If the list cannot be saved, the command fails after a successful check, and nothing is
    // printed.
    if (!list.Save(false)) return kExitRefused;
  }
  const TServerRow& r = target->row;
  if (options.json) {
    QJsonObject o;
    o["name_en"] = Q(r.sl_NameE);
    o["name_fa"] = Q(r.sl_NameF);
    o["server_name"] = Q(r.sl_ServerName);
    o["server_kind"] = outcome.identity.ServerKind;
    // Server kind 0 is the personal-library server and any other value a network server, as in the
    // text output below.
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

// Logs in for a command and logs out when it ends.
class TLoggedIn {
 public:
  // Fails with kExitRefused when the dispatcher cannot start. Otherwise the status is that of the
  // resolve and of the check with login, and only kExitDone means logged in.
  TLoggedIn(const TCliOptions& options, TServerList& list, TConsoleHost& host) {
    if (!StartRequestDispatcher()) {
      Fail("could not start the request dispatcher");
      status_ = kExitRefused;
      return;
    }
    // args[0] must exist; each command checks its argument count before building a session.
    auto target = ResolveServer(options.args[0], list, status_);
    if (!target) return;
    TCheckOutcome outcome;
    bool reached = CheckServer(target->row, true, host, outcome);
    status_ = CheckStatus(reached, outcome, host, true);
  }
  ~TLoggedIn() {
    // Logs out only after a successful login; the dispatcher is stopped whatever the status.
    if (status_ == kExitDone) {
      LogoutFromSpxServer(1);
      // Server number 1 is the same number that db-info passes to GetDBInfo.
      if (TRequestDispatcher* d = RequestDispatcher()) d->RemoveServersFromList({1});
    }
    StopRequestDispatcher();
  }
  // Not copyable, so the logout and the stop run once per session.
  TLoggedIn(const TLoggedIn&) = delete;
  TLoggedIn& operator=(const TLoggedIn&) = delete;

  int Status() const { return status_; }

 private:
  int status_ = kExitUsage;
};

// Lists the databases the dispatcher holds after login, as one text line each or as one JSON array
// printed at the end.
int Databases(const TCliOptions& options, TServerList& list, TConsoleHost& host) {
  if (options.args.size() != 1) {
    Fail("usage: orvane-cli databases SERVER");
    return kExitUsage;
  }
  TLoggedIn session(options, list, host);
  if (session.Status() != kExitDone) return session.Status();
  // The dispatcher exists here because the session started it; it stays up until session is
  // destroyed on return.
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

// The ID is checked before anything connects, so a bad ID costs no login.
int DBInfo(const TCliOptions& options, TServerList& list, TConsoleHost& host) {
  long long id = 0;
  if (options.args.size() != 2 || !ParseNumber(options.args[1], 1, 65535, id)) {
    Fail("usage: orvane-cli db-info SERVER ID   (ID from 1 to 65535)");
    return kExitUsage;
  }
  TLoggedIn session(options, list, host);
  if (session.Status() != kExitDone) return session.Status();
  TServerDBInfo info;
  // Any result other than kDone is reported as refused, and the session still logs out on return.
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
    // Child ids are joined by single spaces, so 4 and 7 give "4 7"; with no children the text
    // output shows "-".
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

// The UI is interactive only when both standard input and standard error are terminals, since
// questions are printed on standard error and answered on standard input.
int RunCommand(std::string_view name, const TCliOptions& options) {
  TConsoleUI ui(options.assume_yes, isatty(STDIN_FILENO) && isatty(STDERR_FILENO));
  TUserInterface* previous = SetUserInterface(&ui);
  DiagnosticReporter previous_reporter;
  // Without verbose, diagnostics are swallowed; the previous reporter is kept so it can be put
  // back.
  if (!options.verbose) previous_reporter = SetDiagnosticReporter([](std::string_view) {});
  // An empty path uses TServerList's default.
  TServerList list = options.slist_path.empty() ? TServerList() : TServerList(options.slist_path);
  TConsoleHost host(options);
  // An unknown command name matches none of the tests and leaves kExitUsage.
  int status = kExitUsage;
  try {
    if (name == "servers") status = Servers(options, list);
    if (name == "check") status = Check(options, list, host);
    if (name == "databases") status = Databases(options, list, host);
    if (name == "db-info") status = DBInfo(options, list, host);
  } catch (const EAbort&) {
    status = kExitRefused;
  }
  // A question left unanswered means the command did not run as asked, even when it returned
  // success.
  if (status == kExitDone && ui.Unanswered()) status = kExitRefused;
  // Restored before return, since ui and the silent reporter go out of scope here.
  SetUserInterface(previous);
  if (!options.verbose) SetDiagnosticReporter(std::move(previous_reporter));
  return status;
}

}  // namespace orv::cli
