#pragma once
// TImpDefineConv: the conversion methods of one kind, a row per method, with Insert, Enter
// and Delete; TImpDefineConvEdit: one method. The rows and the commands are the core's
// TMethodList (which holds the import definitions' claim while the list is open).

#include <QDialog>

#include "import/method_list.h"

class QComboBox;
class QTableView;

namespace orv {

class TDirAwareEdit;
class TTextTableModel;

class TImpDefineConvEdit : public QDialog {
  Q_OBJECT

 public:
  TImpDefineConvEdit(TMethodKind kind, const TMethodEditValues& values, uint16_t original,
                     std::vector<uint16_t> numbers, const std::vector<TImpFDTDirEntry>& tables,
                     QWidget* parent = nullptr);
  TMethodEditValues Values() const;
  void accept() override;

 private:
  TMethodKind kind_;
  uint16_t original_;
  std::vector<uint16_t> numbers_;
  std::vector<uint16_t> table_codes_;
  TDirAwareEdit* ed_number_;
  TDirAwareEdit* ed_persian_;
  TDirAwareEdit* ed_latin_;
  QComboBox* cb_separator_;
  QComboBox* cb_standard_;
  QComboBox* cb_direction_;
  QComboBox* cb_table_;
  TDirAwareEdit* ed_header_field_ = nullptr;
  TDirAwareEdit* ed_header_lines_ = nullptr;
  TDirAwareEdit* ed_tag_column_ = nullptr;
  TDirAwareEdit* ed_tag_width_ = nullptr;
  TDirAwareEdit* ed_content_column_ = nullptr;
  TDirAwareEdit* ed_header_start_ = nullptr;
};

class TImpDefineConv : public QDialog, public TMethodListHost {
  Q_OBJECT

 public:
  TImpDefineConv(TMethodKind kind, QWidget* parent = nullptr);
  TMethodList& List() { return list_; }
  // Claims and reads; false when the list is not to be shown.
  bool Open();

  void AddMethod();
  void EditMethod();
  void DeleteMethod();

  std::optional<std::string> AskServerFolder(const std::string& candidate) override;
  bool EditMethod(TMethodEditValues& values, uint16_t original,
                  const std::vector<uint16_t>& numbers,
                  const std::vector<TImpFDTDirEntry>& tables) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowList();
  void Run(const std::function<void()>& command);

  TMethodList list_;
  TTextTableModel* model_;
  QTableView* grid_;
};

// The main window's command: the list of methods of the kind, modal.
void ShowMethodList(TMethodKind kind, QWidget* parent);

}  // namespace orv
