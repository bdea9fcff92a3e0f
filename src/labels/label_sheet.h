#pragma once
// The test sheet of a layout: its rectangles at true size on A4 paper, each outlined and
// numbered, and the page height marked, so that the administrator can hold the printed
// sheet against real label stock. Measures here are millimetres from the paper's top-left
// corner (the layout's centimetres times ten). A page taller than A4 goes on as many sheets
// as it needs, each carrying the part of the page that falls on it.

#include <optional>
#include <string>
#include <vector>

#include "labels/label_file.h"

namespace orv {

constexpr double kSheetWidthMm = 210;
constexpr double kSheetHeightMm = 297;
// A layout whose page needs more sheets than this is not printed as a test sheet.
constexpr int kMaxTestSheets = 20;

struct TSheetRect {
  int number = 0;  // 1-based, the rectangle's place in the layout
  double x = 0, y = 0, width = 0, height = 0;  // mm on this sheet
};

struct TTestSheet {
  std::vector<TSheetRect> rects;
  std::optional<double> page_height_y;  // mm on this sheet, when the page ends on it
};

struct TTestSheetLayout {
  std::vector<TTestSheet> sheets;
  int outside = 0;  // rectangles reaching beyond the paper's right edge, cut there
};

// The sheets of a layout; empty when it would need more than kMaxTestSheets.
TTestSheetLayout LayOutTestSheet(const TLabelLayout& layout);

// The caption printed at the foot of each sheet: the layout's name (for display), the
// sheet's number and, when some rectangles are cut off, a note saying how many.
std::string TestSheetCaption(const TLabelLayout& layout, int sheet, int sheets, int outside);
// The text beside the page-height mark: "ارتفاع صفحه : " and the height.
std::string PageHeightMarkText(const TLabelLayout& layout);
// "اين فرم براي چاپ آزمايشي بيش از حد بلند است." (more than kMaxTestSheets sheets).
std::string_view SheetTooTallText();

}  // namespace orv
