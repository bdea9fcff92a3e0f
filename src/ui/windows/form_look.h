#pragma once
// Forms: captions and fields in a right-to-left form layout with the same spacing and
// margins in every window; read-only fields that look read-only; and a label for a value
// that may be too long for its place (a path), elided in the middle with the whole text in
// its tooltip.

#include <QLabel>
#include <QString>

class QFormLayout;
class QLineEdit;
class QPlainTextEdit;

namespace orv {

// The spacing and margins of every form.
void SetUpForm(QFormLayout* form);

// A line edit that shows a value without taking input: no frame of an input field, the
// window's background, and no focus by Tab.
void ShowAsReadOnly(QLineEdit* edit);

// Lays a plain text box's paragraphs out in `direction`, starting at its reading edge.
void SetTextBoxDirection(QPlainTextEdit* box, Qt::LayoutDirection direction);

// A label for a value (a name, a number, a path) at the reading start of its place, read in
// its own direction (a left-to-right value is isolated inside the right-to-left window),
// elided in the middle when its place is too narrow, with the whole value in the tooltip.
// text() is what is shown; FullText() the value.
class TValueLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TValueLabel(const QString& value, QWidget* parent = nullptr);
  void SetValue(const QString& value);
  const QString& FullText() const { return value_; }

  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();
  QString value_;
};

}  // namespace orv
