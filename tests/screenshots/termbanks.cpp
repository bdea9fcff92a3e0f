#include "screenshots/shots.h"

namespace orv {

void ShootTermBankWindows(TShots&) {}

}  // namespace orv
