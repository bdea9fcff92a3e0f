#pragma once
// The text of an input/output error as the administrator sees it: "I/O error N" and the
// system's description.

#include <string>
#include <system_error>

namespace orv {

// A file or directory refused as unsafe (platform/safe_dir.h) gets the reason in words
// instead of a number.
std::string IOErrorText(const std::error_code& ec);

// Why a file or a directory was refused as unsafe (a link, a pipe, another account's
// directory...); "" for any other error.
std::string SafetyReasonText(const std::error_code& ec);
// A path that is not used, and why: the path (between left-to-right marks) and the reason,
// the unsafe ones in words, any other error as IOErrorText gives it.
std::string RefusedPathText(const std::string& path, const std::error_code& ec);

}  // namespace orv
