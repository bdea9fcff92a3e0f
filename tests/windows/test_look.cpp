// The look every window shares: the grids' cells (by what they hold, paths elided in the
// middle with the whole path in a tooltip), the columns filling the grid, the row numbers
// beside (not under) the header, the bundled icons and the tool bars' captions, and the
// folder choice on real folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolTip>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

#include <unistd.h>

#include "support/scripted_ui.h"
#include "ui/windows/folder_chooser.h"
#include "ui/windows/form_look.h"
#include "ui/windows/grid_look.h"
#include "ui/windows/icons.h"

namespace orv::test {
namespace {

// The path ends in U+200E, a left-to-right mark. The tests expect it to be left out of the text
// shown in cells and in tooltips.
const QString kPath = QStringLiteral("/srv/tavisk/databases/central-library/child\u200E");

TEST(GridLook, KnowsWhatACellHolds) {
  struct Case {
    QString text;
    TCellKind kind;
  };
  // Paths are recognised by forward slashes, drive letters and double backslashes. Numbers may
  // carry a minus sign, a decimal point or Persian digits. Letters, a number followed by words,
  // and the empty string all count as text.
  const Case cases[] = {
      {kPath, TCellKind::kPath},
      {QStringLiteral("C:\\TAVISK\\BOOKS\\"), TCellKind::kPath},
      {QStringLiteral("\\\\server\\share"), TCellKind::kPath},
      {QStringLiteral("12840"), TCellKind::kNumber},
      {QStringLiteral("-1"), TCellKind::kNumber},
      {QStringLiteral("۱۳۸۵"), TCellKind::kNumber},
      {QStringLiteral("6.15"), TCellKind::kNumber},
      {QStringLiteral("پايگاه مادر"), TCellKind::kText},
      {QStringLiteral("PARENT DEMO"), TCellKind::kText},
      {QStringLiteral("12 (Repeat)"), TCellKind::kText},
      {QString(), TCellKind::kText},
  };
  // The cell text is added to each failure, so a failing case can be told from the others.
  for (const Case& c : cases) EXPECT_EQ(CellKindOf(c.text), c.kind) << c.text.toStdString();
}

class GridTest : public ::testing::Test {
 protected:
  // The window is right to left, like the program. There are 12 rows of four columns, with the
  // path in column 3. Column 0 items carry Qt::AlignRight explicitly, and the first test still
  // expects Edge to report AlignRight for them.
  void SetUp() override {
    window_.setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(&window_);
    model_ = new QStandardItemModel(0, 4, &window_);
    model_->setHorizontalHeaderLabels({QStringLiteral("نام پايگاه"), QStringLiteral("شماره"),
                                       QStringLiteral("نام لاتين پايگاه"), QStringLiteral("محل نصب")});
    for (int r = 0; r < 12; ++r) {
      QList<QStandardItem*> row{new QStandardItem(QStringLiteral("پايگاه فرزند")),
                                new QStandardItem(QString::number(r + 1)),
                                new QStandardItem(QStringLiteral("CHILD DEMO")),
                                new QStandardItem(kPath)};
      // What right-to-left mirroring used to turn into the left edge.
      row[0]->setTextAlignment(Qt::AlignRight);
      model_->appendRow(row);
    }
    grid_ = new QTableView(&window_);
    grid_->setModel(model_);
    layout->addWidget(grid_);
  }

  // The height is fixed at 360 and only the width varies. processEvents lets the layout give the
  // grid its geometry before anything is measured.
  void Show(int width) {
    window_.resize(width, 360);
    window_.show();
    QApplication::processEvents();
  }

  QWidget window_;
  QStandardItemModel* model_ = nullptr;
  QTableView* grid_ = nullptr;
};

TEST_F(GridTest, ShowsEachCellByWhatItHolds) {
  // Columns 0 to 2 get fixed widths of 120, 60 and 120. In a 420-pixel window, that leaves column
  // 3 narrower than the long path.
  SetUpListGrid(grid_, {{3}});
  grid_->setColumnWidth(0, 120);
  grid_->setColumnWidth(1, 60);
  grid_->setColumnWidth(2, 120);
  Show(420);
  TCellDelegate* cells = CellDelegateOf(grid_);
  ASSERT_NE(cells, nullptr);
  // Each cell's edge follows what the cell holds, not the column. Persian text and numbers go
  // right, while Latin text and the path go left, and the path is also laid out left to right.
  EXPECT_EQ(cells->Edge(model_->index(0, 0)), Qt::AlignRight);  // Persian at the reading start
  EXPECT_EQ(cells->Edge(model_->index(0, 1)), Qt::AlignRight);  // numbers line up their units
  EXPECT_EQ(cells->Edge(model_->index(0, 2)), Qt::AlignLeft);   // Latin at its own start
  EXPECT_EQ(cells->Edge(model_->index(0, 3)), Qt::AlignLeft);
  EXPECT_EQ(cells->TextDirection(model_->index(0, 3)), Qt::LeftToRight);

  // The path column is too narrow for the path: its start and its tail stay, the middle
  // goes, and the direction mark is not shown.
  QStyleOptionViewItem option;
  option.initFrom(grid_->viewport());
  option.rect = grid_->visualRect(model_->index(0, 3));
  option.widget = grid_;
  const QString shown = cells->ShownText(option, model_->index(0, 3));
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/srv"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("child"))) << shown.toStdString();
  // U+2026 is the ellipsis that elision puts in place of the middle of the path.
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QChar(0x200E)));

  // The whole path in the tooltip.
  const QRect cell = grid_->visualRect(model_->index(0, 3));
  // A ToolTip help event at the cell's centre is sent to the viewport, which is where the view
  // gets it on hover. Afterwards QToolTip::text holds what was shown, and the tooltip is hidden so
  // later tests do not see it.
  QHelpEvent help(QEvent::ToolTip, cell.center(), grid_->viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(grid_->viewport(), &help);
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("/srv/tavisk/databases/central-library/child")))
      << QToolTip::text().toStdString();
  QToolTip::hideText();
}

TEST_F(GridTest, ColumnsFillTheGridAndRowNumbersStandBesideTheHeader) {
  // With true in the options the row numbers are shown. The empty options at the end of the test
  // hide them again.
  SetUpListGrid(grid_, {{0, 3}, true});
  // At a narrow and a wide width, the header's length equals the viewport's width, so the columns
  // shrink or stretch to fill the grid exactly.
  for (int width : {420, 900}) {
    Show(width);
    QHeaderView* top = grid_->horizontalHeader();
    QHeaderView* side = grid_->verticalHeader();
    EXPECT_EQ(top->length(), grid_->viewport()->width()) << width;
    ASSERT_TRUE(side->isVisible());
    // The vertical header must not overlap the horizontal one. It must also be wide enough for
    // "12", the largest row number among the 12 rows.
    EXPECT_FALSE(top->geometry().intersects(side->geometry())) << width;
    EXPECT_GE(side->width(), side->fontMetrics().horizontalAdvance(QStringLiteral("12")));
    // Rows tall enough for their text.
    EXPECT_GE(grid_->rowHeight(0), grid_->fontMetrics().height() + 4);
  }
  // A list without them hides the row numbers.
  SetUpListGrid(grid_, {});
  // isVisibleTo is checked against the window, so the result does not depend on whether the window
  // itself is on screen.
  EXPECT_FALSE(grid_->verticalHeader()->isVisibleTo(&window_));
}

TEST(Icons, TheBundledThemeDrawsItsIcons) {
  // Each icon is rendered at 22x22, and pixels with nonzero alpha are counted. More than 10 of
  // them means the icon actually drew something. A name the theme lacks gives a null icon.
  UseProgramIcons();
  EXPECT_EQ(QIcon::themeName(), QStringLiteral("orvane"));
  for (const char* name : {"list-add", "document-print", "folder-new", "dialog-warning", "application-pdf"}) {
    const QImage image = ProgramIcon(name).pixmap(22, 22).toImage();
    ASSERT_FALSE(image.isNull()) << name;
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0;
    }
    EXPECT_GT(painted, 10) << name << " draws nothing (is the SVG plug-in installed?)";
  }
  EXPECT_TRUE(ProgramIcon("no-such-icon-here").isNull());
}

TEST(Icons, ToolBarsShowCaptionsWhereTheyHaveRoom) {
  struct Case {
    const char* hint;
    const char* caption;
  };
  // A key combination in parentheses is dropped from the caption, whether it comes at the end,
  // after a space, or at the start. Parentheses holding no key combination stay, and a hint
  // without any parentheses is kept whole.
  const Case cases[] = {
      {"حذف يک پايگاه(Del)", "حذف يک پايگاه"},
      {"معرفي يک پايگاه(Shift + Ins)", "معرفي يک پايگاه"},
      {"(Ctrl + Enter) اصلاح مشخصات بانک عبارت", "اصلاح مشخصات بانک عبارت"},
      {"حذف (Delete)", "حذف"},
      {"فراخواني عبارتها از يک فايل متن (ساده)", "فراخواني عبارتها از يک فايل متن (ساده)"},
      {"به روزآوري ليست", "به روزآوري ليست"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToolCaption(QString::fromUtf8(c.hint)), QString::fromUtf8(c.caption)) << c.hint;
  }
  QWidget window;
  window.setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(&window);
  auto* bar = new QToolBar(&window);
  layout->addWidget(bar);
  layout->addStretch(1);
  for (const char* icon : {"list-add", "edit-delete", "document-edit"}) {
    bar->addAction(ProgramIcon(icon), QStringLiteral("حذف يک پايگاه(Del)"));
  }
  // The tool bar is set up once. After that, only resizing the window moves it between text under
  // icons at 900 pixels and icons only at 120.
  FitToolBarText(bar);
  window.resize(900, 200);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_EQ(bar->actions().front()->iconText(), QStringLiteral("حذف يک پايگاه"));
  window.resize(120, 200);
  QApplication::processEvents();
  EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

class FolderTest : public ::testing::Test {
 protected:
  // canonicalPath resolves any link in the temporary directory's path, so comparisons with the
  // chooser's resolved folder can match. The backups/tonight tree is made before each test.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = QDir(dir_.path()).canonicalPath();
    ASSERT_TRUE(QDir(root_).mkpath(QStringLiteral("backups/tonight")));
  }
  QTemporaryDir dir_;
  QString root_;
};

TEST_F(FolderTest, ATypedOrChosenFolderIsTheOneChosen) {
  TFolderChooser chooser;
  chooser.resize(400, 400);
  chooser.show();
  const QString tonight = root_ + QStringLiteral("/backups/tonight");
  // SelectFolder sets both the chosen folder and the path edit's text.
  chooser.SelectFolder(tonight);
  EXPECT_EQ(chooser.Folder(), tonight);
  EXPECT_EQ(chooser.PathEdit()->text(), tonight);
  EXPECT_EQ(chooser.Tree()->layoutDirection(), Qt::RightToLeft);
  // The tree opens down to it (folders load in the background) and shows it.
  QTreeView* tree = chooser.Tree();
  // The folder counts as shown once the current index has a nonempty rectangle that lies inside
  // the viewport. Folders load in the background, so the loop keeps processing events for up to
  // 500 rounds of about 30 ms each.
  auto shown = [&] {
    const QRect place = tree->visualRect(tree->currentIndex());
    return !place.isEmpty() && tree->viewport()->rect().contains(place);
  };
  for (int i = 0; i < 500 && !shown(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  EXPECT_TRUE(shown());
  // Typing another existing folder chooses it in the tree as well.
  chooser.PathEdit()->setText(root_ + QStringLiteral("/backups"));
  // setText does not emit textEdited, so the signal is emitted by hand, as typing would emit it.
  emit chooser.PathEdit()->textEdited(chooser.PathEdit()->text());
  EXPECT_EQ(chooser.Folder(), root_ + QStringLiteral("/backups"));
}

TEST_F(FolderTest, ANewFolderIsMadeInsideTheChosenOneOrRefusedWithItsReason) {
  TFolderChooser chooser;
  chooser.SelectFolder(root_ + QStringLiteral("/backups"));
  // The new folder is made inside the selected backups folder, and then the new folder becomes the
  // chosen one.
  ASSERT_TRUE(chooser.MakeFolder(QStringLiteral("پشتيبان شنبه")));
  EXPECT_TRUE(QDir(root_ + QStringLiteral("/backups/پشتيبان شنبه")).exists());
  EXPECT_EQ(chooser.Folder(), root_ + QStringLiteral("/backups/پشتيبان شنبه"));

  // A link of that name is not followed: the folder it points to stays as it was.
  chooser.SelectFolder(root_);
  // trap is a symbolic link to backups. Asking for a folder named trap must fail, and must not
  // create anything through the link.
  ASSERT_EQ(::symlink((root_ + QStringLiteral("/backups")).toUtf8().constData(),
                      (root_ + QStringLiteral("/trap")).toUtf8().constData()), 0);
  struct Refusal {
    QString name;
    std::string message;
  };
  // Each refused name is paired with text its error message must contain. A separator, "..", or a
  // blank name all quote "/". A 256-character name cites 255. A name that already exists is quoted
  // by name.
  const Refusal refusals[] = {
      {QStringLiteral("a/b"), "\"/\""},
      {QStringLiteral(".."), "\"/\""},
      {QStringLiteral("   "), "\"/\""},
      {QString(256, QLatin1Char('x')), "255"},
      {QStringLiteral("trap"), "trap"},
  };
  for (const Refusal& r : refusals) {
    // A new ScriptedUI for each case expects exactly one error message containing that text.
    ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, r.message);
    EXPECT_FALSE(chooser.MakeFolder(r.name)) << r.name.toStdString();
  }
  // Afterwards the root holds only backups and the trap link. backups holds only tonight and the
  // one folder made earlier, so no refused name created anything.
  EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
            (QStringList{QStringLiteral("backups"), QStringLiteral("trap")}));
  EXPECT_EQ(QDir(root_ + QStringLiteral("/backups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("tonight"), QStringLiteral("پشتيبان شنبه")}));
}

TEST(ValueLabel, LongValuesAreElidedInTheMiddleAndWholeInTheTooltip) {
  QWidget window;
  window.setLayoutDirection(Qt::RightToLeft);
  // At 120 pixels wide, the label shows an elided value no wider than 124 pixels. The tooltip
  // holds the whole value without direction marks, and the alignment, resolved for right to left,
  // comes out on the right.
  auto* label = new TValueLabel(kPath, &window);
  label->setGeometry(0, 0, 120, 24);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(label->FullText(), kPath);
  EXPECT_TRUE(label->text().contains(QChar(0x2026)));
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), 124);
  EXPECT_EQ(label->toolTip(), WithoutDirectionMarks(kPath));
  EXPECT_EQ(QStyle::visualAlignment(label->layoutDirection(), label->alignment()) & Qt::AlignRight,
            Qt::AlignRight);
  // Widened to 600 pixels, the whole value fits: no ellipsis, and the tooltip is cleared.
  label->setGeometry(0, 0, 600, 24);
  QApplication::processEvents();
  EXPECT_FALSE(label->text().contains(QChar(0x2026)));
  EXPECT_TRUE(label->toolTip().isEmpty());
}

}  // namespace
}  // namespace orv::test
