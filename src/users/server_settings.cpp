/*
 * Reads and applies the server-wide settings dialogs for server 1: the administrator password and
 * concurrent access, the web access texts, the information centre's names and kind, the
 * digital-resources service, and the list of circulation servers. Read functions end the command
 * when the server cannot be read. Apply functions first check every typed field, show the first
 * problem and keep the dialog open, and only then send the request. Texts read from the server are
 * kept with their stored bytes, so an untouched field goes back unchanged instead of through a
 * conversion. TCircServers edits an in-memory list in which at most one row is pending. That row
 * must pass its checks before another row is edited, inserted or deleted, or the list is saved or
 * closed.
 */
#include "users/server_settings.h"

#include <algorithm>

#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "shell/session.h"
#include "text/display_text.h"
#include "text/storable.h"
#include "text/text_helpers.h"
#include "ui/messages.h"
#include "users/server_users.h"

namespace orv {

const std::array<std::string_view, kCentreKindCount> kCentreKindNames = {
    "دانشگاه يا موسسه آموزشي", "پژوهشگاه يا موسسه تحقيقاتي", "وزارتخانه، سازمان يا شرکت",
    "کتابخانه کودکان و نوجوانان", "کتابخانه عمومي",
};

// Index i names SearchFlags[i] of the digital-resources record and the dialog's search[i].
const std::array<std::string_view, kSearchFlagCount> kSearchFlagNames = {
    "امکان جستجو در محاوره جستجوي ساده",
    "امکان جستجو در محاوره جستجوي کامل",
    "امکان جستجو در محاوره جستجوي پيشرفته",
    "امکان جستجوي منابع ديجيتال توسط محاوره خاص",
};

// Index i names DisplayFlags[i] of the record and the dialog's display[i].
const std::array<std::string_view, kDisplayFlagCount> kDisplayFlagNames = {
    "تصوير کوچک (Thumbnail)", "چکيده", "تصوير", "متن", "فايل شنيداري", "فايل ديداري", "کل اثر",
};

namespace {

constexpr std::string_view kAdminPasswordMismatch = "تکرار کلمه عبور با کلمه عبور مطابقت ندارد.";
constexpr std::string_view kRemoveAdminPassword1 =
    "شما در حال حذف کلمه عبور مسئول سرور (Administrator) هستيد. اين عمل منجر به متوقف شدن کنترل "
    "کلمه عبور هنگام استفاده از سرور ميگردد.";
constexpr std::string_view kRemoveAdminPassword2 =
    "به عبارت ديگر پس از انجام اين عمل تمامي استفادهکنندگان از اين سرور داراي اختيارات کامل خواهند "
    "بود و تفاوتي با Administrator نخواهند داشت.";
constexpr std::string_view kRemoveAdminPassword3 = "تاييد حذف کلمه عبور Administrator";
constexpr std::string_view kOrdinaryUsersExist =
    "براي اين سرور، استفاده کننده عادي تعريف شده است. حذف کلمه عبور Administrator ميسر نيست.";
// Error code returned by SetAdminPassword while ordinary users exist; ApplyAdminPassword shows
// kOrdinaryUsersExist for it.
constexpr uint16_t kErrorOrdinaryUsersExist = 90;
constexpr std::string_view kNoConcurrentOnPersonal =
    "امکان دسترسي همزمان در کتابخانه شخصي (سرور Dos( وجود ندارد.";
constexpr std::string_view kNoWebOnPersonal =
    "امکان دسترسي از طريق شبکه جهاني WEB در کتابخانه شخصي )سرور DOS( وجود ندارد.";
constexpr std::string_view kTooManyCircServers = "تعداد سرورهاي امانت بيش از حد مجاز سيستم مي باشد.";
constexpr std::string_view kCircNameNeeded = "نام سرور امانت تعيين نشده";
constexpr std::string_view kCircServerItem = "سرور";
constexpr std::string_view kCircUnsaved = "ليست سرورها ذخيره نشده، تاييد ذخيره تغييرات پيش از خروج";

// Every request in this file targets server 1. The result is null when there is no request
// dispatcher.
TRDServerEntry* ServerEntry() {
  TRequestDispatcher* d = RequestDispatcher();
  return d ? d->Server(1) : nullptr;
}

void RefuseOnPersonalServer(std::string_view message) {
  TRDServerEntry* server = ServerEntry();
  // A server entry with ServerKind 0 ends the command with the message. Without an entry, nothing
  // is refused.
  if (server && server->ServerKind == 0) ShowErrorAndAbort(message);
}

std::string ToAnsi(std::string_view shown, size_t capacity) {
  return DisplayToAnsi(CutText(shown, capacity));
}

// A Persian text: back as it was when unchanged, else in the server text form; cut to its
// capacity either way.
std::string ToServerText(const TKeptText& read, std::string_view shown, size_t capacity) {
  std::string stored =
      read.StoreBack(shown, [](std::string_view s) { return DisplayToServerText(s); });
  // The cut is applied after conversion, so the capacity counts stored bytes, and it also applies
  // to an unchanged text returned as read.
  stored.resize(std::min(stored.size(), capacity));
  return stored;
}

TKeptText KeptServerText(std::string_view stored) {
  return {std::string(stored), ServerTextToDisplay(stored)};
}

TKeptText KeptAnsi(std::string_view stored) {
  return {std::string(stored), AnsiToDisplay(stored)};
}

// Turning a flag on keeps a nonzero byte as read, so a stored value other than 1 survives. For
// example, read 3 and on gives 3, read 0 and on gives 1, and off always gives 0.
uint8_t FlagByte(bool on, uint8_t read) { return on ? (read != 0 ? read : 1) : 0; }

// Why a text typed into a field cannot be kept as typed ("" when it can); a text shown as it
// was read goes back byte for byte and needs no check.
std::string Problem(std::string_view what, std::string_view shown, const TKeptText* read,
                    TTextForm form, size_t capacity) {
  // A field with no kept text (read null) is always checked.
  if (read && shown == read->shown) return {};
  return StorableProblem(what, shown, form, capacity);
}

// Shows the first problem of a dialog's fields; true when there was one.
bool Refused(std::initializer_list<std::string> problems) {
  // All problems are computed, but only the first non-empty one in list order is shown.
  for (const std::string& p : problems) {
    if (!p.empty()) {
      ShowError(p);
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- the administrator's password ----

TApplyResult ApplyAdminPassword(std::string_view password, std::string_view repeat) {
  // The mismatch is checked before the removal question, so an empty password with a non-empty
  // repeat is reported only as a mismatch.
  if (password != repeat) {
    ShowError(kAdminPasswordMismatch);
    return TApplyResult::kStayOpen;
  }
  // An empty password removes the password, so it needs confirmation; any answer but Yes keeps the
  // dialog open.
  if (password.empty()) {
    std::string question = std::string(kRemoveAdminPassword1) + "\n" +
                           std::string(kRemoveAdminPassword2) + "\n\n" +
                           std::string(kRemoveAdminPassword3);
    if (ShowMessageDlg(question, TMsgDlgType::mtWarning, mbYesNo) != mrYes) {
      return TApplyResult::kStayOpen;
    }
  }
  if (Refused({Problem("کلمه عبور", password, nullptr, TTextForm::kCodePage, kPasswordCapacity)})) {
    return TApplyResult::kStayOpen;
  }
  uint16_t error = 0;
  if (SetAdminPassword(1, ScrambleTyped(password), error) == kDone) {
    return TApplyResult::kDone;
  }
  // Refused because ordinary users exist: the message is shown and the dialog stays open.
  if (error == kErrorOrdinaryUsersExist) {
    ShowError(kOrdinaryUsersExist);
    return TApplyResult::kStayOpen;
  }
  // Any other failure closes the dialog.
  return TApplyResult::kClosed;
}

// ---- the administrator's concurrent access ----

bool ReadAdminConcurrent() {
  // The refusal comes before the request, so a personal-library server is never asked.
  RefuseOnPersonalServer(kNoConcurrentOnPersonal);
  bool allowed = false;
  if (GetAdminConcurrent(1, allowed) != kDone) AbortCommand();
  return allowed;
}

TApplyResult ApplyAdminConcurrent(bool allowed) {
  // On failure the dialog stays open with the same value.
  return SetAdminConcurrent(1, allowed) == kDone ? TApplyResult::kDone : TApplyResult::kStayOpen;
}

// ---- access over the web ----

TWebAccessFields ReadWebAccess() {
  RefuseOnPersonalServer(kNoWebOnPersonal);
  TWebAccess web;
  if (GetWebAccess(1, web) != kDone) AbortCommand();
  TWebAccessFields f;
  f.needs_password = web.NeedsPassword;
  f.read_persian = KeptServerText(web.PersianText);
  f.read_english = KeptAnsi(web.EnglishText);
  // The Arabic text is kept only as read and is never shown; ApplyWebAccess overwrites it.
  f.read_arabic = web.ArabicText;
  f.persian = f.read_persian.shown;
  f.english = f.read_english.shown;
  return f;
}

TApplyResult ApplyWebAccess(const TWebAccessFields& fields) {
  if (Refused({Problem("راهنماي اتصال به سرور (فارسي)", fields.persian, &fields.read_persian,
                       TTextForm::kServer, kTextCapacity),
               Problem("راهنماي اتصال به سرور (انگليسي)", fields.english, &fields.read_english,
                       TTextForm::kCodePage, kTextCapacity)})) {
    return TApplyResult::kStayOpen;
  }
  TWebAccess web;
  web.NeedsPassword = fields.needs_password;
  web.PersianText = ToServerText(fields.read_persian, fields.persian, kTextCapacity);
  // The Arabic text is sent equal to the stored Persian text, replacing whatever Arabic text was
  // read.
  web.ArabicText = web.PersianText;
  // The English text goes back as read when unchanged; otherwise it is cut to kTextCapacity and
  // converted to ANSI.
  web.EnglishText = fields.read_english.StoreBack(
      fields.english, [](std::string_view s) { return ToAnsi(s, kTextCapacity); });
  return SetWebAccess(1, web) == kDone ? TApplyResult::kDone : TApplyResult::kStayOpen;
}

// ---- the information centre ----

TCentreNames ReadCentreNames() {
  TCentreNames names;
  // Without a server entry, both kept texts stay default-constructed and the fields start from
  // them.
  if (TRDServerEntry* server = ServerEntry()) {
    names.read_persian = KeptServerText(server->NameF);
    names.read_latin = KeptAnsi(server->NameE);
  }
  names.persian = names.read_persian.shown;
  names.latin = names.read_latin.shown;
  return names;
}

TApplyResult ApplyCentreNames(const TCentreNames& names) {
  if (Refused({Problem("نام مرکز اطلاع رساني (فارسي)", names.persian, &names.read_persian,
                       TTextForm::kServer, kCenterNameCapacity),
               Problem("نام مرکز اطلاع رساني (لاتين)", names.latin, &names.read_latin,
                       TTextForm::kCodePage, kCenterNameCapacity)})) {
    return TApplyResult::kStayOpen;
  }
  const std::string persian = ToServerText(names.read_persian, names.persian, kCenterNameCapacity);
  const std::string latin = names.read_latin.StoreBack(
      names.latin, [](std::string_view s) { return ToAnsi(s, kCenterNameCapacity); });
  // The dispatcher's server list and the session display are updated only after the server
  // accepts, and with the same stored bytes it was sent.
  if (SetCenterNames(1, persian, latin) != kDone) return TApplyResult::kStayOpen;
  if (TRequestDispatcher* d = RequestDispatcher()) d->SetServerNamesInList(1, persian, latin);
  if (TSession* session = TSession::Current()) session->ShowServerState();
  return TApplyResult::kDone;
}

uint8_t ReadCentreKind() {
  TRDServerEntry* server = ServerEntry();
  // Kind 0 is returned when there is no server entry.
  return server ? server->CenterKind : 0;
}

TApplyResult ApplyCentreKind(uint8_t kind) {
  if (SetCenterKind(1, kind) != kDone) return TApplyResult::kStayOpen;
  // The cached kind changes only after the server accepts it.
  if (TRDServerEntry* server = ServerEntry()) server->CenterKind = kind;
  return TApplyResult::kDone;
}

// ---- the digital-resources service ----

TDigitalResourcesFields ReadDigitalResources() {
  TDigitalResourcesRec rec;
  if (GetDigitalResourcesInf(1, rec) != kDone) AbortCommand();
  TDigitalResourcesFields f;
  f.active = rec.Active != 0;
  f.guest_url = AnsiToDisplay(rec.GuestURL);
  f.member_url = AnsiToDisplay(rec.MemberURL);
  f.broker_user = AnsiToDisplay(rec.BrokerUser);
  f.broker_password = AnsiToDisplay(rec.BrokerPassword);
  for (size_t i = 0; i < kSearchFlagCount; ++i) f.search[i] = rec.SearchFlags[i] != 0;
  for (size_t i = 0; i < kDisplayFlagCount; ++i) f.display[i] = rec.DisplayFlags[i] != 0;
  // The record as read is kept so that Apply can reuse its flag bytes through FlagByte.
  f.read = std::move(rec);
  return f;
}

TApplyResult ApplyDigitalResources(const TDigitalResourcesFields& f) {
  // These four fields have no kept text, so they are always checked and always converted again,
  // even when untouched.
  if (Refused({Problem("مسير عمومي", f.guest_url, nullptr, TTextForm::kCodePage, kURLCapacity),
               Problem("مسير اختصاصي", f.member_url, nullptr, TTextForm::kCodePage, kURLCapacity),
               Problem("نام کاربر Broker", f.broker_user, nullptr, TTextForm::kCodePage,
                       kShortNameCapacity),
               Problem("کلمه عبور کاربر Broker", f.broker_password, nullptr, TTextForm::kCodePage,
                       kShortNameCapacity)})) {
    return TApplyResult::kStayOpen;
  }
  TDigitalResourcesRec rec;
  rec.Active = FlagByte(f.active, f.read.Active);
  rec.GuestURL = ToAnsi(f.guest_url, kURLCapacity);
  rec.MemberURL = ToAnsi(f.member_url, kURLCapacity);
  rec.BrokerUser = ToAnsi(f.broker_user, kShortNameCapacity);
  rec.BrokerPassword = ToAnsi(f.broker_password, kShortNameCapacity);
  for (size_t i = 0; i < kSearchFlagCount; ++i) {
    rec.SearchFlags[i] = FlagByte(f.search[i], f.read.SearchFlags[i]);
  }
  for (size_t i = 0; i < kDisplayFlagCount; ++i) {
    rec.DisplayFlags[i] = FlagByte(f.display[i], f.read.DisplayFlags[i]);
  }
  return SetDigitalResourcesInf(1, rec) == kDone ? TApplyResult::kDone : TApplyResult::kStayOpen;
}

// ---- circulation servers ----

bool TCircServers::Load() {
  // State is reset before the read, so a failed read leaves an empty list with nothing pending and
  // nothing changed.
  rows_.clear();
  pending_.reset();
  changed_ = false;
  std::vector<TCircServerEntry> entries;
  if (GetCircServerList(1, entries) != kDone) return false;
  rows_.reserve(entries.size());
  for (const TCircServerEntry& e : entries) {
    // Rows hold display text; they are converted back to ANSI only in Save.
    rows_.push_back({AnsiToDisplay(e.Name), AnsiToDisplay(e.Path)});
  }
  return true;
}

size_t TCircServers::Insert(size_t position) {
  // Unlike Edit, which returns false, a pending row that fails its checks here ends the command.
  if (!StorePending()) AbortCommand();
  // The limit is checked after the pending row is stored; with kMaxCircServerRows rows, inserting
  // ends the command.
  if (rows_.size() >= kMaxCircServerRows) ShowErrorAndAbort(kTooManyCircServers);
  // A position past the end appends. For example, with 3 rows, position 10 becomes 3.
  position = std::min(position, rows_.size());
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(position), TCircServerRow{});
  pending_ = position;
  // A new row has no original. CancelPending then erases it, and StorePending always counts it as
  // a change.
  original_.reset();
  return position;
}

bool TCircServers::Edit(size_t row, std::string_view name, std::string_view path) {
  if (row >= rows_.size()) return false;
  // The first edit of a row stores any other pending row and keeps a copy of this row. Later edits
  // of the same row keep that first copy, so Cancel returns to the stored values.
  if (pending_ != row) {
    if (!StorePending()) return false;
    pending_ = row;
    original_ = rows_[row];
  }
  rows_[row] = {std::string(name), std::string(path)};
  return true;
}

bool TCircServers::Store(size_t row, std::string_view name, std::string_view path) {
  // When the checks fail, the row stays pending with the typed values and false is returned.
  return Edit(row, name, path) && StorePending();
}

bool TCircServers::StorePending() {
  if (!pending_) return true;
  TCircServerRow& row = rows_[*pending_];
  // Only the name must be non-blank after trimming; an empty path passes as long as it can be
  // stored.
  if (TrimText(row.cs_Name).empty()) {
    ShowError(kCircNameNeeded);
    return false;
  }
  if (Refused({Problem("نام سرور امانت", row.cs_Name, nullptr, TTextForm::kCodePage,
                       kCircTextCapacity),
               Problem("HTTP مسير", row.cs_Path, nullptr, TTextForm::kCodePage,
                       kCircTextCapacity)})) {
    return false;
  }
  // Changes back to the original values do not mark the list changed, but a stored new row always
  // does.
  if (!original_ || original_->cs_Name != row.cs_Name || original_->cs_Path != row.cs_Path) {
    changed_ = true;
  }
  // On any failure above, the row stays pending so the user can correct it.
  pending_.reset();
  original_.reset();
  return true;
}

void TCircServers::CancelPending() {
  if (!pending_) return;
  if (original_) {
    rows_[*pending_] = *original_;
  } else {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*pending_));
  }
  pending_.reset();
  original_.reset();
}

bool TCircServers::Delete(size_t row) {
  if (row >= rows_.size()) return false;
  // Another pending row must pass its checks first. Deleting the pending row itself skips its
  // checks.
  if (pending_ && *pending_ != row && !StorePending()) return false;
  if (!ConfirmDelete(kCircServerItem)) return false;
  // Deleting a row inserted and never stored leaves the list unchanged, since the server never had
  // it.
  const bool was_new = pending_ == row && !original_;
  pending_.reset();
  original_.reset();
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  if (!was_new) changed_ = true;
  return true;
}

bool TCircServers::Save() {
  if (!StorePending()) return false;
  std::vector<TCircServerEntry> entries;
  entries.reserve(rows_.size());
  for (const TCircServerRow& r : rows_) {
    entries.push_back({ToAnsi(r.cs_Name, kCircTextCapacity), ToAnsi(r.cs_Path, kCircTextCapacity)});
  }
  // On failure changed_ stays true, so CloseQuery asks again.
  if (SaveCircServerList(1, entries) != kDone) return false;
  changed_ = false;
  return true;
}

bool TCircServers::CloseQuery() {
  if (!StorePending()) return false;
  if (!changed_) return true;
  // Answer 1 saves and closes only if the save succeeds. Answer 2 closes without saving. Any other
  // answer keeps the window open.
  switch (AskYesNoCancel(kCircUnsaved)) {
    case 1:
      return Save();
    case 2:
      return true;
    default:
      return false;
  }
}

}  // namespace orv
