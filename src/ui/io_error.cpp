#include "ui/io_error.h"

namespace orv {

std::string IOErrorText(const std::error_code& ec) {
  std::string text = "I/O error " + std::to_string(ec.value());
  std::string what = ec.message();
  if (!what.empty()) text += " (" + what + ")";
  return text;
}

}  // namespace orv
