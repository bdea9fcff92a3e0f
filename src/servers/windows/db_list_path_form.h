#pragma once
// TDBListPathForm: asks for the server's installation folder when the one the server names
// cannot be verified ("محل نصب سرور"), holding the failed candidate for correction.

#include <QDialog>

#include <optional>
#include <string>

namespace orv {

class TDirAwareEdit;

class TDBListPathForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDBListPathForm(const QString& candidate, QWidget* parent = nullptr);
  QString Path() const;

 private:
  TDirAwareEdit* path_;
};

// The folder asker of LocateServerFolder for the windows: the dialog, modal; nullopt when
// it is cancelled.
std::optional<std::string> AskServerFolder(const std::string& candidate);

}  // namespace orv
