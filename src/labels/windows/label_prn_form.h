#pragma once
// TLabelPrn: the labels window ("برچسب"): the layouts of LABEL.DEF (cds_LabelPages) and the
// commands to add, edit, delete, copy and reload them, and to print a layout's test sheet
// (preview, or a PDF file). It is shown modally while the label definitions are claimed on
// the server (OpenLabelWindow).

#include <QAbstractTableModel>
#include <QDialog>

#include "labels/label_pages.h"

class QAction;
class QTableView;
class QToolBar;

namespace orv {

class TLabelGenerate;

// cds_LabelPages: lp_Name ("عنوان"), lp_LabelInPage, lp_PageHeight.
class TLabelPageModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kLabelInPage, kPageHeight, kColumnCount };

  explicit TLabelPageModel(TLabelPages& pages, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  TLabelPages& pages_;
};

class TLabelPrn : public QDialog {
  Q_OBJECT

 public:
  TLabelPrn(TLabelPages& pages, TLabelGenerate* generate, QWidget* parent = nullptr);

  int CurrentRow() const;
  void SetCurrentRow(int row);

  // The commands.
  void AddLayout();
  void EditLayout();
  void DeleteLayout();
  void CopyLayout();
  void ReloadLayouts();
  void PreviewSheet();
  // Asks for a file name, then SaveSheetPdf.
  void SaveSheet();
  // Writes the current layout's test sheet to `path`; false (after its message) on failure.
  bool SaveSheetPdf(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool EditOne(TLabelLayout& layout);
  void Show(int row);

  TLabelPages& pages_;
  TLabelGenerate* generate_;
  TLabelPageModel* model_;
  QTableView* grid_;
  QToolBar* tool_bar_;
};

// The main window's command "تعريف انواع برچسب": claims the label definitions, finds
// LABEL.DEF (asking for the installation folder when the server's cannot be verified) and
// shows the labels window; the claim is released when it closes.
void OpenLabelWindow(QWidget* parent, TLabelGenerate* generate);

}  // namespace orv
