#pragma once
// What a list window hands to the printing facility: its columns (as the grid shows them),
// its rows as texts, a title and a few layout values. The facility (ui/windows/grid_report.h)
// turns it into a paged right-to-left report on A4 with a preview, or writes it to a PDF.
// The record knows nothing of the list it came from, so the console front end prints the
// same reports as the windows.

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

enum class TReportAlign : uint8_t { kLeft, kRight, kCenter };

struct TReportColumn {
  std::string field;  // the data set's field name
  std::string title;  // the column title (UTF-8)
  int width = 64;     // pixels, as on screen
  TReportAlign align = TReportAlign::kLeft;        // as on screen (mirrored when printed)
  TReportAlign title_align = TReportAlign::kLeft;  // as on screen (mirrored when printed)
  bool visible = true;  // a hidden column takes no room and prints nothing
};

// The report's kinds: the plain list, and the variant the database list prints with.
enum class TReportKind : uint8_t { kPlain, kDatabaseList };

// The print parameters, with their defaults.
struct TReportBasicParams {
  int row_height = 25;     // pixels
  int margin = 0;          // pixels kept free at the right before the first column
  std::string title;       // printed at the top of every page
  std::string subtitle;    // printed under the title
  std::vector<TReportColumn> columns;
  std::vector<std::vector<std::string>> rows;  // one text per column, in column order
  int header_height = 25;  // pixels
  uint32_t row_colour = 0xFFFFFF;     // RGB
  bool frame = true;                  // draw cell lines
  uint32_t header_colour = 0xC0C0C0;  // RGB (silver)
};

// A column's place on the printed band: its left edge from the band's left edge and its
// width, in pixels, and its alignment as printed.
struct TReportCell {
  int column = 0;  // index into TReportBasicParams::columns
  int left = 0;
  int width = 0;
  TReportAlign align = TReportAlign::kLeft;
  TReportAlign title_align = TReportAlign::kLeft;
};

// Lays the visible columns out from right to left: the first column's right edge stands at
// page_width - margin - 50, each further column to the left of the one before; alignments
// are mirrored (left <-> right, centre stays). The columns keep their widths from the screen
// when they fit between that edge and the band's left edge (0); wider together, the widest
// are narrowed to fit there (each column narrower than its share of the room keeps its
// width, the others share the rest equally; their texts wrap within their rows), so nothing
// runs off the page however the window's columns were widened.
std::vector<TReportCell> LayOutReportColumns(const TReportBasicParams& params, int page_width);

// Left and right alignment swapped.
TReportAlign MirrorAlign(TReportAlign align);

}  // namespace orv
