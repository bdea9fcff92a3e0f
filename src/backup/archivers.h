#pragma once
// The compressor and decompressor programs: where they are, how they are started (an
// argument vector, no shell, the program's absolute path; the work is given by paths, never
// by changing our directory) and how a failure is described to the administrator.

#include <string>
#include <vector>

#include "platform/process.h"

namespace orv {
class TProgress;
}

namespace orv::backup {

enum class TArchiver { kCompressor, kDecompressor };

// The program's path: "WCOMP.SYS" / "WDCOMP.SYS" in the directory set with
// SetArchiverDirectory, else in $ORVANE_ARCHIVER_DIR, else beside the running program, else the first directory of PATH
// that holds it. (A 64-bit process runs the same programs, installed under both names.)
std::string ArchiverPath(TArchiver which);
// A directory to look in first ("" returns to the automatic choice); tests use it.
void SetArchiverDirectory(std::string dir);

// The detail line of a failed start or run, by the failure's code (2 not found, 3 no path,
// 5 access denied, 6, 8 no memory; other codes and failed runs name the codes).
std::string DetailLine(TArchiver which, const platform::ProcessResult& r);

// The argument vectors.
platform::ProcessSpec CompressSpec(const std::string& archive, const std::string& pattern);
platform::ProcessSpec TestSpec(const std::string& archive);
// With a `directory_fd`, the decompressor starts in that open directory and `directory` is
// relative to it.
platform::ProcessSpec UnpackSpec(const std::string& archive, const std::string& directory,
                                 int directory_fd = -1);

// A compressor run succeeded only when it exited with 0 and left a non-empty archive.
bool ArchiveWritten(const platform::ProcessResult& r, const std::string& archive);

// How many programs to run at once.
int ArchiverParallelism();

// Watches a batch of `jobs` programs through a progress window: the bar moves by the programs
// ended, and the batch stops when the administrator cancels.
platform::BatchWatch ProgressWatch(TProgress& progress, size_t jobs);

}  // namespace orv::backup
