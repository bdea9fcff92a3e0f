#pragma once
// The windows of the field definition tables: the list of tables (TImportFDT, also as a
// picker), the field editor of one table (TImpFDTFields) with its field dialog
// (TImpFDTFieldsEdit), the sub-field list (TImpFDTSubFields) and its dialog
// (TImpFDTSubFieldsEdit), and the choice of an incoming file to propose fields from
// (TImpFilesType, TimpFileSelect). The workflows are the core's (import/fdt_editor.h).

#include <QDialog>

#include "import/fdt_editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTableView;

namespace orv {

class TDirAwareEdit;
class TTextTableModel;

class TImpFDTSubFieldsEdit : public QDialog {
  Q_OBJECT

 public:
  TImpFDTSubFieldsEdit(const TSubFieldValues& values, QWidget* parent = nullptr);
  TSubFieldValues Values() const;
  void accept() override;

 private:
  QComboBox* cb_id_;
  TDirAwareEdit* ed_persian_;
  TDirAwareEdit* ed_latin_;
  QRadioButton* rb_rtl_;
  QRadioButton* rb_ltr_;
};

class TImpFDTSubFields : public QDialog {
  Q_OBJECT

 public:
  TImpFDTSubFields(std::vector<TImportSubFieldEntry> subs, bool field_rtl,
                   QWidget* parent = nullptr);
  const std::vector<TImportSubFieldEntry>& SubFields() const { return subs_; }

  void AddSubField();
  void EditSubField();
  void DeleteSubField();
  void Save();
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowList(int current);
  std::vector<TImportSubFieldEntry> subs_;
  bool field_rtl_;
  bool saved_ = true;
  TTextTableModel* model_;
  QTableView* grid_;
};

class TImpFDTFieldsEdit : public QDialog {
  Q_OBJECT

 public:
  TImpFDTFieldsEdit(const TFieldValues& values, const TImpFieldTable& table, int editing,
                    QWidget* parent = nullptr);
  TFieldValues Values() const;
  void accept() override;
  void EditSubFields();

 private:
  const TImpFieldTable& table_;
  int editing_;
  std::vector<TImportSubFieldEntry> subs_;
  TDirAwareEdit* ed_tag_;
  TDirAwareEdit* ed_persian_;
  TDirAwareEdit* ed_latin_;
  QCheckBox* cb_repeatable_;
  QRadioButton* rb_rtl_;
  QRadioButton* rb_ltr_;
  QCheckBox* cb_merge_;
  QCheckBox* cb_9_as_a_;
  QCheckBox* cb_4_as_o_;
  QCheckBox* cb_whole_;
  QComboBox* cb_whole_id_;
};

class TImpFilesType : public QDialog {
  Q_OBJECT

 public:
  explicit TImpFilesType(QWidget* parent = nullptr);
  TIncomingKind Kind() const;

 private:
  std::vector<QRadioButton*> buttons_;
};

class TimpFileSelect : public QDialog {
  Q_OBJECT

 public:
  TimpFileSelect(TIncomingKind kind, const TFileSelectValues& values, QWidget* parent = nullptr);
  TFileSelectValues Values() const { return values_; }
  void accept() override;

 private:
  TFileSelectValues Read() const;
  TIncomingKind kind_;
  TFileSelectValues values_;
  TDirAwareEdit* ed_file_;
  QRadioButton* rb_main_;
  QRadioButton* rb_sub_;
  QComboBox* cb_separator_;
  std::vector<TDirAwareEdit*> tagged_;  // header field, lines, tag column, width, content, start
};

class TImpFDTFields : public QDialog, public TFieldListHost {
  Q_OBJECT

 public:
  TImpFDTFields(TImpFDTMngr& mngr, int position, QWidget* parent = nullptr);
  bool Load();
  TFDTFieldsEditor& Editor() { return editor_; }

  void AddField();
  void EditField();
  void DeleteField();
  void SortFields();
  void CopyFromTable();
  void ImportFromFile();
  // Merges a proposed field list and shows the result (with a survey's character
  // standards beside the fields).
  void MergeProposed(const TProposedFields& proposed);
  void Save();
  void reject() override;

  std::optional<TIncomingKind> AskIncomingKind() override;
  std::optional<std::string> AskExchangeFile() override;
  bool AskFileSelect(TIncomingKind kind, TFileSelectValues& values) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowList(int current);
  void OpenFieldDialog(int index);

  // The survey's character standard of each field, after an import from an incoming file.
  static constexpr int kEncodingColumn = 6;

  TImpFDTMngr& mngr_;
  TFDTFieldsEditor editor_;
  TTextTableModel* model_;
  QTableView* grid_;
  QLabel* lb_name_;
  QLabel* lb_count_;
  QLabel* lb_encoding_ = nullptr;
};

class TImportFDT : public QDialog, public TFDTListHost {
  Q_OBJECT

 public:
  // The list of tables, or (picking) the tables of `mngr` to choose one from.
  explicit TImportFDT(QWidget* parent = nullptr);
  TImportFDT(TImpFDTMngr& mngr, QWidget* parent);
  bool Open();
  TFDTList& List() { return list_; }
  int Picked() const { return picked_; }

  void AddTable();
  void EditTable();
  void DeleteTable();

  std::optional<std::string> AskServerFolder(const std::string& candidate) override;
  bool AskTableName(TTableNameValues& values, bool lock_number,
                    const std::function<bool(const std::string&)>& check) override;
  void EditFields(TImpFDTMngr& mngr, int position) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void ShowList();
  void Choose();

  TFDTList list_;
  TImpFDTMngr* picking_ = nullptr;
  std::vector<TImpFDTDirEntry> pick_rows_;
  int picked_ = 0;
  TTextTableModel* model_ = nullptr;
  QTableView* grid_ = nullptr;
};

// The main window's command.
void ShowFieldDefinitionTables(QWidget* parent);

}  // namespace orv
