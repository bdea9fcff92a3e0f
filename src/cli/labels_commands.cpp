#include "cli/cli.h"

namespace orv::cli {

std::vector<TCliCommand> LabelCommands() { return {}; }

}  // namespace orv::cli
