#pragma once
// Runs a program as a child process and collects its exit code and both output streams.

#include <functional>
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
// The same, calling `on_err` with the standard error read so far each time more of it comes
// (a test that answers what the child says while it runs).
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env,
                     const std::function<void(const std::string& err)>& on_err);

}  // namespace orv::test
