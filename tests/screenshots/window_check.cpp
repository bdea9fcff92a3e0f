/*
 * Runs a fixed series of checks over a shown window's widget tree and returns every problem found
 * as a readable line. `WindowFindings` first notes a window that is not right to left, then calls
 * each check in turn, and each check appends to the same list. Most checks look only at widgets
 * visible to the window and name them through `Where`. Geometry, font metrics and text layouts are
 * read as they stand, so the caller must show the window and let its events run first. The
 * optional counts tally windows checked and texts measured for cut-off.
 */
#include "screenshots/window_check.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <cerrno>
#include <cstring>

#include "ui/windows/grid_look.h"

namespace orv::test {
namespace {

// A set object name wins; otherwise the class name is followed by " in " and the parent's own
// description, climbing until the parent is the window itself, so an unnamed QLabel inside a
// widget named "grid" reads "QLabel in grid".
QString Where(const QWidget* w) {
  if (!w->objectName().isEmpty()) return w->objectName();
  const QString kind = QString::fromLatin1(w->metaObject()->className());
  const QWidget* parent = w->parentWidget();
  return parent && !parent->isWindow() ? kind + QStringLiteral(" in ") + Where(parent) : kind;
}

// Only the Arabic block U+0600 to U+06FF counts, which holds the Persian letters and digits;
// presentation forms and Latin text do not make a string Persian.
bool HasPersian(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
  }
  return false;
}

// The screen edge a text stands at: alignment as set, mirrored by the direction.
bool AtLeftEdge(Qt::LayoutDirection direction, Qt::Alignment alignment) {
  // visualAlignment swaps left and right under RightToLeft unless AlignAbsolute is set, so
  // AlignRight in a right-to-left widget gives true, while the default AlignLeft there gives
  // false.
  return QStyle::visualAlignment(direction, alignment) & Qt::AlignLeft;
}

// The system's own error descriptions (English): a Persian window must not show them.
const QStringList& SystemErrorTexts() {
  // Built once, on first use: strerror is asked for codes 1 to 133, and texts the C library
  // reports as unknown are dropped so they do not match everywhere; "I/O error" is added since it
  // is not among them.
  static const QStringList texts = [] {
    QStringList list;
    for (int e = 1; e < 134; ++e) {
      const QString text = QString::fromLocal8Bit(std::strerror(e));
      if (!text.startsWith(QLatin1String("Unknown error"))) list << text;
    }
    list << QStringLiteral("I/O error");
    return list;
  }();
  return texts;
}

// Labels that wrap, hold rich text, several lines or a '<' are skipped, since a single-line width
// cannot be measured for them; one pixel of slack allows for rounding. Buttons lose their '&'
// mnemonic markers before measuring, add the icon width plus 4 px when they have an icon, then 16
// px for a check box or radio indicator or twice the style's button margin otherwise.
void CheckCutTexts(QWidget* window, QStringList& found, TCheckCounts& counts) {
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(window) || label->wordWrap() || label->textFormat() == Qt::RichText) continue;
    const QString text = label->text();
    if (text.isEmpty() || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('<'))) continue;
    ++counts.texts;
    const int needed = label->fontMetrics().horizontalAdvance(text);
    if (needed > label->contentsRect().width() + 1) {
      found << QStringLiteral("label %1 cuts \"%2\" (%3 of %4 px)")
                   .arg(Where(label), text).arg(label->contentsRect().width()).arg(needed);
    }
  }
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(window) || button->text().isEmpty()) continue;
    if (qobject_cast<QToolButton*>(button)) continue;  // tool buttons: below
    ++counts.texts;
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    int needed = button->fontMetrics().horizontalAdvance(text);
    if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
      needed += 16;
    } else {
      needed += 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    }
    if (needed > button->width()) {
      found << QStringLiteral("button %1 cuts \"%2\" (%3 of %4 px)")
                   .arg(Where(button), text).arg(button->width()).arg(needed);
    }
  }
}

// Only dialogs are checked: a visible OK, Select or Yes button that still has autoDefault marks a
// dialog that expects Enter to confirm, and then some visible button must be the default.
void CheckEnter(QWidget* window, QStringList& found) {
  if (!qobject_cast<QDialog*>(window)) return;
  bool confirming = false;
  bool has_default = false;
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(window)) continue;
    const QString n = b->objectName();
    // A window that turns the button's Enter off (autoDefault) handles Enter itself.
    if ((n == QLatin1String("bt_OK") || n == QLatin1String("bt_Select") ||
         n == QLatin1String("bt_Yes")) && b->autoDefault()) {
      confirming = true;
    }
    if (b->isDefault()) has_default = true;
  }
  if (confirming && !has_default) found << QStringLiteral("no default button for Enter");
}

// The focus chain is walked from the window until it returns to it, repeats a widget or passes 500
// entries, keeping only visible, enabled, Tab-focusable widgets of this window that have no focus
// proxy and are not editors inside an item view.
void CheckTabOrder(QWidget* window, QStringList& found) {
  QList<QWidget*> chain;
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
    if (chain.contains(w) || chain.size() > 500) break;
    if (!w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (w->window() != window || w->focusProxy()) continue;
    if (qobject_cast<QAbstractItemView*>(w->parentWidget())) continue;  // a view's own editors
    chain << w;
  }
  // In a right-to-left window Tab should move down, or leftwards along a row: a finding is made
  // when the next widget lies wholly above the previous one, or overlaps its rows and starts at or
  // right of its right edge.
  for (qsizetype i = 1; i < chain.size(); ++i) {
    const QRect a(chain[i - 1]->mapTo(window, QPoint(0, 0)), chain[i - 1]->size());
    const QRect b(chain[i]->mapTo(window, QPoint(0, 0)), chain[i]->size());
    const bool above = b.bottom() < a.top();
    const bool same_row = b.top() < a.bottom() && a.top() < b.bottom();
    const bool to_the_right = same_row && b.left() >= a.right();
    if (above || to_the_right) {
      found << QStringLiteral("Tab goes from %1 back to %2").arg(Where(chain[i - 1]), Where(chain[i]));
    }
  }
}

// Persian text starts at the right edge of the label, field or cell that shows it.
void CheckReadingStart(QWidget* window, QStringList& found) {
  // Labels with Persian text that begins right to left are checked only when a single line leaves
  // more than 8 px free or wrapped text is longer than one line, since otherwise the edge it
  // stands at cannot be seen.
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(window) || !HasPersian(label->text()) ||
        !StartsRightToLeft(label->text())) {
      continue;
    }
    // A single line with room beside it, or a text wrapped into lines of unequal length.
    const int room = label->contentsRect().width() - label->fontMetrics().horizontalAdvance(label->text());
    const bool wraps = label->wordWrap() && room < 0;
    if ((room > 8 || wraps) && AtLeftEdge(label->layoutDirection(), label->alignment())) {
      found << QStringLiteral("label %1 puts Persian text at its left edge").arg(Where(label));
    }
  }
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
    // Unlike labels, fields need only start right to left; their alignment is mirrored through the
    // field's own direction.
    if (!edit->isVisibleTo(window) || !StartsRightToLeft(edit->text())) continue;
    if (AtLeftEdge(edit->layoutDirection(), edit->alignment())) {
      found << QStringLiteral("field %1 puts Persian text at its left edge").arg(Where(edit));
    }
  }
  // A text box: where its laid-out first line of Persian text actually stands.
  auto check_document = [&](QWidget* box, QTextDocument* document) {
    // Only the first block that starts right to left and has laid-out lines decides: its first
    // line stands at the left when its text begins within 2 px of the line's start while leaving
    // more than 8 px unused, and the lambda returns after that block.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      if (!StartsRightToLeft(block.text()) || !block.layout() || block.layout()->lineCount() == 0) continue;
      const QTextLine line = block.layout()->lineAt(0);
      const bool at_left = line.naturalTextRect().left() - line.x() < 2 &&
                           line.naturalTextWidth() < line.width() - 8;
      if (at_left) {
        found << QStringLiteral("text box %1 puts Persian text at its left edge").arg(Where(box));
      }
      return;
    }
  };
  for (QTextEdit* edit : window->findChildren<QTextEdit*>()) {
    if (edit->isVisibleTo(window)) check_document(edit, edit->document());
  }
  for (QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>()) {
    if (edit->isVisibleTo(window)) check_document(edit, edit->document());
  }
  // At most the first 40 rows are read, and each view reports at most one cell; hidden table
  // columns are skipped. A grid's cell delegate decides the edge when it has one; otherwise an
  // unset alignment counts as AlignLeft, which a right-to-left view mirrors to the right.
  for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
    QAbstractItemModel* model = view->model();
    if (!view->isVisibleTo(window) || !model || qobject_cast<QHeaderView*>(view)) continue;
    const TCellDelegate* cells = CellDelegateOf(view);
    const int rows = std::min(model->rowCount(), 40);
    bool reported = false;
    for (int r = 0; r < rows && !reported; ++r) {
      for (int c = 0; c < model->columnCount() && !reported; ++c) {
        const QModelIndex index = model->index(r, c);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!HasPersian(text) || !StartsRightToLeft(text)) continue;
        if (auto* table = qobject_cast<QTableView*>(view); table && table->isColumnHidden(c)) continue;
        bool left = false;
        if (cells) {
          left = cells->Edge(index) & Qt::AlignLeft;
        } else {
          const QVariant a = index.data(Qt::TextAlignmentRole);
          const Qt::Alignment alignment =
              a.isValid() ? Qt::Alignment(a.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
          left = AtLeftEdge(view->layoutDirection(), alignment);
        }
        if (left) {
          found << QStringLiteral("grid %1 puts Persian text at the left of its cells (row %2, column %3)")
                       .arg(Where(view)).arg(r).arg(c);
          reported = true;
        }
      }
    }
  }
}

// Headers, row numbers and controls each in a place of their own.
void CheckOverlaps(QWidget* window, QStringList& found) {
  // Only tables showing row numbers are checked; they need the width of the row count written out
  // plus 6 px, so 30 rows need the width of "30" plus 6, and an empty model still measures "1".
  for (QTableView* table : window->findChildren<QTableView*>()) {
    if (!table->isVisibleTo(window)) continue;
    QHeaderView* top = table->horizontalHeader();
    QHeaderView* side = table->verticalHeader();
    if (!side->isVisibleTo(window)) continue;
    if (top->isVisibleTo(window) && top->geometry().intersects(side->geometry())) {
      found << QStringLiteral("grid %1: the header runs over the row numbers").arg(Where(table));
    }
    const int rows = table->model() ? table->model()->rowCount() : 0;
    const int needed = side->fontMetrics().horizontalAdvance(QString::number(std::max(rows, 1))) + 6;
    if (side->width() < needed) {
      found << QStringLiteral("grid %1: row numbers squeezed into %2 px").arg(Where(table)).arg(side->width());
    }
  }
  // Siblings laid out over each other.
  QList<QWidget*> parents = window->findChildren<QWidget*>();
  // The window itself is included so that its direct children are compared too.
  parents << window;
  for (QWidget* parent : parents) {
    if (!parent->isVisibleTo(window) && parent != window) continue;
    // Scroll areas and their viewports, tool bars, stacked widgets, tab widgets and splitters are
    // skipped because their children stack or share space by design.
    if (qobject_cast<QAbstractScrollArea*>(parent) || qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) ||
        qobject_cast<QToolBar*>(parent) || qobject_cast<QStackedWidget*>(parent) ||
        qobject_cast<QTabWidget*>(parent) || qobject_cast<QSplitter*>(parent)) {
      continue;
    }
    QList<QWidget*> children;
    for (QObject* o : parent->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && !w->isWindow() && w->isVisibleTo(window) && !w->geometry().isEmpty()) children << w;
    }
    // Every pair of siblings is compared; an intersection more than 2 px wide and tall counts, so
    // labels of 120 by 24 at (10,10) and (40,14) overlap by 90 by 20.
    for (qsizetype i = 0; i < children.size(); ++i) {
      for (qsizetype j = i + 1; j < children.size(); ++j) {
        const QRect overlap = children[i]->geometry().intersected(children[j]->geometry());
        if (overlap.width() > 2 && overlap.height() > 2) {
          found << QStringLiteral("%1 and %2 overlap").arg(Where(children[i]), Where(children[j]));
        }
      }
    }
  }
}

// A grid's columns fill its width, or run past it.
void CheckEmptyStrips(QWidget* window, QStringList& found) {
  // The free strip is the viewport width minus the header's total column length; it must exceed
  // the larger of 40 px and a tenth of the width, so 40 px for a 400 px viewport and 60 px for a
  // 600 px one.
  for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
    if (!view->isVisibleTo(window) || qobject_cast<QHeaderView*>(view)) continue;
    QHeaderView* header = nullptr;
    if (auto* table = qobject_cast<QTableView*>(view)) header = table->horizontalHeader();
    if (auto* tree = qobject_cast<QTreeView*>(view); tree && !tree->header()->isHidden()) header = tree->header();
    if (!header || !header->isVisibleTo(window) || header->count() == 0) continue;
    const int width = view->viewport()->width();
    const int empty = width - header->length();
    if (empty > std::max(40, width / 10)) {
      found << QStringLiteral("grid %1 leaves %2 of %3 px empty beside its columns")
                   .arg(Where(view)).arg(empty).arg(width);
    }
  }
}

void CheckToolButtons(QWidget* window, QStringList& found) {
  for (QToolButton* button : window->findChildren<QToolButton*>()) {
    // Buttons whose object names start with "qt_" are skipped; a button that shows its own text
    // needs neither icon nor tooltip.
    if (!button->isVisibleTo(window) || button->objectName().startsWith(QLatin1String("qt_"))) continue;
    const bool shows_text = button->toolButtonStyle() != Qt::ToolButtonIconOnly && !button->text().isEmpty();
    if (shows_text) continue;
    if (button->icon().isNull()) {
      found << QStringLiteral("tool button %1 (%2) shows nothing")
                   .arg(Where(button), button->defaultAction() ? button->defaultAction()->text() : QString());
    } else if (button->toolTip().isEmpty()) {
      found << QStringLiteral("tool button %1 shows only an icon, without a tooltip").arg(Where(button));
    }
  }
}

void CheckSystemTexts(QWidget* window, QStringList& found) {
  // The window title and visible label and button texts are pooled; the check applies only when at
  // least one of them is Persian, and it reports only the first system text it finds.
  QStringList texts{window->windowTitle()};
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->isVisibleTo(window)) texts << label->text();
  }
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(window)) texts << button->text();
  }
  if (!std::any_of(texts.begin(), texts.end(), HasPersian)) return;
  for (const QString& text : texts) {
    for (const QString& system : SystemErrorTexts()) {
      if (text.contains(system)) {
        found << QStringLiteral("English system text \"%1\" in a Persian window").arg(system);
        return;
      }
    }
  }
}

}  // namespace

// The counts argument is optional; without it the tallies go to a local that is thrown away.
// Checks run in a fixed order, so findings appear grouped by kind.
QStringList WindowFindings(QWidget* window, TCheckCounts* counts) {
  TCheckCounts ignored;
  TCheckCounts& n = counts ? *counts : ignored;
  ++n.windows;
  QStringList found;
  if (!window->isRightToLeft()) found << QStringLiteral("the window is not right to left");
  CheckCutTexts(window, found, n);
  CheckEnter(window, found);
  CheckTabOrder(window, found);
  CheckReadingStart(window, found);
  CheckOverlaps(window, found);
  CheckEmptyStrips(window, found);
  CheckToolButtons(window, found);
  CheckSystemTexts(window, found);
  return found;
}

}  // namespace orv::test
