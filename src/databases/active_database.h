#pragma once
// The active database: taking a database for administration on the server (its definition
// path proven with the probe file, the administrator told about work in progress and, when
// agreed, that work stopped) and releasing it. The dispatcher keeps the open database's id,
// definition path and parent flag (OpenDBID, OpenDBPath, OpenDBIsParent) while it is open;
// OpenDBPath is the file system's path (UTF-8) with a trailing "/".

#include <cstdint>

namespace orv {

// Opens the database for administration; true when it is now the open database. Shows its
// own messages (errors are raised: the command is abandoned with EAbort after them).
bool OpenDatabaseForAdmin(int32_t id);
// Releases the database; true when the server released it (the open database is then
// cleared). An id of 0 gives false.
bool CloseDatabaseForAdmin(int32_t id);

}  // namespace orv
