#pragma once
// The terms editor of one bank (TTextBank, "فهرست بانکهاي عبارت"), its term dialog
// (TMemoEdit) and its import dialog (TTextBankImport). The terms and the commands are the
// core's TTermEditor over the bank, claimed and open while the window is shown.

#include <QDialog>

#include "termbanks/term_editor.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QTableView;
class QToolBar;

namespace orv {

class TDirAwareEdit;
class TListModel;

class TMemoEdit : public QDialog {
  Q_OBJECT

 public:
  TMemoEdit(const QString& text, bool right_to_left, QWidget* parent = nullptr);
  QString Text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* memo_;
};

class TTextBankImport : public QDialog {
  Q_OBJECT

 public:
  TTextBankImport(const TImportDialogValues& values, bool advanced, QWidget* parent = nullptr);
  TImportDialogValues Values() const;

  // The browse button: a file-open dialog; a chosen file resets the length range.
  void Browse();
  void SetFile(const QString& path);

 private:
  TDirAwareEdit* file_;
  QRadioButton* file_rtl_;
  QRadioButton* file_ltr_;
  TDirAwareEdit* start_;
  TDirAwareEdit* end_;
  QCheckBox* keep_start_;
  QCheckBox* keep_end_;
  QCheckBox* case_sensitive_;
  QRadioButton* lines_;
  QRadioButton* whole_;
  TDirAwareEdit* from_;
  TDirAwareEdit* to_;
};

class TTextBank : public QDialog, public TTermEditorHost {
  Q_OBJECT

 public:
  TTextBank(TTermEditor& editor, QWidget* parent = nullptr);

  void First();
  void Prior();
  void Next();
  void Last();
  void AddTerm();
  void EditTerm();
  void DeleteTerm();
  void ImportSimple();
  void ImportAdvanced();

  // TTermEditorHost
  bool AskTerm(std::string& text) override;
  bool AskImport(TImportDialogValues& values, bool advanced) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the rows again and makes `row` (from 1) current; 0 keeps the current one.
  void ShowTerms(size_t row);
  size_t CurrentTerm() const;

  TTermEditor& editor_;
  TListModel* model_;
  QTableView* grid_;
  QToolBar* tool_bar_;
  QLabel* name_;
  QLabel* count_;
};

}  // namespace orv
