#pragma once
// The local-machine registry: keys holding named string values, kept in one text file.
//
// The file is UTF-8 text, one item a line:
//   ; a comment (also "#")
//   [software\microsoft\windows\currentversion\app paths\quellar32.exe]
//   @=/opt/quellar/quellar32.exe
//   Path=/opt/quellar
// A line in brackets opens a key (a backslash-separated path under the hive); "name=value"
// lines below it are its values, "@" names the key's default value. A value runs from the
// first '=' to the end of the line, verbatim; a value name cannot contain '='. Key paths and
// value names are compared without regard to ASCII case. Blank lines are allowed; any other
// line makes the file damaged, and a damaged file is neither read nor rewritten.
//
// The file is named by the environment variable ORVANE_REGISTRY, or else is
// /etc/orvane/registry. Writes replace the file only once its new contents are complete.
// Nothing here throws.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orv::platform {

enum class RegistryError {
  kDamaged = 1,  // a line that is neither a key, a value, a comment nor blank
  kNoKey,        // the key is not in the file
  kNoValue,      // the key has no value of that name
  kBadName,      // an empty key path, or a key/value name/value that cannot be stored
};
const std::error_category& RegistryCategory();
std::error_code make_error_code(RegistryError e);

// The path of the local-machine registry file.
std::string MachineRegistryFile();

// Reads one value of a key from a registry file; value_name "" (or "@") is the default
// value. On failure returns nullopt and sets ec: a file error (ENOENT when there is no
// file) or a RegistryError.
std::optional<std::string> ReadRegistryValue(const std::string& file, std::string_view key,
                                             std::string_view value_name, std::error_code& ec);

// Sets one value of a key, creating the file, its directory and the key when missing.
// Comments, other keys and other values stay as they are.
bool WriteRegistryValue(const std::string& file, std::string_view key, std::string_view value_name,
                        std::string_view value, std::error_code& ec);

// Removes one value; a missing file, key or value is success (nothing to remove).
bool DeleteRegistryValue(const std::string& file, std::string_view key, std::string_view value_name,
                         std::error_code& ec);

// The same on the local-machine registry file.
std::optional<std::string> ReadMachineValue(std::string_view key, std::string_view value_name,
                                            std::error_code& ec);
bool WriteMachineValue(std::string_view key, std::string_view value_name, std::string_view value,
                       std::error_code& ec);
bool DeleteMachineValue(std::string_view key, std::string_view value_name, std::error_code& ec);

}  // namespace orv::platform

template <>
struct std::is_error_code_enum<orv::platform::RegistryError> : std::true_type {};
