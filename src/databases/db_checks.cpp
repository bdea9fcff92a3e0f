#include "databases/db_checks.h"

namespace orv {

// First cut: the interface; the checks land next.
TPathState CheckDefinitionPath(std::string&) { return TPathState::kMissing; }
std::optional<uint16_t> WriteProbe(const std::string&) { return std::nullopt; }
bool ActivityCheck(uint16_t) { return false; }
bool ConfirmInUse(const TInUseCounts&, TInUseQuestion) { return false; }
std::vector<TDatabaseRow> ReadDatabaseRows() { return {}; }

}  // namespace orv
