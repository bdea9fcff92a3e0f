/*
 * Finds the compressor and decompressor programs, builds their argument vectors, describes a
 * failed start or run, and adapts a progress window to watch a batch of runs. ArchiverPath is
 * called on every spec build, so a directory set with SetArchiverDirectory (kept in a
 * function-local static) applies to the next spec. Candidate directories are tried in a fixed
 * order, and the first one that holds the file wins. ProgressWatch captures the progress window by
 * reference, so the window must outlive the batch.
 */
#include "backup/archivers.h"

#include <errno.h>

#include <algorithm>
#include <cstdlib>

#include "backup/backup_texts.h"
#include "platform/db_directory.h"
#include "platform/files.h"
#include "ui/messages.h"

namespace orv::backup {
namespace {

// Function-local static, so it exists on first use; empty means no override, and
// SetArchiverDirectory and ArchiverPath share it.
std::string& OverrideDirectory() {
  static std::string dir;
  return dir;
}

}  // namespace

void SetArchiverDirectory(std::string dir) { OverrideDirectory() = std::move(dir); }

std::string ArchiverPath(TArchiver which) {
  const std::string name = which == TArchiver::kCompressor ? "WCOMP.SYS" : "WDCOMP.SYS";
  std::vector<std::string> dirs;
  if (!OverrideDirectory().empty()) dirs.push_back(OverrideDirectory());
  // Only an absolute value is taken; a relative one would depend on the current directory, which
  // this code never relies on.
  if (const char* env = std::getenv("ORVANE_ARCHIVER_DIR"); env && *env == '/') dirs.push_back(env);
  dirs.push_back(platform::ExecutableDirectory());
  // PATH is split on ':'; empty and relative entries are skipped. The loop runs while start <=
  // size, so the last entry is handled too: "/usr/bin::bin:/opt" adds /usr/bin and /opt.
  if (const char* path = std::getenv("PATH")) {
    std::string p(path);
    size_t start = 0;
    while (start <= p.size()) {
      const size_t end = std::min(p.find(':', start), p.size());
      if (end > start && p[start] == '/') dirs.push_back(p.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const std::string& d : dirs) {
    const std::string candidate = platform::JoinPath(d, name);
    if (platform::FileExists(candidate)) return candidate;
  }
  // Not found anywhere: the path beside the program, whose start then fails with "not found".
  return platform::JoinPath(platform::ExecutableDirectory(), name);
}

std::string DetailLine(TArchiver which, const platform::ProcessResult& r) {
  const bool c = which == TArchiver::kCompressor;
  // Known start errors map to fixed texts; any other code, and every run that started, falls
  // through to the generic line below.
  if (!r.started) {
    switch (r.start_error) {
      case ENOENT:
        return std::string(c ? texts::kCompressDetail2 : texts::kUnpackDetail2);
      case ENOTDIR:
        return std::string(c ? texts::kCompressDetail3 : texts::kUnpackDetail3);
      case EACCES:
      case EPERM:
        return std::string(c ? texts::kCompressDetail5 : texts::kUnpackDetail5);
      case EBADF:
        return std::string(c ? texts::kCompressDetail6 : texts::kUnpackDetail6);
      case ENOMEM:
        return std::string(c ? texts::kCompressDetail8 : texts::kUnpackDetail8);
      default:
        break;
    }
  }
  // The exit text is the exit code, "signal N" when the program was killed, or "-" when it never
  // started; the error code shown is 0 once it started.
  std::string exit = r.exited ? std::to_string(r.exit_code)
                              : r.started ? "signal " + std::to_string(r.signal) : "-";
  return "Dos Error: " + std::to_string(r.started ? 0 : r.start_error) + "\rDos Exit Code: " + exit;
}

platform::ProcessSpec CompressSpec(const std::string& archive, const std::string& pattern) {
  return {ArchiverPath(TArchiver::kCompressor), {"-a", archive, pattern}, ""};
}
platform::ProcessSpec TestSpec(const std::string& archive) {
  return {ArchiverPath(TArchiver::kDecompressor), {"-t", archive}, ""};
}
platform::ProcessSpec UnpackSpec(const std::string& archive, const std::string& directory,
                                 int directory_fd) {
  return {ArchiverPath(TArchiver::kDecompressor), {"-o", "-d", archive, directory}, "", directory_fd};
}

bool ArchiveWritten(const platform::ProcessResult& r, const std::string& archive) {
  if (!r.Succeeded()) return false;
  std::error_code ec;
  auto size = platform::FileSize(archive, ec);
  return size && *size > 0;
}

// At least 1 even when the processor count is 0 or negative, and at most 4.
int ArchiverParallelism() { return std::clamp(platform::ProcessorCount(), 1, 4); }

// The bar shows the percentage of jobs ended (3 of 8 gives 37); with no jobs it is not moved.
// Returning Running() lets a cancel stop the batch.
platform::BatchWatch ProgressWatch(TProgress& progress, size_t jobs) {
  return [&progress, jobs](size_t finished) {
    if (jobs > 0) progress.SetPosition(static_cast<int>(finished * 100 / jobs));
    progress.ProcessEvents();
    return progress.Running();
  };
}

}  // namespace orv::backup
