#pragma once
// Directory listings and the random source of probe files.

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace orv::platform {

struct DirEntry {
  std::string name;
  bool is_directory = false;
  bool is_regular = false;  // a regular file (a link to one counts; see is_link)
  bool is_link = false;
  bool hidden = false;      // the name starts with '.'
};

// The entries of a directory other than "." and "..", in the order the file system gives
// them. Fails (with ec) when the directory cannot be opened or read.
bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries, std::error_code& ec);

// The absolute form of a path, "." and ".." resolved lexically (links are not followed).
std::string AbsolutePath(const std::string& path);

// A number from 0 to bound - 1 drawn from the system's random source.
uint32_t RandomBelow(uint32_t bound);

}  // namespace orv::platform
