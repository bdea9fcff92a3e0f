// quellar32.exe: the stand-in archiver's main executable. Its installed path, registered
// under the App Paths key of the local-machine registry, is how the launchers find the
// archiver's install directory.
//
//   quellar32.exe --register     registers this executable's path
//   quellar32.exe --unregister   removes the registration
#include <cstdio>
#include <string>
#include <system_error>

#include "launcher/launcher.h"
#include "platform/dynamic_library.h"
#include "platform/registry.h"

int main(int argc, char** argv) {
  using namespace orv;
  const std::string command = argc == 2 ? argv[1] : "";
  std::error_code ec;
  if (command == "--register") {
    const std::string self = platform::ModuleFileName();
    if (self.empty()) {
      std::fputs("quellar32: cannot tell where this program is\n", stderr);
      return 1;
    }
    if (!platform::WriteMachineValue(launcher::kAppPathsKey, "", self, ec)) {
      std::fprintf(stderr, "quellar32: cannot register in %s: %s\n",
                   platform::MachineRegistryFile().c_str(), ec.message().c_str());
      return 1;
    }
    std::printf("registered %s in %s\n", self.c_str(), platform::MachineRegistryFile().c_str());
    return 0;
  }
  if (command == "--unregister") {
    if (!platform::DeleteMachineValue(launcher::kAppPathsKey, "", ec)) {
      std::fprintf(stderr, "quellar32: cannot unregister in %s: %s\n",
                   platform::MachineRegistryFile().c_str(), ec.message().c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 1) {
    std::puts(
        "Quellar archiver: use qlzip to create zip archives and qlunzip to test or extract them.");
    return 0;
  }
  std::fputs("usage: quellar32.exe [--register | --unregister]\n", stderr);
  return 1;
}
