#pragma once
// TGetPassword: the password dialog ("کلمه عبور"): the prompt, one field that shows "*" for
// each character, and the buttons "تاييد" and "لغو".

#include <QDialog>
#include <optional>

namespace orv {

class TDirAwareEdit;

class TGetPassword : public QDialog {
  Q_OBJECT

 public:
  explicit TGetPassword(const QString& prompt, QWidget* parent = nullptr);
  QString Password() const;

 private:
  TDirAwareEdit* password_;
};

// AskPassword: the dialog, modally; nullopt when it is cancelled.
std::optional<QString> AskPassword(const QString& prompt, QWidget* parent = nullptr);

}  // namespace orv
