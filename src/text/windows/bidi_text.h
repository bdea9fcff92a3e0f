#pragma once
// Left-to-right runs inside right-to-left text on the screen (text/bidi.h), for Qt: the
// helpers on QString, and an item delegate that shows each cell of a grid or list with its
// left-to-right runs isolated while the model keeps the text as it is (type-to-search,
// copying and printing read the model).

#include <QString>
#include <QStyledItemDelegate>

namespace orv {

QString IsolatedRuns(const QString& text);
QString IsolatedWhole(const QString& text);

class TBidiItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant& value, const QLocale& locale) const override;
};

}  // namespace orv
