#pragma once
// One presentation for the grids of every list window.
//
// SetUpListGrid gives a view whole-row selection, one header style, rows tall enough for
// their text, row numbers only where the window asks for them, and the name or path
// column(s) taking the room the others leave, so no empty strip stays beside the columns.
//
// TCellDelegate shows each cell by what it holds:
//   - Persian text at the reading start of the cell (its right edge);
//   - numbers at the right edge as well, so that their units line up;
//   - Latin text at its own reading start (the left edge);
//   - paths left to right, elided in the middle so that the start and the meaningful tail
//     stay in view.
// A cell that does not show its whole text (an elided path, a long name) offers it in a
// tooltip. Direction marks and isolates around a path are dropped for display only: the
// model's text is never changed.

#include <QStyledItemDelegate>
#include <QString>

#include <vector>

class QAbstractItemView;
class QHeaderView;

namespace orv {

enum class TCellKind { kAuto, kText, kNumber, kPath };

struct TGridLook {
  // Columns that share the room left over; empty: the last visible column takes it.
  std::vector<int> stretch;
  // Shows the row numbers (for lists whose position means something, like a layout's labels).
  bool row_numbers = false;
};

// What a cell's text is, when the column does not say: a path (it starts with "/", "\" or a
// drive letter), a number (digits with an optional sign, separators and blanks), or text.
TCellKind CellKindOf(const QString& text);

// True when the text's first strong character reads right to left (Persian).
bool StartsRightToLeft(const QString& text);

// The text with the direction marks and isolates (U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069) removed.
QString WithoutDirectionMarks(QString text);

class TCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TCellDelegate(QObject* parent = nullptr);

  // The column's kind (kAuto: decided per cell by CellKindOf).
  void SetColumnKind(int column, TCellKind kind);
  TCellKind KindOf(const QModelIndex& index) const;

  // Where the cell's text stands: Qt::AlignLeft or Qt::AlignRight (screen edges), and the
  // direction it is laid out in.
  Qt::Alignment Edge(const QModelIndex& index) const;
  Qt::LayoutDirection TextDirection(const QModelIndex& index) const;
  // The text as the cell shows it: whole, or elided to the width of the cell's text area.
  QString ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  QRect TextRect(const QStyleOptionViewItem& option, const QWidget* widget) const;

  std::vector<TCellKind> kinds_;
};

// The setup above; installs a TCellDelegate unless the view already has one (a window whose
// cells are edited installs a TCellDelegate of its own first).
void SetUpListGrid(QAbstractItemView* view, const TGridLook& look = {});

// The view's TCellDelegate, or nullptr when it shows its cells another way.
TCellDelegate* CellDelegateOf(const QAbstractItemView* view);

// The height of a row (and of a header) that holds one line of the view's text.
int GridRowHeight(const QAbstractItemView* view);

}  // namespace orv
