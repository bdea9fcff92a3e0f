#pragma once
// The program's message dialog, built at run time for right-to-left reading: a title by
// kind, an icon, the word-wrapped message and a row of glyph buttons, the first chosen
// button (the lowest bit) rightmost. Escape presses the cancel button, the close box gives
// mrCancel, Ctrl+C copies the whole dialog as text.

#include <QDialog>
#include <QString>
#include <array>

#include "ui/messages.h"

class QLabel;
class QPushButton;

namespace orv {

constexpr int kMessageButtonCount = 11;

// A button of the dialog: component name, caption (with its access key), result.
struct TMessageButtonDef {
  const char* name;
  const char* caption;
  int result;  // mrNone for Help
};
const TMessageButtonDef& MessageButtonDef(int bit);

class TMessageForm : public QDialog {
  Q_OBJECT

 public:
  TMessageForm(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, bool no_focus,
               QWidget* parent = nullptr);

  // The text Ctrl+C puts on the clipboard.
  QString ClipboardText() const;
  QPushButton* DefaultButton() const { return default_button_; }
  QPushButton* CancelButton() const { return cancel_button_; }

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CopyToClipboard();

  QString title_;
  QString text_;
  QStringList captions_;  // of the chosen buttons in bit order, without "&"
  QPushButton* default_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
};

// Shows the program's dialog modally: centred on the screen unless top/left are 0 or more.
int ShowMessageForm(const TMessageRequest& request);
// Shows the system's message box for the same request.
int ShowSystemMessageBox(const TMessageRequest& request);

}  // namespace orv
