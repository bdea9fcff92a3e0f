/*
 * Builds and shows the program's right-to-left message dialog and, for the same request, the
 * system message box. The constructor takes every size from the dialog font's average letter width
 * and height. It fixes the window size once, then places the icon, the text and the buttons by
 * mirroring rectangles measured from the reading edge onto the right side. Button bits index the
 * kButtons table, which gives names, captions and results to both dialogs and to MessageButtonDef.
 * ShowMessageForm and ShowSystemMessageBox hold an arrow cursor, attach the dialog to the visible
 * active window and run it modally, returning a result code.
 */
#include "shell/windows/message_form.h"
#include "ui/windows/icons.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "shell/windows/app_setup.h"
#include "text/windows/bidi_text.h"

namespace orv {
namespace {

// Indexed by button bit, and the constructor tests buttons with 1u << bit, so the order must
// follow the bits of TMsgDlgButtons. kGlyphs, the default and cancel choices and the system box's
// kStandard all rely on the same index. A caption's & marks its access key and is removed before
// measuring and copying.
constexpr std::array<TMessageButtonDef, kMessageButtonCount> kButtons{{
    {"Yes", "&بله", mrYes},
    {"No", "&خير", mrNo},
    {"OK", "تصويب", mrOk},
    {"Cancel", "لغو", mrCancel},
    {"Abort", "&قطع", mrAbort},
    {"Retry", "&سعي دوباره", mrRetry},
    {"Ignore", "&چشم پوشي", mrIgnore},
    {"All", "&همه", mrAll},
    {"NoToAll", "خير به همه", mrNoToAll},
    {"YesToAll", "بله به همه", mrYesToAll},
    {"Help", "&راهنما", mrNone},
}};

// The glyph of each button; NoToAll and YesToAll have none.
constexpr std::array<int, kMessageButtonCount> kGlyphs{{
    QStyle::SP_DialogYesButton, QStyle::SP_DialogNoButton, QStyle::SP_DialogOkButton,
    QStyle::SP_DialogCancelButton, QStyle::SP_DialogAbortButton, QStyle::SP_DialogRetryButton,
    QStyle::SP_DialogIgnoreButton, QStyle::SP_DialogYesToAllButton, -1, -1,
    QStyle::SP_DialogHelpButton,
}};

// Side of the kind's icon in pixels; the text column starts this far plus h_spacing from the
// reading edge.
constexpr int kIconSize = 32;
const QString kDashLine = QString(27, QLatin1Char('-'));
// The clipboard text's lines end in CR LF on every platform.
const QString kCrLf = QStringLiteral("\r\n");

// a * b / c, rounded to the nearest whole number.
int MulDiv(int a, int b, int c) {
  // Computed in double so the product does not overflow int; MulDiv(50, 7, 4) is 87.5, which
  // lround turns into 88.
  return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

QString StripAccessKey(const QString& caption) {
  QString out = caption;
  out.remove(QLatin1Char('&'));
  return out;
}

// Each caption's width is measured once per run and remembered.
int CaptionWidth(const QFontMetrics& fm, int bit) {
  // Keyed by the bit alone, so the metrics passed on a bit's first call decide its width for the
  // rest of the run.
  static QHash<int, int> widths;
  auto it = widths.find(bit);
  if (it != widths.end()) return *it;
  int w = fm.horizontalAdvance(StripAccessKey(QString::fromUtf8(kButtons[bit].caption)));
  widths.insert(bit, w);
  return w;
}

QString KindTitle(TMsgDlgType kind) {
  // mtCustom has no kind title and shows the program's title instead.
  if (kind == TMsgDlgType::mtCustom) return ProgramTitle();
  std::string_view t = MessageTitle(kind);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

QStyle::StandardPixmap KindIcon(TMsgDlgType kind, bool* has_icon) {
  *has_icon = true;
  switch (kind) {
    case TMsgDlgType::mtWarning:
      return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::mtError:
      return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::mtInformation:
      return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::mtConfirmation:
      return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::mtCustom:
      break;
  }
  *has_icon = false;
  return QStyle::SP_MessageBoxInformation;
}

// The picture of a kind: the program's icon of that name, else the style's own.
QIcon KindPicture(QStyle::StandardPixmap icon, const QStyle* style) {
  // Maps the style's pixmap to a theme name; any pixmap other than warning, critical or question
  // falls to the information name.
  const char* name = icon == QStyle::SP_MessageBoxWarning    ? "dialog-warning"
                     : icon == QStyle::SP_MessageBoxCritical ? "dialog-error"
                     : icon == QStyle::SP_MessageBoxQuestion ? "dialog-question"
                                                             : "dialog-information";
  QIcon themed = ProgramIcon(name);
  return themed.isNull() ? style->standardIcon(icon) : themed;
}

// The arrow cursor for as long as it lives; the previous shape comes back afterwards.
class TArrowCursor {
 public:
  // Override cursors stack, so a nested message gives back the outer message's arrow rather than
  // the normal cursor when it ends.
  TArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~TArrowCursor() { QApplication::restoreOverrideCursor(); }
  // Not copyable, so each object pushes and pops exactly one override cursor.
  TArrowCursor(const TArrowCursor&) = delete;
  TArrowCursor& operator=(const TArrowCursor&) = delete;
};

QRect ScreenRect() {
  // Without a primary screen the sizes come from a fixed 1024 by 768 rectangle, so the wrap width
  // (512) and the centring still work.
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// bit must lie in 0 to kMessageButtonCount − 1; it indexes the table directly.
const TMessageButtonDef& MessageButtonDef(int bit) { return kButtons[static_cast<size_t>(bit)]; }

TMessageForm::TMessageForm(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons,
                           bool no_focus, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      title_(KindTitle(kind)),
      text_(text) {
  setObjectName(QStringLiteral("MessageForm"));
  setLayoutDirection(Qt::RightToLeft);
  setFont(QApplication::font());
  setWindowTitle(title_);

  // Measurements from the font.
  const QFontMetrics fm(font());
  // Average letter width: the advance of the 52 Latin letters, divided by 52 in integer division.
  // An advance of 364 pixels gives avg_w 7.
  const int avg_w = fm.horizontalAdvance(
                        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                    52;
  const int char_h = fm.height();
  // Sizes are in dialog units, four per average width horizontally and eight per character height
  // vertically. With avg_w 7 and char_h 16: h_margin 14, v_margin 16, h_spacing 18 (17.5 rounded),
  // button_height 28, button_spacing 7.
  const int h_margin = MulDiv(8, avg_w, 4);
  const int v_margin = MulDiv(8, char_h, 8);
  const int h_spacing = MulDiv(10, avg_w, 4);
  const int v_spacing = MulDiv(10, char_h, 8);
  const int button_height = MulDiv(14, char_h, 8);
  const int button_spacing = MulDiv(4, avg_w, 4);
  // All buttons share one width: at least 50 units (88 pixels with avg_w 7), widened to the widest
  // chosen caption plus 8.
  int button_width = MulDiv(50, avg_w, 4);
  std::vector<int> chosen;
  for (int bit = 0; bit < kMessageButtonCount; ++bit) {
    // Bits at or above kMessageButtonCount in buttons are ignored.
    if (buttons & (1u << bit)) {
      chosen.push_back(bit);
      button_width = std::max(button_width, CaptionWidth(fm, bit) + 8);
    }
  }

  // The text, word-wrapped within half the screen's width. Its lines may be parted by a
  // carriage return alone, as well as by CR LF or LF.
  QString shown = text;
  // CR LF has to become LF before a lone CR does; in the other order each CR LF would turn into
  // two line breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // With height 0 and word wrap, boundingRect returns the height the wrapped text needs within the
  // width limit; the returned width can be narrower than that limit.
  const QRect text_rect = fm.boundingRect(QRect(0, 0, ScreenRect().width() / 2, 0),
                                          Qt::TextWordWrap | Qt::TextExpandTabs, shown);
  bool has_icon = false;
  const QStyle::StandardPixmap icon = KindIcon(kind, &has_icon);
  const int icon_text_width = text_rect.width() + (has_icon ? kIconSize + h_spacing : 0);
  const int icon_text_height = has_icon ? std::max(text_rect.height(), kIconSize)
                                        : text_rect.height();
  const int n = static_cast<int>(chosen.size());
  // Two buttons of 88 with spacing 7 make a row 183 wide; with no button the row is 0 and the text
  // and icon alone set the width.
  const int group_width = n == 0 ? 0 : n * button_width + (n - 1) * button_spacing;
  const int client_width = std::max(icon_text_width, group_width) + 2 * h_margin;
  // Room for the button row is reserved even when no button was chosen.
  const int client_height = icon_text_height + button_height + v_spacing + 2 * v_margin;
  setFixedSize(client_width, client_height);
  const QRect client(0, 0, client_width, client_height);

  // Positions are laid out from the reading edge, which is the right one.
  auto place = [&](QWidget* w, const QRect& from_reading_edge) {
    // visualRect mirrors the rectangle within client, so an x of h_margin lands h_margin from the
    // right edge.
    w->setGeometry(QStyle::visualRect(Qt::RightToLeft, client, from_reading_edge));
  };
  if (has_icon) {
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(KindPicture(icon, style()).pixmap(kIconSize, kIconSize));
    place(image, QRect(h_margin, v_margin, kIconSize, kIconSize));
  }
  // Paths and Latin names keep their own order inside the Persian sentence.
  auto* message = new QLabel(IsolatedRuns(shown), this);
  message->setObjectName(QStringLiteral("Message"));
  message->setWordWrap(true);
  // Plain text, so markup characters in the message show as typed.
  message->setTextFormat(Qt::PlainText);
  message->setLayoutDirection(Qt::RightToLeft);
  message->setAlignment(Qt::AlignLeading | Qt::AlignTop);  // the reading start: the right
  place(message, QRect(h_margin + (has_icon ? kIconSize + h_spacing : 0), v_margin,
                       text_rect.width(), text_rect.height()));

  // The buttons on one row, centred; in bit order from the reading edge, so the lowest bit
  // is the rightmost.
  int x = (client_width - group_width) / 2;
  // x, set just above, centres the row from the reading edge. Integer halving leaves an odd spare
  // pixel on the left side.
  const int y = icon_text_height + v_spacing + v_margin;
  QPushButton* by_bit[kMessageButtonCount] = {};
  for (int bit : chosen) {
    const TMessageButtonDef& def = kButtons[static_cast<size_t>(bit)];
    auto* b = new QPushButton(QString::fromUtf8(def.caption), this);
    b->setObjectName(QString::fromLatin1(def.name));
    // Auto-default is off, so moving focus between buttons does not change the default; Enter is
    // handled in keyPressEvent.
    b->setAutoDefault(false);
    if (kGlyphs[static_cast<size_t>(bit)] >= 0) {
      b->setIcon(style()->standardIcon(
          static_cast<QStyle::StandardPixmap>(kGlyphs[static_cast<size_t>(bit)]), nullptr, b));
    }
    place(b, QRect(x, y, button_width, button_height));
    x += button_width + button_spacing;
    by_bit[bit] = b;
    // Collected in bit order for ClipboardText.
    captions_ << StripAccessKey(QString::fromUtf8(def.caption));
    // Help's result is mrNone, so Help gets no connection and clicking it does not close the
    // dialog.
    if (def.result != mrNone) {
      const int result = def.result;
      // done makes exec return this result code.
      connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    }
  }

  // Default: OK, else Yes, else Retry. Cancel (Escape): Cancel, else No, else OK.
  default_button_ = by_bit[2] ? by_bit[2] : by_bit[0] ? by_bit[0] : by_bit[5];
  cancel_button_ = by_bit[3] ? by_bit[3] : by_bit[1] ? by_bit[1] : by_bit[2];
  if (default_button_) {
    default_button_->setDefault(true);
    if (!no_focus) default_button_->setFocus(Qt::OtherFocusReason);
  }
  if (no_focus) {
    // Nothing is pressed by a stray Enter: the focus rests on the dialog itself.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
  }
}

// The close box ends the dialog through reject, giving mrCancel even when no Cancel button was
// chosen.
void TMessageForm::reject() { done(mrCancel); }

void TMessageForm::keyPressEvent(QKeyEvent* event) {
  // Escape is caught here before QDialog's own handling and clicks the cancel button, so that
  // button's result is returned. In a Yes/No dialog it gives mrNo. With no cancel button the key
  // is swallowed.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (cancel_button_) cancel_button_->click();
    event->accept();
    return;
  }
  // Any combination that includes Ctrl, such as Ctrl+Shift+C, copies.
  if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
    CopyToClipboard();
    event->accept();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    // Enter presses the button that has the focus, else the default one.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
      // A focused button is pressed by Enter even when it is not the default.
      focused->click();
    } else if (default_button_) {
      default_button_->click();
    }
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The text has five dash lines framing the title, the original text with its original line breaks,
// and the chosen captions, each followed by three spaces; every line ends in CR LF.
QString TMessageForm::ClipboardText() const {
  QString buttons;
  for (const QString& c : captions_) buttons += c + QStringLiteral("   ");
  return kDashLine + kCrLf + title_ + kCrLf + kDashLine + kCrLf + text_ + kCrLf + kDashLine +
         kCrLf + buttons + kCrLf + kDashLine + kCrLf;
}

void TMessageForm::CopyToClipboard() {
  // The beep sounds even when no clipboard is available.
  QApplication::beep();
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(ClipboardText());
  }
}

int ShowMessageForm(const TMessageRequest& request) {
  TArrowCursor arrow;
  // The active window owns the dialog, so the desktop keeps the two together.
  QWidget* owner = QApplication::activeWindow();
  // An invisible active window is not used as owner.
  if (owner && !owner->isVisible()) owner = nullptr;
  TMessageForm form(QString::fromUtf8(request.text.data(),
                                      static_cast<qsizetype>(request.text.size())),
                    request.kind, request.buttons, request.no_focus, owner);
  const QRect screen = ScreenRect();
  // With only one coordinate given, the dialog moves on that axis alone; the other keeps the
  // position the dialog has before it is shown.
  if (request.top >= 0 && request.left >= 0) {
    form.move(request.left, request.top);
  } else if (request.top >= 0) {
    form.move(form.x(), request.top);
  } else if (request.left >= 0) {
    form.move(request.left, form.y());
  } else {
    // Neither coordinate given: centred on the primary screen's rectangle.
    form.move(screen.center() - QPoint(form.width() / 2, form.height() / 2));
  }
  // exec returns the code passed to done, or mrCancel through reject.
  return form.exec();
}

int ShowSystemMessageBox(const TMessageRequest& request) {
  TArrowCursor arrow;
  QWidget* owner = QApplication::activeWindow();
  // Laid out left to right, unlike the program's own dialog.
  QMessageBox box(owner && owner->isVisible() ? owner : nullptr);
  box.setObjectName(QStringLiteral("SystemMessageBox"));
  box.setLayoutDirection(Qt::LeftToRight);
  box.setText(QString::fromUtf8(request.text.data(), static_cast<qsizetype>(request.text.size())));
  box.setWindowTitle(KindTitle(request.kind));
  switch (request.kind) {
    case TMsgDlgType::mtWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case TMsgDlgType::mtError:
      box.setIcon(QMessageBox::Critical);
      break;
    case TMsgDlgType::mtInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case TMsgDlgType::mtConfirmation:
      box.setIcon(QMessageBox::Question);
      break;
    case TMsgDlgType::mtCustom:
      break;
  }
  // Indexed by bit like kButtons. Index 7 is never read, because All has no standard button and is
  // added as a custom button below.
  static constexpr std::array<QMessageBox::StandardButton, kMessageButtonCount> kStandard{{
      QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel,
      QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore, QMessageBox::YesToAll,
      QMessageBox::NoToAll, QMessageBox::YesToAll, QMessageBox::Help,
  }};
  QHash<QAbstractButton*, int> results;
  for (int bit = 0; bit < kMessageButtonCount; ++bit) {
    if (!(request.buttons & (1u << bit))) continue;
    QAbstractButton* b = nullptr;
    // All is a custom button with the accept role.
    if (bit == 7) {
      b = box.addButton(QStringLiteral("All"), QMessageBox::AcceptRole);
    } else {
      b = box.addButton(kStandard[static_cast<size_t>(bit)]);
    }
    b->setObjectName(QString::fromLatin1(kButtons[static_cast<size_t>(bit)].name));
    // Results come from kButtons, so this box returns the same codes as the program's dialog.
    results.insert(b, kButtons[static_cast<size_t>(bit)].result);
  }
  // With no chosen bit the box gets an OK button that gives mrOk.
  if (results.isEmpty()) {
    results.insert(box.addButton(QMessageBox::Ok), mrOk);
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // A null clickedButton gives mrCancel; a clicked button missing from results falls back to
  // CancelResultFor of the requested buttons.
  if (!clicked) return mrCancel;
  return results.value(clicked, CancelResultFor(request.buttons));
}

}  // namespace orv
