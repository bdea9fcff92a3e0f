/*
 * Holds the path helpers, the choice of program and work directories, and POSIX file I/O that
 * reports failure through std::error_code. ProgramDirectory picks its directory under g_dir_mutex
 * and caches it in g_program_dir together with g_choice, which WorkDirectory reads to tell an
 * installed program (work files under the cache directory) from the others. File owns one
 * descriptor and retries calls interrupted by signals. TReplacingFile builds on it, writing a
 * temporary file beside the target and renaming it over the target in Commit, and
 * WriteFileAtomically drives that sequence through a test seam that counts its steps.
 */
#include "platform/files.h"

#include "platform/safe_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace orv::platform {
namespace {

// Captures errno as a system_category code; callers invoke it right after the failing call, while
// errno still belongs to that call.
std::error_code LastError() { return {errno, std::system_category()}; }

std::mutex g_dir_mutex;
std::string g_program_dir;  // set explicitly or chosen once

// The user's home: $HOME, else the account's own home directory.
std::string HomeDirectory() {
  // HOME counts only when it is absolute; a relative or empty value falls through to the password
  // database.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  // getpwuid_r keeps the entry's strings in a caller buffer, here 16 KiB; a missing entry or a
  // home that is not absolute gives "".
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/') {
    return found->pw_dir;
  }
  return "";
}

// $VAR/orvane when VAR holds an absolute path, else HOME/fallback/orvane, else the user's
// runtime directory; never a name in a directory that every account shares ("" when there is
// no place of the user's own).
std::string UserDirectory(const char* var, const char* fallback) {
  // With XDG_CONFIG_HOME=/home/u/cfg this gives /home/u/cfg/orvane; with it unset and
  // HOME=/home/u, /home/u/.config/orvane.
  if (const char* xdg = std::getenv(var); xdg && *xdg == '/') {
    return JoinPath(xdg, "orvane");
  }
  if (std::string home = HomeDirectory(); !home.empty()) {
    return JoinPath(JoinPath(home, fallback), "orvane");
  }
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
    return JoinPath(run, "orvane");
  }
  return "";
}

// The executable's directory may hold the program's files when this user may write there
// and no other account may: a shared folder is no place for the server list.
bool OwnWritableDirectory(const std::string& dir) {
  struct stat st {};
  // access checks that this user may write; the owner must be the effective user, and mode bits
  // 022 refuse any group or other write permission.
  return ::access(dir.c_str(), W_OK) == 0 && ::stat(dir.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

std::string UserDataDirectory() { return UserDirectory("XDG_DATA_HOME", ".local/share"); }

// kExplicit comes from SetProgramDirectory and kInstalled from the installed-layout branch; kOther
// covers everything else, including the environment override, which is never cached.
enum class DirChoice { kExplicit, kInstalled, kOther };
DirChoice g_choice = DirChoice::kOther;  // how g_program_dir was chosen

File OpenWith(const std::string& path, int flags, std::error_code& ec) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of exec'd programs; mode 0644 matters only when the flags
    // include O_CREAT.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec = LastError();
    return File();
  }
  ec.clear();
  return File(fd);
}

}  // namespace

std::string JoinPath(std::string_view a, std::string_view b) {
  // JoinPath("a/", "/b") gives "a/b"; JoinPath("/", "b") gives "/b", since a lone "/" is not
  // trimmed and gets no second slash.
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  if (out != "/") out.push_back('/');
  out.append(b);
  return out;
}

std::string DirName(std::string_view path) {
  // DirName("a/b") is "a", DirName("/a") is "/", DirName("a") is ""; a trailing slash is not
  // stripped, so DirName("a/b/") is "a/b".
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string BaseName(std::string_view path) {
  // BaseName("a/b/") is "", because nothing follows the last slash; a path with no slash comes
  // back whole.
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExecutableDirectory() {
  char buf[PATH_MAX];
  // readlink does not terminate its output, so the returned length bounds the view; on failure "."
  // stands for the current directory.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return DirName(std::string_view(buf, static_cast<size_t>(n)));
}

bool IsInstalledLayout() {
  std::string exe_dir = ExecutableDirectory();
  // Installed means the executable's directory is named bin and PREFIX/share/orvane exists beside
  // it, such as /usr/bin with /usr/share/orvane.
  return BaseName(exe_dir) == "bin" &&
         DirectoryExists(JoinPath(DirName(exe_dir), "share/orvane"));
}

std::string ProgramDirectory() {
  std::lock_guard lock(g_dir_mutex);
  // A cached or explicitly set directory wins over everything, the environment variable included.
  if (!g_program_dir.empty()) return g_program_dir;
  if (const char* env = std::getenv("ORVANE_PROGRAM_DIR"); env && *env) {
    return env;  // not cached: tests may change it between runs
  }
  std::string exe_dir = ExecutableDirectory();
  std::error_code ec;
  if (IsInstalledLayout()) {
    // Installed programs keep nothing of a user's beside the executable, even when run by
    // an account that could write there.
    g_program_dir = UserDirectory("XDG_CONFIG_HOME", ".config");
    g_choice = DirChoice::kInstalled;
    // ec is not checked; the choice is kept even when the directory could not be made.
    EnsureDirectory(g_program_dir, ec);
  } else if (OwnWritableDirectory(exe_dir)) {
    // The executable's own directory is used as it is and never created.
    g_program_dir = exe_dir;
  } else {
    g_program_dir = UserDataDirectory();
    EnsureDirectory(g_program_dir, ec);
  }
  return g_program_dir;
}

void SetProgramDirectory(std::string dir) {
  std::lock_guard lock(g_dir_mutex);
  g_program_dir = std::move(dir);
  // Setting "" clears the cache, so the next ProgramDirectory call chooses again.
  g_choice = g_program_dir.empty() ? DirChoice::kOther : DirChoice::kExplicit;
}

std::string WorkDirectory() {
  // ProgramDirectory takes the mutex itself, so it runs before the lock here, and the lock is
  // taken afresh to read g_choice.
  std::string program = ProgramDirectory();
  bool installed;
  {
    std::lock_guard lock(g_dir_mutex);
    // Counts as installed only when the value just returned is still the one the installed branch
    // cached, so a directory set in between is not mistaken for it.
    installed = g_choice == DirChoice::kInstalled && program == g_program_dir;
  }
  if (installed) {
    const std::string cache = UserDirectory("XDG_CACHE_HOME", ".cache");
    return cache.empty() ? "" : JoinPath(cache, "Temp");
  }
  return program.empty() ? "" : JoinPath(program, "Temp");
}

bool PreparePrivateDirectory(const std::string& dir_in, std::string& refused,
                             std::error_code& ec) {
  std::string dir = dir_in;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // refused names the directory under check at each step, so a failure reports which one; an empty
  // dir reports "Temp".
  refused = dir.empty() ? std::string("Temp") : DirName(dir);
  if (dir.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  // The parent must pass first; a single relative name such as "Temp" has parent "", which skips
  // that check.
  if (!refused.empty() && !EnsurePrivateDirectory(refused, 0700, ec)) return false;
  refused = dir;
  if (!EnsurePrivateDirectory(dir, 0700, ec, true)) return false;
  // Cleared on success, so callers see "" for no refusal.
  refused.clear();
  return true;
}

std::string PrepareWorkDirectory(std::string& refused, std::error_code& ec) {
  const std::string work = WorkDirectory();
  return PreparePrivateDirectory(work, refused, ec) ? work : std::string();
}

std::string PrepareProgramDirectory(std::string& refused, std::error_code& ec) {
  const std::string dir = ProgramDirectory();
  // Without a program directory "~" is reported as refused, with ENOENT.
  refused = dir.empty() ? std::string("~") : dir;
  if (dir.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return "";
  }
  if (!EnsurePrivateDirectory(dir, 0700, ec)) return "";
  refused.clear();
  return dir;
}

bool EnsureDirectory(const std::string& path, std::error_code& ec) {
  ec.clear();
  // An empty path counts as success with nothing made.
  if (path.empty()) return true;
  if (DirectoryExists(path)) return true;
  std::string parent = DirName(path);
  // Parents are made first, recursively: "a/b/c" makes "a", then "a/b", then "a/b/c"; the parent
  // != path test stops at "/", whose DirName is itself.
  if (!parent.empty() && parent != path && !DirectoryExists(parent)) {
    if (!EnsureDirectory(parent, ec)) return false;
  }
  // EEXIST is tolerated because another process may create the directory meanwhile; the check
  // below then confirms it is a directory and not a file of that name.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    ec = LastError();
    return false;
  }
  if (!DirectoryExists(path)) {
    ec = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  return true;
}

namespace {

std::string& ProvidedRuntimeDirectory() {
  // Constructed on first use in ProvideRuntimeDirectory, before the remover is registered with
  // atexit, so it is destroyed only after that handler has read it.
  static std::string dir;
  return dir;
}

// Removed as every tree the program removes: relative to its open parent, never through a link.
void RemoveProvidedRuntimeDirectory() {
  const std::string& dir = ProvidedRuntimeDirectory();
  std::error_code ec;
  const TSafeDir parent = TSafeDir::Open(DirName(dir), ec);
  // Errors are dropped: at exit there is nowhere to report them.
  if (parent.IsOpen()) parent.RemoveTree(BaseName(dir), ec);
}

}  // namespace

void ProvideRuntimeDirectory() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  // Nothing happens when the session already has a runtime directory or this process already made
  // one, so repeated calls make one at most.
  if ((set && *set) || !ProvidedRuntimeDirectory().empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  // With TMPDIR unset or empty, /tmp is used; mkdtemp replaces the six X in place with a unique
  // suffix.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-runtime-XXXXXX";
  if (!::mkdtemp(pattern.data())) return;  // made with mode 0700, as the directory must be
  ProvidedRuntimeDirectory() = pattern;
  ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
  std::atexit(RemoveProvidedRuntimeDirectory);
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a regular file counts; a directory, a device or a missing
  // path gives false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path, std::error_code& ec) {
  if (::unlink(path.c_str()) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::error_code& ec,
                                                  size_t max_bytes) {
  File f = File::OpenRead(path, ec);
  if (!f.IsOpen()) return std::nullopt;
  long long size = f.Size(ec);
  if (size < 0) return std::nullopt;
  // The limit is checked before allocating, so an oversized file never causes an oversized vector.
  if (static_cast<unsigned long long>(size) > max_bytes) {
    ec = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  std::vector<uint8_t> data(static_cast<size_t>(size));
  long long got = f.ReadAt(0, data.data(), data.size(), ec);
  if (got < 0) return std::nullopt;
  // A file that shrank after Size was read yields fewer bytes, and the vector is cut to what was
  // read.
  data.resize(static_cast<size_t>(got));
  return data;
}

namespace {
std::atomic<int> g_fail_step{0};
std::atomic<int> g_steps{0};

// Counts a step of WriteFileAtomically; true (with ec set) when the test seam fails it.
bool InjectedFailure(std::error_code& ec) {
  // Steps are counted even when no failure is set, so AtomicWriteSteps can measure a call;
  // counting starts at 1, so with g_fail_step 0 no step ever matches.
  int step = ++g_steps;
  if (g_fail_step.load() != step) return false;
  ec = std::make_error_code(std::errc::io_error);
  return true;
}
}  // namespace

void FailAtomicWriteAt(int step) {
  // Resetting the count makes `step` count from this call on.
  g_fail_step = step;
  g_steps = 0;
}

int AtomicWriteSteps() {
  int n = g_steps.load();
  // Reading also resets, so each measurement starts from zero.
  g_steps = 0;
  return n;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::error_code& ec) {
  // The four seam points come before creating, writing, flushing and committing:
  // FailAtomicWriteAt(2) fails the write with an I/O error after the temporary file exists, and
  // `out`'s destructor then removes it.
  if (InjectedFailure(ec)) return false;
  TReplacingFile out;
  if (!out.Begin(path, ec)) return false;
  if (InjectedFailure(ec) || !out.Write(data, size, ec)) return false;
  if (InjectedFailure(ec) || !out.file().Sync(ec)) return false;
  if (InjectedFailure(ec)) return false;
  return out.Commit(ec);
}

bool RenameReplacing(const std::string& from, const std::string& to, std::error_code& ec) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

bool SyncDirectory(const std::string& dir, std::error_code& ec) {
  // fsync on a directory needs a descriptor open on the directory itself; an empty name means the
  // current directory.
  File d = File::OpenRead(dir.empty() ? "." : dir, ec);
  if (!d.IsOpen()) return false;
  return d.Sync(ec);
}

bool TReplacingFile::Begin(const std::string& path, std::error_code& ec) {
  // Any earlier unfinished temporary file is removed first, so Begin can be called again on the
  // same object.
  Abandon();
  std::string dir = DirName(path);
  // The temporary name sits in the same directory, hidden by a leading dot: /d/list.dat gets
  // /d/.list.dat.XXXXXX, so the final rename stays on one file system.
  std::string tmp = JoinPath(dir.empty() ? "." : dir, "." + BaseName(path) + ".XXXXXX");
  // mkostemp rewrites the XXXXXX in place, so it needs a writable NUL-terminated buffer; the
  // chosen name is read back from it below.
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    ec = LastError();
    return false;
  }
  file_ = File(fd);
  path_ = path;
  tmp_ = name.data();
  ec.clear();
  return true;
}

bool TReplacingFile::Commit(std::error_code& ec) {
  if (!file_.IsOpen()) {
    ec = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  // Flushing before the rename means the final name never points at incomplete data after a crash.
  bool ok = file_.Sync(ec);
  struct stat st;
  ::fchmod(file_.Fd(), ::stat(path_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  file_.Close();
  // The rename is skipped when the flush failed; either failure removes the temporary file below.
  if (ok && ::rename(tmp_.c_str(), path_.c_str()) != 0) {
    ec = LastError();
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp_.c_str());
  } else {
    std::error_code ignored;  // the file is in place; a directory that cannot be flushed is no failure
    const std::string dir = DirName(path_);
    SyncDirectory(dir.empty() ? "." : dir, ignored);
    ec.clear();
  }
  // Clearing tmp_ makes a later Abandon, or the destructor, leave the renamed file alone.
  tmp_.clear();
  return ok;
}

void TReplacingFile::Abandon() {
  if (file_.IsOpen()) file_.Close();
  if (!tmp_.empty()) {
    ::unlink(tmp_.c_str());
    tmp_.clear();
  }
}

File& File::operator=(File&& other) noexcept {
  // A self-move is skipped, because closing first would lose the very descriptor being taken.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

File File::CreateExclusive(const std::string& path, std::error_code& ec, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec = LastError();
    return File();
  }
  ec.clear();
  return File(fd);
}

File File::OpenRead(const std::string& path, std::error_code& ec) {
  return OpenWith(path, O_RDONLY, ec);
}

File File::OpenReadWrite(const std::string& path, std::error_code& ec) {
  return OpenWith(path, O_RDWR, ec);
}

File File::Create(const std::string& path, std::error_code& ec) {
  return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC, ec);
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Setting -1 makes a second Close, or the destructor after an explicit Close, do nothing.
    fd_ = -1;
  }
}

long long File::ReadAt(uint64_t offset, void* buf, size_t n, std::error_code& ec) const {
  size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    // pread leaves the file position alone, so ReadAt mixes freely with Read and Write; each short
    // read continues at offset + done.
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      ec = LastError();
      return -1;
    }
    // At end of file the count so far is returned: 100 bytes asked at offset 950 of a 1000-byte
    // file gives 50.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  ec.clear();
  return static_cast<long long>(done);
}

bool File::WriteAt(uint64_t offset, const void* buf, size_t n, std::error_code& ec) {
  size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      ec = LastError();
      return false;
    }
    done += static_cast<size_t>(r);
  }
  ec.clear();
  return true;
}

long long File::Read(void* buf, size_t n, std::error_code& ec) {
  size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::read(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      ec = LastError();
      return -1;
    }
    // Like ReadAt, this stops at end of file with what it has; the write loops keep going until
    // every byte is written.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  ec.clear();
  return static_cast<long long>(done);
}

bool File::Write(const void* buf, size_t n, std::error_code& ec) {
  size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::write(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      ec = LastError();
      return false;
    }
    done += static_cast<size_t>(r);
  }
  ec.clear();
  return true;
}

long long File::Size(std::error_code& ec) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    ec = LastError();
    return -1;
  }
  ec.clear();
  return static_cast<long long>(st.st_size);
}

void File::StartWriteback(uint64_t offset, size_t n) {
#if defined(__linux__)
  ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
  (void)n;
#endif
}

bool File::Sync(std::error_code& ec) {
  if (::fsync(fd_) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

}  // namespace orv::platform
