#pragma once
// What every fuzz target shares: a user interface and a diagnostic reporter that say
// nothing, a scratch directory of the process's own, the input written to a file for the
// readers that take a path, and seeds made by the program's own encoders.
//
// Seeds: when the environment names a directory in ORVANE_FUZZ_SEEDS, a target's
// LLVMFuzzerInitialize writes its seeds there (scripts/fuzz does this before a first run).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::fuzz {

// Installs the quiet interface and reporter (once; later calls do nothing).
void Quiet();

// A fresh directory for this process, removed at exit. Ends with '/'.
const std::string& ScratchDir();

// ScratchDir() + name + '/', created. Ends with '/'.
std::string ScratchSubdir(std::string_view name);

// Writes the bytes to ScratchDir() + name (replacing it) and returns the path.
std::string WriteInput(std::string_view name, const uint8_t* data, size_t size);
std::string WriteInput(std::string_view name, std::string_view bytes);

// Whether seeds are asked for, and writing one of them (name: a short file name).
bool WantSeeds();
void WriteSeed(std::string_view name, const void* bytes, size_t size);
inline void WriteSeed(std::string_view name, const std::vector<uint8_t>& bytes) {
  WriteSeed(name, bytes.data(), bytes.size());
}
inline void WriteSeed(std::string_view name, std::string_view bytes) {
  WriteSeed(name, bytes.data(), bytes.size());
}

// Takes bytes off the front of an input; reads past its end give zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint32_t Long() { return uint32_t{Word()} | (uint32_t{Word()} << 16); }
  std::string_view Rest() {
    std::string_view r(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
    pos_ = size_;
    return r;
  }
  size_t Remaining() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace orv::fuzz
