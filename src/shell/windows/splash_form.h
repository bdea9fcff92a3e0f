#pragma once
// The splash window: the program's picture revealed tile by tile, held for two seconds.

#include <QPixmap>
#include <QWidget>
#include <functional>

namespace orv {

class TSplashForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSplashForm(QWidget* parent = nullptr);

  // Shows the window and reveals the picture (window messages are processed after each
  // tile), then holds it for hold_ms. `random` gives 1 to 20; by default a random source.
  void Animate(int hold_ms, std::function<int()> random = {});
  int TilesDrawn() const { return tiles_drawn_; }
  const QPixmap& Canvas() const { return canvas_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
  QPixmap canvas_;
  int tiles_drawn_ = 0;
};

// Start-up: with "-s" as the first argument the splash is shown, animated, held 2000 ms
// and freed; otherwise it is never shown. Returns whether it was shown.
bool RunSplash(const QStringList& arguments, int hold_ms = 2000);

}  // namespace orv
