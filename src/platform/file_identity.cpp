/*
 * Decides whether an output path would land on a file or inside a directory that a command also
 * uses, comparing device and inode numbers from stat rather than path strings. InsideDirectory
 * walks the absolute path upward one component at a time, and ClashingPath checks the listed files
 * first, then the directories, returning the first match.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

#include "platform/directory.h"
#include "platform/files.h"
#include "platform/import_files.h"

namespace orv::platform {
namespace {

bool Identity(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

}  // namespace

bool InsideDirectory(const std::string& path, const std::string& dir) {
  struct stat target {};
  // An empty path, or a dir that cannot be stat'ed or is not a directory, gives false before any
  // walking starts.
  if (path.empty() || !Identity(dir, target) || !S_ISDIR(target.st_mode)) return false;
  std::string p = AbsolutePath(path);
  while (true) {
    struct stat st {};
    // Components that do not exist yet fail stat and are passed over, so "/d/new/out" still
    // matches "/d" once the walk reaches it.
    if (Identity(p, st) && st.st_dev == target.st_dev && st.st_ino == target.st_ino) return true;
    if (p.empty() || p == "/") return false;
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return false;
    // Trimming at the last slash turns "/a/b" into "/a", then "/a" into "/" (slash at 0), and "/"
    // ends the loop above.
    p = slash == 0 ? "/" : p.substr(0, slash);
  }
}

namespace {

// The same name in the same directory, whether or not the file is there yet.
bool SameEntry(const std::string& a, const std::string& b) {
  const std::string name_a = BaseName(AbsolutePath(a)), name_b = BaseName(AbsolutePath(b));
  // An empty base name, as for a path ending in '/', never matches.
  if (name_a.empty() || name_a != name_b) return false;
  struct stat da {}, db {};
  // Only the two parent directories must exist; the entries themselves are compared by name alone.
  return Identity(DirName(AbsolutePath(a)), da) && Identity(DirName(AbsolutePath(b)), db) &&
         da.st_dev == db.st_dev && da.st_ino == db.st_ino;
}

}  // namespace

std::string ClashingPath(const std::string& output, const std::vector<std::string>& files,
                         const std::vector<std::string>& dirs) {
  for (const std::string& f : files) {
    // Empty entries are skipped; SameFile catches an existing file under another name, SameEntry a
    // file not created yet.
    if (!f.empty() && (SameFile(output, f) || SameEntry(output, f))) return f;
  }
  for (const std::string& d : dirs) {
    if (!d.empty() && InsideDirectory(output, d)) return d;
  }
  return {};
}

}  // namespace orv::platform
