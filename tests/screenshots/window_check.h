#pragma once
// What a user would see as unfinished in a window, looked at as the pictures are taken
// (orvane_screenshots --check):
//   - a window that does not read right to left;
//   - a label or button that cuts its text;
//   - Tab not in reading order (down the window, along a row from right to left);
//   - a dialog with a confirming button that Enter does not press;
//   - Persian text not at the reading start of its cell or box;
//   - a header overlapping the row numbers, row numbers squeezed, controls overlapping;
//   - a grid leaving a wide empty strip beside its columns;
//   - a tool button that shows only an icon and has no tooltip;
//   - an English system error text in a Persian window.

#include <QStringList>
#include <QWidget>

namespace orv::test {

struct TCheckCounts {
  int windows = 0;
  int texts = 0;
};

QStringList WindowFindings(QWidget* window, TCheckCounts* counts = nullptr);

}  // namespace orv::test
