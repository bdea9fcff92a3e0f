// The printing facility: columns laid out right to left, and reports written to PDF and read
// back with pdftotext.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "windows/gui_support.h"
#include "ui/report.h"
#include "ui/windows/grid_report.h"

namespace orv::test {
namespace {

TReportColumn Col(std::string title, int width, TReportAlign align = TReportAlign::kLeft,
                  bool visible = true) {
  TReportColumn c;
  c.title = std::move(title);
  c.width = width;
  c.align = align;
  c.visible = visible;
  return c;
}

TEST(ReportLayout, ColumnsStandRightToLeftFromTheStartingEdge) {
  TReportBasicParams p;
  p.columns = {Col("a", 100, TReportAlign::kRight), Col("hidden", 70, TReportAlign::kLeft, false),
               Col("b", 60, TReportAlign::kCenter), Col("c", 300)};
  struct Case {
    int margin;
    int first_left;
  } cases[] = {{0, 794 - 50 - 100}, {200, 794 - 250 - 100}};
  for (const Case& k : cases) {
    p.margin = k.margin;
    auto cells = LayOutReportColumns(p, 794);
    ASSERT_EQ(cells.size(), 3u);  // the hidden column takes no room
    EXPECT_EQ(cells[0].column, 0);
    EXPECT_EQ(cells[0].left, k.first_left);
    EXPECT_EQ(cells[0].align, TReportAlign::kLeft);  // right on screen prints left
    EXPECT_EQ(cells[1].column, 2);
    EXPECT_EQ(cells[1].left, k.first_left - 60);
    EXPECT_EQ(cells[1].align, TReportAlign::kCenter);
    EXPECT_EQ(cells[2].left, k.first_left - 60 - 300);
    EXPECT_EQ(cells[2].width, 300);
    EXPECT_EQ(cells[2].align, TReportAlign::kRight);
  }
}

// Columns widened on the screen beyond the page are narrowed to it: those narrower than
// their share keep their widths, the widest share the rest; together they fill the room from
// the starting edge to the band's left edge and none runs off the page.
TEST(ReportLayout, ColumnsTooWideForThePageAreNarrowedToIt) {
  TReportBasicParams p;
  p.columns = {Col("a", 100), Col("hidden", 70, TReportAlign::kLeft, false), Col("b", 60),
               Col("c", 900), Col("d", 1), Col("e", 700)};
  struct Case {
    int margin;
    std::vector<int> widths;  // of a, b, c, d, e
  } cases[] = {
      {0, {100, 60, 291, 1, 292}},    // room 744: 744 - 161 = 583 shared by c and e
      {200, {100, 60, 191, 1, 192}},  // room 544
      {500, {61, 60, 61, 1, 61}},     // room 244: only b and d keep theirs
      {900, {0, 0, 0, 0, 0}},         // no room at all
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.margin);
    p.margin = k.margin;
    const int start = std::max(794 - k.margin - 50, 0);
    auto cells = LayOutReportColumns(p, 794);
    ASSERT_EQ(cells.size(), 5u);
    int right = start;
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].width, k.widths[i]) << i;
      EXPECT_EQ(cells[i].left + cells[i].width, right) << i;  // side by side, right to left
      EXPECT_GE(cells[i].left, 0) << i;
      right = cells[i].left;
    }
    EXPECT_EQ(cells.back().left, 0);
  }
}

std::string PdfText(const std::string& pdf) {
  std::string text;
  FILE* p = ::popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r");
  if (!p) return text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  ::pclose(p);
  // pdftotext gives presentation forms of Arabic letters.
  return QString::fromStdString(text).normalized(QString::NormalizationForm_KC).toStdString();
}

bool HavePdfToText() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

TEST(ReportPdf, PersianRowsOverSeveralPagesAndAnEmptyList) {
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TempDir tmp;
  TReportBasicParams p;
  p.title = "فهرست پايگاههاي تاويسک";
  p.columns = {Col("ID", 50), Col("نام پايگاه", 200), Col("نام لاتين پايگاه", 200)};
  for (int i = 1; i <= 90; ++i) {
    p.rows.push_back({std::to_string(i), "کتابخانه مرکزي " + std::to_string(i), "CENTRAL" + std::to_string(i)});
  }
  std::string error;
  for (TReportKind kind : {TReportKind::kPlain, TReportKind::kDatabaseList}) {
    const std::string path = tmp / (kind == TReportKind::kPlain ? "plain.pdf" : "dblist.pdf");
    ASSERT_TRUE(WriteReportPdf(kind, p, QString::fromStdString(path), error)) << error;
    const std::string text = PdfText(path);
    EXPECT_NE(text.find("CENTRAL1"), std::string::npos);
    EXPECT_NE(text.find("CENTRAL90"), std::string::npos);
    const std::string normalised_title =
        QString::fromStdString("تاويسک").normalized(QString::NormalizationForm_KC).toStdString();
    EXPECT_NE(text.find(normalised_title), std::string::npos) << text.substr(0, 400);
    // 90 rows of 25 pixels do not fit one A4 page: the column titles repeat.
    EXPECT_GE(std::count(text.begin(), text.end(), '\f'), 2) << "pages";
  }
  TReportBasicParams empty = p;
  empty.rows.clear();
  const std::string path = tmp / "empty.pdf";
  ASSERT_TRUE(WriteReportPdf(TReportKind::kPlain, empty, QString::fromStdString(path), error));
  EXPECT_NE(PdfText(path).find("ID"), std::string::npos);
  // A file that cannot be written is an error, not a silent success.
  EXPECT_FALSE(WriteReportPdf(TReportKind::kPlain, p, QString::fromStdString(tmp / "no/such/dir.pdf"), error));
  EXPECT_FALSE(error.empty());
}

// The database list's widened path columns print whole: the columns fit the page and the
// rows grow to hold their wrapped texts (the first and the last part of a long path print).
TEST(ReportPdf, LongTextsWrapInRowsThatGrowAndColumnsThatFit) {
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TempDir tmp;
  TReportBasicParams p;
  p.title = "فهرست پايگاههاي تاويسک";
  p.columns = {Col("ID", 35), Col("محل نصب از ديد سرور", 900), Col("محل نصب هنگام تعريف", 900),
               Col("Parent", 55), Col("Children", 80)};
  const std::string path =
      "/srv/tavisk/databases/firstpartofalongpath/middle/of/the/path/lastpartofthepath/";
  for (int i = 1; i <= 3; ++i) {
    p.rows.push_back({std::to_string(i), path, path, "خير", "0"});
  }
  const std::string pdf = tmp / "list.pdf";
  std::string error;
  ASSERT_TRUE(WriteReportPdf(TReportKind::kDatabaseList, p, QString::fromStdString(pdf), error))
      << error;
  const std::string text = PdfText(pdf);
  // Every column's title is on the page, the last ones whole.
  for (const char* title : {"Parent", "Children"}) {
    EXPECT_NE(text.find(title), std::string::npos) << title << "\n" << text;
  }
  size_t firsts = 0;
  size_t lasts = 0;
  for (size_t at = text.find("firstpartofalongpath"); at != std::string::npos;
       at = text.find("firstpartofalongpath", at + 1)) {
    ++firsts;
  }
  for (size_t at = text.find("lastpartofthepath"); at != std::string::npos;
       at = text.find("lastpartofthepath", at + 1)) {
    ++lasts;
  }
  EXPECT_EQ(firsts, 6u) << text;
  EXPECT_EQ(lasts, 6u) << text;
}

TEST(ReportPreview, SavesThePagesAsPdf) {
  TempDir tmp;
  TReportBasicParams p;
  p.title = "بانک واژگان";
  p.columns = {Col("ID", 50), Col("واژه", 200)};
  p.rows = {{"1", "کتاب"}, {"2", "LIBRARY"}};
  const std::string path = tmp / "بانک واژگان.pdf";
  ModalScript script;
  script
      .On("TGridReportForm",
          [](QWidget* w) {
            auto* save = w->findChild<QAction*>("tb_SavePdf");
            ASSERT_NE(save, nullptr);
            QTimer::singleShot(0, save, &QAction::trigger);
          })
      .On("dlg_SavePdf",
          [&tmp](QWidget* w) {
            auto* ask = static_cast<QFileDialog*>(w);
            // The file is offered under the report's title.
            ask->setDirectory(QString::fromStdString(tmp.path()));
            static_cast<QDialog*>(ask)->accept();
          })
      .On("TGridReportForm", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  PreviewReport(TReportKind::kPlain, p, nullptr);
  EXPECT_TRUE(script.WaitDone());
  ASSERT_TRUE(std::filesystem::exists(path));
  if (HavePdfToText()) {
    EXPECT_NE(PdfText(path).find("LIBRARY"), std::string::npos);
  }
}

TEST(ReportParams, TakenFromAGrid) {
  QStandardItemModel model(2, 3);
  model.setHorizontalHeaderLabels({"شماره", "نام", "مخفي"});
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) model.setItem(r, c, new QStandardItem(QString::number(r * 10 + c)));
    model.item(r, 0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  QTableView view;
  view.setModel(&model);
  view.setColumnWidth(1, 123);
  view.setColumnHidden(2, true);
  TReportBasicParams p = ReportParamsFromView(view);
  ASSERT_EQ(p.columns.size(), 3u);
  EXPECT_EQ(p.columns[0].title, "شماره");
  EXPECT_EQ(p.columns[0].align, TReportAlign::kRight);
  EXPECT_EQ(p.columns[1].width, 123);
  EXPECT_FALSE(p.columns[2].visible);
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[1][1], "11");
  EXPECT_EQ(p.row_height, 25);
  EXPECT_EQ(p.header_colour, 0xC0C0C0u);
}

}  // namespace
}  // namespace orv::test
