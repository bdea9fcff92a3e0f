/*
 * Turns a table's columns and rows into paged A4 reports and sends them to a print preview or a
 * PDF file. ReportParamsFromView copies titles, widths, visibility, alignment and display text out
 * of a table model. TReportPainter measures each row's wrapped height, splits the rows into pages,
 * then draws the header, column titles, rows and footer page by page. Preview and WritePdf both
 * take a painting function, so reports and the caller-supplied page painters of PreviewPages and
 * WritePagesPdf share one page setup, one preview dialog with its PDF button, and one way of
 * writing files.
 */
#include "ui/windows/grid_report.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTableView>
#include <QTextLayout>
#include <QTextOption>
#include <QToolBar>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/files.h"
#include "text/bidi.h"
#include "ui/io_error.h"
#include "ui/output_check.h"
#include "ui/windows/fonts.h"
#include "ui/windows/icons.h"

namespace orv {
namespace {

// The report is laid out in screen pixels (96 to the inch) and drawn at the device's
// resolution.
constexpr double kScreenDpi = 96.0;
// Millimetres to report pixels: one millimetre is 96 / 25.4, about 3.78 pixels, so 10 * kMm is
// about 37.8 pixels.
constexpr double kMm = kScreenDpi / 25.4;

// Band heights (pixels).
struct TBands {
  double page_header;
  double title_band;
  double summary = 10 * kMm;
  double page_footer = 10 * kMm;
};

// Only the first two fields are given; summary and page_footer keep their 10 mm defaults. The
// database list gets a shorter page header and a taller title band than the other kinds.
TBands BandsFor(TReportKind kind) {
  if (kind == TReportKind::kDatabaseList) return {10 * kMm, 10 * kMm};
  return {18.5 * kMm, 4.8 * kMm};
}

// Reads the value as 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99; any top byte is
// ignored.
QColor Rgb(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// kCenter, and any value outside the listed ones, falls through to centring.
Qt::Alignment HorizontalFlag(TReportAlign a) {
  switch (a) {
    case TReportAlign::kLeft:
      return Qt::AlignLeft;
    case TReportAlign::kRight:
      return Qt::AlignRight;
    case TReportAlign::kCenter:
      break;
  }
  return Qt::AlignHCenter;
}

// The preview printer and the PDF writer both get this A4 portrait page with 10 mm margins, so
// their pages break alike.
void SetupPage(QPagedPaintDevice& device) {
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

// The text of a cell or a title as the page shows it: its left-to-right runs isolated.
QString PageText(const std::string& utf8) {
  const std::string shown = IsolateLeftToRightRuns(utf8);
  return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

QTextOption PageTextOption(const QString& text, Qt::Alignment align, bool wrap) {
  QTextOption option(align | Qt::AlignVCenter);
  // The paragraph direction comes from QString::isRightToLeft on the whole text, and vertical
  // centring is always added. Wrapping may break inside a word that does not fit on a line.
  option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  return option;
}

// Draws one report on the device, page after page. A row is as high as its highest cell's
// wrapped text needs (at least the row height), and so is the column-title row; rows go onto
// a page while they fit above the footer.
class TReportPainter {
 public:
  TReportPainter(TReportKind kind, const TReportBasicParams& params, QPainter& painter,
                 QPagedPaintDevice& device)
      : kind_(kind), params_(params), painter_(painter), device_(device), bands_(BandsFor(kind)) {
    // k_ turns report pixels into device pixels: at 300 dpi it is 300 / 96 = 3.125, so a 10 mm
    // band of 37.8 report pixels is drawn about 118 device pixels tall.
    k_ = device.logicalDpiX() / kScreenDpi;
    const QRectF full = device.pageLayout().fullRectPixels(device.logicalDpiX());
    const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    // The full paper width is given to the column layout, while band width and height are the
    // printable area inside the margins.
    page_width_ = full.width() / k_;
    band_width_ = paint.width() / k_;
    band_height_ = paint.height() / k_;
    cells_ = LayOutReportColumns(params, static_cast<int>(std::lround(page_width_)));
    // Heights are measured once, before paging, and capped at MaxRoom so that no row needs more
    // than one page's room.
    header_height_ = std::min(MaxRoom(), RowHeight(nullptr, params_.header_height));
    row_heights_.reserve(params_.rows.size());
    for (const std::vector<std::string>& row : params_.rows) {
      row_heights_.push_back(std::min(MaxRoom(), RowHeight(&row, params_.row_height)));
    }
    // Paging uses header_height_ through Top() and every row height, so it must run last.
    PlacePages();
  }

  int PageCount() const { return static_cast<int>(page_starts_.size()); }

  void Paint() {
    const int pages = PageCount();
    for (int page = 0; page < pages; ++page) {
      // The first page is already open once the painter has begun; each later page starts with
      // newPage.
      if (page > 0) device_.newPage();
      PaintHeader();
      // The column titles repeat on every page, right under the header and title bands.
      double y = bands_.page_header + bands_.title_band;
      PaintColumnTitles(y);
      y += header_height_;
      const size_t first = page_starts_[static_cast<size_t>(page)];
      // The last page runs to the end of the rows. When PlacePages added a start equal to the row
      // count, that page has no rows, only titles and footer.
      const size_t end = page + 1 < pages ? page_starts_[static_cast<size_t>(page) + 1]
                                          : params_.rows.size();
      // Backgrounds first: a row's fill must not cover the line under the row above.
      double fill_y = y;
      for (size_t r = first; r < end; ++r) {
        FillRow(fill_y, row_heights_[r]);
        fill_y += row_heights_[r];
      }
      for (size_t r = first; r < end; ++r) {
        PaintRow(params_.rows[r], y, row_heights_[r]);
        y += row_heights_[r];
      }
      PaintFooter(page + 1, pages);
    }
  }

 private:
  double Top() const { return bands_.page_header + bands_.title_band + header_height_; }
  double Bottom() const { return band_height_ - bands_.page_footer; }
  // The most a single row may take: a page's room under the column titles (a longer text is
  // cut at the page's foot rather than pushed from page to page for ever).
  double MaxRoom() const {
    // Uses the configured column-title height (at least 1), not the measured one. For kinds other
    // than the database list, an A4 page leaves about 277 - 10 - 18.5 - 4.8 = 243.7 mm, roughly
    // 921 pixels, before that height is taken off.
    return std::max(1.0, band_height_ - bands_.page_footer - bands_.page_header -
                             bands_.title_band - std::max(1, params_.header_height));
  }

  // Rows onto pages: each page takes rows while they fit above the footer (at least one);
  // the summary band needs room after the last row.
  void PlacePages() {
    // The first page always starts at row 0, so PageCount is at least one even when there are no
    // rows.
    page_starts_.push_back(0);
    double y = Top();
    for (size_t r = 0; r < row_heights_.size(); ++r) {
      // A row that overflows opens a new page unless it already opens its page, so an over-tall
      // row is still placed. The 1e-6 tolerance keeps a row that fits exactly from being pushed
      // off by rounding.
      if (y + row_heights_[r] > Bottom() + 1e-6 && r != page_starts_.back()) {
        page_starts_.push_back(r);
        y = Top();
      }
      y += row_heights_[r];
    }
    // When the summary band does not fit after the last row, an extra page with no rows is added.
    if (!row_heights_.empty() && y + bands_.summary > Bottom()) {
      page_starts_.push_back(row_heights_.size());
    }
  }

  // The height a row needs: `row` null for the column titles.
  double RowHeight(const std::vector<std::string>* row, int at_least) const {
    // Starts at the configured height (at least 1) and grows to the tallest wrapped cell. A row
    // shorter than the column list treats its missing cells as empty, and empty cells are not
    // measured.
    double height = std::max(1, at_least);
    const QFont font = Font(10, false);
    for (const TReportCell& c : cells_) {
      const auto column = static_cast<size_t>(c.column);
      const std::string& text = !row ? params_.columns[column].title
                                : column < row->size() ? (*row)[column] : kEmpty;
      if (text.empty()) continue;
      // Inner margins of 1 on the left, top and right.
      height = std::max(height, TextHeight(PageText(text), font, c.width - 2) + 1);
    }
    return height;
  }
  // The height (in the report's pixels) of a text wrapped within `width` pixels.
  double TextHeight(const QString& text, const QFont& font, double width) const {
    // The layout is made against the device, so line heights come from its own metrics. They are
    // summed in device pixels and divided by k_, rounding up so a fraction of a line is not cut.
    QTextLayout layout(text, font, &device_);
    layout.setTextOption(PageTextOption(text, Qt::AlignLeft, true));
    const double line_width = std::max(1.0, width * k_);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(line_width);
      height += line.height();
    }
    layout.endLayout();
    return std::ceil(height / k_);
  }

  // Every drawing call goes through R, which scales report pixels by k_ into device pixels.
  QRectF R(double x, double y, double w, double h) const {
    return QRectF(x * k_, y * k_, w * k_, h * k_);
  }
  QFont Font(double points, bool bold) const {
    QFont f = ReportFont();
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
  }
  void Text(const QRectF& box, const std::string& utf8, Qt::Alignment align, bool wrap) {
    const QString text = PageText(utf8);
    painter_.save();
    // Clipping to the box cuts text that does not fit, such as a row capped at MaxRoom, instead of
    // drawing it over the next cell or band.
    painter_.setClipRect(box);
    painter_.drawText(box, text, PageTextOption(text, align, wrap));
    painter_.restore();
  }

  void PaintHeader() {
    if (kind_ == TReportKind::kDatabaseList) {
      // The boxes are placed from the band's left edge; the text is centred on them and
      // may be wider than they are.
      const double title_center = (74.1 + 26.5 / 2) * kMm;
      const double subtitle_center = (82.6 + 26.5 / 2) * kMm;
      // half is the smaller distance from the centre to either band edge, so the box centred there
      // stays inside the band.
      const double half = std::min(title_center, band_width_ - title_center);
      painter_.setFont(Font(18, true));
      Text(R(title_center - half, 2.1 * kMm, 2 * half, 8 * kMm), params_.title, Qt::AlignHCenter,
           false);
      const double half_sub = std::min(subtitle_center, band_width_ - subtitle_center);
      painter_.setFont(Font(12, false));
      Text(R(subtitle_center - half_sub, 10.6 * kMm, 2 * half_sub, 6 * kMm), params_.subtitle,
           Qt::AlignHCenter, false);
      return;
    }
    // Other kinds centre the title and subtitle across the whole band and let them wrap within
    // their 11 mm and 7.5 mm boxes.
    painter_.setFont(Font(18, true));
    Text(R(0, 0, band_width_, 11 * kMm), params_.title, Qt::AlignHCenter, true);
    painter_.setFont(Font(12, false));
    Text(R(0, 11 * kMm, band_width_, 7.5 * kMm), params_.subtitle, Qt::AlignHCenter, true);
  }

  void PaintColumnTitles(double y) {
    painter_.setFont(Font(10, false));
    for (const TReportCell& c : cells_) {
      // All title fills are drawn before any frame, so a later cell's fill cannot cover an earlier
      // cell's border.
      painter_.fillRect(R(c.left, y, c.width, header_height_), Rgb(params_.header_colour));
    }
    for (const TReportCell& c : cells_) {
      const QRectF box = R(c.left, y, c.width, header_height_);
      if (params_.frame) {
        painter_.setPen(QPen(Qt::black, k_));
        painter_.drawRect(box);
      }
      Text(R(c.left + 1, y + 1, c.width - 2, header_height_ - 1),
           params_.columns[static_cast<size_t>(c.column)].title, HorizontalFlag(c.title_align),
           true);
    }
  }

  void FillRow(double y, double height) {
    for (const TReportCell& c : cells_) {
      painter_.fillRect(R(c.left, y, c.width, height), Rgb(params_.row_colour));
    }
  }

  void PaintRow(const std::vector<std::string>& row, double y, double height) {
    painter_.setFont(Font(10, false));
    for (const TReportCell& c : cells_) {
      const QRectF box = R(c.left, y, c.width, height);
      if (params_.frame) {
        // Lines on the bottom, left and right sides; the row above draws the top.
        painter_.setPen(QPen(Qt::black, k_));
        painter_.drawLine(box.bottomLeft(), box.bottomRight());
        painter_.drawLine(box.topLeft(), box.bottomLeft());
        painter_.drawLine(box.topRight(), box.bottomRight());
      }
      const auto column = static_cast<size_t>(c.column);
      Text(R(c.left + 1, y + 1, c.width - 2, height - 1),
           column < row.size() ? row[column] : kEmpty, HorizontalFlag(c.align), true);
    }
  }

  void PaintFooter(int page, int pages) {
    painter_.setFont(Font(9, false));
    // Page numbers are one-based: the first of three pages shows 1 and 3.
    const std::string text = "صفحه " + std::to_string(page) + " از " + std::to_string(pages);
    Text(R(0, band_height_ - bands_.page_footer, band_width_, bands_.page_footer), text,
         Qt::AlignHCenter, false);
  }

  // Shared empty text for cells beyond a short row; being static, the references bound to it stay
  // valid.
  inline static const std::string kEmpty;
  TReportKind kind_;
  // params_, painter_ and device_ are references, so a TReportPainter must not outlive the objects
  // it was built from.
  const TReportBasicParams& params_;
  QPainter& painter_;
  QPagedPaintDevice& device_;
  TBands bands_;
  double k_ = 1;
  double page_width_ = 0;
  double band_width_ = 0;
  double band_height_ = 0;
  std::vector<TReportCell> cells_;
  double header_height_ = 0;
  std::vector<double> row_heights_;
  std::vector<size_t> page_starts_;  // the first row of each page
};

TReportAlign AlignOf(const QVariant& v) {
  if (!v.isValid()) return TReportAlign::kLeft;
  const auto flags = Qt::Alignment(v.toInt());
  if (flags & Qt::AlignHCenter) return TReportAlign::kCenter;
  if (flags & Qt::AlignRight) return TReportAlign::kRight;
  return TReportAlign::kLeft;
}

// The I/O error of a PDF that could not be written, naming the file: the system's error when
// the file's opening or renaming left one, else Qt's description.
std::string FileErrorText(int system_error, const QSaveFile& file, const QString& path) {
  const std::string name = path.toStdString();
  if (system_error != 0) {
    return IOErrorText(std::error_code(system_error, std::generic_category()),
                       TFileAction::kWriting, name);
  }
  return std::string(IOErrorWords()) + " (" + file.errorString().toStdString() + ") " +
         std::string(FileActionText(TFileAction::kWriting)) + ' ' + name;
}

bool WritePdf(const QString& title, const std::function<void(QPainter&, QPagedPaintDevice&)>& paint,
              const QString& path, std::string& error) {
  QSaveFile file(path);
  // errno is cleared before each call, so a value left over from earlier work is not reported as
  // this file's error.
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) {
    error = FileErrorText(errno, file, path);
    return false;
  }
  {
    // The writer and painter live in an inner scope, so the writer is gone before commit is
    // called.
    QPdfWriter writer(&file);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("orvane"));
    // At 300 dpi the report painter works with k_ = 3.125.
    writer.setResolution(300);
    SetupPage(writer);
    QPainter painter;
    if (!painter.begin(&writer)) {
      error = "the PDF could not be started";
      // Without a commit, cancelWriting drops the temporary file, and any file already at the path
      // stays as it was.
      file.cancelWriting();
      return false;
    }
    paint(painter, writer);
    painter.end();
  }
  errno = 0;
  // QSaveFile replaces the target only on a successful commit; on failure the earlier file
  // remains.
  if (!file.commit()) {
    error = FileErrorText(errno, file, path);
    return false;
  }
  return true;
}

void Preview(const QString& title,
             const std::function<void(QPainter&, QPagedPaintDevice&)>& paint, QWidget* owner) {
  // The printer's pages are painted through paintRequested, each time the preview asks for them.
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(title);
  SetupPage(printer);
  QPrintPreviewDialog dialog(&printer, owner);
  dialog.setObjectName(QStringLiteral("TGridReportForm"));
  dialog.setWindowTitle(title);
  dialog.setLayoutDirection(Qt::RightToLeft);
  // The lambda captures paint by reference. It runs only inside exec below, while the caller's
  // function is still alive.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
    QPainter painter;
    if (!painter.begin(p)) return;
    paint(painter, *p);
    painter.end();
  });
  // Beside printing, the preview saves the same pages as a PDF file.
  if (auto* bar = dialog.findChild<QToolBar*>()) {
    bar->addSeparator();
    QAction* save = bar->addAction(ProgramIcon("application-pdf"), QStringLiteral("PDF"));
    save->setObjectName(QStringLiteral("tb_SavePdf"));
    save->setToolTip(QStringLiteral("ذخيره به صورت PDF"));
    QObject::connect(save, &QAction::triggered, &dialog, [&, save] {
      // The suggested name is the title plus ".pdf". The non-native dialog adds the pdf suffix
      // when the chosen name has none.
      QFileDialog ask(&dialog, save->toolTip(), title + ".pdf", QStringLiteral("PDF (*.pdf)"));
      ask.setObjectName(QStringLiteral("dlg_SavePdf"));
      ask.setAcceptMode(QFileDialog::AcceptSave);
      ask.setDefaultSuffix(QStringLiteral("pdf"));
      ask.setOption(QFileDialog::DontUseNativeDialog);
      if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return;
      const QString path = ask.selectedFiles().first();
      // Never over the server list the program keeps.
      if (!CheckOutputFile(path.toStdString(),
                           {platform::JoinPath(platform::ProgramDirectory(), "SLIST.DAT")})) {
        return;
      }
      std::string error;
      // The PDF is painted afresh through the same paint function at the writer's resolution, not
      // copied from the preview.
      if (!WritePdf(title, paint, path, error)) {
        QMessageBox::warning(&dialog, title, QString::fromStdString(error));
      }
    });
  }
  dialog.resize(900, 700);
  dialog.exec();
}

}  // namespace

QFont ReportFont() {
  QFont font = PrintFont();
  // The painter's Font replaces this size for each band, with 18, 12, 10 or 9 points.
  font.setPointSize(10);
  return font;
}

TReportBasicParams ReportParamsFromView(const QTableView& view) {
  TReportBasicParams params;
  const QAbstractItemModel* model = view.model();
  // Without a model, the params stay empty: no columns and no rows.
  if (!model) return params;
  const int columns = model->columnCount();
  const int rows = model->rowCount();
  for (int c = 0; c < columns; ++c) {
    TReportColumn col;
    col.title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    const QVariant field = model->headerData(c, Qt::Horizontal, Qt::UserRole);
    // The field name comes from the UserRole header data and falls back to the column's title.
    col.field = field.isValid() ? field.toString().toStdString() : col.title;
    col.width = view.columnWidth(c);
    col.visible = !view.isColumnHidden(c);
    // Cell alignment is read from row 0 only and applies to the whole column; with no rows it is
    // left.
    col.align = rows > 0 ? AlignOf(model->data(model->index(0, c), Qt::TextAlignmentRole))
                         : TReportAlign::kLeft;
    col.title_align = AlignOf(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole));
    params.columns.push_back(std::move(col));
  }
  params.rows.reserve(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      // Hidden columns' text is copied too; their visibility is carried only by the column's
      // visible flag.
      row.push_back(model->data(model->index(r, c), Qt::DisplayRole).toString().toStdString());
    }
    params.rows.push_back(std::move(row));
  }
  return params;
}

void PaintReport(TReportKind kind, const TReportBasicParams& params, QPainter& painter,
                 QPagedPaintDevice& device) {
  // Each call builds a fresh painter that measures and pages the report against this device, so
  // preview and PDF each work out page breaks at their own resolution.
  TReportPainter(kind, params, painter, device).Paint();
}

void PreviewReport(TReportKind kind, const TReportBasicParams& params, QWidget* owner) {
  Preview(QString::fromStdString(params.title),
          [&](QPainter& painter, QPagedPaintDevice& device) {
            PaintReport(kind, params, painter, device);
          },
          owner);
}

bool WriteReportPdf(TReportKind kind, const TReportBasicParams& params, const QString& path,
                    std::string& error) {
  return WritePdf(QString::fromStdString(params.title),
                  [&](QPainter& painter, QPagedPaintDevice& device) {
                    PaintReport(kind, params, painter, device);
                  },
                  path, error);
}

namespace {

// The page painter returns whether another page follows. The painter is saved and restored around
// each call so one page's pen, font or transform does not carry into the next. The callback is
// always called at least once, with page 0.
void PaintAllPages(const TPagePainter& paint, QPainter& painter, QPagedPaintDevice& device) {
  for (int page = 0;; ++page) {
    if (page > 0) device.newPage();
    painter.save();
    const bool more = paint(painter, device, page);
    painter.restore();
    if (!more) break;
  }
}

}  // namespace

// Page painters get the same preview dialog as reports, PDF button included.
void PreviewPages(const QString& title, const TPagePainter& paint, QWidget* owner) {
  Preview(title,
          [&](QPainter& painter, QPagedPaintDevice& device) { PaintAllPages(paint, painter, device); },
          owner);
}

bool WritePagesPdf(const QString& title, const TPagePainter& paint, const QString& path,
                   std::string& error) {
  return WritePdf(title,
                  [&](QPainter& painter, QPagedPaintDevice& device) {
                    PaintAllPages(paint, painter, device);
                  },
                  path, error);
}

}  // namespace orv
