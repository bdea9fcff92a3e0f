#include "ui/windows/grid_report.h"

#include <QTableView>

namespace orv {

// First cut: the facility's interface; the painting lands next.
TReportBasicParams ReportParamsFromView(const QTableView&) { return {}; }
void PreviewReport(TReportKind, const TReportBasicParams&, QWidget*) {}
bool WriteReportPdf(TReportKind, const TReportBasicParams&, const QString&, std::string& error) {
  error = "not built yet";
  return false;
}
void PreviewPages(const QString&, const TPagePainter&, QWidget*) {}
bool WritePagesPdf(const QString&, const TPagePainter&, const QString&, std::string& error) {
  error = "not built yet";
  return false;
}

}  // namespace orv
