// qlzip and qlunzip: one source, built twice with the tool name given by
// ORV_LAUNCHER_TOOL.
#include "launcher/launcher.h"

#ifndef ORV_LAUNCHER_TOOL
#error "ORV_LAUNCHER_TOOL names the tool: qlzip or qlunzip"
#endif

#define ORV_LAUNCHER_STR(x) #x
#define ORV_LAUNCHER_XSTR(x) ORV_LAUNCHER_STR(x)

namespace {
constexpr char16_t kToolName[] = u"" ORV_LAUNCHER_XSTR(ORV_LAUNCHER_TOOL);
}  // namespace

int main() { return orv::launcher::RunLauncher(kToolName); }
