#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace orv::platform {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory) {
  ProcessResult r;
  if (program.empty() || program[0] != '/') {
    r.start_error = ENOENT;
    return r;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child reports a failed chdir or exec through this pipe (closed on a good exec).
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    r.start_error = errno;
    return r;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    r.start_error = errno;
    close(report[0]);
    close(report[1]);
    return r;
  }
  if (pid == 0) {
    close(report[0]);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      if (null_fd != 0) close(null_fd);
    }
    int err = 0;
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      err = errno;
    } else {
      execv(program.c_str(), argv.data());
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

  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    r.start_error = child_error;
    return r;
  }
  r.started = true;
  if (waited < 0) return r;  // not exited: counts as a failure
  if (WIFEXITED(status)) {
    r.exited = true;
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
  return r;
}

}  // namespace orv::platform
