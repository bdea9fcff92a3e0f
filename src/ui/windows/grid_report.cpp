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
#include <QTextOption>
#include <QToolBar>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "ui/io_error.h"
#include "ui/windows/fonts.h"
#include "ui/windows/icons.h"

namespace orv {
namespace {

// The report is laid out in screen pixels (96 to the inch) and drawn at the device's
// resolution.
constexpr double kScreenDpi = 96.0;
constexpr double kMm = kScreenDpi / 25.4;

// Band heights (pixels).
struct TBands {
  double page_header;
  double title_band;
  double summary = 10 * kMm;
  double page_footer = 10 * kMm;
};

TBands BandsFor(TReportKind kind) {
  if (kind == TReportKind::kDatabaseList) return {10 * kMm, 10 * kMm};
  return {18.5 * kMm, 4.8 * kMm};
}

QColor Rgb(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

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

void SetupPage(QPagedPaintDevice& device) {
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

// Draws one report on the device, page after page.
class TReportPainter {
 public:
  TReportPainter(TReportKind kind, const TReportBasicParams& params, QPainter& painter,
                 QPagedPaintDevice& device)
      : kind_(kind), params_(params), painter_(painter), device_(device), bands_(BandsFor(kind)) {
    k_ = device.logicalDpiX() / kScreenDpi;
    const QRectF full = device.pageLayout().fullRectPixels(device.logicalDpiX());
    const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    page_width_ = full.width() / k_;
    band_width_ = paint.width() / k_;
    band_height_ = paint.height() / k_;
    cells_ = LayOutReportColumns(params, static_cast<int>(std::lround(page_width_)));
  }

  int PageCount() const {
    const size_t rows = params_.rows.size();
    const size_t per_page = RowsPerPage();
    if (rows == 0) return 1;
    size_t pages = (rows + per_page - 1) / per_page;
    // The summary band needs room on the last page.
    const size_t on_last = rows - (pages - 1) * per_page;
    if (Top() + on_last * params_.row_height + bands_.summary > band_height_ - bands_.page_footer) {
      ++pages;
    }
    return static_cast<int>(pages);
  }

  void Paint() {
    const int pages = PageCount();
    const size_t per_page = RowsPerPage();
    size_t row = 0;
    for (int page = 0; page < pages; ++page) {
      if (page > 0) device_.newPage();
      PaintHeader();
      double y = bands_.page_header + bands_.title_band;
      PaintColumnTitles(y);
      y += params_.header_height;
      const size_t first = row;
      const size_t end = std::min(params_.rows.size(), first + per_page);
      // Backgrounds first: a row's fill must not cover the line under the row above.
      for (size_t r = first; r < end; ++r) FillRow(y + (r - first) * params_.row_height);
      for (; row < end; ++row) {
        PaintRow(params_.rows[row], y);
        y += params_.row_height;
      }
      PaintFooter(page + 1, pages);
    }
  }

 private:
  double Top() const { return bands_.page_header + bands_.title_band + params_.header_height; }
  size_t RowsPerPage() const {
    const double room = band_height_ - bands_.page_footer - Top();
    const int row_height = std::max(1, params_.row_height);
    return static_cast<size_t>(std::max(1.0, std::floor(room / row_height)));
  }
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
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QTextOption option(align | Qt::AlignVCenter);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    painter_.save();
    painter_.setClipRect(box);
    painter_.drawText(box, text, option);
    painter_.restore();
  }

  void PaintHeader() {
    if (kind_ == TReportKind::kDatabaseList) {
      // The boxes are placed from the band's left edge; the text is centred on them and
      // may be wider than they are.
      const double title_center = (74.1 + 26.5 / 2) * kMm;
      const double subtitle_center = (82.6 + 26.5 / 2) * kMm;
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
    painter_.setFont(Font(18, true));
    Text(R(0, 0, band_width_, 11 * kMm), params_.title, Qt::AlignHCenter, true);
    painter_.setFont(Font(12, false));
    Text(R(0, 11 * kMm, band_width_, 7.5 * kMm), params_.subtitle, Qt::AlignHCenter, true);
  }

  void PaintColumnTitles(double y) {
    painter_.setFont(Font(10, false));
    for (const TReportCell& c : cells_) {
      painter_.fillRect(R(c.left, y, c.width, params_.header_height), Rgb(params_.header_colour));
    }
    for (const TReportCell& c : cells_) {
      const QRectF box = R(c.left, y, c.width, params_.header_height);
      if (params_.frame) {
        painter_.setPen(QPen(Qt::black, k_));
        painter_.drawRect(box);
      }
      Text(R(c.left + 1, y + 1, c.width - 2, params_.header_height - 1),
           params_.columns[static_cast<size_t>(c.column)].title, HorizontalFlag(c.title_align),
           true);
    }
  }

  void FillRow(double y) {
    for (const TReportCell& c : cells_) {
      painter_.fillRect(R(c.left, y, c.width, params_.row_height), Rgb(params_.row_colour));
    }
  }

  void PaintRow(const std::vector<std::string>& row, double y) {
    painter_.setFont(Font(10, false));
    for (const TReportCell& c : cells_) {
      const QRectF box = R(c.left, y, c.width, params_.row_height);
      if (params_.frame) {
        // Lines on the bottom, left and right sides; the row above draws the top.
        painter_.setPen(QPen(Qt::black, k_));
        painter_.drawLine(box.bottomLeft(), box.bottomRight());
        painter_.drawLine(box.topLeft(), box.bottomLeft());
        painter_.drawLine(box.topRight(), box.bottomRight());
      }
      const auto column = static_cast<size_t>(c.column);
      const std::string empty;
      Text(R(c.left + 1, y + 1, c.width - 2, params_.row_height - 1),
           column < row.size() ? row[column] : empty, HorizontalFlag(c.align), true);
    }
  }

  void PaintFooter(int page, int pages) {
    painter_.setFont(Font(9, false));
    const std::string text = "صفحه " + std::to_string(page) + " از " + std::to_string(pages);
    Text(R(0, band_height_ - bands_.page_footer, band_width_, bands_.page_footer), text,
         Qt::AlignHCenter, false);
  }

  TReportKind kind_;
  const TReportBasicParams& params_;
  QPainter& painter_;
  QPagedPaintDevice& device_;
  TBands bands_;
  double k_ = 1;
  double page_width_ = 0;
  double band_width_ = 0;
  double band_height_ = 0;
  std::vector<TReportCell> cells_;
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
  return "I/O error (" + file.errorString().toStdString() + ") " +
         std::string(PersianSystemTexts() ? "هنگام نوشتن " : "while writing ") + name;
}

bool WritePdf(const QString& title, const std::function<void(QPainter&, QPagedPaintDevice&)>& paint,
              const QString& path, std::string& error) {
  QSaveFile file(path);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) {
    error = FileErrorText(errno, file, path);
    return false;
  }
  {
    QPdfWriter writer(&file);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("orvane"));
    writer.setResolution(300);
    SetupPage(writer);
    QPainter painter;
    if (!painter.begin(&writer)) {
      error = "the PDF could not be started";
      file.cancelWriting();
      return false;
    }
    paint(painter, writer);
    painter.end();
  }
  errno = 0;
  if (!file.commit()) {
    error = FileErrorText(errno, file, path);
    return false;
  }
  return true;
}

void Preview(const QString& title,
             const std::function<void(QPainter&, QPagedPaintDevice&)>& paint, QWidget* owner) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(title);
  SetupPage(printer);
  QPrintPreviewDialog dialog(&printer, owner);
  dialog.setObjectName(QStringLiteral("TGridReportForm"));
  dialog.setWindowTitle(title);
  dialog.setLayoutDirection(Qt::RightToLeft);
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
      QFileDialog ask(&dialog, save->toolTip(), title + ".pdf", QStringLiteral("PDF (*.pdf)"));
      ask.setObjectName(QStringLiteral("dlg_SavePdf"));
      ask.setAcceptMode(QFileDialog::AcceptSave);
      ask.setDefaultSuffix(QStringLiteral("pdf"));
      ask.setOption(QFileDialog::DontUseNativeDialog);
      if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return;
      const QString path = ask.selectedFiles().first();
      std::string error;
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
  QFont font;
  const QStringList families = PreferredFontFamilies();
  if (!families.isEmpty()) font.setFamilies(families);
  font.setPointSize(10);
  return font;
}

TReportBasicParams ReportParamsFromView(const QTableView& view) {
  TReportBasicParams params;
  const QAbstractItemModel* model = view.model();
  if (!model) return params;
  const int columns = model->columnCount();
  const int rows = model->rowCount();
  for (int c = 0; c < columns; ++c) {
    TReportColumn col;
    col.title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    const QVariant field = model->headerData(c, Qt::Horizontal, Qt::UserRole);
    col.field = field.isValid() ? field.toString().toStdString() : col.title;
    col.width = view.columnWidth(c);
    col.visible = !view.isColumnHidden(c);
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
      row.push_back(model->data(model->index(r, c), Qt::DisplayRole).toString().toStdString());
    }
    params.rows.push_back(std::move(row));
  }
  return params;
}

void PaintReport(TReportKind kind, const TReportBasicParams& params, QPainter& painter,
                 QPagedPaintDevice& device) {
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
