#include "ui/report.h"

#include <algorithm>
#include <cstdint>

namespace orv {

TReportAlign MirrorAlign(TReportAlign align) {
  switch (align) {
    case TReportAlign::kLeft:
      return TReportAlign::kRight;
    case TReportAlign::kRight:
      return TReportAlign::kLeft;
    case TReportAlign::kCenter:
      break;
  }
  return TReportAlign::kCenter;
}

std::vector<TReportCell> LayOutReportColumns(const TReportBasicParams& params, int page_width) {
  const int start = page_width - params.margin - 50;
  const int room = std::max(start, 0);
  int64_t total = 0;
  for (const TReportColumn& c : params.columns) {
    if (c.visible) total += std::max(c.width, 0);
  }
  std::vector<TReportCell> cells;
  int x = start;
  int64_t taken = 0;  // of the screen's widths, the columns laid out so far
  for (size_t i = 0; i < params.columns.size(); ++i) {
    const TReportColumn& c = params.columns[i];
    if (!c.visible) continue;
    int width = std::max(c.width, 0);
    if (total > room) {
      // Narrowed in proportion: each column's left edge is where the screen's widths up to
      // it fall on the room, so the rounding never adds up past the band's left edge.
      taken += width;
      const auto left = static_cast<int>(start - taken * room / total);
      width = x - left;
    }
    x -= width;
    cells.push_back({static_cast<int>(i), x, width, MirrorAlign(c.align),
                     MirrorAlign(c.title_align)});
  }
  return cells;
}

}  // namespace orv
