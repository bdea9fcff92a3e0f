#include "screenshots/shots.h"

namespace orv {

void ShootDatabaseWindows(TShots&) {}

}  // namespace orv
