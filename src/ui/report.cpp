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
  // A margin wider than the page leaves no room, rather than columns beyond the page.
  const int start = std::max(page_width - params.margin - 50, 0);
  std::vector<size_t> shown;
  int64_t total = 0;
  for (size_t i = 0; i < params.columns.size(); ++i) {
    if (!params.columns[i].visible) continue;
    shown.push_back(i);
    total += std::max(params.columns[i].width, 0);
  }
  std::vector<int> widths;
  for (size_t i : shown) widths.push_back(std::max(params.columns[i].width, 0));
  if (total > start) {
    // Too wide together: the columns narrower than their share of the room keep their width,
    // the wider ones share what is left equally (the widest narrowed the most).
    std::vector<size_t> order(widths.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return widths[x] < widths[y]; });
    int64_t left = start;
    size_t k = 0;
    for (; k < order.size(); ++k) {
      const int64_t share = left / static_cast<int64_t>(order.size() - k);
      if (widths[order[k]] > share) break;
      left -= widths[order[k]];
    }
    const auto capped = static_cast<int64_t>(order.size() - k);
    for (size_t j = k; j < order.size(); ++j) {
      // The remainder of the division goes a pixel at a time to the first of them.
      const int64_t extra = static_cast<int64_t>(j - k) < left % capped ? 1 : 0;
      widths[order[j]] = static_cast<int>(left / capped + extra);
    }
  }
  std::vector<TReportCell> cells;
  int x = start;
  for (size_t k = 0; k < shown.size(); ++k) {
    const TReportColumn& c = params.columns[shown[k]];
    x -= widths[k];
    cells.push_back({static_cast<int>(shown[k]), x, widths[k], MirrorAlign(c.align),
                     MirrorAlign(c.title_align)});
  }
  return cells;
}

}  // namespace orv
