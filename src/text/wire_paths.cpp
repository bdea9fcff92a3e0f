/*
 * Maps paths between wire bytes in code page 1256 and local UTF-8 names. WirePathToLocal keeps the
 * plain conversion when it can, and otherwise rebuilds the path part by part from directory
 * listings. LocalPathToWire refuses the whole path at its first unmappable character.
 */
#include "text/wire_paths.h"

#include <vector>

#include "platform/directory.h"
#include "platform/files.h"
#include "text/cp1256.h"
#include "text/unicode_cnv.h"
#include "text/utf.h"

namespace orv {
namespace {

bool Exists(const std::string& path) {
  return platform::FileExists(path) || platform::DirectoryExists(path);
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string WirePathToLocal(std::string_view wire, std::string_view base) {
  std::string local;
  // A wire path starting with '/' ignores base; an empty wire path still gets base.
  if (!base.empty() && (wire.empty() || wire.front() != '/')) {
    local = base;
    if (local.back() != '/') local += '/';
  }
  std::string plain = local + Cp1256ToUtf8(wire);
  // An ASCII path, or one whose plain form exists, is returned without listing any directory.
  if (IsAscii(wire) || Exists(plain)) return plain;
  // '/' is the same byte in both forms, so the parts of the wire path and of the plain
  // conversion line up.
  size_t at = 0;
  while (at <= wire.size()) {
    size_t end = wire.find('/', at);
    if (end == std::string_view::npos) end = wire.size();
    const std::string_view part = wire.substr(at, end - at);
    if (!part.empty()) {
      std::string name = Cp1256ToUtf8(part);
      if (!IsAscii(part) && !Exists(local + name)) {
        std::vector<platform::DirEntry> entries;
        std::error_code ec;
        // A directory that cannot be listed ends the search with the plain conversion, not a
        // partial path.
        if (!platform::ListDirectory(local.empty() ? "." : local, entries, ec)) return plain;
        const std::string* found = nullptr;
        for (const platform::DirEntry& e : entries) {
          if (Utf8ToCp1256(e.name) != part) continue;
          if (found) return plain;  // two names travel alike: neither is chosen
          found = &e.name;
        }
        if (!found) return plain;
        name = *found;
      }
      local += name;
    }
    // Separators are copied where the wire had them, so doubled or trailing slashes stay as they
    // are.
    if (end < wire.size()) local += '/';
    at = end + 1;
  }
  return local;
}

std::optional<std::string> LocalPathToWire(std::string_view local, std::string* lacking) {
  const std::u16string wide = TUnicodeCnv::UTF8StrToUnicode(local);
  std::string wire;
  wire.reserve(wide.size());
  for (size_t i = 0; i < wide.size();) {
    const size_t first = i;
    // Ill-formed UTF-8 arrives as U+FFFD, and non-strict NextCodePoint never gives nullopt, so
    // dereferencing its result is sound.
    const uint32_t cp = *NextCodePoint(wide, i, false);
    const uint8_t b = cp < 0x10000 ? UnicodeCharToCp1256(static_cast<char16_t>(cp)) : '?';
    // '?' marks a character without a byte unless the character is itself '?'. Code points above
    // U+FFFF always take '?' and are refused.
    if (b == '?' && cp != '?') {
      // A surrogate pair is reported whole, as one UTF-8 character.
      if (lacking) *lacking = Utf16ToUtf8(wide.substr(first, i - first));
      return std::nullopt;
    }
    wire.push_back(static_cast<char>(b));
  }
  return wire;
}

}  // namespace orv
