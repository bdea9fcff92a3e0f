#include "cli/cli.h"

namespace orv::cli {

std::vector<TCliCommand> MasterFileCommands() { return {}; }

}  // namespace orv::cli
