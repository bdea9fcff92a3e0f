/*
 * Turns the server's list of term banks into rows, checks and converts the bank definitions typed
 * in dialogs into their stored form, and runs the list's operations. TWordBankList holds the rows,
 * the selected row (current_) and the list version (version_). Every server request carries
 * version_, and a changed-list error leads to a reload. Work on a bank's files goes through
 * WithBank: it claims the bank on the server, finds the install folder, opens a TTermBankFile and
 * runs the work, then reloads the list. The claim is released when its TBankClaim is destroyed.
 */
#include "termbanks/bank_list.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "requests/operations.h"
#include "requests/server_errors.h"
#include "termbanks/bank_texts.h"
#include "text/cp1256.h"
#include "text/digits.h"
#include "text/storable.h"
#include "text/text_helpers.h"
#include "text/wire_paths.h"
#include "ui/messages.h"

namespace orv {
namespace {

// Slot passed as the first argument of every server request here; the error codes select which
// message a failed request shows.
constexpr int kSlot = 1;
constexpr uint16_t kErrorClaimed = 102;
constexpr uint16_t kErrorListChanged = 103;
constexpr uint16_t kErrorDuplicateBank = 105;

// Only spaces are trimmed, after AsciiDigits has run, and from_chars must consume the whole rest.
// " 12 " gives 12, while "1 2", "" and "+5" give nullopt. A minus sign parses, so "-3" gives -3
// and callers check the range.
std::optional<long long> WholeNumber(std::string_view typed) {
  const std::string ascii = AsciiDigits(typed);
  std::string_view text = ascii;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Bit 7 is masked off, so a method byte with the high bit set is judged by its low seven bits;
// only these two methods use a separator.
bool Separated(uint8_t method) {
  const uint8_t m = method & 0x7F;
  return m == kMethodLettersSeparated || m == kMethodWordsSeparated;
}

// Used both as Redefine's agree_to_remove and before RemoveDuplicates; only a Yes answer agrees.
bool AgreeToRemove(size_t duplicates) {
  return ShowMessageDlg(bank_text::ConfirmRemoveDuplicates(duplicates), TMsgDlgType::mtConfirmation,
                        mbYesNo) == mrYes;
}

bool Confirm(std::string_view text) {
  return ShowMessageDlg(text, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

}  // namespace

// ---- rows ----

TBankRow TBankRow::FromEntry(const TTextBankEntry& e) {
  // Nonzero Direction, Unique and Sorted bytes become true, and the entry's Precious field is the
  // comparison length.
  TBankRow r;
  r.id = e.BankID;
  r.right_to_left = e.Direction != 0;
  r.name = e.Name;
  r.method = e.EvalType;
  r.separator = e.Separator;
  r.unique = e.Unique != 0;
  r.sorted = e.Sorted != 0;
  r.count = e.Count;
  r.precision = e.Precious;
  return r;
}

// The name is cut to 40 bytes, the limit TBankHeader::Decode accepts, and the bools become the
// header's 1 and 0 bytes.
TBankHeader TBankRow::Header() const {
  TBankHeader h;
  h.id = id;
  h.direction = right_to_left ? 1 : 0;
  h.name = name.substr(0, kBankNameMax);
  h.method = method;
  h.separator = separator;
  h.unique = unique ? 1 : 0;
  h.sorted = sorted ? 1 : 0;
  h.precision = precision;
  return h;
}

std::string TBankRow::NameText() const { return Cp1256ToUtf8(StoredNameToDisplay(name)); }

std::string TBankRow::DirectionText() const { return right_to_left ? "راست به چپ" : "چپ به راست"; }

int TBankRow::EvalType() const { return CompareMethodIndex(method); }

std::string TBankRow::EvalTypeName() const {
  std::string text(CompareMethodName(method));
  if (Separated(method)) text += " \"" + SeparatorText() + "\"";
  return text;
}

std::string TBankRow::SortedText() const { return sorted ? "مرتب شده" : "مرتب نشده"; }

std::string TBankRow::UniqueText() const { return unique ? "غيرمجاز" : "مجاز"; }

// Zero means no separator and gives an empty text; a right-to-left bank keeps the byte in server
// form, so it is decoded before the code page conversion.
std::string TBankRow::SeparatorText() const {
  if (separator == 0) return {};
  const std::string byte(1, static_cast<char>(separator));
  return Cp1256ToUtf8(right_to_left ? DecodeServerText(true, byte) : byte);
}

// ---- definitions ----

namespace {

// The names of a bank: at least one, and one that its 40 bytes hold as typed. Shows what is
// wrong.
bool CheckBankNames(std::string_view persian, std::string_view latin) {
  // Both names empty is refused first; otherwise StoredNameProblem judges whether they fit the 40
  // stored bytes.
  if (persian.empty() && latin.empty()) {
    ShowError(bank_text::kBankNameEmpty);
    return false;
  }
  const std::string problem = StoredNameProblem(persian, latin, kBankNameMax, "نام فارسي",
                                                "نام لاتين");
  if (!problem.empty()) {
    ShowError(problem);
    return false;
  }
  return true;
}

}  // namespace

// Checks run in a fixed order and stop at the first failure, returning the field for the dialog to
// focus. The id is checked only when adding, because editing keeps the bank's id. The Latin-name
// question comes last, so it is asked only when everything else is valid.
TDefinitionField ValidateBankDefinition(const TBankDefinition& d, bool editing) {
  if (!editing) {
    const auto id = WholeNumber(d.id_text);
    if (!id || *id < 1 || *id > 9999) {
      ShowError(bank_text::kBankIdRange);
      return TDefinitionField::kId;
    }
  }
  // The same names as the name dialog takes.
  if (!CheckBankNames(d.persian_name, d.latin_name)) return TDefinitionField::kName;
  // A separator is checked only for the separated methods, and only when typed, as one byte in the
  // bank's own text form.
  if (Separated(static_cast<uint8_t>(d.method)) && !d.separator.empty()) {
    const std::string problem = StorableProblem(
        "جداکننده", d.separator, d.right_to_left ? TTextForm::kServer : TTextForm::kCodePage, 1);
    if (!problem.empty()) {
      ShowError(problem);
      return TDefinitionField::kSeparator;
    }
  }
  const auto precision = WholeNumber(d.precision_text);
  if (!precision || *precision < 10 || *precision > 250) {
    ShowError(bank_text::PrecisionRangeText());
    return TDefinitionField::kPrecision;
  }
  if (!AgreeToDropLatinName(d.persian_name, d.latin_name)) return TDefinitionField::kLatinName;
  return TDefinitionField::kNone;
}

// With at most one name given nothing is asked and the answer is yes.
bool AgreeToDropLatinName(std::string_view persian, std::string_view latin) {
  if (persian.empty() || latin.empty()) return true;
  return ShowMessageDlg(bank_text::kLatinNameDropped, TMsgDlgType::mtWarning, mbYesNo) == mrYes;
}

bool ValidateBankNames(const TBankNames& names) {
  if (!CheckBankNames(names.persian_name, names.latin_name)) return false;
  return AgreeToDropLatinName(names.persian_name, names.latin_name);
}

// Only the first code page byte counts, so "ab" gives 'a'. Empty input, or a leading space or tab,
// means no separator (0). In a right-to-left bank that byte is encoded to server form, and an
// empty encoding also gives 0.
uint8_t SeparatorByte(std::string_view typed, bool right_to_left) {
  const std::string ansi = Utf8ToCp1256(typed);
  if (ansi.empty() || ansi[0] == ' ' || ansi[0] == '\t') return 0;
  const std::string one(1, ansi[0]);
  if (!right_to_left) return static_cast<uint8_t>(one[0]);
  const std::string server = EncodeServerText(true, one);
  return server.empty() ? 0 : static_cast<uint8_t>(server[0]);
}

// The combined name is cut after combining, so a long Latin part loses its tail first.
std::string BankStoredName(std::string_view persian, std::string_view latin) {
  return MakeStoredName(Utf8ToCp1256(persian), Utf8ToCp1256(latin)).substr(0, kBankNameMax);
}

// Fills the dialog from a row. A negative method index becomes 0, and the separator is shown only
// for the separated methods.
TBankDefinition DefinitionFromRow(const TBankRow& row) {
  TBankDefinition d;
  d.id_text = std::to_string(row.id);
  auto [persian, latin] = SplitStoredName(row.name);
  d.persian_name = persian.empty() ? std::string() : Cp1256ToUtf8(StoredNameToDisplay(persian));
  d.latin_name = Cp1256ToUtf8(latin);
  d.method = std::max(row.EvalType(), 0);
  d.separator = Separated(row.method) ? row.SeparatorText() : std::string();
  d.precision_text = std::to_string(row.precision);
  d.unique = row.unique;
  d.right_to_left = row.right_to_left;
  return d;
}

// Starts from `base`, so count, sorted and any value that does not parse keep base's values. An id
// outside 0..65535 or a comparison length outside 0..255 leaves base's value. The method is
// clamped into the known range, and the separator is 0 unless the method uses one.
TBankRow RowFromDefinition(const TBankDefinition& d, const TBankRow& base) {
  TBankRow row = base;
  if (const auto id = WholeNumber(d.id_text); id && *id >= 0 && *id <= 0xFFFF) {
    row.id = static_cast<uint16_t>(*id);
  }
  row.right_to_left = d.right_to_left;
  row.name = BankStoredName(d.persian_name, d.latin_name);
  row.method = static_cast<uint8_t>(std::clamp(d.method, 0, kMethodCount - 1));
  row.separator = Separated(row.method) ? SeparatorByte(d.separator, d.right_to_left) : 0;
  row.unique = d.unique;
  if (const auto p = WholeNumber(d.precision_text); p && *p >= 0 && *p <= 255) {
    row.precision = static_cast<uint8_t>(*p);
  }
  return row;
}

// ---- claims ----

TBankClaim::TBankClaim(uint16_t bank_id, uint16_t version) : id_(bank_id) {
  // held_ is set only when the server grants the claim; only the claimed and list-changed errors
  // show a message here.
  if (BeginTextBankEdit(kSlot, bank_id, version, error_) == kDone) {
    held_ = true;
    return;
  }
  if (error_ == kErrorClaimed) ShowError(bank_text::kBankClaimedElsewhere);
  if (error_ == kErrorListChanged) ShowError(bank_text::kListChanged);
}

// Releases only a claim that was granted, and swallows exceptions because this runs in a
// destructor.
TBankClaim::~TBankClaim() {
  if (!held_) return;
  try {
    EndTextBankEdit(kSlot, id_);
  } catch (...) {
    // A release that cannot be made is the server's to clear when the session ends.
  }
}

// A failed request gives nullopt without a message here; an empty path shows the index access
// error naming DBLUSER.
std::optional<std::string> BankInstallFolder() {
  std::string path;
  if (GetServerPath(kSlot, path) != kDone) return std::nullopt;
  if (path.empty()) {
    ShowError(std::string(bank_text::kIndexAccessError) + "DBLUSER");
    return std::nullopt;
  }
  // The server names the folder in code page 1256; here it is a file system path.
  return WirePathToLocal(path);
}

// ---- the list ----

bool TWordBankList::Load() {
  // On failure the rows are left as they were. On success the selection is kept while it is still
  // in range, moves to row 0 otherwise, and is -1 for an empty list.
  std::vector<TTextBankEntry> banks;
  uint16_t version = 0;
  if (GetTextBankList(kSlot, banks, version) != kDone) {
    ShowError(bank_text::kBankListReadError);
    return false;
  }
  rows_.clear();
  rows_.reserve(banks.size());
  for (const TTextBankEntry& e : banks) rows_.push_back(TBankRow::FromEntry(e));
  version_ = version;
  if (rows_.empty()) {
    current_ = -1;
  } else if (current_ < 0 || current_ >= static_cast<int>(rows_.size())) {
    current_ = 0;
  }
  return true;
}

// An out-of-range row selects row 0, or nothing when the list is empty.
void TWordBankList::SetCurrent(int row) {
  current_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : (rows_.empty() ? -1 : 0);
}

bool TWordBankList::SelectBank(uint16_t id) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) {
      current_ = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

const TBankRow* TWordBankList::CurrentRow() const {
  if (current_ < 0 || current_ >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<size_t>(current_)];
}

// A row with id 0 is refused with the claimed-elsewhere message.
bool TWordBankList::Changeable(const TBankRow& row) const {
  if (row.id != 0) return true;
  ShowError(bank_text::kBankClaimedElsewhere);
  return false;
}

// Each step must succeed before the next: claim held, folder found, bank opened. The claim lives
// inside the try block, so it is released before Load runs. Load runs whether the work returns or
// throws, and a throw is passed on. A true result means only that the work ran, so callers report
// their own outcome.
bool TWordBankList::WithBank(const std::function<void(TTermBankFile&)>& work) {
  const TBankRow* current = CurrentRow();
  if (!current || !Changeable(*current)) return false;
  const uint16_t id = current->id;
  bool done = false;
  try {
    TBankClaim claim(id, version_);
    if (claim.Held()) {
      if (const auto folder = BankInstallFolder()) {
        TTermBankFile bank;
        if (bank.Open(*folder, id)) {
          work(bank);
          done = true;
        }
      }
    }
  } catch (...) {
    Load();
    throw;
  }
  Load();
  return done;
}

bool TWordBankList::Add() {
  uint16_t next = 1;
  // Proposes one above the highest id, starting at 1; ids 3 and 7 give 8.
  for (const TBankRow& r : rows_) next = std::max<uint16_t>(next, static_cast<uint16_t>(r.id + 1));
  TBankDefinition d;
  d.id_text = std::to_string(next);
  if (!host_.AskDefinition(d, false)) return false;
  TBankRow row = RowFromDefinition(d, TBankRow{});
  // A new bank starts empty and unsorted, whatever the base row held.
  row.sorted = false;
  row.count = 0;
  TTextBankEntry e;
  e.BankID = row.id;
  e.Direction = row.right_to_left ? 1 : 0;
  e.Name = row.name;
  e.EvalType = row.method;
  e.Separator = row.separator;
  e.Unique = row.unique ? 1 : 0;
  e.Precious = row.precision;
  uint16_t error = 0;
  const bool added = AddTextBank(kSlot, version_, e, error) == kDone;
  if (!added) {
    if (error == kErrorListChanged) ShowError(bank_text::kListChanged);
    if (error == kErrorDuplicateBank) ShowServerError(kErrorDuplicateBank);
  }
  // The list is reloaded even after a refusal; success still requires finding the new id among the
  // reloaded rows.
  Load();
  return added && SelectBank(row.id);
}

bool TWordBankList::Delete() {
  const TBankRow* current = CurrentRow();
  if (!current || !Changeable(*current)) return false;
  const uint16_t id = current->id;
  // The user confirms before anything is asked of the server.
  if (!Confirm(bank_text::kConfirmDeleteBank)) return false;
  uint16_t error = 0;
  if (DeleteTextBank(kSlot, id, version_, error) != kDone) {
    if (error == kErrorClaimed) ShowError(bank_text::kBankClaimedElsewhere);
    if (error == kErrorListChanged) {
      // Reloads before the message, so the list on screen is the server's current one.
      Load();
      ShowError(bank_text::kListChangedOnDelete);
    }
    return false;
  }
  Load();
  return true;
}

bool TWordBankList::Rename() {
  const TBankRow* current = CurrentRow();
  if (!current || !Changeable(*current)) return false;
  const TBankRow row = *current;
  TBankNames names;
  names.id_text = std::to_string(row.id);
  const TBankDefinition d = DefinitionFromRow(row);
  names.persian_name = d.persian_name;
  names.latin_name = d.latin_name;
  if (!host_.AskNames(names)) return false;
  const std::string name = BankStoredName(names.persian_name, names.latin_name);
  uint16_t error = 0;
  if (RenameTextBank(kSlot, row.id, version_, name, error) != kDone) {
    if (error == kErrorClaimed) ShowError(bank_text::kBankClaimedElsewhere);
    if (error == kErrorListChanged) {
      Load();
      ShowError(bank_text::kListChangedOnRename);
    }
    return false;
  }
  // On success the row is renamed in place and version_ advanced by one instead of reloading the
  // list.
  rows_[static_cast<size_t>(current_)].name = name;
  ++version_;
  return true;
}

bool TWordBankList::Redefine() {
  const TBankRow* current = CurrentRow();
  if (!current || !Changeable(*current)) return false;
  const TBankRow row = *current;
  TBankDefinition d = DefinitionFromRow(row);
  if (!host_.AskDefinition(d, true)) return false;
  TBankRow next = RowFromDefinition(d, row);
  // Forces the bank's own id, because id_text is not checked when editing and RowFromDefinition
  // might otherwise take another id from it.
  next.id = row.id;
  return Redefine(next.Header());
}

bool TWordBankList::Redefine(const TBankHeader& header) {
  bool done = false;
  WithBank([&](TTermBankFile& bank) {
    // A change of direction reverses every term's bytes.
    const bool reverse = bank.Header().direction != header.direction;
    done = bank.Redefine(header, reverse, AgreeToRemove);
  });
  return done;
}

bool TWordBankList::Sort() {
  bool done = false;
  WithBank([&](TTermBankFile& bank) {
    // An empty bank counts as done without asking; an already sorted bank gets a different
    // confirmation.
    if (bank.Count() == 0) {
      done = true;
      return;
    }
    if (Confirm(bank.Header().sorted ? bank_text::kConfirmSortAgain : bank_text::kConfirmSort)) {
      done = bank.Sort();
    }
  });
  return done;
}

bool TWordBankList::Unsort() {
  bool done = false;
  WithBank([&](TTermBankFile& bank) {
    // These checks come before the confirmation, so the user is not asked to confirm a change that
    // TTermBankFile::Unsort would refuse.
    if (!bank.Header().sorted) {
      ShowError(bank_text::kNotSorted);
    } else if (bank.Header().unique) {
      ShowError(bank_text::kUniqueCannotUnsort);
    } else if (Confirm(bank_text::kConfirmUnsort)) {
      done = bank.Unsort();
    }
  });
  return done;
}

bool TWordBankList::Defragment() {
  const TBankRow* current = CurrentRow();
  if (!current || !Changeable(*current)) return false;
  // Unlike Sort, the confirmation comes before the bank is claimed.
  if (!Confirm(bank_text::kConfirmDefragment)) return false;
  bool done = false;
  WithBank([&](TTermBankFile& bank) {
    std::unique_ptr<TProgress> progress = UserInterface().CreateProgress();
    progress->ShowProgress(bank_text::kDefragmenting, false);
    size_t cut = 0;
    done = bank.Defragment(
        [&](int percent) {
          // Processing events inside the callback keeps the window responsive during the rewrite.
          progress->SetPosition(percent);
          progress->ProcessEvents();
        },
        &cut);
    progress->Close();
    // Cut texts are reported only after a successful rewrite.
    if (done && cut > 0) {
      ShowMessageDlg(bank_text::TermsCut(cut), TMsgDlgType::mtWarning, mbOK);
    }
  });
  return done;
}

void TWordBankList::EditTerms() {
  // The bank stays open and claimed for as long as the terms dialog is shown.
  WithBank([&](TTermBankFile& bank) {
    TTermEditor editor(bank);
    host_.ShowTerms(editor);
  });
}

bool TWordBankList::RemoveDuplicates() {
  bool done = false;
  WithBank([&](TTermBankFile& bank) {
    if (!bank.Header().sorted) {
      ShowError(bank_text::kNotSorted);
      return;
    }
    // Nullopt means the read error was already shown; zero duplicates counts as done without
    // asking.
    const auto duplicates = bank.CountDuplicates();
    if (!duplicates) return;
    if (*duplicates == 0) {
      done = true;
      return;
    }
    if (AgreeToRemove(*duplicates)) done = bank.RemoveDuplicates();
  });
  return done;
}

bool TWordBankList::Reverse() {
  const TBankRow* current = CurrentRow();
  if (!current || !Changeable(*current)) return false;
  const TBankRow row = *current;
  if (!Confirm(bank_text::kConfirmReverse)) return false;
  TBankDefinition d = DefinitionFromRow(row);
  // Only the direction changes, so Redefine sees a different direction and reverses the texts.
  d.right_to_left = !d.right_to_left;
  TBankRow next = RowFromDefinition(d, row);
  next.id = row.id;
  // The name stays as it is stored.
  next.name = row.name;
  return Redefine(next.Header());
}

}  // namespace orv
