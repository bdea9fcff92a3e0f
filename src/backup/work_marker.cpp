/*
 * Reserves a numbered marker in a work directory for one backup or restore run and deletes the
 * files such a run leaves behind. Claim tries the numbers upward and keeps the first marker it can
 * create or lock. Release, which the destructor also runs, deletes the run's suffixed files and
 * closes the marker.
 */
#include "backup/work_marker.h"

#include <vector>

#include "platform/directory.h"
#include "platform/file_lock.h"
#include "platform/safe_dir.h"

namespace orv::backup {

namespace {
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

void RemoveRunFiles(const std::string& dir, const std::string& suffix, const std::string& keep) {
  std::vector<platform::DirEntry> entries;
  std::error_code ec;
  if (!platform::ListDirectory(dir, entries, ec)) return;
  for (const platform::DirEntry& e : entries) {
    if (e.is_directory || e.name == keep) continue;
    if (EndsWith(e.name, suffix) || EndsWith(e.name, suffix + ".part")) {
      platform::RemoveFile(dir + e.name, ec);
    }
  }
}

bool TWorkMarker::Claim(const std::string& work_dir) {
  Release();
  for (int n = 1; n <= kMaxMarkers; ++n) {
    const std::string name = "CONTROL.Z" + std::to_string(n);
    const std::string path = work_dir + name;
    std::error_code ec;
    platform::File file = platform::File::CreateExclusive(path, ec, 0600);
    bool stale = false;
    if (!file.IsOpen()) {
      if (ec != std::errc::file_exists) continue;
      // Taken: free only when no running run holds its lock.
      file = platform::OpenFileReadWriteNoFollow(path, ec);
      if (!file.IsOpen()) continue;
      stale = true;
    }
    // The lock fails while a live run holds the marker; StillNamedBy checks that the locked file
    // is still the one at path.
    if (!platform::TryLockFile(file, ec) || !platform::StillNamedBy(file, path)) continue;
    file_ = std::move(file);
    dir_ = work_dir;
    number_ = n;
    suffix_ = ".Z" + std::to_string(n);
    // A crashed run's archives carry this suffix too.
    if (stale) RemoveRunFiles(dir_, suffix_, name);
    return true;
  }
  return false;
}

void TWorkMarker::Release() {
  if (!file_.IsOpen()) return;
  RemoveRunFiles(dir_, suffix_, "");
  file_.Close();
  suffix_.clear();
  number_ = 0;
}

}  // namespace orv::backup
