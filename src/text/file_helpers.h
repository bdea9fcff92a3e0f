#pragma once
// Small memory and file helpers of the windows and workflows.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace orv {

// A new block of `size` bytes, or null for a size of 0 or less or when memory can't be had
// (the caller reports "Out of Memory." or abandons).
std::unique_ptr<uint8_t[]> GetMemOrNil(int64_t size);

// A copy of a short string (at most 255 bytes kept) in a block of its own; null for an empty
// string or when memory can't be had. DisposeShortStr frees it (nothing for null).
std::unique_ptr<std::string> NewShortStr(std::string_view text);
void DisposeShortStr(std::unique_ptr<std::string>& block);

// The program's I/O result numbers: 0 success, 2 file not found, 3 path not found, 4 too
// many open files, 5 access denied, 32 in use; any other failure 1000 + the system's error
// number.
int IOResultOf(const std::error_code& ec);

// Open modes (access in the low bits; sharing bits are accepted and not enforced).
constexpr int fmOpenRead = 0x0000;
constexpr int fmOpenWrite = 0x0001;
constexpr int fmOpenReadWrite = 0x0002;
constexpr int fmShareDenyWrite = 0x0020;
constexpr int fmShareDenyNone = 0x0040;

// Opens an existing file with the open mode into `file`; gives the I/O result (0 on
// success).
int ResetWithMode(platform::File& file, const std::string& path, int open_mode);
// Creates (or empties) the file and closes it; true when that gave no I/O error.
bool CanCreateFile(const std::string& path);
// The folder of the program file, without a trailing separator.
std::string GetExeDir();
// The short form of a path. Linux names have no short form: the path itself (at most 255
// bytes kept).
std::string ShortPathName(std::string_view path);

}  // namespace orv
