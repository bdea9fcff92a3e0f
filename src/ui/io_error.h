#pragma once
// The text of an input/output error as the administrator sees it: "I/O error N" and the
// system's description.

#include <string>
#include <system_error>

namespace orv {

std::string IOErrorText(const std::error_code& ec);

}  // namespace orv
