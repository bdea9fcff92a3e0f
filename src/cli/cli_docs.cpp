#include "cli/cli_docs.h"

#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace orv::cli {
namespace {

// Roff treats a leading '.' or '\'' as a request and '\' as an escape; '-' in option names
// must be a real hyphen-minus.
std::string Roff(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

void OptionItems(std::ostringstream& out, const std::vector<TCliOption>& options) {
  for (const auto& o : options) {
    out << ".TP\n\\fB\\-\\-" << Roff(o.name) << "\\fR";
    if (o.value_name) out << " \\fI" << Roff(o.value_name) << "\\fR";
    out << "\n" << Roff(o.help) << "\n";
  }
}

}  // namespace

const std::vector<TCliOption>& GlobalOptions() {
  static const std::vector<TCliOption> options = {
      {"json", nullptr, "Output for scripts: one JSON document on standard output."},
      {"yes", nullptr, "Answer every confirmation with Yes."},
      {"slist", "FILE", "The server list file (default: SLIST.DAT in the program directory)."},
      {"password-file", "FILE",
       "Read the administrator's password from FILE (its first line); the file must be readable "
       "by its owner only (chmod 600)."},
      {"verbose", nullptr, "Also print the transport's diagnostics (English) on standard error."},
  };
  return options;
}

std::string ManPage(const std::vector<TCliCommand>& commands, const std::string& version) {
  std::ostringstream out;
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
      << ".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nShow the help, or one command's help.\n";
  OptionItems(out, GlobalOptions());
  out << ".SH COMMANDS\n";
  for (const auto& c : commands) {
    out << ".TP\n\\fB" << Roff(c.name) << "\\fR";
    if (*c.args) out << " " << Roff(c.args);
    out << "\n" << Roff(c.summary) << "\n";
    if (!c.options.empty()) {
      out << ".RS\n";
      OptionItems(out, c.options);
      out << ".RE\n";
    }
  }
  out << ".SH EXIT STATUS\n.TP\n0\nThe work is done.\n.TP\n1\nRefused by the server or by "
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
  // Words after the program: group -> second words; a single-word command has none.
  std::map<std::string, std::set<std::string>> groups;
  std::map<std::string, std::string> options;  // command name -> its option words
  std::set<std::string> file_options = {"--slist", "--password-file"};
  std::set<std::string> first_words;
  for (const auto& c : commands) {
    std::string name = c.name;
    auto space = name.find(' ');
    first_words.insert(name.substr(0, space));
    if (space != std::string::npos) groups[name.substr(0, space)].insert(name.substr(space + 1));
    std::string words;
    for (const auto& o : c.options) {
      words += std::string(words.empty() ? "" : " ") + "--" + o.name;
      std::string value = o.value_name ? o.value_name : "";
      if (value.find("FILE") != std::string::npos || value.find("DIR") != std::string::npos) {
        file_options.insert(std::string("--") + o.name);
      }
    }
    options[name] = words;
  }
  std::string globals = "--help";
  for (const auto& o : GlobalOptions()) globals += std::string(" --") + o.name;

  std::ostringstream out;
  out << "# bash completion for orvane-cli (written by orvane-cli --completion bash)\n"
      << "_orvane_cli() {\n"
      << "  local cur prev words cword\n"
      << "  _init_completion || return\n"
      << "  case \"$prev\" in\n";
  std::string joined;
  for (const auto& f : file_options) joined += (joined.empty() ? "" : "|") + f;
  out << "    " << joined << ") _filedir; return ;;\n"
      << "  esac\n"
      << "  local first=\"\" second=\"\" i\n"
      << "  for ((i = 1; i < cword; i++)); do\n"
      << "    [[ ${words[i]} == -* ]] && continue\n"
      << "    if [[ -z $first ]]; then first=${words[i]}; elif [[ -z $second ]]; then second=${words[i]}; fi\n"
      << "  done\n"
      << "  local opts=\"" << globals << "\"\n"
      << "  case \"$first $second\" in\n";
  for (const auto& [name, words] : options) {
    if (words.empty()) continue;
    bool grouped = name.find(' ') != std::string::npos;
    out << "    \"" << name << (grouped ? "\"" : " \"*") << ") opts+=\" " << words << "\" ;;\n";
  }
  out << "  esac\n"
      << "  if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\")); return; fi\n"
      << "  if [[ -z $first ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"";
  std::string firsts;
  for (const auto& w : first_words) firsts += (firsts.empty() ? "" : " ") + w;
  out << firsts << "\" -- \"$cur\")); return\n"
      << "  fi\n"
      << "  if [[ -z $second ]]; then\n"
      << "    case \"$first\" in\n";
  for (const auto& [group, seconds] : groups) {
    std::string list;
    for (const auto& s : seconds) list += (list.empty() ? "" : " ") + s;
    out << "      " << group << ") COMPREPLY=($(compgen -W \"" << list << "\" -- \"$cur\")); return ;;\n";
  }
  out << "    esac\n"
      << "  fi\n"
      << "  _filedir\n"
      << "}\n"
      << "complete -F _orvane_cli orvane-cli\n";
  return out.str();
}

}  // namespace orv::cli
