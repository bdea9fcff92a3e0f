#pragma once
// The printing facility of every list window: a paged, right-to-left report on A4 (page
// header with the title, column titles repeated on every page, one row per record, a footer
// with the page number), shown in a print preview from which the administrator prints, or
// written to a PDF file. The same page code prints other sheets too (PaintPages).

#include <QString>

#include <functional>
#include <string>

#include "ui/report.h"

class QFont;
class QPagedPaintDevice;
class QPainter;
class QTableView;
class QWidget;

namespace orv {

// The print parameters for a grid: its visible and hidden columns (title, width, alignment
// from the model's TextAlignmentRole) in the grid's order, and every row of its model as
// display texts. The defaults of the other fields as TReportBasicParams gives them.
TReportBasicParams ReportParamsFromView(const QTableView& view);

// Draws the report on a device set up for it (A4, 10 mm margins), page after page.
void PaintReport(TReportKind kind, const TReportBasicParams& params, QPainter& painter,
                 QPagedPaintDevice& device);

// The report's base font (10 points) in the program's faces.
QFont ReportFont();

// Shows the report in a print preview owned by `owner` and returns when the preview closes.
void PreviewReport(TReportKind kind, const TReportBasicParams& params, QWidget* owner);

// Writes the report to a PDF file; false with `error` set when the file cannot be written.
bool WriteReportPdf(TReportKind kind, const TReportBasicParams& params, const QString& path,
                    std::string& error);

// A sheet of pages drawn by the caller: `paint` draws page `page` (0-based) with the painter
// on the device (A4, 10 mm margins, the painter's units the device's pixels) and returns
// true when another page follows.
using TPagePainter = std::function<bool(QPainter& painter, QPagedPaintDevice& device, int page)>;
void PreviewPages(const QString& title, const TPagePainter& paint, QWidget* owner);
bool WritePagesPdf(const QString& title, const TPagePainter& paint, const QString& path,
                   std::string& error);

}  // namespace orv
