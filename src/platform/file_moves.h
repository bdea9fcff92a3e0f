#pragma once
// Moving files into place and copying their bytes: what a backup set and a restore need to
// replace files only once the new ones are complete.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace orv::platform {

// Renames `from` to `to` (replacing `to` when it exists; both on one file system).
bool MoveFile(const std::string& from, const std::string& to, std::error_code& ec);


// Flushes everything written to the file system that holds `path` to disk.
bool SyncFileSystem(const std::string& path, std::error_code& ec);

// A file's modification time (seconds since 1970), and setting it.
std::optional<int64_t> ModificationTime(const std::string& path, std::error_code& ec);
bool SetModificationTime(const std::string& path, int64_t seconds, std::error_code& ec);

// Copies `size` bytes from `in` at `in_offset` to the end of what was written to `out` at
// `out_offset`, in the kernel where it can. False with ec on a read or write failure (a
// source shorter than `size` is EIO).
bool CopyFileRange(const File& in, uint64_t in_offset, File& out, uint64_t out_offset,
                   uint64_t size, std::error_code& ec);

// Removing a directory tree: TSafeDir::RemoveTree (platform/safe_dir.h), which never crosses
// a link.

}  // namespace orv::platform
