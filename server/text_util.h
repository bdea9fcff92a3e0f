#pragma once
// Small helpers for the byte-string texts that clients send.

#include <string>
#include <string_view>

#include "text/cp1256.h"
#include "text/wire_paths.h"

namespace orv::srv {

// A path of this file system (UTF-8 names) as it travels: code page 1256. A character the
// code page has no byte for goes as "?".
inline std::string PathToWire(std::string_view local) {
  return LocalPathToWire(local).value_or(Utf8ToCp1256(local));
}

// Compares ASCII letters without regard to case; every other byte must be equal.
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

constexpr char kAdministrator[] = "ADMINISTRATOR";

inline bool IsAdministratorName(std::string_view name) {
  return EqualsIgnoreCase(name, kAdministrator);
}

inline std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// True when the text holds nothing but spaces.
inline bool IsBlank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace orv::srv
