#pragma once
// Runs a program as a child process and collects its exit code and both output streams.

#include <map>
#include <string>
#include <vector>

namespace orv::test {

struct ChildResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs program with args (argv[0] is the program path; args follow it) in the directory
// cwd. The child inherits this process's environment with `env` laid over it; an empty
// value removes the variable.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env = {});

}  // namespace orv::test
