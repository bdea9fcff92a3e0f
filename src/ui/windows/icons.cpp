/*
 * Gives the program its icons and fits tool bar captions to the bar's width. UseProgramIcons puts
 * the bundled theme first among the theme search paths and makes it current. ProgramIcon then asks
 * QIcon::fromTheme, with the bundled SVG file as the fallback. FitToolBarText sets each action's
 * icon text from its hint with the key note removed. It then attaches a single TToolBarFit per
 * bar, found again by object name. On each resize or show of the bar, that filter recomputes the
 * width the captions need and switches between text under the icons and icons alone.
 */
#include "ui/windows/icons.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace orv {
namespace {

constexpr const char* kThemeName = "orvane";
constexpr const char* kFitName = "orvane_tool_bar_fit";
constexpr const char* kBundleRoot = ":/icons/orvane/";
// Searched in this order; the first directory holding the file wins.
constexpr const char* kBundleDirs[] = {"actions/22/", "places/22/", "mimetypes/22/", "status/32/"};

// For "list-add" the first path tried is ":/icons/orvane/actions/22/list-add.svg". A name found in
// no directory gives a null icon, which then becomes fromTheme's fallback.
QIcon BundledIcon(const char* name) {
  for (const char* dir : kBundleDirs) {
    const QString path = QString::fromLatin1(kBundleRoot) + QString::fromLatin1(dir) +
                         QString::fromLatin1(name) + QStringLiteral(".svg");
    if (QFile::exists(path)) return QIcon(path);
  }
  return {};
}

// Only non-blank, all-ASCII text counts as a key note, so "(Del)" is stripped while a
// parenthesised Persian phrase stays in the caption.
bool IsKeyNote(const QString& inside) {
  if (inside.trimmed().isEmpty()) return false;
  return std::all_of(inside.begin(), inside.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Shows the captions under the icons while the bar is wide enough for all of them.
class TToolBarFit final : public QObject {
 public:
  explicit TToolBarFit(QToolBar* bar) : QObject(bar), bar_(bar) {
    setObjectName(QString::fromLatin1(kFitName));
    bar->installEventFilter(this);
  }

  void Fit() {
    // Guards against re-entering the computation while setToolButtonStyle is relaying out the bar.
    if (fitting_) return;
    fitting_ = true;
    const QFontMetrics fm = bar_->fontMetrics();
    const int icon = bar_->iconSize().width();
    // The estimate starts from twice the left margin plus 24 pixels for the handle.
    int needed = 2 * bar_->contentsMargins().left() + 24;  // the handle and the margins
    for (QAction* a : bar_->actions()) {
      if (!a->isVisible()) continue;
      if (a->isSeparator()) {
        needed += 8;
        continue;
      }
      // Each visible button takes the wider of the icon and its caption, plus 16. For example, a
      // 22-pixel icon with a 40-pixel caption adds 56; separators add 8.
      needed += std::max(icon, fm.horizontalAdvance(a->iconText())) + 16;
    }
    const Qt::ToolButtonStyle style =
        needed <= bar_->width() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    if (bar_->toolButtonStyle() != style) bar_->setToolButtonStyle(style);
    fitting_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == bar_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) Fit();
    // The event is passed on, never consumed, so the bar still handles its own resize and show.
    return QObject::eventFilter(watched, event);
  }

 private:
  QToolBar* bar_;
  bool fitting_ = false;
};

}  // namespace

void UseProgramIcons() {
  static bool done = false;
  if (done) return;
  done = true;
  QStringList paths = QIcon::themeSearchPaths();
  // Removing before prepending keeps ":/icons" listed once, ahead of the system paths, however the
  // list looked before.
  paths.removeAll(QStringLiteral(":/icons"));
  paths.prepend(QStringLiteral(":/icons"));
  QIcon::setThemeSearchPaths(paths);
  QIcon::setThemeName(QString::fromLatin1(kThemeName));
}

QIcon ProgramIcon(const char* name) {
  UseProgramIcons();
  return QIcon::fromTheme(QString::fromLatin1(name), BundledIcon(name));
}

QString ToolCaption(const QString& hint) {
  QString text = hint.trimmed();
  // A key named in parentheses at the end, or at the start.
  if (text.endsWith(QLatin1Char(')'))) {
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (open > 0 && IsKeyNote(text.mid(open + 1, text.size() - open - 2))) text = text.left(open);
  }
  // Leading note: "(Ctrl+S) Save" keeps the text after the first ')', giving "Save".
  if (text.startsWith(QLatin1Char('('))) {
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    if (close > 0 && IsKeyNote(text.mid(1, close - 1))) text = text.mid(close + 1);
  }
  return text.trimmed();
}

void FitToolBarText(QToolBar* bar) {
  if (!bar) return;
  for (QAction* a : bar->actions()) {
    if (a->isSeparator()) continue;
    const QString hint = a->toolTip().isEmpty() ? a->text() : a->toolTip();
    a->setIconText(ToolCaption(hint));
  }
  // Only direct children carrying kFitName are searched, so repeated calls reuse one filter
  // instead of stacking several.
  auto* fit = static_cast<TToolBarFit*>(
      bar->findChild<QObject*>(QString::fromLatin1(kFitName), Qt::FindDirectChildrenOnly));
  if (!fit) fit = new TToolBarFit(bar);
  // Fits at once so the style matches the current width without waiting for the next resize.
  fit->Fit();
}

}  // namespace orv
