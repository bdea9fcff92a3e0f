#pragma once
// Paths between the client and the server. On the wire a path travels in code page 1256; the
// file systems name their files in UTF-8. A few characters the Persian keyboard types have no
// byte of their own in the code page and travel as their nearest one (the Persian yeh as the
// Arabic yeh, the Persian digits as ASCII digits), so a path read from the wire names the file
// whose name is written so, not only the file of the plain conversion. A character the code
// page cannot write at all cannot travel: such a path is refused before it is sent.

#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The local path a path read from the wire names: the plain conversion when something exists
// there, else, directory by directory, the one entry whose name travels as that part of the
// path. The plain conversion when no such file is there (or when two entries would fit). A
// relative path is taken from `base` (a local directory) when one is given.
std::string WirePathToLocal(std::string_view wire, std::string_view base = {});

// A local path (UTF-8) as it travels; nullopt when one of its characters has no byte in the
// code page (`lacking` then holds the first such character, UTF-8). Ill-formed UTF-8 counts
// as such a character.
std::optional<std::string> LocalPathToWire(std::string_view local, std::string* lacking = nullptr);

}  // namespace orv
