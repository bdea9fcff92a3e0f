#include "databases/active_database.h"

namespace orv {

// First cut: the interface; the procedures land next.
bool OpenDatabaseForAdmin(int32_t) { return false; }
bool CloseDatabaseForAdmin(int32_t) { return false; }

}  // namespace orv
