/*
 * Builds the console front end's texts from the command tables: plain-text help for the global
 * options and for one command, a roff manual page, and a bash completion script. Plain help goes
 * through Item, which pads a left column to 30 characters and wraps the help with Wrapped. Every
 * manual-page text goes through Roff, so leading dots, backslashes and hyphens are not read as
 * roff syntax. All three read each command's UsageLines, Arguments and AllOptions, and
 * GlobalOptions is the one list of global options that the help, the manual page and the
 * completion share; --help is added by hand in each.
 */
#include "cli/cli_docs.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace orv::cli {
namespace {

// Roff treats a leading '.' or '\'' as a request and '\' as an escape; '-' in option names
// must be a real hyphen-minus.
std::string Roff(const std::string& text) {
  // The text is copied character by character. Each backslash and hyphen is replaced, and a dot or
  // apostrophe at the start of a line gets a prefix.
  std::string out;
  bool line_start = true;
  for (char c : text) {
    // The zero-width `\&` keeps roff from taking the line as a request, so ".x" becomes "\&.x".
    // The first character of `text` counts as a line start even when the caller writes it after
    // other text; there the extra `\&` prints nothing.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    // Only the character right after a newline is a line start, so a dot in the middle of a line
    // is copied as it is.
    line_start = c == '\n';
  }
  return out;
}

// Each option becomes a .TP tagged paragraph: a bold --name, an italic value name if there is one,
// then the help as the body. For example, slist with FILE gives ".TP\n\fB\-\-slist\fR \fIFILE\fR".
void OptionItems(std::ostringstream& out, const std::vector<TCliOption>& options) {
  for (const auto& o : options) {
    out << ".TP\n\\fB\\-\\-" << Roff(o.name) << "\\fR";
    if (o.value_name) out << " \\fI" << Roff(o.value_name) << "\\fR";
    out << "\n" << Roff(o.help) << "\n";
  }
}

// What an argument says of itself when its table gives no help.
std::string ArgumentHelp(const TCliArg& a) {
  if (!a.help.empty()) return a.help;
  // Usage joins the choices with '|' and adds brackets for an optional argument, so the choices a
  // and b give "one of a|b".
  if (a.kind == TArgKind::kChoice) return "one of " + a.Usage();
  if (a.kind == TArgKind::kNumber) {
    return "a number from " + std::to_string(a.low) + " to " + std::to_string(a.high);
  }
  // Every other kind without help gives "", and both callers then leave the argument out of their
  // lists.
  return "";
}

// The left column is two spaces plus `left`, padded to 30 characters. For a left text of 28
// characters or more, the help starts on the next line at the same column. The help is wrapped
// with indent 31 and width 96, so its later lines line up under its first.
std::string Item(const std::string& left, const std::string& help) {
  std::string l = "  " + left;
  if (l.size() < 30) {
    l.resize(30, ' ');
  } else {
    l += "\n" + std::string(30, ' ');
  }
  return l + " " + Wrapped(help, 31, 96) + "\n";
}

}  // namespace

// Splitting with >> drops all runs of blanks and newlines, so the text is rejoined with single
// spaces. A word longer than the room stays whole on a line of its own.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
  std::string out, line;
  std::istringstream in(text);
  std::string word;
  // Lines break at blanks only, so a character's bytes are never parted.
  while (in >> word) {
    // The indent counts on every line, the first too, because the caller has already placed the
    // first line at that column. With indent 31 and width 96, a line holds at most 65 characters.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // There is no trailing newline, and empty text gives "".
  return out + line;
}

// Built once on first use as a function-local static and returned by reference. A nullptr value
// name marks a flag that takes no value.
const std::vector<TCliOption>& GlobalOptions() {
  static const std::vector<TCliOption> options = {
      {"json", nullptr,
       "Output for scripts: one JSON document on standard output, on failure too (its \"error\" "
       "member holds the kind, the text and the exit status)."},
      {"yes", nullptr,
       "Answer every ordinary confirmation with Yes (not the questions that need "
       "--force-active or --accept-foreign-set)."},
      {"slist", "FILE", "The server list file (default: SLIST.DAT in the program directory)."},
      {"password-file", "FILE",
       "Read the administrator's password from FILE (its first line); the file must be readable "
       "by its owner only (chmod 600)."},
      {"verbose", nullptr, "Also print the transport's diagnostics (English) on standard error."},
  };
  return options;
}

std::string GlobalOptionsHelp() {
  // --help is not in GlobalOptions, so it is listed first by hand.
  std::string text = "Options:\n" + Item("-h, --help", "Show this help, or one command's help.");
  for (const auto& o : GlobalOptions()) {
    text += Item(std::string("--") + o.name + (o.value_name ? std::string(" ") + o.value_name : ""),
                 o.help);
  }
  return text;
}

std::string ServerHelp() {
  return "SERVER is a row of SLIST.DAT, by its English name or its row number, or HOST:PORT.\n"
         "The administrator's password comes from the environment variable TAVISK_PASSWORD, from\n"
         "--password-file (a file only its owner may read), or from a prompt without echo on a\n"
         "terminal; never from the command line, and it is not passed on to the programs started.\n"
         "Messages go to standard error as \"kind: text\"; --json prints one JSON document on\n"
         "standard output, a failure's too: {\"error\": {\"kind\": ..., \"text\": ..., \"exit\": N}}.\n"
         "--yes answers the ordinary questions. A question whose Yes stops other stations' work\n"
         "needs --force-active, and restoring a set made on another server or centre needs\n"
         "--accept-foreign-set; --yes alone stops there. --wait SECONDS waits for what another\n"
         "station holds. Exit status: 0 done, 1 refused by the server or by validation, 2 bad\n"
         "usage, 3 could not reach the server, 4 the check ran to its end and found damage\n"
         "(master check).\n";
}

std::string CommandHelp(const TCliCommand& c) {
  std::string text;
  const std::vector<std::string> lines = c.UsageLines();
  // The first usage line gets "Usage: " and each later one seven spaces, so all the command texts
  // line up.
  for (size_t i = 0; i < lines.size(); ++i) {
    text += std::string(i == 0 ? "Usage: " : "       ") + "orvane-cli [options] " + lines[i] + "\n";
  }
  text += "\n" + Wrapped(c.summary, 0, 96) + "\n";
  const std::vector<TCliArg> args = c.Arguments();
  // The "Arguments:" heading is written only before the first argument that has help, so a command
  // whose arguments have none shows no heading.
  bool any = false;
  for (const TCliArg& a : args) {
    const std::string help = ArgumentHelp(a);
    if (help.empty()) continue;
    if (!any) text += "\nArguments:\n";
    any = true;
    // A choice argument is shown by its choices, for example "a|b", and any other by its name.
    text += Item(a.kind == TArgKind::kChoice ? a.Usage() : a.name, help);
  }
  const std::vector<TCliOption> options = c.AllOptions();
  if (!options.empty()) {
    text += "\nOptions of this command:\n";
    for (const auto& o : options) {
      text += Item(std::string("--") + o.name + (o.value_name ? std::string(" ") + o.value_name : ""),
                   o.help);
    }
  }
  return text;
}

std::string ManPage(const std::vector<TCliCommand>& commands, const std::string& version) {
  std::ostringstream out;
  // The date field is left empty, and the version goes through Roff like any other text.
  out << ".TH ORVANE\\-CLI 1 \"\" \"orvane " << Roff(version) << "\" \"User Commands\"\n"
      << ".SH NAME\norvane\\-cli \\- administer a Tavisk server from a console\n"
      << ".SH SYNOPSIS\n\\fBorvane\\-cli\\fR [\\fIoptions\\fR] \\fICOMMAND\\fR [\\fIarguments\\fR...]\n"
      << ".SH DESCRIPTION\n"
      << "The workflows of the administration client \\fBorvane\\fR(1) without a window, for "
         "scripts and nightly jobs: the same checks, questions and messages.\n"
      << ".PP\n\\fISERVER\\fR is a row of SLIST.DAT, by its English name or its row number, "
         "or \\fIHOST\\fR:\\fIPORT\\fR. The administrator's password comes from the environment "
         "variable \\fBTAVISK_PASSWORD\\fR, from \\fB\\-\\-password\\-file\\fR, or from a prompt "
         "without echo on a terminal; never from the command line.\n"
      << ".PP\nMessages go to standard error as \\(lqkind: text\\(rq. Long work reports its "
         "progress on standard error. A question is answered at the terminal; without one, "
         "and without \\fB\\-\\-yes\\fR, a command that must ask stops.\n"
      << ".PP\n\\fB\\-\\-yes\\fR answers the ordinary questions only. A question whose Yes "
         "stops what other stations are doing on a database (the activity and in\\-use "
         "questions of the commands that change or take a database) is agreed to with "
         "\\fB\\-\\-force\\-active\\fR, and restoring a backup set made on another server or "
         "information centre with \\fB\\-\\-accept\\-foreign\\-set\\fR. Without its option, "
         "\\fB\\-\\-yes\\fR stops at such a question with a message naming the option (exit "
         "status 1).\n"
      << ".PP\nA command that takes a claim (the users list, a term bank, the import "
         "definitions, the label layouts) or a database fails at once when another station "
         "holds it; with \\fB\\-\\-wait\\fR \\fISECONDS\\fR it says on standard error who holds "
         "it and tries again until the time is up.\n"
      << ".PP\nArguments name things by what survives: a database by its id, a user by name, "
         "a term bank by its number, an access scheme by its key. Where a list is numbered by "
         "position (the rows of SLIST.DAT, the label layouts), a number names whatever stands "
         "there now, and every item after a deleted one moves up; the name (a row's English "
         "name, a layout's \\fB\\-\\-name\\fR) stays with the item. Each command's "
         "\\fB\\-\\-help\\fR says which of its arguments survive a delete.\n"
      << ".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nShow the help, or one command's help.\n";
  OptionItems(out, GlobalOptions());
  out << ".SH COMMANDS\n";
  for (const auto& c : commands) {
    const std::vector<std::string> lines = c.UsageLines();
    for (size_t i = 0; i < lines.size(); ++i) {
      // Each usage line starts with the command's name, so the rest after it is written in plain
      // type after the bold name. std::min keeps substr in range for a line shorter than the name.
      const std::string rest = lines[i].substr(std::min(lines[i].size(), c.name.size()));
      // The first usage line opens a tagged paragraph with .TP, and the later ones follow after
      // .br line breaks.
      out << (i == 0 ? ".TP\n" : ".br\n") << "\\fB" << Roff(c.name) << "\\fR" << Roff(rest) << "\n";
    }
    out << Roff(c.summary) << "\n";
    std::vector<std::pair<std::string, std::string>> args;
    for (const TCliArg& a : c.Arguments()) {
      const std::string help = ArgumentHelp(a);
      // SERVER arguments are left out here, because the DESCRIPTION section explains SERVER once
      // for all commands.
      if (!help.empty() && a.kind != TArgKind::kServer) args.emplace_back(a.name, help);
    }
    const std::vector<TCliOption> options = c.AllOptions();
    // A command with neither argument help nor options gets only its usage and summary, with no
    // indented block.
    if (args.empty() && options.empty()) continue;
    out << ".RS\n";
    for (const auto& [name, help] : args) {
      out << ".TP\n\\fI" << Roff(name) << "\\fR\n" << Roff(help) << "\n";
    }
    OptionItems(out, options);
    out << ".RE\n";
  }
  out << ".SH JSON OUTPUT\nWith \\fB\\-\\-json\\fR every run prints exactly one JSON document "
         "on standard output. A command that fails prints its document with an "
         "\\fBerror\\fR member, or that member alone: "
         "{\"error\": {\"kind\": \"error\", \"text\": \"...\", \"exit\": 1}}. The kind is the "
         "word standard error shows before the message (error, warning, information, "
         "confirmation), the text is the message as standard error shows it, and exit is the "
         "exit status.\n"
      << ".SH EXIT STATUS\n.TP\n0\nThe work is done.\n.TP\n1\nRefused by the server or by "
         "validation, or the work could not be done.\n.TP\n2\nBad usage.\n.TP\n3\nThe server "
         "could not be reached.\n.TP\n4\nThe check ran to its end and found damage "
         "(\\fBmaster check\\fR).\n"
      << ".SH EXAMPLES\n";
  // The trial server of tavisk-server(1) on this machine, with a database 12 introduced.
  static const std::pair<const char*, const char*> kExamples[] = {
      {"The servers of the list:", "orvane-cli servers"},
      {"The databases of a server, the password from the environment:",
       "TAVISK_PASSWORD='choose one' orvane-cli db list localhost:9400"},
      {"A nightly backup from cron, the password in a file only the job's user can read:",
       "orvane-cli --json --yes --password-file /etc/orvane/password backup create "
       "localhost:9400 --db 12 --to /backup/tonight"},
  };
  // Each example has its description as one paragraph, then the command in an indented no-fill
  // block (.nf/.fi), so its spacing is kept. Roff turns its hyphens into real hyphen-minus
  // characters, so the command can be copied and run.
  for (const auto& [what, example] : kExamples) {
    out << ".PP\n" << Roff(what) << "\n.PP\n.nf\n.RS\n" << Roff(example) << "\n.RE\n.fi\n";
  }
  out << ".SH ENVIRONMENT\n.TP\n\\fBTAVISK_PASSWORD\\fR\nThe administrator's password.\n"
      << ".TP\n\\fBORVANE_CONNECT_TIMEOUT\\fR\nHow many seconds (1 to 120, by default 15) a "
         "server may take to take the connection and answer it; one that takes the connection "
         "and stays silent (a stopped server) is reported as not answering, exit status 3.\n"
      << ".TP\n\\fBORVANE_PROGRAM_DIR\\fR\nThe directory holding SLIST.DAT and the work "
         "directory Temp/ (by default ~/.config/orvane and ~/.cache/orvane/Temp for an "
         "installed program).\n"
      << ".SH FILES\n.TP\n\\fI~/.config/orvane/SLIST.DAT\\fR\nThe server list.\n"
      << ".SH SEE ALSO\n\\fBorvane\\fR(1), \\fBtavisk\\-server\\fR(1)\n";
  return out.str();
}

std::string BashCompletion(const std::vector<TCliCommand>& commands) {
  // The next command words after the words typed so far ("" -> first words).
  std::map<std::string, std::set<std::string>> next_words;
  std::map<std::string, std::string> options;  // command name -> its option words
  // Both lists start with the two global options that take a FILE. Further options are added for
  // each command below, so the case patterns written from them are never empty.
  std::set<std::string> file_options = {"--slist", "--password-file"};
  std::set<std::string> value_options = {"--slist", "--password-file"};
  // "command name|position" -> the words that may stand there, or "" for a file or directory.
  std::map<std::string, std::set<std::string>> positions;
  std::set<std::string> file_positions;
  for (const auto& c : commands) {
    std::string prefix;
    std::istringstream parts(c.name);
    std::string word;
    while (parts >> word) {
      next_words[prefix].insert(word);
      prefix += (prefix.empty() ? "" : " ") + word;
    }
    std::string words;
    for (const auto& o : c.AllOptions()) {
      words += std::string(words.empty() ? "" : " ") + "--" + o.name;
      std::string value = o.value_name ? o.value_name : "";
      // Every option with a value name is recorded, so the script can skip its value when it
      // collects the plain words.
      if (!value.empty()) value_options.insert(std::string("--") + o.name);
      // A value name that contains FILE, DIR or PATH gets file-name completion after the option,
      // so FILE does but SECONDS does not.
      if (value.find("FILE") != std::string::npos || value.find("DIR") != std::string::npos ||
          value.find("PATH") != std::string::npos) {
        file_options.insert(std::string("--") + o.name);
      }
    }
    // A command name that appears twice keeps the options of its last entry.
    options[c.name] = words;
    for (const TCliForm& f : c.forms) {
      for (size_t i = 0; i < f.args.size(); ++i) {
        // The position index counts every argument of the form, literal words included, because
        // the script's rest counts every plain word after the command name. The words of different
        // forms at the same position end up in one set.
        const std::string key = c.name + "|" + std::to_string(i);
        const TCliArg& a = f.args[i];
        if (a.kind == TArgKind::kWord) positions[key].insert(a.name);
        if (a.kind == TArgKind::kChoice) positions[key].insert(a.choices.begin(), a.choices.end());
        if (a.kind == TArgKind::kFile || a.kind == TArgKind::kDir) file_positions.insert(key);
      }
    }
  }
  auto join = [](const std::set<std::string>& s, const char* sep) {
    std::string out;
    for (const auto& w : s) out += (out.empty() ? "" : sep) + w;
    return out;
  };
  std::string globals = "--help";
  for (const auto& o : GlobalOptions()) globals += std::string(" --") + o.name;

  std::ostringstream out;
  out << "# bash completion for orvane-cli (written by orvane-cli --completion bash)\n"
      << "_orvane_cli() {\n"
      << "  local cur prev words cword\n"
      << "  _init_completion || return\n"
      << "  case \"$prev\" in\n"
      << "    " << join(file_options, "|") << ") _filedir; return ;;\n";
  std::set<std::string> other_values;
  for (const auto& v : value_options) {
    if (!file_options.count(v)) other_values.insert(v);
  }
  // Other options that take a value get no suggestions for it; the arm just returns.
  if (!other_values.empty()) out << "    " << join(other_values, "|") << ") return ;;\n";
  out << "  esac\n"
      << "  local -a plain=()\n"
      << "  local i\n"
      << "  for ((i = 1; i < cword; i++)); do\n"
      << "    case \"${words[i]}\" in\n"
      << "      " << join(value_options, "|") << ") ((i++)); continue ;;\n"
      << "      -*) continue ;;\n"
      << "    esac\n"
      << "    plain+=(\"${words[i]}\")\n"
      << "  done\n"
      << "  local opts=\"" << globals << "\" cmd=\"\" rest=0 k\n"
      << "  for ((k = ${#plain[@]} < 3 ? ${#plain[@]} : 3; k >= 1; k--)); do\n"
      << "    local name=\"${plain[*]:0:k}\"\n"
      << "    case \"$name\" in\n";
  std::set<std::string> names;
  for (const auto& c : commands) names.insert("\"" + c.name + "\"");
  // The names are quoted, so a name of several words matches as one pattern.
  out << "      " << join(names, "|") << ") cmd=$name; rest=$((${#plain[@]} - k)); break ;;\n"
      << "    esac\n"
      << "  done\n"
      << "  if [[ -n $cmd ]]; then\n"
      << "    case \"$cmd\" in\n";
  for (const auto& [name, words] : options) {
    // A command without options of its own gets no arm, and opts keeps only the global options.
    if (!words.empty()) out << "      \"" << name << "\") opts+=\" " << words << "\" ;;\n";
  }
  out << "    esac\n"
      << "    if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\")); return; fi\n";
  // A command that also names a group ("servers", "servers add"): its next words first.
  for (const auto& c : commands) {
    auto it = next_words.find(c.name);
    if (it == next_words.end()) continue;
    out << "    if [[ $cmd == \"" << c.name << "\" && $rest == 0 ]]; then COMPREPLY=($(compgen -W \""
        << join(it->second, " ") << "\" -- \"$cur\")); return; fi\n";
  }
  // The key "$cmd|$rest" has the same "name|index" form as the keys of positions, so the number of
  // words typed after the command picks the argument's place.
  out << "    case \"$cmd|$rest\" in\n";
  for (const auto& [key, words] : positions) {
    out << "      \"" << key << "\") COMPREPLY=($(compgen -W \"" << join(words, " ")
        << "\" -- \"$cur\")); return ;;\n";
  }
  // These arms come after the word-list arms, so a place that has both kinds keeps its word list.
  if (!file_positions.empty()) {
    std::set<std::string> quoted;
    for (const auto& k : file_positions) quoted.insert("\"" + k + "\"");
    out << "      " << join(quoted, "|") << ") _filedir; return ;;\n";
  }
  out << "    esac\n"
      << "    return\n"
      << "  fi\n"
      << "  if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\")); return; fi\n"
      << "  case \"${plain[*]}\" in\n";
  // When no command matched, the next command word is completed from all the plain words so far;
  // the key "" offers the first words.
  for (const auto& [prefix, words] : next_words) {
    out << "    \"" << prefix << "\") COMPREPLY=($(compgen -W \"" << join(words, " ")
        << "\" -- \"$cur\")) ;;\n";
  }
  out << "  esac\n"
      << "}\n"
      << "complete -F _orvane_cli orvane-cli\n";
  return out.str();
}

}  // namespace orv::cli
