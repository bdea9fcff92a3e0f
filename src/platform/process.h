#pragma once
// Starting another program and waiting for it: an argument vector handed to the program as it
// stands (no shell, no quoting, no splitting at blanks), an absolute program path, an
// optional working directory for the child only (ours never changes), and the full exit
// status.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orv::platform {

struct ProcessResult {
  bool started = false;  // the program could be started
  int start_error = 0;   // errno of the failed start (ENOENT, EACCES, ...)
  bool exited = false;   // it ended by exit (not by a signal)
  int exit_code = -1;    // its exit status at full width, when exited
  int signal = 0;        // the signal that ended it, when not exited
  bool cancelled = false;  // its batch was stopped before it could finish

  bool Succeeded() const { return started && exited && exit_code == 0; }
};

// Runs `program` (an absolute path) with `args` (argv[1]...; argv[0] is the program path) and
// waits for it to end. With a non-empty `directory` the child starts there. The child's
// standard input is /dev/null; its output streams are ours. Its environment is ours without
// the secrets the programs take from it (TAVISK_PASSWORD, TAVISK_ADMIN_PASSWORD): no child
// needs them.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory = "");

// One program of a batch.
struct ProcessSpec {
  std::string program;
  std::vector<std::string> args;
  std::string directory;
  // An open directory the child starts in instead of `directory` (its relative paths then
  // reach that very directory, whatever is renamed meanwhile); -1 for none.
  int directory_fd = -1;
};

// Watches a batch while it runs: called every few milliseconds with the number of programs
// that have ended so far. Returning false stops the batch.
using BatchWatch = std::function<bool(size_t finished)>;

// Runs the programs of a batch, at most `parallel` at a time (at least 1), and waits for all
// of them; the results stand in the order of `jobs`. Once one has failed (not started or
// not exited with 0) no further one is started: those keep started == false and
// start_error == ECANCELED.
// When `watch` stops the batch, no further program is started, the running ones are sent
// SIGTERM (SIGKILL if they have not ended a few seconds later) and waited for, and every
// result that did not succeed is marked cancelled (the ones never started keep
// start_error == ECANCELED). A program that failed because it was interrupted with the
// same Ctrl+C that stopped the batch counts as cancelled too: the watch is asked once more
// after a failure.
std::vector<ProcessResult> RunProcesses(const std::vector<ProcessSpec>& jobs, int parallel,
                                        const BatchWatch& watch = {});

// Whether a batch was stopped by its watch.
bool BatchCancelled(const std::vector<ProcessResult>& results);

// The number of processors this process may use (at least 1).
int ProcessorCount();

}  // namespace orv::platform
