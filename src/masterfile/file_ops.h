#pragma once
// The file operations by which a reorganization changes a database directory. The workflow
// calls them through this interface so that a test can make any one of them fail (or stop
// the program there) and see what the directory is left with.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace orv::master {

class TFileOps {
 public:
  virtual ~TFileOps() = default;
  // Creates or truncates a file for reading and writing.
  virtual platform::File Create(const std::string& path, std::error_code& ec);
  virtual platform::File OpenReadWrite(const std::string& path, std::error_code& ec);
  virtual bool Write(platform::File& file, uint64_t offset, const void* data, size_t n,
                     std::error_code& ec);
  virtual bool Sync(platform::File& file, std::error_code& ec);
  // Renames, replacing `to` when it exists.
  virtual bool Rename(const std::string& from, const std::string& to, std::error_code& ec);
  // Removes a file; a missing file is success.
  virtual bool Remove(const std::string& path, std::error_code& ec);
  virtual bool SyncDirectory(const std::string& dir, std::error_code& ec);
  // Writes a whole small file so that it is either there complete or not at all.
  virtual bool WriteWhole(const std::string& path, const std::string& text, std::error_code& ec);
  virtual bool Exists(const std::string& path);
  // Size of a file, -1 when it cannot be had.
  virtual long long FileSize(const std::string& path);
};

// The operations as the system does them.
TFileOps& SystemFileOps();

}  // namespace orv::master
