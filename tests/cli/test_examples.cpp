// The examples of the README and of the manual pages, run as written against the stand-in
// server: every command line there that has no placeholder in it. They run in a sandbox:
// their absolute paths are taken under a temporary directory and the trial server listens
// on a free port instead of 9400. What the prose around them asks the reader to do first
// (copy a database directory, keep the password in a file) is done here the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "databases/database_files.h"
#include "support/child_process.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

struct Example {
  std::string where;  // the file it stands in
  std::string line;   // as written there
};

// The words of a command line as a shell splits them (quotes, no expansions).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Leading VAR=value words: the environment of the command.
size_t Assignments(const std::vector<std::string>& words) {
  static const std::regex kAssignment("[A-Z_][A-Z0-9_]*=.*");
  size_t n = 0;
  while (n < words.size() && std::regex_match(words[n], kAssignment)) ++n;
  return n;
}

// A command line of orvane-cli or tavisk-server with nothing left to fill in.
bool IsExample(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  const size_t first = Assignments(words);
  if (first >= words.size()) return false;
  if (words[first] != "orvane-cli" && words[first] != "tavisk-server") return false;
  static const std::regex kPlaceholder("\\b[A-Z][A-Z_]+\\b|\\.\\.\\.|\\||\\[");
  for (size_t i = first; i < words.size(); ++i) {
    if (std::regex_search(words[i], kPlaceholder)) return false;
  }
  return true;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The indented lines of the README's code blocks, without a trailing "# comment".
std::vector<Example> ReadmeExamples(const std::string& path) {
  std::vector<Example> out;
  std::istringstream in(Slurp(path));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("    ", 0) != 0) continue;
    line = line.substr(4);
    if (auto hash = line.find("  #"); hash != std::string::npos) line.resize(hash);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (IsExample(line)) out.push_back({path, line});
  }
  return out;
}

// The lines of a manual page's EXAMPLE(S) section, unescaped.
std::vector<Example> ManPageExamples(const std::string& text, const std::string& where) {
  std::vector<Example> out;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) {
      inside = line == ".SH EXAMPLE" || line == ".SH EXAMPLES";
      continue;
    }
    if (!inside || line.empty() || line[0] == '.') continue;
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char next = line[++i];
        if (next == '-') plain += '-';
        if (next == 'e') plain += '\\';
        continue;  // \& and the like vanish
      }
      plain += line[i];
    }
    if (IsExample(plain)) out.push_back({where, plain});
  }
  return out;
}

class ExamplesTest : public ::testing::Test {
 protected:
  // "Keep the password in a file only its owner can read": the file a server example names
  // is written so, with the password the client examples use.
  static void WritePasswordFiles(const std::vector<std::string>& words) {
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] != "--admin-password-file") continue;
      fs::create_directories(fs::path(words[i + 1]).parent_path());
      std::ofstream(words[i + 1]) << "choose one\n";
      fs::permissions(words[i + 1], fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  // The example's words with its paths under `sandbox` and its port made `port`.
  static std::vector<std::string> InSandbox(std::vector<std::string> words,
                                            const std::string& sandbox, uint16_t port) {
    for (std::string& w : words) {
      for (const char* root : {"/srv/", "/backup/", "/etc/orvane/"}) {
        if (auto at = w.find(root); at != std::string::npos) w.insert(at, sandbox);
      }
      if (auto at = w.find(":9400"); at != std::string::npos) {
        w.replace(at + 1, 4, std::to_string(port));
      }
    }
    return words;
  }
};

TEST_F(ExamplesTest, EveryExampleRunsAsWritten) {
  std::vector<Example> examples = ReadmeExamples(std::string(ORVANE_SOURCE_DIR) + "/README.md");
  const std::string server_page = std::string(ORVANE_SOURCE_DIR) + "/packaging/tavisk-server.1";
  for (Example& e : ManPageExamples(Slurp(server_page), server_page)) examples.push_back(e);
  TempDir home;
  ChildResult man = RunChild(ORVANE_CLI_BIN, {"--man"}, home.path());
  ASSERT_EQ(man.exit_code, 0);
  for (Example& e : ManPageExamples(man.out, "orvane-cli --man")) examples.push_back(e);

  std::vector<Example> servers, clients;
  for (const Example& e : examples) {
    const std::vector<std::string> words = Words(e.line);
    (words[Assignments(words)] == "tavisk-server" ? servers : clients).push_back(e);
  }
  // The databases are introduced first, as the README's trial asks before anything else.
  std::stable_partition(clients.begin(), clients.end(), [](const Example& e) {
    return e.line.find(" db introduce ") != std::string::npos;
  });
  // The README's trial server, the one the other examples speak to, and the others' own.
  ASSERT_GE(servers.size(), 2u);
  ASSERT_GE(clients.size(), 5u);
  for (size_t i = 1; i < servers.size(); ++i) {
    SCOPED_TRACE(servers[i].where + ": " + servers[i].line);
    TempDir sandbox;
    ServerProcess other;
    const std::vector<std::string> words = InSandbox(Words(servers[i].line), sandbox.path(), 0);
    WritePasswordFiles(words);
    ASSERT_TRUE(other.StartAsGiven({words.begin() + 1, words.end()})) << other.line();
    EXPECT_EQ(other.Stop(), 0);
  }

  TempDir sandbox;
  ServerProcess trial;
  {
    const std::vector<std::string> words = InSandbox(Words(servers[0].line), sandbox.path(), 0);
    WritePasswordFiles(words);
    ASSERT_TRUE(trial.StartAsGiven({words.begin() + 1, words.end()})) << trial.line();
  }
  fs::create_directories(sandbox / "etc/orvane");
  std::ofstream(sandbox / "etc/orvane/password") << "choose one\n";
  fs::permissions(sandbox / "etc/orvane/password", fs::perms::owner_read | fs::perms::owner_write);
  for (const Example& e : clients) {
    SCOPED_TRACE(e.where + ": " + e.line);
    std::vector<std::string> words = InSandbox(Words(e.line), sandbox.path(), trial.port());
    std::map<std::string, std::string> env = {{"ORVANE_PROGRAM_DIR", home.path()},
                                              {"TAVISK_PASSWORD", ""}};
    const size_t first = Assignments(words);
    for (size_t i = 0; i < first; ++i) {
      const size_t eq = words[i].find('=');
      env[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    const std::vector<std::string> args(words.begin() + static_cast<long>(first) + 1, words.end());
    // "Copy a database directory under databases/ and introduce it".
    if (args.size() > 2 && args[0] == "db" && args[1] == "introduce") {
      for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--path" || fs::exists(args[i + 1])) continue;
        fs::create_directories(args[i + 1]);
        std::vector<std::string> written;
        std::error_code ec;
        ASSERT_EQ(CreateInitialFiles(args[i + 1] + "/", written, ec), TCreateFilesResult::kDone);
      }
    }
    ChildResult r = RunChild(ORVANE_CLI_BIN, args, home.path(), env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  // The nightly backup wrote its set.
  EXPECT_TRUE(fs::exists(sandbox / "backup/tonight/BACK.SGN"));
  EXPECT_EQ(trial.Stop(), 0);
}

}  // namespace
}  // namespace orv::test
