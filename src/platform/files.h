#pragma once
// Files and directories. Paths are UTF-8 byte strings joined with '/'.
// Every call reports failure through its return value and a std::error_code;
// nothing here throws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orv::platform {

// "a" + "/" + "b" without doubling a separator; an empty side gives the other side.
std::string JoinPath(std::string_view a, std::string_view b);

// The directory part of a path ("" when it has none), and the last component.
std::string DirName(std::string_view path);
std::string BaseName(std::string_view path);

// The program directory: where SLIST.DAT and the work directory live.
// In order: a directory set with SetProgramDirectory; the environment variable
// ORVANE_PROGRAM_DIR; for an installed program (PREFIX/bin beside PREFIX/share/orvane) the
// per-user configuration directory ($XDG_CONFIG_HOME/orvane, or ~/.config/orvane); the
// running executable's directory when this user owns it and may write there and no other
// account may (a build tree or a portable install); otherwise the per-user data directory
// ($XDG_DATA_HOME/orvane, or ~/.local/share/orvane). Without HOME the account's home
// directory stands for it, and without one $XDG_RUNTIME_DIR/orvane; "" when there is none.
// The per-user directories are created when missing. PrepareProgramDirectory checks the
// choice before it is used.
std::string ProgramDirectory();

// True when the running executable sits in PREFIX/bin of an installed tree.
bool IsInstalledLayout();
void SetProgramDirectory(std::string dir);  // "" returns to the automatic choice

// The directory of the running executable itself, whatever ProgramDirectory says.
std::string ExecutableDirectory();

// The work directory "Temp" inside the program directory; for an installed program, inside
// the per-user cache directory ($XDG_CACHE_HOME/orvane, or ~/.cache/orvane). It is not
// created here. "" when the user has no directory of their own (no home, no runtime
// directory): a shared place such as /tmp is never chosen.
std::string WorkDirectory();

// Gives the process a runtime directory (XDG_RUNTIME_DIR) when the session has none, as a
// console started from cron or over ssh may not: a private directory made in the temporary
// directory, removed with what is in it when the process exits. Without one, the drawing
// library warns on standard error at every start.
void ProvideRuntimeDirectory();
// A directory for this user's work files made ready for use: the directory that holds it
// and the directory itself must be this user's own and writable by no other account (a link
// is refused); it is made with mode 0700 (or narrowed to it). False with `ec` and the
// directory refused in `refused`.
bool PreparePrivateDirectory(const std::string& dir, std::string& refused, std::error_code& ec);
// The work directory made ready for use the same way: the directory that holds it and the work
// directory itself must be this user's own and writable by no other account (a link is
// refused); the work directory is made with mode 0700 (or narrowed to it). Its path, or ""
// with `ec` and the directory refused in `refused`.
std::string PrepareWorkDirectory(std::string& refused, std::error_code& ec);
// The program directory made ready the same way (made 0700 when missing, never narrowed).
std::string PrepareProgramDirectory(std::string& refused, std::error_code& ec);

// Creates a directory and its missing parents. An existing directory is success.
bool EnsureDirectory(const std::string& path, std::error_code& ec);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool RemoveFile(const std::string& path, std::error_code& ec);

// Reads a whole file of at most max_bytes; a larger file is an error (EFBIG).
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::error_code& ec,
                                                  size_t max_bytes = 256u << 20);

// Replaces a file only once its new contents are complete: writes a temporary file beside
// it, flushes it to disk and renames it over the old one. On failure the old file is left
// as it was and the temporary file is removed.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::error_code& ec);

// Renames `from` to `to`, replacing `to` in one step when it exists.
bool RenameReplacing(const std::string& from, const std::string& to, std::error_code& ec);
// Flushes the directory's entries (the renames made in it) to disk.
bool SyncDirectory(const std::string& dir, std::error_code& ec);

// Test seam: the `step`-th step of WriteFileAtomically from now (each call takes four:
// creating the temporary file, writing it, flushing it, renaming it) fails with an I/O
// error; 0 stops failing. AtomicWriteSteps counts the steps taken since the last call of
// either.
void FailAtomicWriteAt(int step);
int AtomicWriteSteps();

// An open file descriptor, closed by the destructor.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.Release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  // Creates a new file for reading and writing with permission bits `mode` (less the
  // umask); fails with EEXIST when the name is taken (a link too), so two processes can
  // never pick the same name and nothing is written through a link.
  static File CreateExclusive(const std::string& path, std::error_code& ec, unsigned mode = 0644);
  static File OpenRead(const std::string& path, std::error_code& ec);
  static File OpenReadWrite(const std::string& path, std::error_code& ec);
  // Creates or truncates.
  static File Create(const std::string& path, std::error_code& ec);

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Close();

  // Reads up to n bytes at offset; fewer only at the end of the file. -1 on error.
  long long ReadAt(uint64_t offset, void* buf, size_t n, std::error_code& ec) const;
  // Writes all n bytes at offset.
  bool WriteAt(uint64_t offset, const void* buf, size_t n, std::error_code& ec);
  // Sequential read/write at the current position.
  long long Read(void* buf, size_t n, std::error_code& ec);
  bool Write(const void* buf, size_t n, std::error_code& ec);
  // Size in bytes, or -1 on error.
  long long Size(std::error_code& ec) const;
  bool Sync(std::error_code& ec);
  // Asks the system to start writing the bytes [offset, offset + n) to disk, without waiting
  // (a later Sync then has less to wait for). Where the system has no such request, nothing.
  void StartWriteback(uint64_t offset, size_t n);

 private:
  int fd_ = -1;
};

// A file that replaces `path` only once it is complete: written as a temporary file beside
// it, flushed and renamed over it by Commit. Destroyed without Commit, the temporary file is
// removed and `path` stays as it was.
class TReplacingFile {
 public:
  TReplacingFile() = default;
  ~TReplacingFile() { Abandon(); }
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  bool Begin(const std::string& path, std::error_code& ec);
  bool Write(const void* data, size_t n, std::error_code& ec) { return file_.Write(data, n, ec); }
  bool WriteAt(uint64_t offset, const void* data, size_t n, std::error_code& ec) {
    return file_.WriteAt(offset, data, n, ec);
  }
  File& file() { return file_; }
  // Flushes, keeps the permissions of the file replaced, renames over it and flushes the
  // directory, so that the new version is what a power loss leaves.
  bool Commit(std::error_code& ec);
  void Abandon();

 private:
  File file_;
  std::string path_;
  std::string tmp_;
};


}  // namespace orv::platform
