#include "cli/cli.h"

namespace orv::cli {

std::vector<TCliCommand> ImportCommands() { return {}; }

}  // namespace orv::cli
