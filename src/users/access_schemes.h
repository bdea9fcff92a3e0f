#pragma once
// Access schemes: named sets of permitted actions. A user's right in a database names one
// scheme by its key. The schemes window edits the server's whole list locally and writes it
// back with one save.
//
// A scheme's options are a set of 80 bits (bit n is byte n / 8, bit n % 8); the options
// dialog offers 25 of them, each with its own bit, and six presets. A scheme has a Persian
// or a Latin name: the stored name is "~" + the Persian name, or the Latin name, and the
// whole of it (the "~" included) travels in the server text form, right-to-left visual
// order.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "requests/operation_records.h"
#include "users/scheme_options.h"

namespace orv {

// Choosing a preset in the options dialog: asks the administrator; on Yes the marks become
// exactly the preset's and the result is true; otherwise nothing changes.
bool ConfirmPreset(size_t preset, TOptionChecks& checks);

// The most schemes the server's list can hold (its count travels in one byte).
constexpr size_t kMaxSchemes = kMaxAccessSchemes;
constexpr size_t kSchemeNameCapacity = 30;

// A row of the schemes window. Names are UTF-8 as shown; a scheme has one of the two.
struct TSchemeRow {
  uint16_t sch_Key = 0;
  std::string sch_Name;   // the Persian name, without "~"
  std::string sch_EName;  // the Latin name
  TOptionSet options{};
  // The name as it was read, written back as it is while the names stay as read.
  std::optional<std::string> read_name;
  std::string read_persian, read_latin;
};

TSchemeRow SchemeRowFromServer(const TAccessScheme& scheme);
TAccessScheme SchemeToServer(const TSchemeRow& row);
// The name shown for a scheme where one text stands for it: the Persian name, or the Latin
// one when it has none.
std::string SchemeCaption(const TSchemeRow& row);

// Reads the server's schemes; false (after the messages) when they cannot be read.
bool ReadSchemeRows(std::vector<TSchemeRow>& rows);

// What the scheme dialog shows and returns (UTF-8).
struct TSchemeFields {
  std::string persian;
  std::string latin;
  std::string key;  // as typed
};

// The key typed in the scheme dialog: a whole number from 0 to 65535. Any other text ends
// the command with its message.
uint16_t ParseSchemeKey(std::string_view text);

// The dialogs of the schemes window.
class TSchemesHost {
 public:
  virtual ~TSchemesHost() = default;
  // The scheme dialog; false when it is cancelled.
  virtual bool EditScheme(TSchemeFields& fields) = 0;
  // The options dialog; false when it is cancelled.
  virtual bool EditOptions(TOptionChecks& checks) = 0;
};

// The schemes window's list and its commands. Each command may end with EAbort after its
// message.
class TSchemeList {
 public:
  // Reads the list from the server (ends with its message when it cannot).
  void Load();
  const std::vector<TSchemeRow>& Rows() const { return rows_; }
  bool Changed() const { return changed_; }

  // Adds a scheme (the scheme dialog, then the options dialog); the new row's index.
  std::optional<size_t> Insert(TSchemesHost& host);
  // Edits the names and the key of a row.
  bool Edit(size_t row, TSchemesHost& host);
  // Edits the options of a row.
  bool EditOptions(size_t row, TSchemesHost& host);
  // Deletes a row after the confirmation.
  bool Delete(size_t row);
  // Writes the whole list to the server. False (after the message) when it failed: the
  // rows and the changed mark stay as they were.
  bool Save();
  // Reload: unsaved changes are offered for saving first.
  void Reload();
  // Before the window closes: false keeps it open (a save the administrator asked for
  // failed).
  bool CloseQuery();

 private:
  bool OfferSave();

  std::vector<TSchemeRow> rows_;
  bool changed_ = false;
};

}  // namespace orv
