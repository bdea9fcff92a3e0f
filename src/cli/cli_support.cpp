#include "cli/cli.h"

#include <termios.h>
#include <unistd.h>

#include <QJsonDocument>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "cli/console_ui.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "platform/socket.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/transport.h"
#include "ui/io_error.h"
#include "ui/messages.h"
#include "text/digits.h"
#include "ui/output_check.h"

namespace orv::cli {

std::optional<std::string> TCliOptions::Value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> TCliOptions::Values(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

QString Q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void PrintJson(const QJsonObject& object) {
  std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
}

void Fail(const std::string& text) { std::fprintf(stderr, "orvane-cli: %s\n", text.c_str()); }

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
  std::fprintf(stderr, "%.*s", static_cast<int>(prompt.size()), prompt.data());
  std::fflush(stderr);
  termios old_mode{};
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
  std::fputc('\n', stderr);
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
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::optional<std::string> TConsoleHost::AskPassword(std::string_view prompt) {
  asked_ = true;
  if (const char* env = std::getenv("TAVISK_PASSWORD")) return std::string(env);
  if (!options_.password_file.empty()) {
    auto line = ReadFirstLine(options_.password_file, problem_);
    if (!line) problem_ = "the password file: " + problem_;
    return line;
  }
  if (isatty(STDIN_FILENO)) return PromptWithoutEcho(std::string(prompt) + ": ");
  problem_ = "no password: set TAVISK_PASSWORD, give --password-file, or run on a terminal";
  return std::nullopt;
}

TCliContext::TCliContext(const TCliOptions& o, TServerList& l)
    : options(o), list(l), host(o) {}

std::optional<TTarget> TCliContext::ResolveServer(const std::string& text, int& status) {
  status = kExitUsage;
  TTarget target;
  auto colon = text.rfind(':');
  if (colon != std::string::npos) {
    long long port = 0;
    if (!ParseNumber(std::string_view(text).substr(colon + 1), 1, 65535, port)) {
      Fail("bad port in '" + text + "' (1 to 65535)");
      return std::nullopt;
    }
    std::string host_name = text.substr(0, colon);
    platform::IPv4Address ip{};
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

bool RequireDatabase(uint16_t id) {
  const TRequestDispatcher* d = RequestDispatcher();
  if (d) {
    for (const TRDDBEntry& e : d->TheRDDBList) {
      if (e.DBID == id) return true;
    }
  }
  ShowError("the server has no database " + std::to_string(id));
  return false;
}

int CheckStatus(bool reached, const TCheckOutcome& outcome, const TConsoleHost& host,
                bool want_login) {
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
    if (host.Asked() && !host.Problem().empty()) {
      Fail(host.Problem());
      return kExitUsage;
    }
    return outcome.login_answered ? kExitRefused : kExitUnreachable;
  }
  return kExitDone;
}

std::unique_ptr<TLoggedIn> TCliContext::Login(const std::string& server) {
  return std::make_unique<TLoggedIn>(*this, server);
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
  bool reached = CheckServer(target->row, true, context.host, outcome);
  status_ = CheckStatus(reached, outcome, context.host, true);
}

TLoggedIn::~TLoggedIn() {
  if (status_ == kExitDone) {
    LogoutFromSpxServer(1);
    if (TRequestDispatcher* d = RequestDispatcher()) d->RemoveServersFromList({1});
  }
  StopRequestDispatcher();
}

std::vector<TCliCommand> AllCommands() {
  std::vector<TCliCommand> all;
  for (auto group : {ServerCommands, DatabaseCommands, UserCommands, TermBankCommands,
                     BackupCommands, MasterFileCommands, ImportCommands, LabelCommands}) {
    for (TCliCommand& c : group()) all.push_back(std::move(c));
  }
  return all;
}

int RunCliCommand(const TCliCommand& command, const TCliOptions& options) {
  TConsoleUI ui(options.assume_yes, isatty(STDIN_FILENO) && isatty(STDERR_FILENO));
  TUserInterface* previous = SetUserInterface(&ui);
  // The system's error texts in the console's language: English unless the locale is Persian.
  SetPersianSystemTexts(PersianLocale());
  // How long a server may take to take the connection and answer it.
  const int connect_timeout_before = TransportSettings().connect_timeout_ms;
  if (const char* wait = std::getenv("ORVANE_CONNECT_TIMEOUT")) {
    long long seconds = 0;
    if (ParseNumber(wait, 1, 120, seconds)) {
      TransportSettings().connect_timeout_ms = static_cast<int>(seconds * 1000);
    } else {
      Fail("ORVANE_CONNECT_TIMEOUT is a number of seconds from 1 to 120; it is left out");
    }
  }
  DiagnosticReporter previous_reporter;
  if (!options.verbose) previous_reporter = SetDiagnosticReporter([](std::string_view) {});
  TServerList list = options.slist_path.empty() ? TServerList() : TServerList(options.slist_path);
  int status = kExitUsage;
  {
    TCliContext context(options, list);
    try {
      status = command.run(context);
    } catch (const EAbort&) {
      status = kExitRefused;
    } catch (const std::bad_alloc&) {
      ShowOutOfMemory();
      status = kExitRefused;
    } catch (const std::exception& e) {
      Fail(std::string("the command ended by an exception: ") + e.what());
      status = kExitRefused;
    }
  }
  // A question left unanswered, or an error shown, means the work was not done.
  if (status == kExitDone && (ui.Unanswered() || ui.ErrorsShown() > 0)) status = kExitRefused;
  SetUserInterface(previous);
  TransportSettings().connect_timeout_ms = connect_timeout_before;
  if (!options.verbose) SetDiagnosticReporter(std::move(previous_reporter));
  return status;
}

bool TCliContext::OutputAllowed(const std::string& output, std::vector<std::string> files,
                                const std::vector<std::string>& dirs) const {
  files.push_back(list.Path());
  files.push_back(options.password_file);
  if (auto p = options.Value("new-password-file")) files.push_back(*p);
  return CheckOutputFile(output, files, dirs);
}

}  // namespace orv::cli
