#pragma once
// The reservation marker of a backup or restore run in the work directory: the run claims a
// number n (1..99) by creating "CONTROL.Z" + n there and names its archives with the suffix
// ".Z" + n. The marker is created exclusively and locked for the whole run, so two runs can
// never take one number; a marker whose lock is free was left by a run that ended without
// cleaning up (a crash), and is reclaimed with the archives it left.

#include <string>

#include "platform/files.h"

namespace orv::backup {

constexpr int kMaxMarkers = 99;

class TWorkMarker {
 public:
  TWorkMarker() = default;
  ~TWorkMarker() { Release(); }
  TWorkMarker(const TWorkMarker&) = delete;
  TWorkMarker& operator=(const TWorkMarker&) = delete;

  // Claims the first free number in `work_dir` (a directory path ending in "/"); false when
  // all 99 are held by running runs or the directory cannot be used.
  bool Claim(const std::string& work_dir);
  // ".Z" + n while claimed, else "".
  const std::string& Suffix() const { return suffix_; }
  int Number() const { return number_; }
  // Deletes every file of the work directory whose name ends with the suffix (the marker and
  // the run's archives), then gives the number up.
  void Release();

 private:
  platform::File file_;
  std::string dir_;
  std::string suffix_;
  int number_ = 0;
};

// Deletes the files of `dir` whose names end with `suffix` (or with suffix + ".part", what
// an interrupted compressor leaves), except `keep`.
void RemoveRunFiles(const std::string& dir, const std::string& suffix, const std::string& keep);

}  // namespace orv::backup
