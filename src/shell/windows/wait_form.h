#pragma once
// TWaitFrm: the progress window of long operations ("Please Wait", stay-on-top, centred,
// 324 by 113): a right-to-left description, a cancel button, a progress bar and an
// animation area. While it is shown it is application-modal, so window messages let
// through by the long loop cannot start a second command in the middle of the first.

#include <QDialog>

#include "ui/messages.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orv {

// A small animation drawn in code: 0 = files being copied, 1 = a search, others = a
// turning wheel.
class TAnimationArea : public QWidget {
  Q_OBJECT

 public:
  explicit TAnimationArea(QWidget* parent = nullptr);
  void Play(int animation);
  void Stop();
  bool Playing() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_;
  int animation_ = 0;
  int frame_ = 0;
};

class TWaitFrm : public QDialog, public TProgress {
  Q_OBJECT

 public:
  explicit TWaitFrm(QWidget* parent = nullptr);
  ~TWaitFrm() override;

  void ShowAnimated(std::string_view text, int animation) override;
  void ShowProgress(std::string_view text, bool cancel_enabled) override;
  void SetText(std::string_view text) override;
  void SetPosition(int percent) override;
  void ProcessEvents() override;
  bool Running() const override { return running_; }
  void Close() override;

  // The cancel button: hides the window and asks; on Yes the work stops.
  void CancelPressed();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowModeless();

  QLabel* label_;
  QPushButton* cancel_;
  QProgressBar* bar_;
  TAnimationArea* animation_;
  bool running_ = false;
  bool asking_ = false;
};

}  // namespace orv
