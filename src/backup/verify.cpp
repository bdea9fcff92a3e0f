/*
 * Tests a set's archives by copying each one out of BACK.DAT into the work directory and running
 * the decompressor's test on all of them in parallel. VerifySetFiles checks the signature and
 * directory first, makes the copies and hands them to TestArchives. It deletes the copies on every
 * path out.
 */
#include "backup/verify.h"

#include <errno.h>

#include "backup/archivers.h"
#include "platform/files.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv::backup {

std::string WorkDirPath() {
  std::string w = platform::WorkDirectory();
  // Ensures one trailing slash so callers can append file names directly.
  if (w.empty() || w.back() != '/') w += '/';
  return w;
}

std::optional<std::string> PrepareWorkDir() {
  std::string refused;
  std::error_code ec;
  std::string w = platform::PrepareWorkDirectory(refused, ec);
  if (w.empty()) {
    ShowError(RefusedPathText(refused, ec));
    return std::nullopt;
  }
  if (w.back() != '/') w += '/';
  return w;
}

TTestResult TestArchives(const std::vector<std::string>& archives, size_t& failed,
                         std::string& detail, const platform::BatchWatch& watch) {
  std::vector<platform::ProcessSpec> jobs;
  for (const std::string& a : archives) jobs.push_back(TestSpec(a));
  const std::vector<platform::ProcessResult> results =
      platform::RunProcesses(jobs, ArchiverParallelism(), watch);
  // A cancelled batch takes precedence over any individual failure.
  if (platform::BatchCancelled(results)) return TTestResult::kCancelled;
  for (size_t i = 0; i < results.size(); ++i) {
    // The first pass skips jobs whose start was cancelled, so a real failure is reported ahead of
    // one that never ran; the second pass then reports any result still not successful.
    if (results[i].start_error == ECANCELED) continue;
    if (!results[i].Succeeded()) {
      failed = i;
      detail = DetailLine(TArchiver::kDecompressor, results[i]);
      return TTestResult::kFailed;
    }
  }
  for (size_t i = 0; i < results.size(); ++i) {
    if (!results[i].Succeeded()) {
      failed = i;
      detail = DetailLine(TArchiver::kDecompressor, results[i]);
      return TTestResult::kFailed;
    }
  }
  return TTestResult::kPassed;
}

TVerifyOutcome VerifySetFiles(const TSetPaths& paths, const std::string& work_dir,
                              const std::string& suffix, TProgress* progress) {
  TVerifyOutcome out;
  const TSignatureRead read = ReadSignatureFile(paths.signature);
  if (read.open != TOpenResult::kOk || CheckSignature(read.bytes) != TSignatureProblem::kNone) {
    out.detail = "BACK.SGN";
    return out;
  }
  const TSignature s = DecodeSignature(read.bytes);
  std::string problem;
  auto entries = ReadDirectoryFile(paths, s, problem);
  if (!entries) {
    out.detail = problem;
    return out;
  }
  std::vector<std::string> copies;
  auto cleanup = [&] {
    std::error_code ec;
    for (const std::string& c : copies) platform::RemoveFile(c, ec);
  };
  // Each copy is recorded before it is made, so cleanup also covers a file left by a failed copy.
  for (const TArchiveEntry& e : *entries) {
    // The cancel check runs between copies; a cancel removes the copies already made.
    if (progress) {
      progress->ProcessEvents();
      if (!progress->Running()) {
        out.cancelled = true;
        cleanup();
        return out;
      }
    }
    const std::string copy = work_dir + "V" + WithRunSuffix(e.name, suffix);
    copies.push_back(copy);
    std::error_code ec;
    if (!CopyArchiveOut(paths.data, e, copy, ec)) {
      out.detail = e.name + ": " + IOErrorText(ec, TFileAction::kCopying, paths.data);
      cleanup();
      return out;
    }
  }
  size_t failed = 0;
  const TTestResult tested = TestArchives(
      copies, failed, out.detail, progress ? ProgressWatch(*progress, copies.size()) : nullptr);
  if (tested != TTestResult::kPassed) {
    out.cancelled = tested == TTestResult::kCancelled;
    // copies runs parallel to entries, so the failed index names the entry; its name and the
    // detail are joined by a carriage return.
    if (!out.cancelled) out.detail = (*entries)[failed].name + "\r" + out.detail;
    cleanup();
    return out;
  }
  cleanup();
  out.ok = true;
  return out;
}

}  // namespace orv::backup
