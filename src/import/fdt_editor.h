#pragma once
// Keeping the field definition tables, without a window: the list of tables (TImportFDT),
// the field editor of one table (TImpFDTFields) with its field and sub-field dialogs'
// checks, the merge of a proposed field list (from another table, an exchange file or a
// survey of an incoming file) and the choice of that incoming file.
//
// The list holds the import definitions' claim on the server while it is open, so that no
// two workstations change the tables at once; every change is written under it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/encoding_report.h"
#include "import/fdt_file.h"
#include "import/import_claim.h"

namespace orv {

// ---- fields and sub-fields ----

// fld_SubFieldSet, fld_RightSubFieldSet and fld_LastSubField from the sub-field array.
void RecomputeSubFieldSets(TImportFieldEntry& field);
// By tag, ascending.
void SortFieldsByTag(TImpFieldTable& fields);

enum class TMergeSource {
  kSurvey,       // a survey of an incoming file: the table's own definitions stay
  kDefinitions,  // an exchange file or another table: its definitions win
};
// Merges a proposed field list into the table (at most 500 fields; the rest is dropped).
void MergeFieldList(TImpFieldTable& table, const std::vector<TImportFieldEntry>& incoming,
                    TMergeSource source);

// The field dialog (TImpFDTFieldsEdit) as its controls hold it; texts UTF-8.
struct TFieldValues {
  std::string tag_text;
  std::string persian_name;
  std::string latin_name;
  bool repeatable = false;
  bool right_to_left = true;  // a new field starts right to left
  bool merge_repeated = false;
  bool nine_as_a = false;
  bool four_as_o = false;
  bool whole = false;
  int whole_choice = -1;  // -1 none, 0 blank, 1 "*", 2.. "A".."Z"
  std::vector<TImportSubFieldEntry> sub_fields;
};
std::vector<std::string> WholeChoices();  // "", "*", "A".."Z"
TFieldValues ValuesFromField(const TImportFieldEntry& field);
// The dialog's OK: shows the first fault. `editing` is the field's place in `table`, -1 for
// a new field.
bool CheckFieldValues(const TFieldValues& values, const TImpFieldTable& table, int editing);
// The record (creating the "@" sub-field when there is none).
TImportFieldEntry FieldFromValues(const TFieldValues& values);

// The sub-field dialog (TImpFDTSubFieldsEdit).
struct TSubFieldValues {
  int id_choice = 0;  // 0 "*", 1.. "A".."Z"
  std::string persian_name;
  std::string latin_name;
  bool right_to_left = false;
};
std::vector<std::string> SubFieldChoices();  // "*", "A".."Z"
TSubFieldValues ValuesFromSubField(const TImportSubFieldEntry& sub);
bool CheckSubFieldValues(const TSubFieldValues& values);
TImportSubFieldEntry SubFieldFromValues(const TSubFieldValues& values);

// The sub-field list (TImpFDTSubFields): its checks.
bool CanAddSubField(const std::vector<TImportSubFieldEntry>& subs);
bool CanDeleteSubField(const TImportSubFieldEntry& sub);  // after the confirmation
// The list's Delete: asks, refuses the "@" sub-field, removes the one at `row`; false when
// nothing was removed.
bool DeleteSubField(std::vector<TImportSubFieldEntry>& subs, size_t row);
bool CheckSubFieldOrder(const std::vector<TImportSubFieldEntry>& subs);
// The identifiers in order, "@" shown as "*".
std::string SubFieldSetText(const TImportFieldEntry& field);

// ---- the incoming file of ImportFieldList ----

enum class TIncomingKind { kExchange = 0, kIso = 1, kTagged = 2, kDbf = 3 };
std::vector<std::string> IncomingKindChoices();  // "Timu 2", "ISO-2709", "Tagged File", "DBF"

// TimpFileSelect's values (remembered for the next use while the program runs).
struct TFileSelectValues {
  std::string path;
  bool main_fields_only = true;
  int separator = ' ';  // 32: none
  // Tagged text.
  std::string header_field_text = "1";
  std::string header_lines_text = "1";
  std::string tag_column_text = "1";
  std::string tag_width_text = "3";
  std::string content_column_text = "5";
  std::string start_text;
};
TFileSelectValues& LastFileSelectValues();
// The dialog's OK: shows the first fault (asking about a needless separator).
bool CheckFileSelectValues(TFileSelectValues& values);

// The text pane beside the exchange-file choice: the file's header.
std::string ExchangeFilePreview(const std::string& path);

class TFieldListHost {
 public:
  virtual ~TFieldListHost() = default;
  virtual std::optional<TIncomingKind> AskIncomingKind() = 0;
  // The file-open dialog for an exchange file.
  virtual std::optional<std::string> AskExchangeFile() = 0;
  // TimpFileSelect: it refuses what CheckFileSelectValues refuses; false when cancelled.
  virtual bool AskFileSelect(TIncomingKind kind, TFileSelectValues& values) = 0;
};

// ImportFieldList: the proposed field list and how it merges, or nullopt (cancelled or
// failed, after a message).
struct TProposedFields {
  std::vector<TImportFieldEntry> fields;
  TMergeSource source = TMergeSource::kSurvey;
  // A survey's report of the character standards of the file's text.
  std::optional<TEncodingReport> encoding;
};
std::optional<TProposedFields> ProposeFieldList(TFieldListHost& host);

// ---- the field editor of one table ----

class TFDTFieldsEditor {
 public:
  TFDTFieldsEditor(TImpFDTMngr& mngr, int position);
  bool Load();  // false after a message

  const TImpFDTDirEntry& Entry() const { return entry_; }
  const TImpFieldTable& Fields() const { return fields_; }
  TImpFieldTable& MutableFields() { return fields_; }
  bool Saved() const { return saved_; }
  void Changed() { saved_ = false; }

  // The field dialog's result at `index` (count: a new field).
  void PutField(int index, const TImportFieldEntry& field);
  void DeleteField(int index);  // asks first
  void Sort();
  // Merges the fields of the table at `position` of the same folder, its definitions
  // winning; false after a message when it cannot be read.
  bool CopyFrom(int position);
  // Merges a proposed list; a survey's encoding report stays beside the fields until the
  // next survey.
  void Merge(const TProposedFields& proposed);
  const std::optional<TEncodingReport>& Encoding() const { return encoding_; }
  bool Save();
  // Closing: true when the editor may close (asks about unsaved changes).
  bool CloseQuery();

 private:
  TImpFDTMngr& mngr_;
  int position_;
  TImpFDTDirEntry entry_;
  TImpFieldTable fields_;
  bool saved_ = true;
  std::optional<TEncodingReport> encoding_;
};

// ---- the list of tables ----

struct TTableNameValues {
  std::string number;
  std::string persian_name;
  std::string latin_name;
};

class TFDTListHost {
 public:
  virtual ~TFDTListHost() = default;
  virtual std::optional<std::string> AskServerFolder(const std::string& candidate) = 0;
  // The name dialog ("تدوين يک جدول تعريف فيلد"); `check` decides about the number before
  // the dialog closes (after its own message). False when cancelled.
  virtual bool AskTableName(TTableNameValues& values, bool lock_number,
                            const std::function<bool(const std::string&)>& check) = 0;
  // The field editor over the table at `position`; returns when it closes.
  virtual void EditFields(TImpFDTMngr& mngr, int position) = 0;
};

class TFDTList {
 public:
  explicit TFDTList(TFDTListHost& host) : host_(host) {}
  // Claims the definitions and reads the list; false when it is not to be shown.
  bool Open();
  bool Opened() const { return claim_ && claim_->Held() && mngr_ && mngr_->Ready(); }
  TImpFDTMngr* Manager() { return mngr_ ? &*mngr_ : nullptr; }

  const std::vector<TImpFDTDirEntry>& Rows() const { return rows_; }
  int Current() const { return current_; }  // 1-based, 0 for none
  void SetCurrent(int position) { current_ = position; }
  void Refresh();
  void Add();
  void Edit();
  void Delete();

 private:
  TFDTListHost& host_;
  std::optional<TImportDefClaim> claim_;
  std::optional<TImpFDTMngr> mngr_;
  std::vector<TImpFDTDirEntry> rows_;
  int current_ = 0;
};

// The stored name of a table or field from the two typed names, cut to `capacity`; "" when
// both are empty.
std::string StoredNameFrom(const std::string& persian, const std::string& latin, size_t capacity);
// A stored name as a window shows it (UTF-8), without and with its direction marks.
std::string NameText(std::string_view stored);
std::string MarkedNameText(std::string_view stored);
// The two boxes of a stored name.
void SplitNameForBoxes(const std::string& stored, std::string& persian, std::string& latin);

}  // namespace orv
