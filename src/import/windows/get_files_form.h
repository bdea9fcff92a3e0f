#pragma once
// TImpGetFiles: the files of a conversion run (the incoming file, the exchange file, its
// description and the conversion method), with a preview of the first records; and the
// main window's three conversion commands that run it.

#include <QDialog>

#include "import/imp_run.h"

class QComboBox;
class QTableWidget;

namespace orv {

class TDirAwareEdit;

class TImpGetFiles : public QDialog {
  Q_OBJECT

 public:
  TImpGetFiles(TMethodKind kind, std::vector<TConvMethod> methods, TImportDefSource& source,
               QWidget* parent = nullptr);
  TGetFileRec Files() const;
  void accept() override;
  void Preview();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BrowseIncoming();
  void BrowseExchange();

  TMethodKind kind_;
  std::vector<TConvMethod> methods_;
  TImportDefSource& source_;
  TDirAwareEdit* ed_in_;
  TDirAwareEdit* ed_out_;
  TDirAwareEdit* ed_description_;
  QComboBox* cb_method_;
};

// TImpPreview: the first records of the incoming file beside what they become.
class TImpPreview : public QDialog {
  Q_OBJECT

 public:
  explicit TImpPreview(const TPreview& preview, QWidget* parent = nullptr);

 private:
  QTableWidget* grid_;
};

// The main window's command: choose the files, then run the conversion.
void RunConversionCommand(TMethodKind kind, QWidget* parent);

}  // namespace orv
