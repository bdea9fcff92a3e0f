#include "screenshots/shots.h"

namespace orv {

void ShootLabelWindows(TShots&) {}

}  // namespace orv
