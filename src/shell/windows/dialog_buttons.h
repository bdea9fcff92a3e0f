#pragma once
// The OK and Cancel buttons of a dialog: one row, pushed to the reading end, OK the default.

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QString>

namespace orv {

// Makes bt_OK (accepts) and bt_Cancel (rejects) with the given captions; returns their row.
inline QHBoxLayout* MakeOkCancelRow(QDialog* dialog, const QString& ok_caption,
                                    const QString& cancel_caption = QStringLiteral("لغو")) {
  auto* ok = new QPushButton(ok_caption, dialog);
  ok->setObjectName(QStringLiteral("bt_OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(cancel_caption, dialog);
  cancel->setObjectName(QStringLiteral("bt_Cancel"));
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace orv
