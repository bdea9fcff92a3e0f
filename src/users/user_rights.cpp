/*
 * Edits the rights list of one server user: each row pairs a database with an access scheme and a
 * priority. Open reads the user and copies its rights into rows_. AddRights, Delete and Remove
 * change rows_ and set changed_. Save writes the whole user back with UpdateUser, sending the
 * name, level and flags as read at Open together with the rows. TLookUps holds the database and
 * scheme lists the dialogs show, and turns their ids into names.
 */
#include "users/user_rights.h"

#include <algorithm>

#include "requests/operations.h"
#include "text/text_helpers.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr std::string_view kReadFailed = "خطا هنگام خواندن ليست";
constexpr std::string_view kNoScheme = "هيچ سطح دسترسي انتخاب نشده";
constexpr std::string_view kNoDatabase = "هيچ پايگاهي انتخاب نشده";
constexpr std::string_view kOneRightPerDatabase =
    "براي هر پايگاه تنها يک سطح دسترسي ميتوان تعريف کرد.";
constexpr std::string_view kConfirmDelete = "تاييد حذف اختيار تحت مکاننما";
// Closing with changes that were not saved.
constexpr std::string_view kUnsavedRights =
    "تغييرات اختيارات استفاده کننده ذخيره نشدهاند، تاييد ذخيره تغييرات پيش از خروج";
constexpr std::string_view kTooManyRights = "تعداد اختيارات از تعداد سطوح دسترسي بيشتر ميباشد.";
constexpr std::string_view kDuplicateName = "نام استفادهکننده تکراري است.";
constexpr uint16_t kErrorDuplicateUser = 84;

}  // namespace

bool TLookUps::Reload() {
  // The database read has no result to test. Only the scheme read decides the return value.
  databases_ = ReadDatabaseRows();
  return ReadSchemeRows(schemes_);
}

std::string TLookUps::DBName(uint16_t id) const {
  for (const TDatabaseRow& r : databases_) {
    // The Persian name is used when present, with the English one as fallback. An unknown id gives
    // an empty text.
    if (r.DBID == id) return r.FDBName.empty() ? r.EDBName : r.FDBName;
  }
  return {};
}

std::string TLookUps::SchemeName(uint16_t key) const {
  for (const TSchemeRow& r : schemes_) {
    if (r.sch_Key == key) return SchemeCaption(r);
  }
  return {};
}

std::string TLookUps::DatabaseItem(const TDatabaseRow& row) {
  // For example, a row with no Persian name, English name "Books" and id 7 gives "Books (7)".
  return (row.FDBName.empty() ? row.EDBName : row.FDBName) + " (" + std::to_string(row.DBID) +
         ")";
}

std::optional<std::string> CheckMultiAdd(bool scheme_chosen, size_t databases_checked) {
  if (!scheme_chosen) return std::string(kNoScheme);
  if (databases_checked == 0) return std::string(kNoDatabase);
  return std::nullopt;
}

void TUserRights::Open() {
  // The result of Reload is not checked, so a failed scheme read leaves only the scheme names
  // blank.
  lookups_.Reload();
  TUserInfo info;
  if (GetUserInfo(1, user_number_, info) != kDone) ShowErrorAndAbort(kReadFailed);
  // The name, level and flags are kept as read, because Save sends them back unchanged with the
  // new rights.
  name_ = KeptUserName(info.Name);
  level_ = info.Level;
  flags_ = info.Flags;
  rows_.clear();
  rows_.reserve(info.Rights.size());
  for (const TUserRight& r : info.Rights) rows_.push_back({r.DBID, r.SchemeKey, r.Priority});
  changed_ = false;
}

size_t TUserRights::AddMulti(TRightsHost& host) {
  TMultiAddChoice choice;
  if (!host.AskMultiAdd(lookups_, choice)) return 0;
  return AddRights(choice);
}

size_t TUserRights::AddRights(const TMultiAddChoice& choice) {
  size_t added = 0;
  for (uint16_t db : choice.databases) {
    bool taken = std::any_of(rows_.begin(), rows_.end(),
                             [db](const TRightRow& r) { return r.fsc_DBID == db; });
    // Each row is appended before the next database is checked, so a database listed twice in one
    // choice is refused as well. Rows already appended for earlier databases stay in rows_.
    if (taken) ShowErrorAndAbort(kOneRightPerDatabase);
    // New rows get priority 0.
    rows_.push_back({db, choice.scheme_key, 0});
    changed_ = true;
    ++added;
  }
  return added;
}

bool TUserRights::Delete(size_t row) {
  if (row >= rows_.size()) return false;
  if (ShowMessageDlg(kConfirmDelete, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return false;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  changed_ = true;
  return true;
}

// Unlike Delete, this asks no question.
bool TUserRights::Remove(uint16_t db_id) {
  auto it = std::find_if(rows_.begin(), rows_.end(),
                         [db_id](const TRightRow& r) { return r.fsc_DBID == db_id; });
  if (it == rows_.end()) return false;
  rows_.erase(it);
  changed_ = true;
  return true;
}

std::vector<TUserRight> TUserRights::Entries() const {
  std::vector<TUserRight> entries;
  entries.reserve(rows_.size());
  for (const TRightRow& r : rows_) entries.push_back({r.fsc_DBID, r.fsc_SchemeID, r.fsc_Priority});
  return entries;
}

bool TUserRights::CloseQuery() {
  if (!changed_) return true;
  // 1 saves and closes only if the save succeeded. 2 closes and drops the changes. Any other
  // answer keeps the window open.
  switch (AskYesNoCancel(kUnsavedRights)) {
    case 1:
      return Save();
    case 2:
      return true;
    default:
      return false;
  }
}

bool TUserRights::Save() {
  // The limit is checked here, not as rows are added, so rows_ may hold more rows than can be
  // saved.
  if (rows_.size() > kMaxUserRights) {
    ShowError(kTooManyRights);
    return false;
  }
  const std::vector<TUserRight> entries = Entries();
  uint16_t reply = 0;
  uint16_t error = 0;
  if (UpdateUser(1, user_number_, name_.stored, level_, flags_, entries, reply, error) != kDone) {
    if (error == kErrorDuplicateUser) ShowError(kDuplicateName);
    // Any non-zero error code is also shown as a number, so a duplicate name produces two
    // messages.
    if (error != 0) ShowMessageDlg(std::to_string(error), TMsgDlgType::mtCustom, mbOK);
    return false;
  }
  // saved_ records what the server now holds; changed_ is cleared only after a successful write.
  saved_ = entries;
  changed_ = false;
  return true;
}

}  // namespace orv
