/*
 * A right-to-left folder picker: a path field with completion above a tree of folders from a
 * QFileSystemModel, kept in step in both directions. Picking in the tree writes the field; typing
 * the path of an existing folder selects it in the tree. following_ is set while the code moves
 * the selection itself, so the tree's currentChanged handler does not overwrite the field. Because
 * the model loads folders in the background, ShowChosen reruns on each load to open and scroll to
 * the current folder. TFolderDialog wraps the chooser with OK and Cancel, and ChooseFolder returns
 * its Folder(), or an empty string on cancel.
 */
#include "ui/windows/folder_chooser.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <string>
#include <system_error>

#include "platform/db_directory.h"
#include "platform/keyboard.h"
#include "ui/messages.h"
#include "ui/windows/icons.h"

namespace orv {
namespace {

// The longest name a folder can have (bytes of its UTF-8 form).
constexpr int kFolderNameLimit = 255;

constexpr std::string_view kNewFolder = "پوشه جديد";
constexpr std::string_view kNewFolderPrompt = "نام پوشه جديد:";
constexpr std::string_view kBadFolderName = "نام پوشه نبايد خالي باشد و نميتواند \"/\" داشته باشد.";
constexpr std::string_view kNoFolderChosen = "ابتدا پوشهاي را انتخاب کنيد.";
constexpr std::string_view kCannotMakeFolder = "امکان ايجاد پوشه وجود ندارد: ";

// The length is passed explicitly because a string_view need not end in a null.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

TFolderChooser::TFolderChooser(QWidget* parent)
    : QWidget(parent),
      model_(new QFileSystemModel(this)),
      path_(new QLineEdit(this)),
      new_folder_(new QPushButton(ProgramIcon("folder-new"), Q(kNewFolder), this)),
      tree_(new QTreeView(this)) {
  setLayoutDirection(Qt::RightToLeft);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setResolveSymlinks(false);
  model_->setRootPath(QDir::rootPath());

  // A path reads left to right, and is completed folder by folder.
  path_->setObjectName(QStringLiteral("ed_Folder"));
  // Left to right inside the right-to-left widget.
  path_->setLayoutDirection(Qt::LeftToRight);
  auto* completer = new QCompleter(this);
  // The completer gets its own model, owned by the completer, separate from the tree's model and
  // without the Drives filter.
  auto* completion = new QFileSystemModel(completer);
  completion->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  completion->setRootPath(QDir::rootPath());
  completer->setModel(completion);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  path_->setCompleter(completer);
  connect(path_, &QLineEdit::textEdited, this, &TFolderChooser::PathTyped);
  path_->installEventFilter(this);

  new_folder_->setObjectName(QStringLiteral("bt_NewFolder"));
  // Keeps this button from becoming the one Enter presses inside a dialog, so Enter still reaches
  // OK.
  new_folder_->setAutoDefault(false);
  connect(new_folder_, &QPushButton::clicked, this, &TFolderChooser::NewFolder);

  tree_->setObjectName(QStringLiteral("dl_Directory"));
  tree_->setModel(model_);
  tree_->setLayoutDirection(Qt::RightToLeft);
  // Only the name column stays; the model's other columns are hidden.
  for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->header()->hide();
  tree_->setUniformRowHeights(true);
  tree_->setAutoScroll(true);
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Skipped while the code itself is moving the selection, so text it has just set is
            // kept as written.
            if (following_ || !current.isValid()) return;
            path_->setText(model_->filePath(current));
          });
  // Folders load in the background: the chosen one is scrolled into view once it is there.
  connect(model_, &QFileSystemModel::directoryLoaded, this, &TFolderChooser::ShowChosen);
  // Any of the three signals may mean the chosen folder's row is now there; ShowChosen returns at
  // once when nothing is current.
  connect(model_, &QAbstractItemModel::rowsInserted, this, &TFolderChooser::ShowChosen);
  connect(model_, &QAbstractItemModel::layoutChanged, this, &TFolderChooser::ShowChosen);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(path_, 1);
  row->addWidget(new_folder_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(row);
  layout->addWidget(tree_, 1);
  setFocusProxy(path_);
}

bool TFolderChooser::eventFilter(QObject* watched, QEvent* event) {
  // A path is typed with the US layout, as in every left-to-right field.
  if (watched == path_ && event->type() == QEvent::FocusIn) {
    // The event is passed on, not consumed.
    platform::ActivateKeyboardLayout(platform::kLayoutUSEnglish);
  }
  return QWidget::eventFilter(watched, event);
}

QString TFolderChooser::Folder() const {
  // The typed text wins over the tree: "  /srv//in/ " becomes "/srv/in", and a relative path is
  // taken from the working directory. It is not checked to exist.
  const QString typed = QDir::cleanPath(path_->text().trimmed());
  if (!typed.isEmpty() && typed != QStringLiteral(".")) return QDir(typed).absolutePath();
  const QModelIndex current = tree_->currentIndex();
  // An empty field falls back to the tree's current folder, else an empty string.
  return current.isValid() ? model_->filePath(current) : QString();
}

void TFolderChooser::SelectFolder(const QString& dir) {
  // When the model gives no index for the folder, only the field is set and the tree keeps its
  // selection.
  const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
  const QModelIndex index = model_->index(clean);
  // Holds back the currentChanged handler while both the field and the tree are set here.
  following_ = true;
  path_->setText(clean);
  if (index.isValid()) {
    tree_->setCurrentIndex(index);
    tree_->expand(index);
    ShowChosen();
  }
  following_ = false;
}

void TFolderChooser::ShowChosen() {
  const QModelIndex index = tree_->currentIndex();
  if (!index.isValid()) return;
  // Its parents open (each loads in the background; this runs again when one has loaded).
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
    // Each expand may start a background load; the load signals rerun this function until every
    // parent is open.
    tree_->expand(parent);
  }
  // Once the rows just opened are laid out.
  QTimer::singleShot(0, tree_, [this] {
    const QModelIndex current = tree_->currentIndex();
    if (current.isValid()) tree_->scrollTo(current, QAbstractItemView::PositionAtCenter);
  });
}

void TFolderChooser::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Scrolling needs the widget's real size, so it is redone once the widget is shown.
  ShowChosen();
}

void TFolderChooser::PathTyped(const QString& text) {
  const QString clean = QDir::cleanPath(text.trimmed());
  // Partial text such as "/sr" leaves the tree where it was until the text names an existing
  // folder.
  if (clean.isEmpty() || !QFileInfo(clean).isDir()) return;
  const QModelIndex index = model_->index(clean);
  if (!index.isValid()) return;
  following_ = true;
  tree_->setCurrentIndex(index);
  ShowChosen();
  following_ = false;
}

bool TFolderChooser::MakeFolder(const QString& name) {
  // Folder() prefers the typed path, so the new folder goes under what the field says.
  const QString parent = Folder();
  if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
    ShowError(kNoFolderChosen);
    return false;
  }
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('/')) || trimmed == QStringLiteral(".") ||
      trimmed == QStringLiteral("..") || trimmed.contains(QChar(0))) {
    ShowError(kBadFolderName);
    return false;
  }
  const QByteArray bytes = trimmed.toUtf8();
  // The limit counts UTF-8 bytes: 128 Persian letters of two bytes each make 256 and are refused.
  if (bytes.size() > kFolderNameLimit) {
    ShowError("نام پوشه حداکثر " + std::to_string(kFolderNameLimit) + " بايت ميتواند باشد (" +
              std::to_string(bytes.size()) + " بايت وارد شده است).");
    return false;
  }
  // The root is special-cased so the path comes out as "/name" rather than "//name".
  const std::string path = (parent == QStringLiteral("/") ? std::string() : parent.toStdString()) +
                           "/" + bytes.toStdString();
  std::error_code ec;
  // mkdir makes the folder itself: an entry of that name (a link too) is never followed.
  if (!platform::MakeDirectory(path, ec)) {
    ShowError(std::string(kCannotMakeFolder) + path);
    return false;
  }
  // Selecting it moves the field and the tree to the new folder, so OK returns it.
  SelectFolder(QString::fromStdString(path));
  return true;
}

void TFolderChooser::NewFolder() {
  bool ok = false;
  const QString name = QInputDialog::getText(this, Q(kNewFolder), Q(kNewFolderPrompt),
                                             QLineEdit::Normal, QString(), &ok);
  // A cancelled prompt does nothing; MakeFolder shows its own errors, so its result is not needed
  // here.
  if (ok) MakeFolder(name);
}

TFolderDialog::TFolderDialog(QWidget* parent, const QString& title, const QString& start)
    : QDialog(parent), chooser_(new TFolderChooser(this)) {
  setObjectName(QStringLiteral("TFolderDialog"));
  setWindowTitle(title);
  setLayoutDirection(Qt::RightToLeft);
  // An empty start opens at the home folder.
  chooser_->SelectFolder(start.isEmpty() ? QDir::homePath() : start);
  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("تاييد"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("bt_OK"));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("لغو"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("bt_Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(chooser_, 1);
  layout->addWidget(buttons);
  resize(480, 460);
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  TFolderDialog dialog(parent, title, start);
  // Callers test the result for emptiness; an accepted dialog can still return a typed path that
  // does not exist.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.Chooser()->Folder();
}

}  // namespace orv
