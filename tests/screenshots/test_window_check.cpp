// The window checks of orvane_screenshots --check: each fault the pictures showed, in a
// small window that has it (the check must report it) and in the same window put right
// (the check must stay quiet).
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "screenshots/window_check.h"
#include "ui/windows/form_look.h"
#include "ui/windows/grid_look.h"
#include "ui/windows/icons.h"

namespace orv::test {
namespace {

// Every cell, field and label in these cases uses this Persian text.
const QString kPersian = QStringLiteral("نام پايگاه");

// Each case builds into a fresh right-to-left window with a vertical layout, so the builders can
// add widgets through `layout()`.
std::unique_ptr<QWidget> Window() {
  auto w = std::make_unique<QWidget>();
  w->setLayoutDirection(Qt::RightToLeft);
  w->setObjectName(QStringLiteral("window"));
  new QVBoxLayout(w.get());
  return w;
}

// Column 0 holds the Persian text with the given alignment, column 1 the row numbers 1 to rows;
// the model is owned by the window, and the vertical header starts hidden.
QTableView* Grid(QWidget* window, int rows, Qt::Alignment alignment) {
  auto* model = new QStandardItemModel(rows, 2, window);
  for (int r = 0; r < rows; ++r) {
    auto* name = new QStandardItem(kPersian);
    name->setTextAlignment(alignment);
    model->setItem(r, 0, name);
    model->setItem(r, 1, new QStandardItem(QString::number(r + 1)));
  }
  model->setHorizontalHeaderLabels({kPersian, QStringLiteral("شماره")});
  auto* grid = new QTableView(window);
  grid->setObjectName(QStringLiteral("grid"));
  grid->setModel(model);
  grid->verticalHeader()->hide();
  window->layout()->addWidget(grid);
  return grid;
}

// The faulty builder must give a finding containing `finding`; the mended one must give no
// findings at all.
struct Case {
  const char* name;
  std::function<void(QWidget*)> faulty;
  std::function<void(QWidget*)> mended;
  const char* finding;  // a part of the finding the faulty window gives
};

// The window is shown at width by 300 px and its events processed, so layouts and text lines exist
// before `WindowFindings` measures them; the window is destroyed on return.
QStringList Check(const std::function<void(QWidget*)>& build, int width = 420) {
  auto window = Window();
  build(window.get());
  window->resize(width, 300);
  window->show();
  QApplication::processEvents();
  return WindowFindings(window.get());
}

TEST(WindowCheck, FindsEachFaultAndNothingInTheMendedWindow) {
  const Case cases[] = {
      {"Persian cell mirrored to the left",
       [](QWidget* w) { Grid(w, 3, Qt::AlignRight | Qt::AlignVCenter); },
       [](QWidget* w) { SetUpListGrid(Grid(w, 3, Qt::AlignRight | Qt::AlignVCenter), {{0}}); },
       "puts Persian text at the left of its cells"},
      {"Persian field mirrored to the left",
       [](QWidget* w) {
         // AlignRight in a right-to-left field is mirrored to the left edge; the mended field
         // keeps its default alignment and stands at the right.
         auto* e = new QLineEdit(kPersian, w);
         e->setAlignment(Qt::AlignRight);
         w->layout()->addWidget(e);
       },
       [](QWidget* w) { w->layout()->addWidget(new QLineEdit(kPersian, w)); },
       "field"},
      {"Persian paragraph mirrored to the left",
       [](QWidget* w) {
         auto* e = new QTextEdit(w);
         e->setPlainText(kPersian);
         e->selectAll();
         e->setAlignment(Qt::AlignRight);
         w->layout()->addWidget(e);
       },
       [](QWidget* w) {
         // AlignAbsolute keeps AlignRight at the screen's right instead of mirroring it.
         auto* e = new QTextEdit(w);
         e->setPlainText(kPersian);
         e->selectAll();
         e->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
         w->layout()->addWidget(e);
       },
       "text box"},
      {"Persian plain text box at the left",
       [](QWidget* w) {
         // Without a direction set, the plain text box lays out its first line from the left.
         auto* e = new QPlainTextEdit(kPersian, w);
         w->layout()->addWidget(e);
       },
       [](QWidget* w) {
         auto* e = new QPlainTextEdit(kPersian, w);
         SetTextBoxDirection(e, Qt::RightToLeft);
         w->layout()->addWidget(e);
       },
       "text box"},
      {"Persian label at the left",
       [](QWidget* w) {
         // As with the field, AlignRight in a right-to-left label is mirrored to the left, and the
         // label is wide enough to leave room beside its text.
         auto* l = new QLabel(kPersian, w);
         l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
         w->layout()->addWidget(l);
       },
       [](QWidget* w) { w->layout()->addWidget(new QLabel(kPersian, w)); },
       "label"},
      {"row numbers squeezed",
       [](QWidget* w) {
         // A fixed 4 px is below what the check asks for 30 rows: the width of "30" plus 6 px.
         QTableView* g = Grid(w, 30, Qt::AlignLeft);
         SetUpListGrid(g, {{0}, true});
         g->verticalHeader()->setFixedWidth(4);
       },
       [](QWidget* w) { SetUpListGrid(Grid(w, 30, Qt::AlignLeft), {{0}, true}); },
       "row numbers squeezed"},
      {"controls over each other",
       [](QWidget* w) {
         // Placed by hand, outside the layout: the label rectangles meet over 90 by 20 px, while
         // the mended pair at y 10 and y 40 does not meet at all.
         auto* a = new QLabel(kPersian, w);
         auto* b = new QLabel(kPersian, w);
         a->setGeometry(10, 10, 120, 24);
         b->setGeometry(40, 14, 120, 24);
       },
       [](QWidget* w) {
         auto* a = new QLabel(kPersian, w);
         auto* b = new QLabel(kPersian, w);
         a->setGeometry(10, 10, 120, 24);
         b->setGeometry(10, 40, 120, 24);
       },
       "overlap"},
      {"empty strip beside the columns",
       [](QWidget* w) { Grid(w, 2, Qt::AlignLeft); },
       [](QWidget* w) { SetUpListGrid(Grid(w, 2, Qt::AlignLeft), {{0}}); },
       "empty beside its columns"},
      {"icon without a tooltip",
       [](QWidget* w) {
         // An action with empty text gives an icon-only tool button with no tooltip.
         auto* bar = new QToolBar(w);
         bar->addAction(ProgramIcon("document-print"), QString());
         w->layout()->addWidget(bar);
       },
       [](QWidget* w) {
         auto* bar = new QToolBar(w);
         bar->addAction(ProgramIcon("document-print"), QString())->setToolTip(QStringLiteral("چاپ فهرست"));
         w->layout()->addWidget(bar);
       },
       "without a tooltip"},
      {"English system text in a Persian window",
       [](QWidget* w) {
         w->layout()->addWidget(new QLabel(kPersian, w));
         // "I/O error" is among the system texts, and the Persian label beside it makes the window
         // count as Persian.
         w->layout()->addWidget(new QLabel(QStringLiteral("I/O error 21 (Is a directory)"), w));
       },
       [](QWidget* w) {
         w->layout()->addWidget(new QLabel(kPersian, w));
         // A path matches none of the system error texts, so it passes.
         w->layout()->addWidget(new QLabel(QStringLiteral("/srv/tavisk/books/"), w));
       },
       "English system text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The finding is looked for as a substring of all findings joined, so the other findings the
    // faulty window gives do not matter.
    const QStringList faulty = Check(c.faulty);
    EXPECT_TRUE(faulty.join(QLatin1Char('\n')).contains(QString::fromLatin1(c.finding)))
        << faulty.join(QLatin1Char('\n')).toStdString();
    // Empty is required, so each mended builder must also pass every other check, not only the one
    // its case is about.
    const QStringList mended = Check(c.mended);
    EXPECT_TRUE(mended.isEmpty()) << mended.join(QLatin1Char('\n')).toStdString();
  }
}

}  // namespace
}  // namespace orv::test
