#pragma once
// The server's users: names, passwords, access levels, two permission flags and the rights
// per database. The users window claims the list on the server for as long as it is open
// (TUsersEditClaim) and works on users by their number (1-based position) in the server's
// list, together with their names where the server asks for them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "requests/operation_records.h"
#include "users/user_rights.h"
#include "users/user_text.h"

namespace orv {

// ---- access levels ----

constexpr size_t kLevelCount = 5;
// The five levels as sent, and their names in the dialog's radio group.
constexpr std::array<uint8_t, kLevelCount> kLevelValues = {0, 64, 128, 192, 255};
extern const std::array<std::string_view, kLevelCount> kLevelNames;
// The level item of a level byte (b < 64 is the first, ..., 255 the last).
size_t LevelIndex(uint8_t level);
uint8_t LevelValue(size_t index);

// ---- passwords ----

struct TPasswordRules {
  bool allow_empty = true;
  int min_length = 0;  // 0: none
};
constexpr TPasswordRules kUserPasswordRules{true, 2};
constexpr TPasswordRules kArchivePasswordRules{true, 0};
// The password dialog's check of its two texts (trimmed first): the message to show (the
// dialog stays open), or nullopt with the password in `result`.
std::optional<std::string> CheckPasswordPair(std::string_view password, std::string_view repeat,
                                             const TPasswordRules& rules, std::string& result);
// A password typed in a window (UTF-8), scrambled as it travels.
TScrambledPassword ScrambleTyped(std::string_view password);

// ---- the claim ----

// Claims the user list on the server (BeginUsersEdit) for the lifetime of the object and
// releases it (EndUsersEdit) on every way out, an error or an abandoned command included.
// A claim that the server refuses ends the command (its error is shown by the operation).
class TUsersEditClaim {
 public:
  TUsersEditClaim();
  ~TUsersEditClaim();
  TUsersEditClaim(const TUsersEditClaim&) = delete;
  TUsersEditClaim& operator=(const TUsersEditClaim&) = delete;

  // The number of users when the claim was taken.
  uint16_t UserCount() const { return user_count_; }

 private:
  uint16_t user_count_ = 0;
};

// ---- the users window ----

constexpr size_t kMaxServerUsers = 32000;
constexpr size_t kUserNameCapacity = 30;
// A typed user name (UTF-8) in the form the server keeps, cut to the capacity.
std::string StoredUserName(std::string_view typed);
constexpr std::string_view kPasswordPlaceholder = "00000";

// What the user dialog shows and returns (texts UTF-8).
struct TUserFields {
  std::string name;
  std::string password;            // as shown (the placeholder when not changed)
  bool password_changed = false;   // the password dialog was confirmed
  size_t level = 0;                // index into kLevelValues
  bool multiple_stations = false;  // "امکان دسترسي همزمان از چند ايستگاه"
  bool web_entry = false;          // "امکان ورود اطلاعات از طريق اينترنت"
  bool multiple_stations_enabled = true;  // false on a personal-library server
  // The dialog's rights button; empty: the button is hidden.
  std::function<void()> rights;
};
// The user dialog's check before it closes: the message to show, or nullopt.
std::optional<std::string> CheckUserFields(const TUserFields& fields);

// The archive user dialog.
class TRepositoryUserHost {
 public:
  virtual ~TRepositoryUserHost() = default;
  // The dialog for a user (name as shown); false when it is cancelled. `user` comes and goes
  // as shown (UTF-8).
  virtual bool EditRepositoryUser(std::string_view user_name, TRepositoryUser& user) = 0;
};

// The windows the users window opens.
class TUsersHost : public TRepositoryUserHost {
 public:
  // The user dialog; false when it is cancelled.
  virtual bool EditUser(TUserFields& fields) = 0;
  // The rights window of a user; the rights it wrote to the server, if it did.
  virtual std::optional<std::vector<TUserRight>> EditRights(uint16_t user_number) = 0;
};

// The users window's list and commands. Each command may end with EAbort after its message.
class TServerUsers {
 public:
  TServerUsers(TUsersHost& host, uint16_t user_count) : host_(host), user_count_(user_count) {}

  // Reads the first names of the list again (at most 1000), keeping the selection when it
  // still fits.
  void Fill();
  const std::vector<TKeptText>& Names() const { return names_; }
  uint16_t UserCount() const { return user_count_; }
  // The selected user's index in Names(), or -1.
  int Selected() const { return selected_; }
  void Select(int index);

  void Add();
  void Edit();
  void Copy();
  void Delete();
  void Rights();
  void RepositoryUser();
  void Reload() { Fill(); }
  // Edit's work on user `number`: the user dialog (with the rights window behind its button),
  // the question before a user without rights is saved, the update. False when the dialog
  // was cancelled or the question declined.
  bool EditNumber(uint16_t number);

  // The number of the user with this name as typed (UTF-8), looking through the whole list
  // (not only the names shown); nullopt when there is none. The name is compared in the form
  // the server keeps, made as AddUser makes it, so that a name finds the user it added.
  std::optional<uint16_t> FindUser(std::string_view typed_name) const;

  // The workflow steps with their values given (the console uses them).
  // Adds a user; its number. `password` is UTF-8 ("" for none).
  uint16_t AddUser(const TUserFields& fields, const std::vector<TUserRight>& rights);
  // Edits user `number` with `fields`; `info` is the user as read.
  void UpdateUser(uint16_t number, const TUserInfo& info, const TUserFields& fields,
                  const std::vector<TUserRight>& rights);
  void DeleteUser(uint16_t number, std::string_view stored_name);
  void ChangePassword(uint16_t number, std::string_view stored_name, std::string_view password);
  // Reads user `number` (ends with its message when it cannot).
  TUserInfo ReadUser(uint16_t number) const;
  // The fields of a copy of `info`.
  static TUserFields CopyFields(const TUserInfo& info);
  // The question before a user without rights is saved; false: the command ends.
  static bool ConfirmNoRights();
  // The question before a user is deleted.
  static bool ConfirmDeleteUser();

 private:
  bool HasSelection() const;
  uint16_t SelectedNumber() const { return static_cast<uint16_t>(selected_ + 1); }

  TUsersHost& host_;
  uint16_t user_count_;
  std::vector<TKeptText> names_;
  int selected_ = -1;
};

// The fields of the user dialog for a user as read.
TUserFields FieldsOf(const TUserInfo& info);

// ---- the digital-archive user ----

constexpr std::string_view kAdministratorName = "ADMINISTRATOR";

// Reads the archive user of a server user (stored name), shows the archive user dialog
// with `shown_name`, and writes what it returns. The messages differ for the
// administrator.
void EditRepositoryUser(TRepositoryUserHost& host, std::string_view stored_name,
                        std::string_view shown_name, bool administrator);
// Why an archive user (UTF-8 as typed) cannot be kept as typed: its name or password (both
// trimmed) longer than 30 characters, or with a character code page 1256 lacks.
std::optional<std::string> CheckRepositoryUser(const TRepositoryUser& user);
// Writes an archive user (UTF-8 as typed): the name trimmed, the password likewise, and
// empty when the name is empty. What CheckRepositoryUser refuses ends the command.
void WriteRepositoryUser(std::string_view stored_name, const TRepositoryUser& user,
                         bool administrator);
// Reads it (UTF-8 as shown).
TRepositoryUser ReadRepositoryUser(std::string_view stored_name, bool administrator);

}  // namespace orv
