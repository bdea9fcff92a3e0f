#pragma once
// The folder choice every window uses: a typed path with completion, beside a folder tree
// that reads right to left and keeps the chosen folder scrolled into view, and a button
// that makes a new folder inside the chosen one. Typing a path that exists selects it in
// the tree; choosing in the tree fills the path.

#include <QDialog>
#include <QString>
#include <QWidget>

class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace orv {

class TFolderChooser : public QWidget {
  Q_OBJECT

 public:
  explicit TFolderChooser(QWidget* parent = nullptr);

  // The chosen folder (absolute, without a trailing "/"), or "" when none is chosen.
  QString Folder() const;
  // Chooses `dir` (when it is a folder): the tree opens down to it and scrolls it into view.
  void SelectFolder(const QString& dir);

  // Makes a folder named `name` inside the chosen one and chooses it. The name must be a
  // single name of at most 255 bytes; a refusal is shown as an error and returns false.
  bool MakeFolder(const QString& name);

  QLineEdit* PathEdit() const { return path_; }
  QTreeView* Tree() const { return tree_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void NewFolder();
  // Opens the tree down to the chosen folder and scrolls it into view.
  void ShowChosen();
  void PathTyped(const QString& text);

  QFileSystemModel* model_;
  QLineEdit* path_;
  QPushButton* new_folder_;
  QTreeView* tree_;
  bool following_ = false;
};

// A dialog around the chooser, for windows that pick a folder on a button ("...").
class TFolderDialog : public QDialog {
  Q_OBJECT

 public:
  TFolderDialog(QWidget* parent, const QString& title, const QString& start);
  TFolderChooser* Chooser() const { return chooser_; }

 private:
  TFolderChooser* chooser_;
};

// Shows a TFolderDialog; the chosen folder, or an empty text when cancelled.
QString ChooseFolder(QWidget* parent, const QString& title, const QString& start);

}  // namespace orv
