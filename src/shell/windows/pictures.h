#pragma once
// The program's pictures: the splash picture (also the main window's background), drawn in
// code, and the status panel's icons.

#include <QPixmap>

namespace orv {

// 499 by 240 on a transparent background.
QPixmap SplashPicture();
// 16 by 16: a server connected / not connected, a database open / not open.
QPixmap ServerIcon(bool connected);
QPixmap DatabaseIcon(bool active);

}  // namespace orv
