#include "screenshots/shots.h"

namespace orv {

void ShootMasterFileWindows(TShots&) {}

}  // namespace orv
