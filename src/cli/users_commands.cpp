#include "cli/cli.h"

namespace orv::cli {

std::vector<TCliCommand> UserCommands() { return {}; }

}  // namespace orv::cli
