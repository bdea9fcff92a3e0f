#pragma once
// The console front end's commands, over the same workflows as the windows.

#include <string>
#include <string_view>
#include <vector>

namespace orv::cli {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;      // refused by the server or by validation
constexpr int kExitUsage = 2;        // bad usage
constexpr int kExitUnreachable = 3;  // could not reach the server

struct TCliOptions {
  bool json = false;
  bool assume_yes = false;
  bool verbose = false;       // diagnostics to standard error
  std::string slist_path;     // "" = SLIST.DAT in the program directory
  std::string password_file;  // "" = TAVISK_PASSWORD or a prompt
  std::vector<std::string> args;
};

// Runs one command ("servers", "check", "databases", "db-info") and returns the exit status.
int RunCommand(std::string_view name, const TCliOptions& options);

}  // namespace orv::cli
