#pragma once
// TWordDB: one of the server's two word lists, edited in memory and saved whole, with its
// word dialog TWordDBAdd. The words and the commands are the core's TWordListEditor.

#include <QDialog>

#include "termbanks/word_list.h"
#include "ui/report.h"

class QTableView;
class QToolBar;

namespace orv {

class TDirAwareEdit;
class TListModel;

class TWordDBAdd : public QDialog {
  Q_OBJECT

 public:
  TWordDBAdd(const QString& persian, const QString& latin, QWidget* parent = nullptr);
  QString Persian() const;
  QString Latin() const;
  void accept() override;

 private:
  TDirAwareEdit* persian_;
  TDirAwareEdit* latin_;
};

class TWordDB : public QDialog, public TWordListHost {
  Q_OBJECT

 public:
  explicit TWordDB(uint16_t kind, QWidget* parent = nullptr);

  TWordListEditor& Editor() { return editor_; }
  // Reads the list; false when it could not be read (shown).
  bool LoadList();

  void AddWord();
  void EditWord();
  void DeleteWord();
  void SaveList();
  void Print();
  // What Print hands to the printing facility.
  TReportBasicParams PrintParams() const;

  // TWordListHost
  bool AskWord(std::string& persian, std::string& latin) override;

  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowWords(int row);

  TWordListEditor editor_;
  TListModel* model_;
  QTableView* grid_;
  QToolBar* tool_bar_;
};

// The main window's command for list `kind`.
void ShowWordList(uint16_t kind, QWidget* parent);

}  // namespace orv
