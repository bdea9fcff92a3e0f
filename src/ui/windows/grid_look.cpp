/*
 * Decides, cell by cell, whether a grid's text is a path, a number or text, and draws it to match.
 * KindOf takes a column's fixed kind from SetColumnKind, or else classifies the display text with
 * CellKindOf. TextDirection, Edge and ShownText build on that kind, and both paint and helpEvent
 * use them, so the same elided text is both what is drawn and what decides whether a tooltip
 * appears. SetUpListGrid installs the delegate when the view has none, then fixes selection, row
 * and header heights and the stretching columns; it reads the model's column count, so the model
 * must be set first.
 */
#include "ui/windows/grid_look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

namespace orv {
namespace {

bool IsDirectionMark(char16_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsDigit(QChar c) {
  return c.isDigit();  // ASCII, Arabic-Indic and Persian digits alike
}

// The inset applied to each side of the style's text rectangle: the focus-frame margin plus one
// pixel, taken from the application style when there is no widget.
int TextMargin(const QWidget* widget) {
  const QStyle* style = widget ? widget->style() : QApplication::style();
  return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

}  // namespace

// The string is taken by value, so the removal works on a local copy and the caller's text is left
// as it was.
QString WithoutDirectionMarks(QString text) {
  text.removeIf([](QChar c) { return IsDirectionMark(c.unicode()); });
  return text;
}

// Scans to the first character with a strong direction: R or AL gives true, L gives false, and
// digits, punctuation and blanks are skipped. A text with no strong character at all, such as
// "123" or an empty one, counts as left to right.
bool StartsRightToLeft(const QString& text) {
  for (QChar c : text) {
    switch (c.direction()) {
      case QChar::DirR:
      case QChar::DirAL:
        return true;
      case QChar::DirL:
        return false;
      default:
        break;
    }
  }
  return false;
}

// Marks are removed and blanks trimmed before deciding, so a path wrapped in isolates still starts
// with its slash. A drive path needs an ASCII letter, a colon and a slash: "C:\x" is a path, while
// "C:x" goes on to the number test and ends as text.
TCellKind CellKindOf(const QString& shown) {
  const QString text = WithoutDirectionMarks(shown).trimmed();
  // A blank cell counts as text, and then takes its direction and edge from the strong-character
  // rules.
  if (text.isEmpty()) return TCellKind::kText;
  const QChar first = text.front();
  if (first == QLatin1Char('/') || first == QLatin1Char('\\')) return TCellKind::kPath;
  if (text.size() >= 3 && first.isLetter() && first.unicode() < 0x80 &&
      text[1] == QLatin1Char(':') && (text[2] == QLatin1Char('\\') || text[2] == QLatin1Char('/'))) {
    return TCellKind::kPath;
  }
  // A sign is accepted only as the first character, so "1-2" is text. Separators may be dot,
  // comma, blank, U+066B or U+066C: "-1 234,5" is a number.
  bool digits = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (IsDigit(c)) {
      digits = true;
    } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) {
    } else if (c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char(' ') ||
               c.unicode() == 0x066B || c.unicode() == 0x066C) {
    } else {
      return TCellKind::kText;
    }
  }
  // Separators alone, such as "..." or a lone "+", give no digit and stay text.
  return digits ? TCellKind::kNumber : TCellKind::kText;
}

TCellDelegate::TCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Resizing fills the new slots with kAuto, the enum's first value, so columns never set keep being
// decided cell by cell; a negative column is ignored.
void TCellDelegate::SetColumnKind(int column, TCellKind kind) {
  if (column < 0) return;
  if (kinds_.size() <= static_cast<size_t>(column)) kinds_.resize(static_cast<size_t>(column) + 1);
  kinds_[static_cast<size_t>(column)] = kind;
}

// A column beyond kinds_ or marked kAuto is classified from each cell's display text on every
// call, so its kind can differ from row to row.
TCellKind TCellDelegate::KindOf(const QModelIndex& index) const {
  const auto column = static_cast<size_t>(index.column());
  if (column < kinds_.size() && kinds_[column] != TCellKind::kAuto) return kinds_[column];
  return CellKindOf(index.data(Qt::DisplayRole).toString());
}

// Paths and numbers are laid out left to right so their characters keep their order; text follows
// its first strong character.
Qt::LayoutDirection TCellDelegate::TextDirection(const QModelIndex& index) const {
  switch (KindOf(index)) {
    case TCellKind::kPath:
    case TCellKind::kNumber:
      return Qt::LeftToRight;
    default:
      return StartsRightToLeft(index.data(Qt::DisplayRole).toString()) ? Qt::RightToLeft
                                                                        : Qt::LeftToRight;
  }
}

// Numbers take the right edge and paths the left whatever the view's direction; text goes right
// when it starts with Persian and left when it starts with Latin.
Qt::Alignment TCellDelegate::Edge(const QModelIndex& index) const {
  switch (KindOf(index)) {
    case TCellKind::kNumber:
      return Qt::AlignRight;
    case TCellKind::kPath:
      return Qt::AlignLeft;
    default:
      break;
  }
  const QString text = index.data(Qt::DisplayRole).toString();
  // A cell without a strong character (a lone sign) follows the view's reading start.
  bool strong = false;
  for (QChar c : text) {
    const QChar::Direction d = c.direction();
    if (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL) strong = true;
  }
  // StartsRightToLeft would return false for such a cell, so the view's own direction decides
  // instead; when the parent is not a widget, the right edge is used.
  if (!strong) {
    const auto* view = qobject_cast<const QWidget*>(parent());
    return view && view->layoutDirection() == Qt::LeftToRight ? Qt::AlignLeft : Qt::AlignRight;
  }
  return StartsRightToLeft(text) ? Qt::AlignRight : Qt::AlignLeft;
}

// ShownText elides to this rectangle's width and paint draws into the same rectangle, so the two
// agree on where the text is cut.
QRect TCellDelegate::TextRect(const QStyleOptionViewItem& option, const QWidget* widget) const {
  const QStyle* style = widget ? widget->style() : QApplication::style();
  const int margin = TextMargin(widget);
  return style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget)
      .adjusted(margin, 0, -margin, 0);
}

// Paths lose their marks before measuring and are cut in the middle, keeping both ends; other
// kinds lose their tail. When the text fits, the result is unchanged, and helpEvent compares
// against it to decide on a tooltip.
QString TCellDelegate::ShownText(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const TCellKind kind = KindOf(index);
  const QString text = kind == TCellKind::kPath ? WithoutDirectionMarks(opt.text) : opt.text;
  const QRect area = TextRect(opt, opt.widget);
  return opt.fontMetrics.elidedText(text, kind == TCellKind::kPath ? Qt::ElideMiddle : Qt::ElideRight,
                                    area.width());
}

void TCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // Cells with no display text, such as icon-only or check-box cells, are drawn wholly by the base
  // delegate.
  if (!opt.features.testFlag(QStyleOptionViewItem::HasDisplay) || opt.text.isEmpty()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QWidget* widget = opt.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  const QRect area = TextRect(opt, widget);
  const QString shown = ShownText(option, index);
  const Qt::LayoutDirection direction = TextDirection(index);
  const Qt::Alignment edge = Edge(index);

  // The background, the selection, the focus frame, a check box or an icon as the style
  // draws them; the text ourselves.
  QStyleOptionViewItem frame = opt;
  // Clearing the text makes the style draw everything but the label, which is then drawn below
  // with this delegate's direction and edge.
  frame.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &frame, painter, widget);

  painter->save();
  // The pen colour follows the palette group: Disabled for a disabled view, Inactive for an
  // enabled one in an inactive window, and HighlightedText for selected cells.
  QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
  painter->setPen(opt.palette.color(
      group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(opt.font);
  painter->setLayoutDirection(direction);
  // AlignAbsolute keeps AlignLeft and AlignRight as screen edges, so the right-to-left painter
  // does not mirror them. The forced direction keeps a path's characters in order inside a
  // right-to-left view.
  const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignAbsolute | int(edge) |
                    (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
  // The clip is the whole cell, not the text area, so glyphs may reach into the margins but never
  // into a neighbouring cell.
  painter->setClipRect(opt.rect);
  painter->drawText(area, flags, shown);
  painter->restore();
}

QSize TCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // Rows are never shorter than the font height plus eight pixels, whatever the base delegate
  // suggests.
  size.setHeight(std::max(size.height(), option.fontMetrics.height() + 8));
  return size;
}

bool TCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Requests other than tooltips, and cells whose model supplies its own tooltip, are left to the
  // base delegate.
  if (!event || !view || event->type() != QEvent::ToolTip) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  if (index.data(Qt::ToolTipRole).isValid()) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  QString text = index.data(Qt::DisplayRole).toString();
  if (KindOf(index) == TCellKind::kPath) text = WithoutDirectionMarks(text);
  // A tooltip appears only when the shown text differs from the full text, that is, when it was
  // elided. Paths are compared after dropping their marks, as ShownText does.
  if (!text.isEmpty() && ShownText(option, index) != text) {
    // The whole text, laid out in its own direction.
    const QChar mark = StartsRightToLeft(text) ? QChar(0x200F) : QChar(0x200E);
    QToolTip::showText(event->globalPos(), mark + text + mark, view->viewport(),
                       view->visualRect(index));
    return true;
  }
  // Hiding here removes a tooltip left over from an elided cell when the pointer moves onto one
  // that fits.
  QToolTip::hideText();
  event->ignore();
  return false;
}

TCellDelegate* CellDelegateOf(const QAbstractItemView* view) {
  return view ? qobject_cast<TCellDelegate*>(view->itemDelegate()) : nullptr;
}

// Used for both the vertical header sections and the horizontal header, so rows and header have
// the same height.
int GridRowHeight(const QAbstractItemView* view) {
  return view->fontMetrics().height() + 10;
}

void SetUpListGrid(QAbstractItemView* view, const TGridLook& look) {
  if (!view) return;
  // A delegate the window installed earlier is kept, along with its column kinds.
  if (!CellDelegateOf(view)) view->setItemDelegate(new TCellDelegate(view));
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setTextElideMode(Qt::ElideMiddle);
  view->setAlternatingRowColors(true);
  const int row_height = GridRowHeight(view);

  QHeaderView* header = nullptr;
  // Tables get fixed row heights and a row-number header wide enough for four digits; trees get
  // uniform row heights. Any other view stops after the selection settings.
  if (auto* table = qobject_cast<QTableView*>(view)) {
    table->setTabKeyNavigation(false);
    table->setWordWrap(false);
    table->setShowGrid(true);
    table->setCornerButtonEnabled(false);
    QHeaderView* rows = table->verticalHeader();
    rows->setVisible(look.row_numbers);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(row_height);
    rows->setDefaultSectionSize(row_height);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setMinimumWidth(view->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    header = table->horizontalHeader();
  } else if (auto* tree = qobject_cast<QTreeView*>(view)) {
    tree->setUniformRowHeights(true);
    header = tree->header();
  }
  if (!header) return;
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  header->setMinimumHeight(row_height);
  header->setFixedHeight(row_height);
  // Sections cannot shrink below the width of three digits plus margin, and never below 24 pixels.
  header->setMinimumSectionSize(std::max(24, view->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12));
  header->setStretchLastSection(false);
  const int columns = view->model() ? view->model()->columnCount() : 0;
  std::vector<int> stretch = look.stretch;
  // With no stretch columns given, the last visible column is chosen; when every column is hidden,
  // or there is no model, none stretches.
  if (stretch.empty()) {
    for (int c = columns - 1; c >= 0; --c) {
      if (!header->isSectionHidden(c)) {
        stretch.push_back(c);
        break;
      }
    }
  }
  // Every column is set explicitly, so a column missing from the list becomes Interactive even if
  // an earlier call made it stretch.
  for (int c = 0; c < columns; ++c) {
    const bool stretches = std::find(stretch.begin(), stretch.end(), c) != stretch.end();
    header->setSectionResizeMode(c, stretches ? QHeaderView::Stretch : QHeaderView::Interactive);
  }
}

}  // namespace orv
