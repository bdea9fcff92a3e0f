/*
 * Wraps allocation and file access for callers that expect null on failure and small numeric I/O
 * results instead of exceptions.
 */
#include "text/file_helpers.h"

#include <cerrno>
#include <new>

namespace orv {

std::unique_ptr<uint8_t[]> GetMemOrNil(int64_t size) {
  // Sizes of zero or less give null; nothrow new gives null when memory runs out.
  if (size <= 0) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

std::unique_ptr<std::string> NewShortStr(std::string_view text) {
  if (text.empty()) return nullptr;
  try {
    // A 300-byte text keeps only bytes 0 to 254.
    return std::make_unique<std::string>(text.substr(0, 255));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void DisposeShortStr(std::unique_ptr<std::string>& block) { block.reset(); }

int IOResultOf(const std::error_code& ec) {
  if (!ec) return 0;
  switch (ec.value()) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    case EBUSY:
    case ETXTBSY:
      return 32;
    default:
      // Unlisted errors are offset past the fixed numbers: value 28 gives 1028.
      return 1000 + ec.value();
  }
}

int ResetWithMode(platform::File& file, const std::string& path, int open_mode) {
  if (platform::DirectoryExists(path)) return 5;  // a folder is no file to open
  std::error_code ec;
  // Read-only only when the low two bits are zero; write and read-write both open read-write.
  file = (open_mode & 0x3) == fmOpenRead ? platform::File::OpenRead(path, ec)
                                         : platform::File::OpenReadWrite(path, ec);
  // An open that reports no error but leaves the file closed still fails.
  if (!ec && !file.IsOpen()) ec = std::make_error_code(std::errc::io_error);
  return IOResultOf(ec);
}

bool CanCreateFile(const std::string& path) {
  std::error_code ec;
  platform::File f = platform::File::Create(path, ec);
  return !ec && f.IsOpen();
}

std::string GetExeDir() {
  std::string dir = platform::ExecutableDirectory();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string ShortPathName(std::string_view path) { return std::string(path.substr(0, 255)); }

}  // namespace orv
