#include "ui/report.h"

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
  std::vector<TReportCell> cells;
  int x = page_width - params.margin - 50;
  for (size_t i = 0; i < params.columns.size(); ++i) {
    const TReportColumn& c = params.columns[i];
    if (!c.visible) continue;
    x -= c.width;
    cells.push_back({static_cast<int>(i), x, c.width, MirrorAlign(c.align),
                     MirrorAlign(c.title_align)});
  }
  return cells;
}

}  // namespace orv
