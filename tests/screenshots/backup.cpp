#include "screenshots/shots.h"

namespace orv {

void ShootBackupWindows(TShots&) {}

}  // namespace orv
