#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

namespace orv::platform {

namespace {

// The variables that hold secrets: read by the programs that need them, never handed on.
bool SecretVariable(std::string_view entry) {
  for (std::string_view name : {"TAVISK_PASSWORD=", "TAVISK_ADMIN_PASSWORD="}) {
    if (entry.substr(0, name.size()) == name) return true;
  }
  return false;
}

// Starts a child; its pid (> 0) or 0 with r.start_error set.
pid_t Start(const std::string& program, const std::vector<std::string>& args,
            const std::string& directory, int directory_fd, ProcessResult& r) {
  if (program.empty() || program[0] != '/') {
    r.start_error = ENOENT;
    return 0;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) {
    if (!SecretVariable(*e)) envp.push_back(*e);
  }
  envp.push_back(nullptr);

  // The child reports a failed chdir or exec through this pipe (closed on a good exec).
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    r.start_error = errno;
    return 0;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    r.start_error = errno;
    close(report[0]);
    close(report[1]);
    return 0;
  }
  if (pid == 0) {
    close(report[0]);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      if (null_fd != 0) close(null_fd);
    }
    int err = 0;
    if (directory_fd >= 0 ? fchdir(directory_fd) != 0
                          : !directory.empty() && chdir(directory.c_str()) != 0) {
      err = errno;
    } else {
      execve(program.c_str(), argv.data(), envp.data());
      err = errno;
    }
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int child_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.start_error = child_error;
    return 0;
  }
  r.started = true;
  return pid;
}

void Judge(int status, ProcessResult& r) {
  if (WIFEXITED(status)) {
    r.exited = true;
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory) {
  ProcessResult r;
  const pid_t pid = Start(program, args, directory, -1, r);
  if (pid <= 0) return r;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited == pid) Judge(status, r);  // a failed wait counts as a failure
  return r;
}

namespace {

// One look at the running children of a batch (only our own are reaped: a caller may have
// others); those that ended are judged and taken off. Returns how many ended; `failed` is
// set when one of them did not succeed.
size_t Reap(std::map<pid_t, size_t>& running, std::vector<ProcessResult>& results, int flags,
            bool& failed) {
  size_t ended = 0;
  for (auto it = running.begin(); it != running.end();) {
    int status = 0;
    const pid_t pid = waitpid(it->first, &status, flags);
    if (pid == 0 || (pid < 0 && errno == EINTR)) {
      ++it;
      continue;
    }
    if (pid == it->first) Judge(status, results[it->second]);
    if (!results[it->second].Succeeded()) failed = true;
    it = running.erase(it);
    ++ended;
  }
  return ended;
}

// Ends the running children of a stopped batch: SIGTERM, then SIGKILL for those still there
// three seconds later; each is reaped.
void StopChildren(std::map<pid_t, size_t>& running, std::vector<ProcessResult>& results) {
  for (const auto& [pid, index] : running) kill(pid, SIGTERM);
  constexpr int kGraceRounds = 1500;  // of 2 ms
  for (int round = 0; !running.empty(); ++round) {
    if (round == kGraceRounds) {
      for (const auto& [pid, index] : running) kill(pid, SIGKILL);
    }
    bool ignored = false;
    Reap(running, results, round > kGraceRounds ? 0 : WNOHANG, ignored);
    if (!running.empty()) usleep(2000);
  }
}

}  // namespace

std::vector<ProcessResult> RunProcesses(const std::vector<ProcessSpec>& jobs, int parallel,
                                        const BatchWatch& watch) {
  std::vector<ProcessResult> results(jobs.size());
  for (ProcessResult& r : results) r.start_error = ECANCELED;
  std::map<pid_t, size_t> running;
  size_t next = 0;
  size_t finished = 0;
  bool failed = false;
  bool stopped = false;
  const size_t limit = static_cast<size_t>(std::max(parallel, 1));
  while (next < jobs.size() || !running.empty()) {
    while (!failed && next < jobs.size() && running.size() < limit) {
      ProcessResult& r = results[next];
      r.start_error = 0;
      const pid_t pid =
          Start(jobs[next].program, jobs[next].args, jobs[next].directory, jobs[next].directory_fd, r);
      if (pid > 0) {
        running[pid] = next;
      } else {
        failed = true;
        ++finished;
      }
      ++next;
    }
    if (failed) next = jobs.size();
    if (running.empty()) break;
    const size_t reaped = Reap(running, results, WNOHANG, failed);
    finished += reaped;
    if (watch && !watch(finished)) {
      stopped = true;
      StopChildren(running, results);
      break;
    }
    if (!reaped) usleep(2000);
  }
  // Asked once more after a failure: an interrupt that ended a child may be the one the
  // watch has not seen yet.
  if (!stopped && failed && watch && !watch(finished)) stopped = true;
  if (stopped) {
    for (ProcessResult& r : results) {
      if (!r.Succeeded()) r.cancelled = true;
    }
  }
  return results;
}

bool BatchCancelled(const std::vector<ProcessResult>& results) {
  for (const ProcessResult& r : results) {
    if (r.cancelled) return true;
  }
  return false;
}

int ProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace orv::platform
