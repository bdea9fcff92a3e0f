#pragma once
// TJournalForm: the journal of administrative actions kept on this station, in a grid (the
// newest entry at the top), filtered by server (a part of its address or name), by a text
// in any column and by a first day. The journal is read when the window opens and again with
// tb_Reload; damaged lines are skipped and counted below the grid.

#include <QDialog>

#include <vector>

#include "journal/journal.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;

namespace orv {

class TTextTableModel;

class TJournalForm : public QDialog {
  Q_OBJECT

 public:
  // `directory`: where the journal is ("" = the journal's own directory).
  explicit TJournalForm(QWidget* parent = nullptr, std::string directory = {});

  // Reads the journal again and shows it under the filters.
  void Load();
  void SetServerFilter(const QString& text);
  void SetTextFilter(const QString& text);
  // The first day shown (an invalid date: every day).
  void SetSinceFilter(const QDate& day);

  // The entries shown, newest first.
  const std::vector<journal::TEntry>& Shown() const { return shown_; }

 private:
  void ShowRows();

  std::string directory_;
  journal::TJournalRead read_;
  std::vector<journal::TEntry> shown_;
  QLineEdit* server_filter_;
  QLineEdit* text_filter_;
  QCheckBox* since_on_;
  QDateEdit* since_;
  QTableView* grid_;
  TTextTableModel* model_;
  QLabel* count_;
};

// Opens the journal window (modal).
void OpenJournalWindow(QWidget* parent);

}  // namespace orv
