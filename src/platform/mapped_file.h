#pragma once
// A file mapped into memory for reading, for walking a large file without copying it.
//
// A mapped file that another program cuts short while it is read would end the process with
// SIGBUS. Here such a read gives zero bytes instead: the pages past the new end are replaced
// by empty ones and Shrank() turns true, so the reader can report the file as unreadable.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "platform/files.h"

namespace orv::platform {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first `size` bytes of the open file (size > 0); false with ec when it cannot.
  bool Map(const File& file, uint64_t size, std::error_code& ec);
  void Unmap();

  bool IsMapped() const { return data_ != nullptr; }
  const uint8_t* Data() const { return data_; }
  uint64_t Size() const { return size_; }
  // Whether a read fell past the end of a file cut short since it was mapped.
  bool Shrank() const;

 private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  int slot_ = -1;
};

}  // namespace orv::platform
