#pragma once
// The server's list of term banks and its commands: define, delete, rename and redefine a
// bank, edit its terms, sort, unsort and defragment it.
//
// The server keeps the list (with a list version passed back with every change, so that a
// change made meanwhile elsewhere is refused with 103) and arbitrates which workstation may
// modify a bank (102 when another has claimed it). Every command that touches a bank's
// files claims the bank, opens its files in the server's installation folder, does its work,
// and releases the claim on every way out (TBankClaim); the list is read again afterwards.
// A bank numbered 0 in the list is read-only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "requests/operation_records.h"
#include "termbanks/bank_file.h"
#include "termbanks/term_editor.h"

namespace orv {

// One row of the list, as the server reports it.
struct TBankRow {
  uint16_t id = 0;            // wb_ID
  bool right_to_left = true;  // wb_Dir
  std::string name;           // wb_Name as stored
  uint8_t method = 0;         // wb_EvalType's byte
  uint8_t separator = 0;      // wb_Seprator's byte (server form or code page 1256, by direction)
  bool unique = false;        // wb_Unique
  bool sorted = false;        // wb_Sorted
  uint16_t count = 0;         // wb_Count
  uint8_t precision = 0;      // wb_Precious

  static TBankRow FromEntry(const TTextBankEntry& entry);
  TBankHeader Header() const;

  // The columns as shown (UTF-8).
  std::string NameText() const;
  std::string DirectionText() const;
  int EvalType() const;  // 0 to 4, -1 for an unknown method
  std::string EvalTypeName() const;
  std::string SortedText() const;
  std::string UniqueText() const;
  std::string SeparatorText() const;
};

// The definition dialog's fields (UTF-8, as typed).
struct TBankDefinition {
  std::string id_text;
  std::string persian_name;
  std::string latin_name;
  int method = 0;  // 0 to 4
  std::string separator;
  std::string precision_text = "0";
  bool unique = false;
  bool right_to_left = true;
};

// The name dialog's fields.
struct TBankNames {
  std::string id_text;
  std::string persian_name;
  std::string latin_name;
};

// Which field of the definition dialog was refused.
enum class TDefinitionField { kNone, kId, kPrecision, kName, kSeparator, kLatinName };

// Checks the definition dialog's fields, shows what is wrong; kNone when they are good. The
// names are checked as ValidateBankNames checks them.
TDefinitionField ValidateBankDefinition(const TBankDefinition& definition, bool editing);
// Checks the name dialog: at least one name, and one the bank's 40 bytes hold as typed (no
// character the name's form lacks); with both, the Latin one dropped only when the
// administrator agrees. Shows what is wrong.
bool ValidateBankNames(const TBankNames& names);
// With both names typed, asks whether the Latin one may be dropped (a bank keeps one name,
// the Persian one); true when there is nothing to drop or the administrator agrees.
bool AgreeToDropLatinName(std::string_view persian, std::string_view latin);
// The separator byte of a typed separator: the server form in a right-to-left bank, code
// page 1256 in a left-to-right one (the form of its terms); 0 for none or a blank.
uint8_t SeparatorByte(std::string_view typed, bool right_to_left);
// The definition shown for a row, and the row a definition makes (`base` gives what the
// dialog does not: the sorted mark and the count).
TBankDefinition DefinitionFromRow(const TBankRow& row);
TBankRow RowFromDefinition(const TBankDefinition& definition, const TBankRow& base);
// The stored name from the two typed names (the Persian one when given), at most 40 bytes.
std::string BankStoredName(std::string_view persian, std::string_view latin);

// The windows the list's commands open.
class TBankListHost {
 public:
  virtual ~TBankListHost() = default;
  // The definition dialog, which refuses what ValidateBankDefinition refuses; false when
  // cancelled.
  virtual bool AskDefinition(TBankDefinition& definition, bool editing) = 0;
  // The name dialog (refusing what ValidateBankNames refuses); false when cancelled.
  virtual bool AskNames(TBankNames& names) = 0;
  // The terms editor over a claimed, open bank; returns when it closes.
  virtual void ShowTerms(TTermEditor& editor) = 0;
};

// A claim on a bank for the length of a command: BeginTextBankEdit when made, shown and
// not held when refused (102, 103); EndTextBankEdit when it goes, however the command ends.
class TBankClaim {
 public:
  TBankClaim(uint16_t bank_id, uint16_t version);
  ~TBankClaim();
  TBankClaim(const TBankClaim&) = delete;
  TBankClaim& operator=(const TBankClaim&) = delete;

  bool Held() const { return held_; }
  uint16_t Error() const { return error_; }

 private:
  uint16_t id_;
  bool held_ = false;
  uint16_t error_ = 0;
};

class TWordBankList {
 public:
  explicit TWordBankList(TBankListHost& host) : host_(host) {}

  // Reads the list (keeping the current row when it still exists, else the first).
  bool Load();
  const std::vector<TBankRow>& Rows() const { return rows_; }
  uint16_t Version() const { return version_; }
  // The current row, from 0; -1 for none.
  int Current() const { return current_; }
  void SetCurrent(int row);
  // Makes the row of bank `id` current; false when the list has none.
  bool SelectBank(uint16_t id);

  // The commands, on the current row; each returns whether it did its work (false when it
  // was refused, failed or declined: the reason has been shown).
  bool Add();
  bool Delete();
  bool Rename();
  bool Redefine();
  bool Sort();
  bool Unsort();
  bool Defragment();
  void EditTerms();
  // The console's commands beside the window's: remove duplicates of a sorted bank, and
  // turn the bank's direction (every term reversed).
  bool RemoveDuplicates();
  bool Reverse();

  // The bank of the current row, claimed and open, given to `work`; released and the list
  // read again afterwards. False when it could not be claimed or opened (shown).
  bool WithBank(const std::function<void(TTermBankFile& bank)>& work);

 private:
  const TBankRow* CurrentRow() const;
  // False (after the message) for a row that cannot be changed (bank 0).
  bool Changeable(const TBankRow& row) const;
  bool Redefine(const TBankHeader& header);

  TBankListHost& host_;
  std::vector<TBankRow> rows_;
  uint16_t version_ = 0;
  int current_ = -1;
};

// The server's installation folder as GetServerPath reports it; nullopt after a message.
std::optional<std::string> BankInstallFolder();

}  // namespace orv
