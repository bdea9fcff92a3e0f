/*
 * Converts the server's access-scheme records to the schemes window's rows and back, and keeps the
 * window's editable list. A stored name whose first character is kNameMark is Persian and is shown
 * without the mark; any other name is Latin. Each row remembers the raw name and the two names as
 * read, so an unrenamed scheme is written back byte for byte. TSchemeList holds the rows and a
 * changed mark. Load replaces the rows; Insert, Edit, EditOptions and Delete change them and set
 * the mark. Save writes the whole list and refreshes the remembered names. Reload and CloseQuery
 * go through OfferSave, which asks before saving.
 */
#include "users/access_schemes.h"

#include <algorithm>
#include <charconv>

#include "requests/operations.h"
#include "text/cp1256.h"
#include "text/digits.h"
#include "text/storable.h"
#include "text/text_helpers.h"
#include "ui/messages.h"
#include "users/user_text.h"

namespace orv {

namespace {

constexpr std::string_view kLoadFailed = "تعريف \"انواع دستيابي\" ميسر نيست.";
constexpr std::string_view kSaveEmpty = "امکان ذخيره فهرست خالي وجود ندارد.";
constexpr std::string_view kSaveFailed = "عمل ذخيره \"انواع دستيابي\" با خطا متوقف گرديد.";
constexpr std::string_view kApplyChanges = "تغييرات انجام شده اعمال گردند؟";
constexpr std::string_view kConfirmDelete = "تاييد حذف رکورد تحت مکاننما";
constexpr std::string_view kConfirmPreset = "تاييد اعمال اختيارات کلي ";
// The list's count travels in one byte and the exchange holds 250 schemes.
constexpr std::string_view kTooManySchemes = "حداکثر 250 نوع دسترسي ميتوان تعريف کرد.";
constexpr std::string_view kKeyOutOfRange = "کد بايد عددي از 0 تا 65535 باشد.";

}  // namespace

bool ConfirmPreset(size_t preset, TOptionChecks& checks) {
  // A preset index past the table returns false without asking.
  if (preset >= kSchemePresets.size()) return false;
  std::string question = std::string(kConfirmPreset);
  question += kSchemePresets[preset].name;
  question += ".";
  if (ShowMessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return false;
  checks = PresetChecks(preset);
  return true;
}

TSchemeRow SchemeRowFromServer(const TAccessScheme& scheme) {
  TSchemeRow row;
  row.sch_Key = scheme.Key;
  const std::string name = DecodeServerText(true, scheme.Name);
  // Only the first character decides Persian versus Latin; an empty name lands in sch_EName as
  // empty.
  if (!name.empty() && name[0] == kNameMark) {
    row.sch_Name = Cp1256ToUtf8(std::string_view(name).substr(1));
  } else {
    row.sch_EName = Cp1256ToUtf8(name);
  }
  row.options = scheme.Options;
  // The raw server bytes, kept so SchemeToServer can resend them unchanged.
  row.read_name = scheme.Name;
  row.read_persian = row.sch_Name;
  row.read_latin = row.sch_EName;
  return row;
}

TAccessScheme SchemeToServer(const TSchemeRow& row) {
  TAccessScheme scheme;
  scheme.Key = row.sch_Key;
  scheme.Options = row.options;
  // Both names must equal what was read; a single edit to either forces re-encoding.
  if (row.read_name && row.sch_Name == row.read_persian && row.sch_EName == row.read_latin) {
    scheme.Name = *row.read_name;
  } else {
    // A Persian name carries the mark in front; Latin goes as typed.
    std::string name = row.sch_Name.empty() ? Utf8ToCp1256(row.sch_EName)
                                            : kNameMark + Utf8ToCp1256(row.sch_Name);
    // Cut to the capacity before encoding and again after, so the stored form never exceeds
    // kSchemeNameCapacity bytes whatever length the encoding gives.
    name.resize(std::min(name.size(), kSchemeNameCapacity));
    name = EncodeServerText(true, name);
    name.resize(std::min(name.size(), kSchemeNameCapacity));
    scheme.Name = std::move(name);
  }
  return scheme;
}

std::string SchemeCaption(const TSchemeRow& row) {
  return row.sch_Name.empty() ? row.sch_EName : row.sch_Name;
}

bool ReadSchemeRows(std::vector<TSchemeRow>& rows) {
  // Cleared first, so a failed read leaves the caller an empty vector.
  rows.clear();
  std::vector<TAccessScheme> schemes;
  if (GetAccessSchemes(1, schemes) != kDone) return false;
  rows.reserve(schemes.size());
  for (const TAccessScheme& s : schemes) rows.push_back(SchemeRowFromServer(s));
  return true;
}

// Trace of some inputs. "+12" skips the plus and gives 12. "12a" stops at 'a' and gets the
// not-an-integer message. "70000" or "-3" parse but fail the range check and get the range
// message.
uint16_t ParseSchemeKey(std::string_view text) {
  const std::string trimmed = TrimText(AsciiDigits(text));
  long long value = 0;
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  if (begin != end && *begin == '+') ++begin;
  auto [stop, ec] = std::from_chars(begin, end, value);
  if (trimmed.empty() || stop != end || ec == std::errc::invalid_argument) {
    ShowErrorAndAbort("'" + std::string(text) + "' is not a valid integer value");
  }
  if (ec == std::errc::result_out_of_range || value < 0 || value > 65535) {
    ShowErrorAndAbort(kKeyOutOfRange);
  }
  return static_cast<uint16_t>(value);
}

namespace {

// The names of the dialog into a row: a Persian name clears the Latin one.
void TakeNames(const TSchemeFields& fields, TSchemeRow& row) {
  // Kept as typed or refused: never cut, no letter turned into a blank.
  if (std::string problem = StoredNameProblem(fields.persian, fields.latin, kSchemeNameCapacity,
                                              "نام فارسي", "نام لاتين");
      !problem.empty()) {
    ShowErrorAndAbort(problem);
  }
  // One byte less for the Persian name leaves room for the mark SchemeToServer puts in front. A
  // Persian name empties the Latin one, keeping only one name per row.
  row.sch_Name = CutText(fields.persian, kSchemeNameCapacity - 1);
  row.sch_EName = row.sch_Name.empty() ? CutText(fields.latin, kSchemeNameCapacity) : "";
}

}  // namespace

void TSchemeList::Load() {
  // Read into a local vector, so a failed read aborts before rows_ is touched.
  std::vector<TSchemeRow> rows;
  if (!ReadSchemeRows(rows)) ShowErrorAndAbort(kLoadFailed);
  rows_ = std::move(rows);
  changed_ = false;
}

std::optional<size_t> TSchemeList::Insert(TSchemesHost& host) {
  // The limit is checked before the dialog, so the administrator never types a scheme that cannot
  // be added.
  if (rows_.size() >= kMaxSchemes) ShowErrorAndAbort(kTooManySchemes);
  int largest = 0;
  for (const TSchemeRow& r : rows_) largest = std::max<int>(largest, r.sch_Key);
  TSchemeFields fields;
  // The proposed key is one past the largest: keys 3 and 7 propose "8". An empty list, or one
  // whose keys are all 0, proposes "1".
  fields.key = std::to_string(largest > 0 ? largest + 1 : 1);
  // Past 65535 no larger key fits, so the field is left blank for the administrator.
  if (largest >= 65535) fields.key = "";
  if (!host.EditScheme(fields)) return std::nullopt;
  TSchemeRow row;
  row.sch_Key = ParseSchemeKey(fields.key);
  TakeNames(fields, row);
  rows_.push_back(std::move(row));
  changed_ = true;
  const size_t index = rows_.size() - 1;
  // The row is already added; cancelling the options dialog keeps it with empty options, and the
  // index is still returned.
  EditOptions(index, host);
  return index;
}

bool TSchemeList::Edit(size_t row, TSchemesHost& host) {
  if (row >= rows_.size()) return false;
  TSchemeRow& r = rows_[row];
  TSchemeFields fields{r.sch_Name, r.sch_EName, std::to_string(r.sch_Key)};
  if (!host.EditScheme(fields)) return false;
  // The typed key is parsed before being stored, so an invalid key aborts with the row's key
  // unchanged.
  const uint16_t key = ParseSchemeKey(fields.key);
  r.sch_Key = key;
  TakeNames(fields, r);
  changed_ = true;
  return true;
}

bool TSchemeList::EditOptions(size_t row, TSchemesHost& host) {
  if (row >= rows_.size()) return false;
  TOptionChecks checks = ChecksOf(rows_[row].options);
  if (!host.EditOptions(checks)) return false;
  rows_[row].options = SetOf(checks);
  changed_ = true;
  return true;
}

bool TSchemeList::Delete(size_t row) {
  if (row >= rows_.size()) return false;
  if (ShowMessageDlg(kConfirmDelete, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return false;
  // The explicit cast avoids a sign-conversion warning on the iterator offset.
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  changed_ = true;
  return true;
}

bool TSchemeList::Save() {
  if (rows_.empty()) {
    ShowError(kSaveEmpty);
    return false;
  }
  if (rows_.size() > kMaxSchemes) {
    ShowError(kTooManySchemes);
    return false;
  }
  std::vector<TAccessScheme> schemes;
  schemes.reserve(rows_.size());
  for (const TSchemeRow& r : rows_) schemes.push_back(SchemeToServer(r));
  // On failure the rows and the changed mark are left as they were.
  if (SaveAccessSchemes(1, schemes) != kDone) {
    ShowError(kSaveFailed);
    return false;
  }
  // schemes is parallel to rows_ by index. Recording what was written makes the next save resend
  // these names verbatim.
  for (size_t i = 0; i < rows_.size(); ++i) {
    rows_[i].read_name = schemes[i].Name;
    rows_[i].read_persian = rows_[i].sch_Name;
    rows_[i].read_latin = rows_[i].sch_EName;
  }
  changed_ = false;
  return true;
}

// Returns true when nothing changed or the administrator declines; false only when a requested
// save fails.
bool TSchemeList::OfferSave() {
  if (!changed_) return true;
  if (ShowMessageDlg(kApplyChanges, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return true;
  return Save();
}

void TSchemeList::Reload() {
  // A failed save aborts the reload, so the unsaved rows are not overwritten by Load.
  if (!OfferSave()) AbortCommand();
  Load();
}

bool TSchemeList::CloseQuery() { return OfferSave(); }

}  // namespace orv
