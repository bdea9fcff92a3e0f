/*
 * Lists the journal of administrative actions for the `journal` command, keeping only the entries
 * that match the `--server` and `--since` filters, either as one text line per entry or as a
 * single JSON object. Journal reads the whole journal once through journal::ReadJournal. It
 * reports each unreadable file through Fail and the count of damaged lines as a warning on stderr,
 * then keeps the entries journal::Matches accepts. JournalCommands registers the command with its
 * two options and points it at Journal.
 */
#include <cstdio>

#include "cli/cli.h"
#include "journal/journal.h"

namespace orv::cli {
namespace {

// The JSON carries e.time as the entry holds it, while the text listing formats it through
// journal::LocalTime.
QJsonObject EntryJson(const journal::TEntry& e) {
  return QJsonObject{{"time", Q(e.time)},       {"station", Q(e.station)},
                     {"server", Q(e.server)},   {"server_name", Q(e.server_name)},
                     {"admin", Q(e.admin)},     {"action", Q(e.action)},
                     {"object", Q(e.object)},   {"outcome", Q(e.outcome)},
                     {"text", Q(e.text)}};
}

// A text on one line of the listing: its line ends and tabs as spaces.
std::string OneLine(std::string s) {
  // The string is taken by value, so only this copy changes: "a\nb\tc" becomes "a b c".
  for (char& c : s) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return s;
}

int Journal(TCliContext& context) {
  const TCliOptions& options = context.options;
  journal::TJournalFilter filter;
  if (auto server = options.Value("server")) filter.server = *server;
  if (auto since = options.Value("since")) {
    // An unparsable value leaves filter.since empty, and the usage error then lists the accepted
    // forms.
    filter.since = journal::ParseTime(*since);
    if (!filter.since) {
      context.UsageError("--since takes a date or a date and time: YYYY-MM-DD, "
                         "\"YYYY-MM-DD HH:MM[:SS]\" or YYYY-MM-DDTHH:MM[:SS] (local time; a "
                         "final Z for UTC), not \"" + *since + "\"");
    }
  }
  const journal::TJournalRead read = journal::ReadJournal();
  // A file that could not be read does not stop the listing: the entries read from the other files
  // are still shown, but the exit status becomes refused.
  for (const std::string& problem : read.problems) Fail(problem);
  if (read.damaged != 0) {
    // One damaged line prints "1 damaged line"; three print "3 damaged lines".
    std::fprintf(stderr, "warning: %zu damaged line%s of the journal skipped\n", read.damaged,
                 read.damaged == 1 ? "" : "s");
  }
  size_t shown = 0;
  QJsonArray entries;
  for (const journal::TEntry& e : read.entries) {
    if (!journal::Matches(e, filter)) continue;
    ++shown;
    // In JSON mode the entries are only collected here and printed once after the loop, so no
    // match still gives an object with an empty array.
    if (options.json) {
      entries.append(EntryJson(e));
      continue;
    }
    // The server name in parentheses and the text after a colon are added only when present.
    std::string line = journal::LocalTime(e) + "\t" + e.server;
    if (!e.server_name.empty()) line += " (" + e.server_name + ")";
    line += "\t" + e.station + "\t" + e.admin + "\t" + e.action + "\t" + e.object + "\t" + e.outcome;
    if (!e.text.empty()) line += ": " + e.text;
    // The whole assembled line goes through OneLine, so a multi-line entry text cannot split one
    // entry over several output lines.
    std::printf("%s\n", OneLine(line).c_str());
  }
  if (options.json) {
    PrintJson(QJsonObject{{"journal", Q(journal::JournalDirectory())},
                          {"entries", entries},
                          {"damaged_lines", static_cast<qint64>(read.damaged)}});
  }
  // Files that could not be read leave the listing incomplete: that is not a run that did
  // its work.
  return read.problems.empty() ? kExitDone : kExitRefused;
}

}  // namespace

// The single empty form means the command takes no positional arguments.
std::vector<TCliCommand> JournalCommands() {
  return {
      {.name = "journal",
       .forms = {{}},
       .summary = "List the journal of administrative actions kept on this station: every "
                  "change made on a server from the windows or the console, and every backup, "
                  "restore and master file repair, with its time (local), station, server, "
                  "administrator, action, object and outcome (done, refused or failed, with "
                  "the reason). The journal is $XDG_STATE_HOME/orvane/journal.jsonl (by "
                  "default ~/.local/state/orvane/), rotated at 1 MiB into journal.jsonl.1 to "
                  ".3, which are read too, oldest first. A damaged line is skipped and counted.",
       .options = {{"server", "S",
                    "only the entries of servers whose address (HOST:PORT) or name contains S "
                    "(any case)"},
                   {"since", "T",
                    "only the entries at or after T: YYYY-MM-DD, \"YYYY-MM-DD HH:MM[:SS]\" or "
                    "YYYY-MM-DDTHH:MM[:SS], in local time (a final Z: in UTC)"}},
       .run = Journal},
  };
}

}  // namespace orv::cli
