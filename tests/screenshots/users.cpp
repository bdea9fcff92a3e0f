#include "screenshots/shots.h"

namespace orv {

void ShootUserWindows(TShots&) {}

}  // namespace orv
