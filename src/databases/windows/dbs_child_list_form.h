#pragma once
// TDBsChildList: the children of a parent database (id, Persian name, server path) and the
// button that closes it.

#include <QDialog>

#include "databases/database_list.h"

namespace orv {

class TDBsChildListForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDBsChildListForm(const std::vector<TChildRow>& rows, QWidget* parent = nullptr);
};

}  // namespace orv
