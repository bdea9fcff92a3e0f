#include "screenshots/shots.h"

namespace orv {

void ShootImportWindows(TShots&) {}

}  // namespace orv
