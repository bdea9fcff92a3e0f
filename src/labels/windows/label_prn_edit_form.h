#pragma once
// TLabelPrnEdit: the layout editor ("تدوين برچسب"): the layout's Persian and Latin names, its
// page height and its label rectangles (cds_Labels), with the commands to add and delete a
// rectangle, to generate a grid of them and to save. The workflow is the core's
// TLabelEditor; this window shows it.

#include <QAbstractTableModel>
#include <QDialog>

#include <optional>

#include "labels/label_editor.h"

class QLineEdit;
class QPushButton;
class QTableView;

namespace orv {

class TDirAwareEdit;
class TLabelGenerate;

// cds_Labels: the rectangles, sls_StartX, sls_StartY, sls_Width, sls_Height, two decimals.
class TLabelRectModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TLabelRectModel(TLabelEditor& editor, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  TLabelEditor& editor_;
};

class TLabelPrnEdit : public QDialog, public TLabelEditorHost {
  Q_OBJECT

 public:
  TLabelPrnEdit(const TLabelLayout& layout, TLabelGenerate* generate, QWidget* parent = nullptr);

  TLabelEditor& Editor() { return editor_; }
  // The layout saved, once the window was accepted.
  const std::optional<TLabelLayout>& Saved() const { return saved_; }
  int CurrentRow() const;
  void SetCurrentRow(int row);

  // The commands.
  void AddRect();
  void DeleteRect();
  void GenerateRects();
  void SaveLayout();

  // TLabelEditorHost
  std::optional<TLabelGridTexts> AskGrid() override;

  // Closing without saving asks about the changes.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TLabelEditor editor_;
  TLabelGenerate* generate_;
  std::optional<TLabelLayout> saved_;
  TDirAwareEdit* name_f_;
  TDirAwareEdit* name_e_;
  QLineEdit* page_height_;
  TLabelRectModel* model_;
  QTableView* grid_;
};

// Shows the editor modally on a layout; true when it was saved (the layout then holds it).
bool EditLabelLayout(TLabelLayout& layout, QWidget* parent);

}  // namespace orv
