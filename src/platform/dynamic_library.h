#pragma once
// Dynamic libraries loaded by path, their exported symbols looked up by name.
// Nothing here throws.

#include <string>

namespace orv::platform {

// One loaded library, freed by the destructor or by Free().
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
  }
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary() { Free(); }

  // Loads the library at path, resolving all its references now. The library is always
  // taken from that path: a name without a directory means the current directory and is
  // never searched for along the system's library paths. On failure the result is not
  // loaded and *error (when given) holds the loader's explanation.
  static DynamicLibrary Load(const std::string& path, std::string* error = nullptr);

  bool IsLoaded() const { return handle_ != nullptr; }

  // The address of an exported symbol, or nullptr when the library does not export it.
  void* Symbol(const char* name) const;

  // Releases the library; the addresses looked up in it are no longer valid.
  void Free();

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// The full path of the running program's executable file ("" when the system cannot tell).
std::string ModuleFileName();

}  // namespace orv::platform
