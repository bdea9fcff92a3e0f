/*
 * Builds and runs a modal dialog that asks for a local folder, with a path edit and a browse
 * button above an OK/Cancel row. Browse fills the edit from a folder chooser. accept passes the
 * trimmed text to CheckImportDefsSource and closes only when it returns a folder, which it keeps
 * in source_. AskImportDefsSource runs the dialog over the active window and returns that folder,
 * or nullopt on cancel.
 */
#include "import/windows/copy_dest_select.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "import/copy_defs.h"
#include "shell/windows/dialog_buttons.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/windows/folder_chooser.h"

namespace orv {

// The flags leave only a title and a close button, and the setFixedSize call at the end stops the
// user from resizing the dialog.
TImpFileCopyDestSelect::TImpFileCopyDestSelect(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      path_(new TDirAwareEdit(this)),
      browse_(new QPushButton(QStringLiteral("..."), this)) {
  setObjectName(QStringLiteral("TImpFileCopyDestSelect"));
  setWindowTitle(QStringLiteral("کپي روشهاي تبديل"));
  setLayoutDirection(Qt::RightToLeft);

  auto* label = new QLabel(QStringLiteral("مسير مبداء (محل قرار گرفتن زيرشاخه IMPFDT)"), this);
  label->setObjectName(QStringLiteral("lb_Path"));
  // A path reads left to right.
  path_->setObjectName(QStringLiteral("ed_Path"));
  path_->setLayoutDirection(Qt::LeftToRight);
  path_->SetInitialKeyboardBehavior(TInititalKeyboardBehavior::ikb_Left);
  path_->setMaxLength(255);
  path_->setMinimumWidth(380);
  label->setBuddy(path_);
  browse_->setObjectName(QStringLiteral("bt_Browse"));
  browse_->setFixedWidth(32);
  connect(browse_, &QPushButton::clicked, this, &TImpFileCopyDestSelect::Browse);

  auto* row = new QHBoxLayout;
  row->addWidget(path_, 1);
  row->addWidget(browse_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(row);
  layout->addSpacing(6);
  layout->addLayout(MakeOkCancelRow(this, QStringLiteral("تاييد")));
  // The size is fixed only after every widget and row is in the layout, so sizeHint measures the
  // finished layout.
  setFixedSize(sizeHint());
}

void TImpFileCopyDestSelect::Browse() {
  // The trimmed current text is where the chooser starts. An empty result, as from a cancelled
  // chooser, leaves the edit as it was.
  const QString dir = ChooseFolder(this, windowTitle(), path_->text().trimmed());
  if (!dir.isEmpty()) path_->setText(dir);
}

void TImpFileCopyDestSelect::accept() {
  std::optional<std::string> source = CheckImportDefsSource(path_->text().trimmed().toStdString());
  // When the folder is refused, the dialog stays open with the focus back in the edit so the path
  // can be corrected.
  if (!source) {
    path_->setFocus();
    return;
  }
  // source_ is set only here, so it stays empty after a cancel.
  source_ = *source;
  QDialog::accept();
}

std::optional<std::string> AskImportDefsSource() {
  // The active window may be null, which leaves the dialog without a parent. The dialog lives on
  // the stack, so the folder is copied into the optional before it is destroyed.
  TImpFileCopyDestSelect form(QApplication::activeWindow());
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Source();
}

}  // namespace orv
