#pragma once
// The members of an archive that the compressor wrote (a standard ZIP archive), read in
// place without unpacking it: what a restore's dry run would put where.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::backup {

struct TArchiveMember {
  std::string name;
  uint64_t size = 0;
};

// Every member's name and size, in the archive's order; nullopt when the archive cannot be
// read through or holds more than `limit` members.
std::optional<std::vector<TArchiveMember>> ListArchiveMembers(const std::string& path,
                                                              size_t limit = 65536);

// The bytes of the member named `name` (exactly, or else ignoring ASCII case); nullopt when
// there is none, it cannot be read, or it is larger than `max_size`.
std::optional<std::vector<uint8_t>> ReadArchiveMember(const std::string& path,
                                                      std::string_view name, size_t max_size);

}  // namespace orv::backup
