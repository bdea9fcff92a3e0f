#include "ui/windows/form_look.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QResizeEvent>

#include "ui/windows/grid_look.h"

namespace orv {

void SetUpForm(QFormLayout* form) {
  form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  form->setFormAlignment(Qt::AlignLeading | Qt::AlignTop);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setRowWrapPolicy(QFormLayout::DontWrapRows);
  form->setHorizontalSpacing(12);
  form->setVerticalSpacing(8);
}

void ShowAsReadOnly(QLineEdit* edit) {
  edit->setReadOnly(true);
  edit->setFrame(false);
  edit->setFocusPolicy(Qt::ClickFocus);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  edit->setPalette(palette);
}

void SetTextBoxDirection(QPlainTextEdit* box, Qt::LayoutDirection direction) {
  box->setLayoutDirection(direction);
  QTextOption option = box->document()->defaultTextOption();
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  box->document()->setDefaultTextOption(option);
}

TValueLabel::TValueLabel(const QString& value, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  SetValue(value);
}

void TValueLabel::SetValue(const QString& value) {
  value_ = value;
  // Every value starts at the reading start of its place (the right edge), so that Persian
  // texts, numbers and paths of one column line up; a left-to-right value keeps its own
  // order inside it.
  setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignRight);
  Elide();
}

QSize TValueLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, QLabel::minimumSizeHint().height());
}

void TValueLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void TValueLabel::Elide() {
  const int room = contentsRect().width();
  const bool rtl = StartsRightToLeft(value_);
  const QString plain = rtl ? value_ : WithoutDirectionMarks(value_);
  QString shown = room > 0 ? fontMetrics().elidedText(plain, Qt::ElideMiddle, room) : plain;
  // A left-to-right value keeps its own order inside the right-to-left window.
  if (!rtl) shown = QChar(0x2066) + shown + QChar(0x2069);
  setText(shown);
  setToolTip(shown == plain || (!rtl && shown.mid(1, shown.size() - 2) == plain) ? QString() : plain);
}

}  // namespace orv
