/*
 * Keeps the server's user list in step with the users window and its dialogs. TServerUsers holds
 * the names it last read and the 0-based selection; a selected index i stands for user number i +
 * 1 on the server. user_count_ starts from the claim's count and is kept in step by AddUser and
 * DeleteUser, so the limit check and the list reads follow the server without a recount. Each
 * command takes its fields from a host dialog, checks them, sends one operation to server 1 and
 * rereads the list with Fill. A failure ends the command through ShowErrorAndAbort or
 * AbortCommand, so later steps run only after success. Archive users are read and written in code
 * page 1256, limited to 30 characters.
 */
#include "users/server_users.h"

#include <algorithm>

#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/cp1256.h"
#include "requests/password.h"
#include "text/display_text.h"
#include "text/storable.h"
#include "ui/messages.h"

namespace orv {

const std::array<std::string_view, kLevelCount> kLevelNames = {
    "ناچيز", "کم", "متوسط", "زياد", "نامحدود",
};

namespace {

constexpr std::string_view kPasswordsDiffer = "کلمه عبور و تکرار آن يکسان نميباشند.";
constexpr std::string_view kNoPassword = "کلمه عبور تعيين نگرديده است.";
constexpr std::string_view kPasswordTooShort = "کلمه عبور بايد حداقل ";
constexpr std::string_view kPasswordTooShortEnd = "حرفي باشد.";
constexpr std::string_view kNameNeeded = "يک نام کاربري انتخاب نماييد";
constexpr std::string_view kTooManyUsers = "تعداد استفاده کننده گان اين سرور به حداکثر رسيده است";
constexpr std::string_view kDuplicateName = "نام استفادهکننده تکراري است.";
constexpr std::string_view kReadUserFailed = "خطا در هنگام خواندن اطلاعات کاربر";
constexpr std::string_view kNoRights =
    "اختيارات استفادهکننده تعيين نشده است. تعريف استفادهکننده را تاييد ميکنيد؟";
constexpr std::string_view kPasswordChangeFailed = "خطا هنگام تغيير کلمه عبور";
constexpr std::string_view kPasswordChangedAlready =
    "کلمه عبور استفادهکننده تغيير يافت، اما ساير تغييرات ذخيره نگرديد.";
constexpr std::string_view kConfirmDelete = "تاييد حذف استفاده کننده تحت مکان نما.";
constexpr std::string_view kDeleteFailed = "خطا هنگام حذف کاربر";
constexpr std::string_view kListFailed = "اشکال در خواندن ليست کاربران";
constexpr std::string_view kRepositoryReadFailed = "خطا در هنگام خواندن اطلاعات سرور ديجيتال کاربر";
constexpr std::string_view kRepositoryWriteFailed = "خطا در هنگام تغيير اطلاعات سرور ديجيتال کاربر";
constexpr std::string_view kAdminRepositoryReadFailed =
    "خطا در هنگام خواندن اطلاعات سرور ديجيتال مدير سيستم";
constexpr std::string_view kAdminRepositoryWriteFailed =
    "خطا در هنگام تغيير اطلاعات سرور ديجيتال مدير سيستم";
constexpr std::string_view kRepeated = "(Repeated)";
constexpr std::string_view kNameNotKept =
    "ترتيب اين نام در سرور حفظ نميشود و به اين صورت خوانده خواهد شد: ";
constexpr uint16_t kErrorDuplicateUser = 84;
constexpr size_t kRepositoryTextCapacity = 30;

// Builds the flag byte that AddUser and UpdateUser send. Any other bits in the flags as read are
// not carried over.
uint8_t FlagsOf(const TUserFields& fields) {
  uint8_t flags = 0;
  if (fields.multiple_stations) flags |= kUserMultipleStations;
  if (fields.web_entry) flags |= kUserWebDataEntry;
  return flags;
}

// Tests server entry 1 for kind 0. FieldsOf and Add use this to turn off the multiple-stations
// choice. With no dispatcher or no entry, the answer is false, so the choice stays on.
bool PersonalServer() {
  TRequestDispatcher* d = RequestDispatcher();
  TRDServerEntry* server = d ? d->Server(1) : nullptr;
  return server && server->ServerKind == 0;
}

// Two stored user names are one name when their bytes are equal but for the case of Latin
// letters, as the server takes them when it refuses a duplicate.
bool SameStoredName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
           return up(x) == up(y);
         });
}

}  // namespace

// The bounds are the midpoints between kLevelValues, so a byte the dialog did not send still gets
// an item. For example, 100 gives 1 and 254 gives 3, while only 255 itself gives 4.
// LevelValue(LevelIndex(v)) returns v for every value in kLevelValues.
size_t LevelIndex(uint8_t level) {
  if (level < 64) return 0;
  if (level < 128) return 1;
  if (level < 192) return 2;
  if (level < 255) return 3;
  return 4;
}

// An index past the end is clamped to the last level, 255.
uint8_t LevelValue(size_t index) { return kLevelValues[std::min(index, kLevelCount - 1)]; }

std::optional<std::string> CheckPasswordPair(std::string_view password, std::string_view repeat,
                                             const TPasswordRules& rules, std::string& result) {
  // Both texts are trimmed before they are compared, so " ab" and "ab " count as equal. The
  // trimmed text is the one that is stored.
  const std::string first = TrimText(password);
  const std::string second = TrimText(repeat);
  if (first != second) return std::string(kPasswordsDiffer);
  // The order of checks sets which message is shown: a mismatch first, then emptiness, then what
  // code page 1256 cannot hold, then length.
  if (first.empty() && !rules.allow_empty) return std::string(kNoPassword);
  // A password travels in code page 1256, at most 30 characters: nothing is cut or replaced.
  if (std::string problem =
          StorableProblem("کلمه عبور", first, TTextForm::kCodePage, kPasswordCapacity);
      !problem.empty()) {
    return problem;
  }
  // The minimum applies only to a non-empty password. With kUserPasswordRules (minimum 2), "" is
  // accepted but "a" is refused.
  if (!first.empty() && rules.min_length > 0 &&
      TextLength(first) < static_cast<size_t>(rules.min_length)) {
    return std::string(kPasswordTooShort) + std::to_string(rules.min_length) +
           std::string(kPasswordTooShortEnd);
  }
  // `result` is written only on success, so a refused pair leaves the caller's value as it was.
  result = first;
  return std::nullopt;
}

TScrambledPassword ScrambleTyped(std::string_view password) {
  return TScrambledPassword::From(DisplayToAnsi(password));
}

TUsersEditClaim::TUsersEditClaim() {
  // A refused claim throws from the constructor. The destructor then does not run, and no
  // EndUsersEdit is sent for a claim that was never taken.
  if (BeginUsersEdit(1, user_count_) != kDone) AbortCommand();
}

TUsersEditClaim::~TUsersEditClaim() {
  // The destructor often runs while an abort exception unwinds the stack. A second exception
  // escaping here would call std::terminate.
  try {
    EndUsersEdit(1);
  } catch (...) {
    // A release that cannot even be reported leaves nothing else to do.
  }
}

std::optional<std::string> CheckUserFields(const TUserFields& fields) {
  if (TrimText(fields.name).empty()) return std::string(kNameNeeded);
  if (std::string problem =
          StorableProblem("نام کاربر", fields.name, TTextForm::kServer, kUserNameCapacity);
      !problem.empty()) {
    return problem;
  }
  return std::nullopt;
}

TUserFields FieldsOf(const TUserInfo& info) {
  TUserFields f;
  f.name = UserNameToDisplay(info.Name);
  f.password = std::string(kPasswordPlaceholder);
  f.level = LevelIndex(info.Level);
  f.multiple_stations = (info.Flags & kUserMultipleStations) != 0;
  f.web_entry = (info.Flags & kUserWebDataEntry) != 0;
  // The password field shows the placeholder, not the password. UpdateUser sends a password only
  // when password_changed is set.
  f.multiple_stations_enabled = !PersonalServer();
  return f;
}

TUserFields TServerUsers::CopyFields(const TUserInfo& info) {
  TUserFields f = FieldsOf(info);
  // The marker is added and the result is then cut to the name capacity, so a long name loses its
  // end, and possibly all of the marker. The copy starts with no password.
  f.name = CutText(f.name + std::string(kRepeated), kUserNameCapacity);
  f.password.clear();
  return f;
}

bool TServerUsers::ConfirmNoRights() {
  return ShowMessageDlg(kNoRights, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

bool TServerUsers::ConfirmDeleteUser() {
  return ShowMessageDlg(kConfirmDelete, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

void TServerUsers::Select(int index) {
  selected_ = (index >= 0 && static_cast<size_t>(index) < names_.size()) ? index : -1;
}

bool TServerUsers::HasSelection() const {
  return selected_ >= 0 && static_cast<size_t>(selected_) < names_.size();
}

void TServerUsers::Fill() {
  std::vector<std::string> names;
  if (user_count_ != 0) {
    // Only the first kMaxUserNames names are read. Users past that point have no row, but FindUser
    // still finds them.
    const uint16_t count = static_cast<uint16_t>(std::min<size_t>(user_count_, kMaxUserNames));
    if (GetUserNames(1, 1, count, names) != kDone) ShowErrorAndAbort(kListFailed);
  }
  names_.clear();
  names_.reserve(names.size());
  for (const std::string& n : names) names_.push_back(KeptUserName(n));
  // The selection is kept by index, not by name, so after a delete it can point to the user that
  // moved into that row.
  if (selected_ >= static_cast<int>(names_.size())) selected_ = -1;
}

std::string StoredUserName(std::string_view typed) {
  return DisplayToUserName(CutText(typed, kUserNameCapacity));
}

std::optional<uint16_t> TServerUsers::FindUser(std::string_view typed_name) const {
  const std::string wanted = StoredUserName(typed_name);
  // The list is read in pages starting at user 1. With 2500 users and pages of 1000, the pages are
  // 1–1000, 1001–2000 and 2001–2500, the last one of 500 names.
  for (size_t first = 1; first <= user_count_; first += kMaxUserNames) {
    std::vector<std::string> names;
    const size_t count = std::min<size_t>(kMaxUserNames, user_count_ - first + 1);
    if (GetUserNames(1, static_cast<uint16_t>(first), static_cast<uint16_t>(count), names) !=
        kDone) {
      ShowErrorAndAbort(kListFailed);
    }
    for (size_t i = 0; i < names.size(); ++i) {
      // The position in the page plus `first` gives the 1-based user number.
      if (SameStoredName(names[i], wanted)) return static_cast<uint16_t>(first + i);
    }
    // A short page means the server has fewer users than user_count_, so there is nothing further
    // to read.
    if (names.size() < count) break;
  }
  return std::nullopt;
}

TUserInfo TServerUsers::ReadUser(uint16_t number) const {
  TUserInfo info;
  if (GetUserInfo(1, number, info) != kDone) ShowErrorAndAbort(kReadUserFailed);
  return info;
}

namespace {

// A name whose stored form reads back as another text (a Persian name with a number inside
// loses the order of its words in the server's left-to-right form) is refused with what it
// would read as, rather than kept as a name that no one typed.
void CheckNameKept(std::string_view typed, const std::string& stored) {
  const std::string shown = UserNameToDisplay(stored);
  // The two texts are compared after conversion to code page 1256, so the comparison is between
  // the bytes the server would hold. The typed name is cut as StoredUserName cuts it, so a name
  // that is merely too long is not refused here.
  if (Utf8ToCp1256(shown) != Utf8ToCp1256(CutText(typed, kUserNameCapacity))) {
    ShowErrorAndAbort(std::string(kNameNotKept) + shown);
  }
}

}  // namespace

uint16_t TServerUsers::AddUser(const TUserFields& fields, const std::vector<TUserRight>& rights) {
  // This is checked against the local count before anything is sent. user_count_ must therefore
  // stay in step; the increment below does that.
  if (user_count_ >= kMaxServerUsers) ShowErrorAndAbort(kTooManyUsers);
  const std::string name = StoredUserName(fields.name);
  CheckNameKept(fields.name, name);
  uint16_t number = 0;
  uint16_t error = 0;
  if (orv::AddUser(1, name, ScrambleTyped(fields.password), LevelValue(fields.level),
                   FlagsOf(fields), rights, number, error) != kDone) {
    // Only the server's duplicate error gets its own message. Any other failure ends the command
    // with no message from here.
    if (error == kErrorDuplicateUser) ShowErrorAndAbort(kDuplicateName);
    AbortCommand();
  }
  ++user_count_;
  return number;
}

void TServerUsers::UpdateUser(uint16_t number, const TUserInfo& info, const TUserFields& fields,
                              const std::vector<TUserRight>& rights) {
  const TKeptText read_name = KeptUserName(info.Name);
  // The password is changed first, under the name as read (info.Name), because the update below
  // may rename the user. If the update then fails, the password has already changed; the message
  // below says so.
  if (fields.password_changed) ChangePassword(number, info.Name, fields.password);
  const std::string name =
      read_name.StoreBack(CutText(fields.name, kUserNameCapacity),
                          [](std::string_view s) { return StoredUserName(s); });
  // The name is checked only when it differs from the stored name as read. An untouched name that
  // would not read back the same is therefore still accepted.
  if (name != read_name.stored) CheckNameKept(fields.name, name);
  uint16_t reply = 0;
  uint16_t error = 0;
  if (orv::UpdateUser(1, number, name, LevelValue(fields.level), FlagsOf(fields), rights, reply,
                      error) != kDone) {
    // Unlike AddUser, this shows the message without aborting, so the password notice can follow
    // before AbortCommand.
    if (error == kErrorDuplicateUser) ShowError(kDuplicateName);
    if (fields.password_changed) ShowError(kPasswordChangedAlready);
    AbortCommand();
  }
}

void TServerUsers::DeleteUser(uint16_t number, std::string_view stored_name) {
  if (orv::DeleteUser(1, number, stored_name) != kDone) ShowErrorAndAbort(kDeleteFailed);
  // The guard keeps the unsigned count from wrapping when it was already 0.
  if (user_count_ > 0) --user_count_;
}

void TServerUsers::ChangePassword(uint16_t number, std::string_view stored_name,
                                  std::string_view password) {
  if (ChangeUserPassword(1, number, stored_name, ScrambleTyped(password)) != kDone) {
    ShowErrorAndAbort(kPasswordChangeFailed);
  }
}

void TServerUsers::Add() {
  if (user_count_ >= kMaxServerUsers) ShowErrorAndAbort(kTooManyUsers);
  TUserFields fields;
  fields.multiple_stations_enabled = !PersonalServer();
  if (!host_.EditUser(fields)) return;
  // A new user is added with no rights, then the list is reread and the new row selected. The
  // rights window is opened for the user's number even when that row lies beyond the names read.
  const uint16_t number = AddUser(fields, {});
  Fill();
  if (number >= 1) Select(number - 1);
  host_.EditRights(number);
}

void TServerUsers::Edit() {
  if (!HasSelection()) return;
  EditNumber(SelectedNumber());
}

bool TServerUsers::EditNumber(uint16_t number) {
  const TUserInfo info = ReadUser(number);
  std::vector<TUserRight> rights = info.Rights;
  TUserFields fields = FieldsOf(info);
  // The lambda holds `rights` by reference and is called only from inside host_.EditUser, while
  // `rights` is alive. Rights saved in that window replace the ones read, so the update below
  // sends them and does not overwrite them with older rights.
  fields.rights = [this, number, &rights] {
    if (auto saved = host_.EditRights(number)) rights = std::move(*saved);
  };
  if (!host_.EditUser(fields)) return false;
  // The question uses the rights after the rights window, so a user whose rights were just added
  // is not asked about.
  if (rights.empty() && !ConfirmNoRights()) return false;
  UpdateUser(number, info, fields, rights);
  Fill();
  return true;
}

void TServerUsers::Copy() {
  if (!HasSelection()) return;
  const TUserInfo info = ReadUser(SelectedNumber());
  TUserFields fields = CopyFields(info);
  if (!host_.EditUser(fields)) return;
  if (info.Rights.empty() && !ConfirmNoRights()) return;
  // A copy whose password dialog was not confirmed is added with no password, not with the
  // password of the user copied.
  if (!fields.password_changed) fields.password.clear();
  AddUser(fields, info.Rights);
  Fill();
}

void TServerUsers::Delete() {
  if (!HasSelection()) return;
  if (!ConfirmDeleteUser()) return;
  // The stored form of the name is sent, not the shown text, because the server identifies the
  // user by both number and name.
  DeleteUser(SelectedNumber(), names_[static_cast<size_t>(selected_)].stored);
  Fill();
}

void TServerUsers::Rights() {
  if (!HasSelection()) return;
  host_.EditRights(SelectedNumber());
}

void TServerUsers::RepositoryUser() {
  if (!HasSelection()) return;
  const TKeptText& name = names_[static_cast<size_t>(selected_)];
  EditRepositoryUser(host_, name.stored, name.shown, false);
}

TRepositoryUser ReadRepositoryUser(std::string_view stored_name, bool administrator) {
  TRepositoryUser read;
  if (GetUserRepositoryInf(1, stored_name, read) != kDone) {
    ShowErrorAndAbort(administrator ? kAdminRepositoryReadFailed : kRepositoryReadFailed);
  }
  return {AnsiToDisplay(read.Name), AnsiToDisplay(read.Password)};
}

std::optional<std::string> CheckRepositoryUser(const TRepositoryUser& user) {
  // The name is checked trimmed, as WriteRepositoryUser sends it.
  std::string problem = StorableProblem("نام کاربر متناظر در آرشيو", TrimText(user.Name),
                                        TTextForm::kCodePage, kRepositoryTextCapacity);
  // The password is checked only when there is a name, because with an empty name
  // WriteRepositoryUser sends no password.
  if (problem.empty() && !TrimText(user.Name).empty()) {
    problem = StorableProblem("کلمه عبور", TrimText(user.Password), TTextForm::kCodePage,
                              kRepositoryTextCapacity);
  }
  if (problem.empty()) return std::nullopt;
  return problem;
}

void WriteRepositoryUser(std::string_view stored_name, const TRepositoryUser& user,
                         bool administrator) {
  if (auto problem = CheckRepositoryUser(user)) ShowErrorAndAbort(*problem);
  TRepositoryUser out;
  // After CheckRepositoryUser has passed, the cut has nothing left to remove. It only keeps the
  // text within the capacity.
  out.Name = DisplayToAnsi(CutText(TrimText(user.Name), kRepositoryTextCapacity));
  if (!out.Name.empty()) {
    out.Password = DisplayToAnsi(CutText(TrimText(user.Password), kRepositoryTextCapacity));
  }
  if (SetUserRepositoryInf(1, stored_name, out) != kDone) {
    ShowErrorAndAbort(administrator ? kAdminRepositoryWriteFailed : kRepositoryWriteFailed);
  }
}

void EditRepositoryUser(TRepositoryUserHost& host, std::string_view stored_name,
                        std::string_view shown_name, bool administrator) {
  TRepositoryUser user = ReadRepositoryUser(stored_name, administrator);
  // When the dialog is cancelled, nothing is written. The read above has still been done.
  if (!host.EditRepositoryUser(shown_name, user)) return;
  WriteRepositoryUser(stored_name, user, administrator);
}

}  // namespace orv
