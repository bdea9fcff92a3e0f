#pragma once
// The one way to touch a directory that other accounts can write into (a database directory,
// the server's installation folders, a backup target): the directory is opened once, without
// following a final symbolic link, and its entries are created, opened, renamed and removed
// relative to that open directory. A symbolic link is never followed where a file or a
// directory is expected (a link is only ever removed or moved as itself), and only regular
// files are opened: a pipe, a device or a socket is refused without waiting on it. Recursive
// removal never crosses a link.
//
// The refusals come back as error codes of SafetyCategory(), whose texts say what was found.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace orv::platform {

// Why an entry or a directory was refused.
enum class TUnsafe {
  kLink = 1,        // a symbolic link where a file or a directory is expected
  kNotRegular,      // a pipe, a device or a socket where a regular file is expected
  kNotDirectory,    // something else where a directory is expected
  kForeignOwner,    // a directory or a private file that another account owns
  kWritableByOthers,  // a directory that other accounts may write into
  kOpenToOthers,    // a private file (a password) that other accounts may read or write
  kUnsafeName,      // a name with a directory part, "." or ".."
};
const std::error_category& SafetyCategory();
std::error_code MakeSafetyError(TUnsafe why);

// What an entry is, looked at without following it.
enum class TEntryKind { kMissing, kFile, kDirectory, kLink, kOther };

struct TSafeEntry {
  std::string name;
  TEntryKind kind = TEntryKind::kOther;
  uint64_t size = 0;
  mode_t mode = 0;  // permission bits
};

class TSafeDir {
 public:
  TSafeDir() = default;
  TSafeDir(TSafeDir&& other) noexcept;
  TSafeDir& operator=(TSafeDir&& other) noexcept;
  TSafeDir(const TSafeDir&) = delete;
  TSafeDir& operator=(const TSafeDir&) = delete;
  ~TSafeDir();

  // Opens a directory. A final symbolic link is refused (kLink), and so is anything that is
  // not a directory (kNotDirectory); the components before the last are the caller's
  // choice. Trailing '/' are ignored.
  static TSafeDir Open(const std::string& path, std::error_code& ec);

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The path it was opened with, without a trailing '/' (for messages).
  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string PathOf(std::string_view name) const;

  // The kind of an entry (kMissing when there is none or it cannot be looked at).
  TEntryKind KindOf(std::string_view name) const;
  // The entry's own name: `name` itself when it exists, else the first entry whose name
  // equals it ignoring ASCII case; nullopt when there is neither.
  std::optional<std::string> FindName(std::string_view name) const;
  // The entries other than "." and "..", looked at without following links.
  bool List(std::vector<TSafeEntry>& out, std::error_code& ec) const;

  // A subdirectory (never through a link).
  TSafeDir OpenDir(std::string_view name, std::error_code& ec) const;
  // Makes a new subdirectory (EEXIST when the name is taken, by anything) and opens it.
  TSafeDir MakeDir(std::string_view name, mode_t mode, std::error_code& ec) const;

  // A regular file, for reading or for reading and writing; never blocks on a pipe.
  File OpenRead(std::string_view name, std::error_code& ec) const;
  File OpenReadWrite(std::string_view name, std::error_code& ec) const;
  // A regular file for appending (O_APPEND), made with `mode` when the name is free.
  File OpenAppend(std::string_view name, mode_t mode, std::error_code& ec) const;
  // A new file (EEXIST when the name is taken, by a link too).
  File CreateNew(std::string_view name, mode_t mode, std::error_code& ec) const;
  // A file created afresh: a file or link of that name is removed first (a directory or
  // anything else there is refused).
  File CreateFresh(std::string_view name, mode_t mode, std::error_code& ec) const;
  // A whole regular file of at most max_bytes (EFBIG beyond).
  std::optional<std::vector<uint8_t>> ReadWhole(std::string_view name, size_t max_bytes,
                                                std::error_code& ec) const;
  // Replaces (or makes) a file only once the new contents are complete: a new file beside
  // it, flushed and renamed over it. It keeps the permission bits of the regular file it
  // replaces, else takes `mode`.
  bool WriteReplacing(std::string_view name, const void* data, size_t size, mode_t mode,
                      std::error_code& ec) const;

  // Renames an entry (whatever it is: a link moves as itself) into `to_dir`, replacing a
  // file of the new name.
  bool Rename(std::string_view from, const TSafeDir& to_dir, std::string_view to,
              std::error_code& ec) const;
  // Removes a file or a link (the link itself). A missing entry is success; a directory is
  // refused (EISDIR).
  bool Remove(std::string_view name, std::error_code& ec) const;
  // Removes an entry of any kind and, for a directory, everything below it. Links are
  // removed, never followed; a directory on another file system is not entered (EXDEV).
  // A missing entry is success.
  bool RemoveTree(std::string_view name, std::error_code& ec) const;
  // Flushes the directory's entries to disk.
  bool Sync(std::error_code& ec) const;
  // The permission bits, owner and device of the directory itself.
  bool Stat(struct stat& st, std::error_code& ec) const;

 private:
  TSafeDir(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void Close();

  int fd_ = -1;
  std::string path_;
};

// Whether `name` is one entry name: not empty, no '/', not "." or "..".
bool IsPlainName(std::string_view name);

// The same for one path: its directory opened as TSafeDir::Open does, its last component
// reached relative to it.
File OpenFileNoFollow(const std::string& path, std::error_code& ec);
File OpenFileReadWriteNoFollow(const std::string& path, std::error_code& ec);
File CreateFileFresh(const std::string& path, mode_t mode, std::error_code& ec);
bool RemoveEntry(const std::string& path, std::error_code& ec);
bool RenameEntry(const std::string& from, const std::string& to, std::error_code& ec);
std::optional<std::vector<uint8_t>> ReadWholeFileNoFollow(const std::string& path,
                                                          std::error_code& ec,
                                                          size_t max_bytes = 256u << 20);
bool WriteFileReplacingNoFollow(const std::string& path, const void* data, size_t size,
                                std::error_code& ec, mode_t mode = 0644);

// The same for a path whose directories are reached as it says (links included: the path
// is the administrator's choice), only its last component is never followed: a link there
// is refused, a pipe or a device too, and a file is created afresh after whatever file or
// link had its name is removed.
File OpenEntryRead(const std::string& path, std::error_code& ec);
File OpenEntryReadWrite(const std::string& path, std::error_code& ec);
File CreateEntryAfresh(const std::string& path, mode_t mode, std::error_code& ec);
std::optional<std::vector<uint8_t>> ReadWholeEntry(const std::string& path, std::error_code& ec,
                                                   size_t max_bytes = 256u << 20);

// A directory fit to hold this user's own files (the program directory, the work
// directory): made with `mode` (and its missing parents) when it is not there; otherwise it
// must be a directory, not a link, owned by this user and writable by no other account.
// With `narrow`, a directory of ours with wider permission bits than `mode` gets `mode`.
bool EnsurePrivateDirectory(const std::string& path, mode_t mode, std::error_code& ec,
                            bool narrow = false);

// A file holding a secret (a password): a regular file (a link to one is followed, as ssh
// does for its keys) owned by this user or by root, that no other account may read or write;
// at most max_bytes. Refused otherwise, with the reason.
std::optional<std::string> ReadPrivateFile(const std::string& path, size_t max_bytes,
                                           std::error_code& ec);

}  // namespace orv::platform
