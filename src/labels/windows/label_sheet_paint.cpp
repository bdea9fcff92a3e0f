#include "labels/windows/label_sheet_paint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <memory>

#include "labels/label_sheet.h"
#include "text/display_text.h"
#include "ui/messages.h"
#include "ui/windows/fonts.h"

namespace orv {
namespace {

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString LayoutTitle(const TLabelLayout& layout) {
  if (!layout.Name.empty() && layout.Name.front() == '~') {
    return FromUtf8(ServerTextToDisplay(std::string_view(layout.Name).substr(1)));
  }
  return FromUtf8(AnsiToDisplay(layout.Name));
}

// A font whose height is `mm` in the painter's units (millimetres) on a device of `dpi`.
QFont FontOfHeight(double mm, int dpi) {
  QFont font = PrintFont();
  font.setPointSizeF(mm * 72.0 / dpi);
  return font;
}

// Draws one sheet; the painter's units are millimetres from the paper's top-left corner.
void PaintSheet(QPainter& p, const TLabelLayout& layout, const TTestSheetLayout& all,
                size_t index, int dpi) {
  const TTestSheet& sheet = all.sheets[index];
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setBrush(Qt::NoBrush);

  // The rectangles, outlined, their numbers in their middles as large as they fit.
  QPen outline(Qt::black, 0.25);
  outline.setJoinStyle(Qt::MiterJoin);
  for (const TSheetRect& r : sheet.rects) {
    const QRectF box(r.x, r.y, r.width, r.height);
    p.setPen(outline);
    p.drawRect(box);
    const QString number = QString::number(r.number);
    // About 60% of the height, and the digits within 80% of the width.
    double size = std::min(r.height * 0.6, r.width * 0.8 / (0.6 * number.size()));
    size = std::clamp(size, 1.0, 12.0);
    p.setFont(FontOfHeight(size, dpi));
    p.setPen(Qt::darkBlue);
    p.drawText(box, Qt::AlignCenter, number);
  }

  const QFont small = FontOfHeight(2.8, dpi);
  p.setFont(small);
  const QFontMetricsF fm(small, p.device());

  // The page height: a dashed line across the paper, its value above it at the left.
  if (sheet.page_height_y) {
    const double y = *sheet.page_height_y;
    p.setPen(QPen(Qt::red, 0.3, Qt::DashLine));
    p.drawLine(QPointF(0, y), QPointF(kSheetWidthMm, y));
    const QString text = FromUtf8(PageHeightMarkText(layout));
    const QRectF where(12, y - 5.5, fm.horizontalAdvance(text) + 2, 4.5);
    p.fillRect(where, QColor(255, 255, 255, 220));
    p.drawText(where, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, text);
  }

  // In the paper's margins, off the labels: a 10 cm scale bar at the top (to check that the
  // printer kept the size) and the caption at the foot.
  p.setPen(QPen(Qt::black, 0.25));
  const double bar = 7;
  p.drawLine(QPointF(12, bar), QPointF(112, bar));
  for (int cm = 0; cm <= 10; ++cm) {
    const double x = 12 + cm * 10.0;
    p.drawLine(QPointF(x, bar), QPointF(x, bar - (cm % 5 == 0 ? 2.5 : 1.5)));
  }
  p.drawText(QRectF(114, bar - 3, 20, 4), Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("10 cm"));
  const QString caption = FromUtf8(TestSheetCaption(layout, static_cast<int>(index) + 1,
                                                    static_cast<int>(all.sheets.size()),
                                                    all.outside));
  // On a white ground: labels that reach into the margin stay under it.
  const double width = std::min(fm.horizontalAdvance(caption) + 2, kSheetWidthMm - 24);
  const QRectF foot(kSheetWidthMm - 12 - width, kSheetHeightMm - 8, width, 4.5);
  p.fillRect(foot, QColor(255, 255, 255, 220));
  p.setLayoutDirection(Qt::RightToLeft);
  p.drawText(foot, Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter, caption);
}

}  // namespace

TPagePainter LabelSheetPainter(const TLabelLayout& layout) {
  auto sheets = std::make_shared<const TTestSheetLayout>(LayOutTestSheet(layout));
  return [layout, sheets](QPainter& p, QPagedPaintDevice& device, int page) {
    if (page < 0 || static_cast<size_t>(page) >= sheets->sheets.size()) return false;
    // The facility's origin is the printable area's corner; the sheet measures from the
    // paper's corner, in millimetres.
    const int dpi = device.logicalDpiX();
    const QPageLayout layout_of_page = device.pageLayout();
    const QRect paint = layout_of_page.paintRectPixels(dpi);
    const double per_mm = dpi / 25.4;
    p.save();
    p.translate(-paint.left(), -paint.top());
    p.scale(per_mm, per_mm);
    PaintSheet(p, layout, *sheets, static_cast<size_t>(page), dpi);
    p.restore();
    return static_cast<size_t>(page) + 1 < sheets->sheets.size();
  };
}

void PreviewLabelSheet(const TLabelLayout& layout, QWidget* owner) {
  if (LayOutTestSheet(layout).sheets.empty()) ShowErrorAndAbort(SheetTooTallText());
  PreviewPages(LayoutTitle(layout), LabelSheetPainter(layout), owner);
}

bool WriteLabelSheetPdf(const TLabelLayout& layout, const QString& path, std::string& error) {
  if (LayOutTestSheet(layout).sheets.empty()) {
    error = std::string(SheetTooTallText());
    return false;
  }
  return WritePagesPdf(LayoutTitle(layout), LabelSheetPainter(layout), path, error);
}

}  // namespace orv
