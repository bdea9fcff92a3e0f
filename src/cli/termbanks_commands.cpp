#include "cli/cli.h"

namespace orv::cli {

std::vector<TCliCommand> TermBankCommands() { return {}; }

}  // namespace orv::cli
