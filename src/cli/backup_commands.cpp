#include "cli/cli.h"

namespace orv::cli {

std::vector<TCliCommand> BackupCommands() { return {}; }

}  // namespace orv::cli
