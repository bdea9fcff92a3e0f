#pragma once
// The test sheet of a layout through the printing facility: every rectangle outlined and
// numbered at true size on A4, the page height marked; in the paper's margins, off the
// labels, a 10 cm scale bar to check that the printer kept the size and a caption naming
// the layout. Shown in a print preview or written to a PDF file.

#include <QString>

#include <string>

#include "labels/label_file.h"
#include "ui/windows/grid_report.h"

class QWidget;

namespace orv {

// The facility's page painter for the sheets of a layout (see labels/label_sheet.h).
TPagePainter LabelSheetPainter(const TLabelLayout& layout);

// The preview; a layout too tall for a test sheet is refused with a message (EAbort).
void PreviewLabelSheet(const TLabelLayout& layout, QWidget* owner);
// The PDF; false with `error` set when the layout is too tall or the file cannot be written.
bool WriteLabelSheetPdf(const TLabelLayout& layout, const QString& path, std::string& error);

}  // namespace orv
