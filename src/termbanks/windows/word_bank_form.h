#pragma once
// TWordBank: the server's term banks ("بانک واژگان"), a row per bank, with the commands of
// the list on its tool bar and keys (Insert, Delete, Enter, Ctrl+Enter, double-click). The
// rows and the commands are the core's TWordBankList; this window shows them, opens the
// dialogs the commands ask for, and the terms editor.

#include <QDialog>

#include "termbanks/bank_list.h"
#include "ui/report.h"

class QAction;
class QTableView;
class QToolBar;

namespace orv {

class TListModel;

class TWordBank : public QDialog, public TBankListHost {
  Q_OBJECT

 public:
  explicit TWordBank(QWidget* parent = nullptr);

  TWordBankList& List() { return list_; }
  // Reads the list; false when it could not be read (shown).
  bool LoadList();

  void AddBank();
  void DeleteBank();
  void RenameBank();
  void RedefineBank();
  void EditTerms();
  void SortBank();
  void UnsortBank();
  void DefragmentBank();
  void Refresh();
  void Print();
  // What Print hands to the printing facility.
  TReportBasicParams PrintParams() const;

  // TBankListHost
  bool AskDefinition(TBankDefinition& definition, bool editing) override;
  bool AskNames(TBankNames& names) override;
  void ShowTerms(TTermEditor& editor) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Run(const std::function<void()>& command);
  void ShowList();
  void UpdateActions();

  TWordBankList list_;
  TListModel* model_;
  QTableView* grid_;
  QToolBar* tool_bar_;
  std::vector<QAction*> row_actions_;
};

// The main window's command: the list, read and shown modally.
void ShowWordBanks(QWidget* parent);

}  // namespace orv
