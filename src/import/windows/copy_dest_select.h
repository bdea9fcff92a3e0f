#pragma once
// TImpFileCopyDestSelect: asks for the local folder that holds the IMPFDT folder to copy to
// the server ("کپي روشهاي تبديل"). It closes on OK only with a folder that
// CheckImportDefsSource accepts.

#include <QDialog>
#include <optional>
#include <string>

class QPushButton;

namespace orv {

class TDirAwareEdit;

class TImpFileCopyDestSelect : public QDialog {
  Q_OBJECT

 public:
  explicit TImpFileCopyDestSelect(QWidget* parent = nullptr);
  // The IMPFDT folder found in the chosen folder (after OK).
  const std::string& Source() const { return source_; }
  void accept() override;

 private:
  void Browse();

  TDirAwareEdit* path_;
  QPushButton* browse_;
  std::string source_;
};

// The dialog, modal: the IMPFDT folder, or nullopt when it is cancelled.
std::optional<std::string> AskImportDefsSource();

}  // namespace orv
