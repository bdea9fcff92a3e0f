/*
 * Splits a layout into A4 test sheets and builds the texts printed on them. LayOutTestSheet finds
 * the lowest point reached by the page height or by any rectangle and turns it into a sheet count.
 * For each sheet it then keeps the rectangles that overlap it, shifted up by the sheet's top, and
 * places the page-height mark on the sheet where the page ends.
 */
#include "labels/label_sheet.h"

#include <algorithm>
#include <cmath>

#include "labels/label_grid.h"
#include "labels/label_texts.h"
#include "text/display_text.h"

namespace orv {

TTestSheetLayout LayOutTestSheet(const TLabelLayout& layout) {
  TTestSheetLayout out;
  // Centimetres become millimetres here. The bottom starts at the page height, so a layout with no
  // rectangles still gets its sheets.
  double bottom = layout.PageHeight * 10.0;
  for (const TLabelRect& r : layout.Rects) {
    bottom = std::max(bottom, (static_cast<double>(r.StartY) + r.Height) * 10.0);
  }
  // A NaN or infinite measure returns a layout with no sheets.
  if (!std::isfinite(bottom)) return out;
  // A page of A4's height in the file's float (297.000008 mm) takes one sheet.
  double count = std::max(1.0, std::ceil(bottom / kSheetHeightMm - 1e-6));
  // Too many sheets returns no sheets at all, the case SheetTooTallText describes.
  if (count > kMaxTestSheets) return out;
  out.sheets.resize(static_cast<size_t>(count));
  for (size_t k = 0; k < out.sheets.size(); ++k) {
    TTestSheet& sheet = out.sheets[k];
    const double top = static_cast<double>(k) * kSheetHeightMm;
    const double end = top + kSheetHeightMm;
    for (size_t i = 0; i < layout.Rects.size(); ++i) {
      const TLabelRect& r = layout.Rects[i];
      double y = r.StartY * 10.0, h = r.Height * 10.0;
      // A rectangle crossing a sheet boundary appears on both sheets; on the later one its y is
      // negative.
      if (y + h < top || y > end) continue;
      sheet.rects.push_back({static_cast<int>(i) + 1, r.StartX * 10.0, y - top, r.Width * 10.0, h});
    }
    double mark = layout.PageHeight * 10.0;
    // A mark lying exactly on a boundary goes to the next sheet, except on the last sheet, which
    // keeps it. min caps the mark at the sheet's height.
    if (mark >= top && (mark < end || k + 1 == out.sheets.size())) {
      sheet.page_height_y = std::min(mark - top, kSheetHeightMm);
    }
  }
  for (const TLabelRect& r : layout.Rects) {
    // Counted once per rectangle, whichever sheets the rectangle falls on.
    if ((static_cast<double>(r.StartX) + r.Width) * 10.0 > kSheetWidthMm) ++out.outside;
  }
  return out;
}

std::string TestSheetCaption(const TLabelLayout& layout, int sheet, int sheets, int outside) {
  // The same '~' rule as the window's rows: stripped and converted from server text, otherwise
  // ANSI.
  std::string name = !layout.Name.empty() && layout.Name.front() == '~'
                         ? ServerTextToDisplay(std::string_view(layout.Name).substr(1))
                         : AnsiToDisplay(layout.Name);
  std::string text = name + " - " + "صفحه " + std::to_string(sheet) + " از " + std::to_string(sheets);
  if (outside > 0) {
    text += " - " + std::to_string(outside) + " برچسب از عرض کاغذ A4 بيرون ميزند.";
  }
  return text;
}

std::string PageHeightMarkText(const TLabelLayout& layout) {
  return std::string(labels::kLabelPageHeight) + " " + FormatLabelNumber(layout.PageHeight);
}

std::string_view SheetTooTallText() { return "اين فرم براي چاپ آزمايشي بيش از حد بلند است."; }

}  // namespace orv
