// libFuzzer entry point: bytes as one archive of a backup set, read as a restore reads it
// before anything is unpacked (its central directory: member names, kinds and declared
// sizes), against the group of the definitions and the group of PRNDEF. No crash, no read
// past the bytes, no unbounded allocation; an archive that passes declares its sizes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "backup/archive_members.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::backup;
  static const int fd = ::memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::vector<TFileGroup> groups = FileGroups(kFullBackup);
  for (const TFileGroup& g : {groups[0], groups[3]}) {
    const TArchiveMembers m = ReadArchiveMembers(fd, g);
    if (m.ok && (m.members == 0 || m.members > kMaxMembers)) std::abort();
  }
  return 0;
}
